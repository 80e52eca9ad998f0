"""Live trading on Bybit's testnet: a moving-average crossover on live
one-minute BTC/USDT bars from a Tardis Machine server, with real orders on
your testnet account (market entry on the fast average crossing above the
slow one, market close on the cross back). The API key comes from your secret
stored in the management service; the engine holds none. Ctrl-C stops it
(an open position stays open on the exchange).

    MANAGEMENT_API_URL=https://management.example ZORVANE_SECRET_ID=my-bybit-testnet \\
    ZORVANE_ACCESS_TOKEN=... TARDIS_MACHINE_WS_URL=ws://localhost:8001 python examples/live_trading.py

    python examples/live_trading.py --offline --bars 60   # local fakes, a made-up market
"""

from __future__ import annotations

import asyncio
import contextlib
import os
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
sys.path.insert(0, str(HERE.parent))

import example_support  # noqa: E402
from zorvane.models import (  # noqa: E402
    DatahubConfig, Exchange, Interval, OrderParams, OrderSide, OrderSize, OrderSizeUnit, RuntimeConfig, RuntimeMode,
    Symbol)

OFFLINE_SECRET = "offline-bybit-testnet"
OFFLINE_TOKEN = "offline-token"


class LiveCrossover:
    """Long while the fast average of the closes is above the slow one. Orders
    are decided candle by candle; what the exchange did comes back through the
    order, trade and market handlers."""

    def __init__(self, fast: int = 5, slow: int = 15, quantity: float = 0.01, quiet: bool = False) -> None:
        self.fast = fast
        self.slow = slow
        self.quantity = quantity
        self.quiet = quiet
        self.closes: list[float] = []
        self.open_id: str | None = None
        self.entries = 0
        self.candles = 0
        self.updates = 0
        self.opened = 0.0
        self.closed = 0.0
        self.equity: float | None = None
        self.seen = asyncio.Event()

    def say(self, text: str) -> None:
        if not self.quiet:
            print(text, flush=True)

    async def on_init(self, trader) -> None:
        pass

    async def on_candle_closed(self, trader, candle, candles) -> None:
        try:
            self.candles += 1
            self.say(f"{candle.start_time:%H:%M} close {candle.close:,.2f}")
            self.closes = (self.closes + [candle.close])[-(self.slow + 1):]
            if len(self.closes) <= self.slow:
                return
            fast_now, slow_now = self.average(self.fast, 0), self.average(self.slow, 0)
            fast_before, slow_before = self.average(self.fast, 1), self.average(self.slow, 1)
            if self.open_id is None and fast_before <= slow_before and fast_now > slow_now:
                self.entries += 1
                self.open_id = f"long-{self.entries}"
                response = await trader.entry(OrderParams(self.open_id, OrderSide.Buy, self.quantity))
                self.say(f"entry {self.open_id} placed as {response.exchange_order_id}")
            elif self.open_id is not None and fast_before >= slow_before and fast_now < slow_now:
                position = await trader.position()
                if position.long.quantity > 0:
                    await trader.close(self.open_id, OrderSize(OrderSizeUnit.Base, position.long.quantity))
                    self.say(f"close of {self.open_id} placed")
                    self.open_id = None
        finally:
            self.seen.set()

    def average(self, length: int, back: int) -> float:
        window = self.closes[len(self.closes) - length - back:len(self.closes) - back]
        return sum(window) / length

    async def on_order_update(self, trader, update) -> None:
        self.updates += 1
        self.say(f"order {update.client_order_id}: {str(update.status).strip(chr(34))} "
                 f"{update.filled_size:g}/{update.size:g} at {update.price:,.2f}")

    async def on_backtest_complete(self, trader, performance) -> None:
        pass

    async def on_opened_trade(self, trader, trade) -> None:
        self.opened += trade.quantity
        self.say(f"opened {trade.quantity:g} of {trade.id} at {trade.entry_price:,.2f}")

    async def on_closed_trade(self, trader, trade) -> None:
        self.closed += trade.quantity
        self.say(f"closed {trade.quantity:g} of {trade.id} at {trade.exit_price:,.2f}")

    async def on_market_update(self, trader, equity, available) -> None:
        self.equity = equity.value

    async def on_copy_trade_update(self, trader, update) -> None:
        pass


def live_config(secret_id: str, access_token: str) -> RuntimeConfig:
    return RuntimeConfig(
        mode=RuntimeMode.LiveTestnet,
        datahub_config=DatahubConfig(),  # priming from Bybit's kline interface
        symbol=Symbol("BTC", "USDT"),
        exchange=Exchange.BybitLinear,
        intervals=[Interval.OneMinute],
        comission=0.00055,
        leverage=1.0,
        initial_capital=1_000.0,  # the account must hold at least this much USDT
        order_size=OrderSize(OrderSizeUnit.Base, 0.01),
        candle_length=100,
        secret_id=secret_id,
        access_token=access_token,
    )


@contextlib.contextmanager
def offline_management():
    """The fake management service holding a testnet secret for the fake
    exchange's test account."""
    from tests.fakes.management import FakeManagement, exchange_secret
    fake = FakeManagement()
    fake.store(OFFLINE_TOKEN, exchange_secret(OFFLINE_SECRET, "bybit_linear", "testnet", "test-key", "test-secret"))
    fake.start()
    saved = os.environ.get("MANAGEMENT_API_URL")
    os.environ["MANAGEMENT_API_URL"] = fake.url
    try:
        yield
    finally:
        fake.stop()
        if saved is None:
            os.environ.pop("MANAGEMENT_API_URL", None)
        else:
            os.environ["MANAGEMENT_API_URL"] = saved


def credentials(args) -> tuple[str, str]:
    if args.offline:
        return OFFLINE_SECRET, OFFLINE_TOKEN
    missing = [name for name in ("MANAGEMENT_API_URL", "ZORVANE_SECRET_ID", "ZORVANE_ACCESS_TOKEN",
                                 "TARDIS_MACHINE_WS_URL") if not os.environ.get(name)]
    if missing:
        raise SystemExit(f"Set {', '.join(missing)} (see the top of this file), or pass --offline")
    return os.environ["ZORVANE_SECRET_ID"], os.environ["ZORVANE_ACCESS_TOKEN"]


async def run(args) -> LiveCrossover:
    secret_id, access_token = credentials(args)
    strategy = LiveCrossover(quiet=args.quiet)
    banner = (f"Trading the crossover (fast={strategy.fast}, slow={strategy.slow}) on BTC/USDT, Bybit linear "
              f"testnet; Ctrl-C stops")
    # Offline, the fake exchange fills at its own price whatever the bars say;
    # the last order updates reach the handlers before the run stops.
    await example_support.run_on_live_bars(live_config(secret_id, access_token), strategy, banner, args, seed=11,
                                           linger=0.5)
    return strategy


def main() -> None:
    args = example_support.live_arguments(
        __doc__, "serve Bybit, Tardis Machine and the management service locally (fakes from tests/fakes) with a "
                 "made-up market", bars=60)

    exchange = contextlib.nullcontext()
    management = contextlib.nullcontext()
    if args.offline:
        from offline_exchange import offline_bybit
        exchange = offline_bybit()
        management = offline_management()
    try:
        with exchange, management:
            strategy = asyncio.run(run(args))
    except Exception as error:  # the run's own text says what went wrong
        raise SystemExit(str(error)) from None
    equity = f"{strategy.equity:,.2f} USDT" if strategy.equity is not None else "unknown"
    print(f"Stopped after {strategy.candles} candles: {strategy.entries} entries, {strategy.updates} order updates, "
          f"{strategy.opened:g} BTC bought, {strategy.closed:g} sold, equity {equity}")


if __name__ == "__main__":
    main()
