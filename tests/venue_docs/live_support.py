"""Driving a Live/LiveTestnet run against the fakes: a small strategy whose
decisions the scenario scripts, and a bar player on the fake Tardis Machine
that moves the engine's clock as examples/example_support.py does."""

from __future__ import annotations

import asyncio
import time


class ScriptedStrategy:
    """Calls `script[i](trader)` on the i-th closed candle; records what the engine reports."""

    def __init__(self, script: dict) -> None:
        self.script = script
        self.candles = 0
        self.updates: list = []
        self.opened: list = []
        self.closed: list = []
        self.errors: list[str] = []
        self.results: dict = {}
        self.seen = asyncio.Event()

    async def on_init(self, trader) -> None:
        pass

    async def on_candle_closed(self, trader, candle, candles) -> None:
        try:
            step = self.script.get(self.candles)
            self.candles += 1
            if step is not None:
                try:
                    self.results[self.candles - 1] = await step(trader)
                except Exception as error:  # the engine's text, kept for the scenario
                    self.errors.append(str(error))
        finally:
            self.seen.set()

    async def on_order_update(self, trader, update) -> None:
        self.updates.append(update)

    async def on_opened_trade(self, trader, trade) -> None:
        self.opened.append((trade.id, trade.quantity, trade.entry_price))

    async def on_closed_trade(self, trader, trade) -> None:
        self.closed.append((trade.id, trade.quantity, trade.exit_price))

    async def on_market_update(self, trader, equity, available) -> None:
        pass

    async def on_copy_trade_update(self, trader, update) -> None:
        pass

    async def on_backtest_complete(self, trader, performance) -> None:
        pass


class BarPlayer:
    """One one-minute bar at a time, starting at the next minute; the engine's clock is set
    to the last second of each bar's period before it is sent (as the offline examples do)."""

    def __init__(self, tardis, exchange: str, symbol: str) -> None:
        self.tardis = tardis
        self.exchange = exchange
        self.symbol = symbol
        now = int(time.time() * 1000)
        self.start = now - now % 60_000 + 60_000
        self.i = 0
        self.close = 30_000.0

    async def wait_subscribed(self, timeout: float = 30) -> None:
        deadline = time.time() + timeout
        while not self.tardis.connections:
            if time.time() > deadline:
                raise AssertionError("the run never opened the Tardis Machine stream")
            await asyncio.sleep(0.05)

    async def play(self, strategy: ScriptedStrategy, price: float | None = None, timeout: float = 30) -> None:
        from zorvane import runtime as engine
        opened = self.start + self.i * 60_000
        self.i += 1
        price = price if price is not None else self.close
        strategy.seen.clear()
        engine._set_clock(opened + 59_000)
        await asyncio.to_thread(self.tardis.send_bar, self.exchange, self.symbol, opened, 60_000, self.close,
                                max(self.close, price) + 5, min(self.close, price) - 5, price)
        await asyncio.wait_for(strategy.seen.wait(), timeout)
        self.close = price


async def start_live(config, strategy: ScriptedStrategy, tardis, exchange: str, symbol: str):
    """Connects and starts a run, waits for its Tardis Machine subscription; returns (running task, player)."""
    from zorvane.runtime import Runtime
    runtime = await Runtime.connect(config, strategy)
    running = asyncio.ensure_future(runtime.start())
    player = BarPlayer(tardis, exchange, symbol)
    try:
        await player.wait_subscribed()
    except BaseException:
        running.cancel()
        raise
    await asyncio.sleep(0.3)
    return running, player


def close_long(client_id: str):
    """A script step: closes all the long position holds, under the entry's client id."""
    async def leave(trader):
        from zorvane.models import OrderSize, OrderSizeUnit
        position = await trader.position()
        return await trader.close(client_id, OrderSize(OrderSizeUnit.Base, position.long.quantity))
    return leave
