"""Paper trading: the moving-average crossover on live one-minute BTC/USDT
bars from a Tardis Machine server, with the simulated trader (no order leaves
the process). The history is primed with Bybit's recent klines. Ctrl-C stops it.

    TARDIS_MACHINE_WS_URL=ws://localhost:8001 python examples/paper_trading.py
    python examples/paper_trading.py --offline --bars 120   # local fakes, a made-up market
"""

from __future__ import annotations

import argparse
import asyncio
import contextlib
import datetime as dt
import logging
import math
import os
import random
import signal
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

from ma_crossover import MovingAverageCrossover  # noqa: E402
from zorvane.models import (  # noqa: E402
    DatahubConfig, Exchange, Interval, OrderSize, OrderSizeUnit, RuntimeConfig, RuntimeMode, Symbol)
from zorvane.runtime import Runtime  # noqa: E402


class PaperCrossover(MovingAverageCrossover):
    """The backtest's strategy, telling what happens as it happens."""

    def __init__(self, quiet: bool = False, **kwargs) -> None:
        super().__init__(**kwargs)
        self.quiet = quiet
        self.candles = 0
        self.opened = 0
        self.closed = 0
        self.equity: float | None = None
        self.seen = asyncio.Event()

    def say(self, text: str) -> None:
        if not self.quiet:
            print(text, flush=True)

    async def on_candle_closed(self, trader, candle, candles) -> None:
        self.candles += 1
        self.say(f"{candle.start_time:%H:%M} close {candle.close:,.2f} "
                 f"(history {len(candles[candle.interval])} candles)")
        await super().on_candle_closed(trader, candle, candles)
        self.seen.set()

    async def on_opened_trade(self, trader, trade) -> None:
        self.opened += 1
        self.say(f"opened {trade.id} at {trade.entry_price:,.2f}")

    async def on_closed_trade(self, trader, trade) -> None:
        self.closed += 1
        self.say(f"closed {trade.id} at {trade.exit_price:,.2f}")

    async def on_market_update(self, trader, equity, available) -> None:
        self.equity = equity.value


def paper_config() -> RuntimeConfig:
    return RuntimeConfig(
        mode=RuntimeMode.Paper,
        datahub_config=DatahubConfig(),  # priming from Bybit's kline interface
        symbol=Symbol("BTC", "USDT"),
        exchange=Exchange.BybitLinear,
        intervals=[Interval.OneMinute],
        comission=0.00055,
        leverage=10.0,
        initial_capital=10_000.0,
        order_size=OrderSize(OrderSizeUnit.Percentage, 0.1),
        candle_length=100,
    )


async def play_made_up_market(fake, strategy: PaperCrossover, bars: int) -> None:
    """One bar per 50 ms, each the next minute's, closes along a noisy wave.
    The engine drops bars from the future, so its clock (a hook for offline
    demos) moves with the made-up market: to the last second of each bar's
    period. The priming may read that clock too (it runs while the stream is
    open), so the market starts a minute ahead: whichever clock the priming
    read, its history ends before the first bar."""
    from zorvane import runtime as engine
    await fake.wait_open(timeout=30)
    noise = random.Random(7)
    now_ms = int(dt.datetime.now(dt.timezone.utc).timestamp() * 1000)
    start = now_ms - now_ms % 60_000 + 60_000
    close = 30_000.0
    for i in range(bars):
        opened = start + i * 60_000
        price = 30_000.0 + 150.0 * math.sin(i / 6) + noise.uniform(-20, 20)
        stamp = lambda ms: dt.datetime.fromtimestamp(ms / 1000, dt.timezone.utc).isoformat(  # noqa: E731
            timespec="milliseconds").replace("+00:00", "Z")
        strategy.seen.clear()
        engine._set_clock(opened + 59_000)
        await fake.send_bars([{"openTimestamp": stamp(opened), "closeTimestamp": stamp(opened + 60_000),
                               "open": close, "high": max(close, price) + 5, "low": min(close, price) - 5,
                               "close": price, "volume": 1.0 + noise.random()}])
        await asyncio.wait_for(strategy.seen.wait(), 30)
        close = price
        await asyncio.sleep(0.05)
    os.kill(os.getpid(), signal.SIGINT)  # stops the run as Ctrl-C would


async def run(args) -> PaperCrossover:
    strategy = PaperCrossover(quiet=args.quiet, fast=5, slow=15)
    fake = None
    if args.offline:
        # A local Tardis Machine stand-in on this loop, plain ws as the real one serves.
        from tests.fakes.tardis_machine import FakeTardisMachine
        fake = FakeTardisMachine(plain=True)
        await fake.start()
        os.environ["TARDIS_MACHINE_WS_URL"] = fake.base_url
    elif not os.environ.get("TARDIS_MACHINE_WS_URL"):
        raise SystemExit("Set TARDIS_MACHINE_WS_URL to your Tardis Machine server (ws://host:8001), "
                         "or pass --offline")
    try:
        runtime = await Runtime.connect(paper_config(), strategy)
        print(f"Paper trading MovingAverageCrossover(fast={strategy.fast}, slow={strategy.slow}) "
              f"on BTC/USDT, Bybit linear; Ctrl-C stops", flush=True)
        running = asyncio.ensure_future(runtime.start())
        if fake is not None:
            player = asyncio.ensure_future(play_made_up_market(fake, strategy, args.bars))
            await asyncio.wait({running, player}, return_when=asyncio.FIRST_COMPLETED)
            if player.done():
                player.result()  # its failure, if any
        await running
    finally:
        if fake is not None:
            await fake.stop()
    return strategy


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--offline", action="store_true",
                        help="serve Bybit and Tardis Machine locally (fakes from tests/fakes) with a made-up market")
    parser.add_argument("--bars", type=int, default=120, help="bars the offline market plays before stopping")
    parser.add_argument("--quiet", action="store_true", help="print only the summary")
    parser.add_argument("--verbose", action="store_true", help="show the engine's info log")
    args = parser.parse_args()
    logging.basicConfig(level=logging.INFO if args.verbose else logging.WARNING,
                        format="%(asctime)s %(levelname)s %(name)s: %(message)s")
    if not args.verbose:
        logging.getLogger("zorvane").setLevel(logging.ERROR)

    exchange = contextlib.nullcontext()
    if args.offline:
        from offline_exchange import offline_bybit
        exchange = offline_bybit()
    with exchange:
        strategy = asyncio.run(run(args))
    equity = f"{strategy.equity:,.2f} USDT" if strategy.equity is not None else "unknown"
    print(f"Stopped after {strategy.candles} candles: {strategy.opened} trades opened, "
          f"{strategy.closed} closed, equity {equity}")


if __name__ == "__main__":
    main()
