"""Paper trading: the moving-average crossover on live one-minute BTC/USDT
bars from a Tardis Machine server, with the simulated trader (no order leaves
the process). The history is primed with Bybit's recent klines. Ctrl-C stops it.

    TARDIS_MACHINE_WS_URL=ws://localhost:8001 python examples/paper_trading.py
    python examples/paper_trading.py --offline --bars 120   # local fakes, a made-up market
"""

from __future__ import annotations

import asyncio
import contextlib
import os
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

import example_support  # noqa: E402
from ma_crossover import MovingAverageCrossover  # noqa: E402
from zorvane.models import (  # noqa: E402
    DatahubConfig, Exchange, Interval, OrderSize, OrderSizeUnit, RuntimeConfig, RuntimeMode, Symbol)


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


async def run(args) -> PaperCrossover:
    if not args.offline and not os.environ.get("TARDIS_MACHINE_WS_URL"):
        raise SystemExit("Set TARDIS_MACHINE_WS_URL to your Tardis Machine server (ws://host:8001), "
                         "or pass --offline")
    strategy = PaperCrossover(quiet=args.quiet, fast=5, slow=15)
    banner = (f"Paper trading MovingAverageCrossover(fast={strategy.fast}, slow={strategy.slow}) "
              f"on BTC/USDT, Bybit linear; Ctrl-C stops")
    await example_support.run_on_live_bars(paper_config(), strategy, banner, args, seed=7)
    return strategy


def main() -> None:
    args = example_support.live_arguments(
        __doc__, "serve Bybit and Tardis Machine locally (fakes from tests/fakes) with a made-up market", bars=120)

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
