"""Running a strategy: ``Runtime`` builds and drives a run, ``StrategyTrader``
is the handle each strategy handler receives to act on it.

A strategy is any object with asynchronous handlers; each is looked up only
when the run calls it and receives a new ``StrategyTrader`` first::

    class Strategy:
        async def on_init(self, trader): ...
        async def on_candle_closed(self, trader, candle, candles): ...
        async def on_order_update(self, trader, update): ...
        async def on_backtest_complete(self, trader, performance): ...
        async def on_opened_trade(self, trader, trade): ...
        async def on_closed_trade(self, trader, trade): ...
        async def on_market_update(self, trader, first, second): ...
        async def on_copy_trade_update(self, trader, update): ...

    run = await Runtime.connect(config, Strategy())
    await run.start()

``candles`` is a dict of ``Interval`` to the run's most recent candles of that
interval, oldest first. Each call gets new lists and a new dict; candle objects
the handler has not changed may be shared with earlier calls (a changed one is
replaced by a fresh copy of the engine's value), so keep a copy of a candle
rather than change it.

A handler whose coroutine raises makes the run report "An error occurred while
calling Python's `on_init` handler: ValueError: ..." (the handler's name and
the exception); a handler that is missing, takes other parameters or returns
no awaitable fails the same callback. What the run does then depends on the
mode (a backtest ends with the error).
"""

from collections.abc import Awaitable
from typing import Any, final

from .models import OrderParams, OrderResponse, OrderSize, Performance, Position, RuntimeConfig

__all__ = ["Runtime", "StrategyTrader"]

@final
class Runtime:
    """The handle of one run of the engine; made only by ``connect``."""

    def __new__(cls) -> Runtime:
        """Always raises ``Exception``: call the 'connect' static method instead."""

    @staticmethod
    def connect(_config: RuntimeConfig, py_strategy: Any) -> Awaitable[Runtime]:
        """Checks the configuration and builds the run around the strategy object.

        A configuration that fails its checks raises ``Exception("Failed to
        parse config: ...")`` at the call, and a value that cannot make a sound
        run (a capital, leverage or order size not above 0, a fee rate outside
        [0, 1), a slippage outside [0, 100), a ``candle_length`` of 0, a
        ``start_time`` after ``end_time``) raises ``ValueError`` naming the
        field and the value. A strategy without all eight handlers as ``async
        def`` methods taking the engine's arguments raises ``TypeError`` naming
        the handler. A run that cannot be built makes the awaitable raise
        ``Exception("Failed to create a runtime: ...")``. Needs a running event
        loop: the strategy's handlers run on it."""

    def start(self) -> Awaitable[None]:
        """Drives the run to its end: a backtest's last candle, SIGINT (then it
        returns None), or the run's first failure. A paper or live run reads
        trade bars from the Tardis Machine server at ``TARDIS_MACHINE_WS_URL``
        and goes on until SIGINT; a live run's orders go to the exchange
        account of its ``secret_id`` (see docs/paper-and-live.md).

        A run is started once: a second ``start`` while the first runs raises
        ``Exception("Failed to acquire mutex lock, Runtime.start() is called
        more than once: operation would block")``, one after it ended raises
        ``Exception("Runtime.start() was called again after its run ended:
        ...")``. A failed run raises
        ``Exception("An error occurred while executing the runtime: ...")``.
        The handlers run on the event loop of the caller of ``start``; a
        backtest runs entirely on that loop's thread, in the task ``start``
        returns, calling each handler directly."""

@final
class StrategyTrader:
    """Acts on the run: each coroutine method sends one request to the run's
    strategy and waits up to 10 seconds for the answer. A failure raises
    ``Exception`` with the method's text ("Failed strategy entry: ...") and
    leaves the trader usable. Made only by the run, one per handler call."""

    def __new__(cls) -> StrategyTrader:
        """Always raises ``TypeError("No constructor defined")``."""

    @property
    def config(self) -> RuntimeConfig:
        """A new copy of the run's configuration on every read; no request is sent."""

    def entry(self, params: OrderParams) -> Awaitable[OrderResponse]:
        """Places an entry order. An entry on the other side first closes the
        current entry's whole quantity at market, so it fails ("Failed closing
        order ...") while that entry is unfilled, partly filled or partly
        exited. Fails with "Failed strategy entry: {}"."""

    def exit(self, id: str, size: OrderSize, tp: float | None = None, sl: float | None = None) -> Awaitable[None]:
        """Exits part of the entry `id` with take-profit and stop-loss prices.
        An empty `id` raises ``ValueError`` at the call.
        Fails with "Failed strategy exit: {}"."""

    def order(self, params: OrderParams) -> Awaitable[OrderResponse]:
        """Places a plain order. Fails with "Failed strategy order: {}"."""

    def cancel(self, id: str) -> Awaitable[OrderResponse]:
        """Cancels the strategy order `id` (an empty one raises ``ValueError`` at
        the call). Fails with "Failed cancel order: {}"."""

    def close(self, id: str, size: OrderSize) -> Awaitable[None]:
        """Closes `size` of the position opened by order `id` (an empty one raises
        ``ValueError`` at the call). Fails with "Failed close order: {}"."""

    def close_all(self) -> Awaitable[None]:
        """Closes at market every filled entry that has no take profit yet; an entry
        already exiting (a take profit placed, or partly closed) stays as it is:
        close it with `close`. An entry with only a stop loss is closed, and its
        stop loss cancelled. A failed close of one entry is logged and does not
        stop the others. Fails with "Failed strategy close all: {}"."""

    def get_order_size(self) -> Awaitable[float]:
        """The run's current order size. Fails with "Failed getting order size: {}"."""

    def get_current_equity(self) -> Awaitable[float]:
        """Fails with "Failed getting current equity: {}"."""

    def get_current_available_balance(self) -> Awaitable[float]:
        """Fails with "Failed getting current available balance: {}"."""

    def get_current_wallet_balance(self) -> Awaitable[float]:
        """Fails with "Failed getting current wallet balance: {}"."""

    def position(self) -> Awaitable[Position]:
        """The strategy's long and short position. Fails with "Failed getting position: {}"."""

    def performance(self) -> Awaitable[Performance]:
        """The run's statistics so far. Fails with "Failed getting strategy performance: {}"."""
