"""The main job: backtest the moving-average crossover over one day of
one-minute BTC/USDT candles shipped in examples/data, and print its
performance.

    python examples/main.py            # symbol information from a local fake Bybit
    python examples/main.py --online   # symbol information from api.bybit.com
"""

from __future__ import annotations

import argparse
import asyncio
import contextlib
import datetime as dt
import sys
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

import example_support  # noqa: E402
from ma_crossover import MovingAverageCrossover  # noqa: E402
from zorvane.models import (  # noqa: E402
    DatahubConfig, Exchange, Interval, OrderSize, OrderSizeUnit, RuntimeConfig, RuntimeMode, Symbol)
from zorvane.runtime import Runtime  # noqa: E402

CANDLES = HERE / "data" / "btcusdt_1m.csv"


def candle_range(path: Path) -> tuple[dt.datetime, dt.datetime]:
    """The period the file covers: the first open time to the last close."""
    lines = path.read_text().splitlines()
    first = int(lines[0].split(",")[0])
    last = int(lines[-1].split(",")[0]) + 60_000
    to_time = lambda ms: dt.datetime.fromtimestamp(ms / 1000, tz=dt.timezone.utc)  # noqa: E731
    return to_time(first), to_time(last)


def backtest_config(path: Path) -> RuntimeConfig:
    start, end = candle_range(path)
    return RuntimeConfig(
        mode=RuntimeMode.Backtest,
        datahub_config=DatahubConfig(kline_path=str(path)),
        symbol=Symbol("BTC", "USDT"),
        exchange=Exchange.BybitLinear,
        intervals=[Interval.OneMinute],
        comission=0.00055,
        leverage=10.0,
        initial_capital=10_000.0,
        order_size=OrderSize(OrderSizeUnit.Percentage, 0.1),
        start_time=start,
        end_time=end,
        slippage=0.0,
        candle_length=100,
    )


async def run_backtest(path: Path) -> MovingAverageCrossover:
    strategy = MovingAverageCrossover()
    runtime = await Runtime.connect(backtest_config(path), strategy)
    await runtime.start()
    return strategy


def summary(performance) -> str:
    rows = [
        ("trades", performance.total_trades),
        ("win rate", f"{performance.win_rate:.2%}"),
        ("net profit", f"{performance.net_profit:,.2f} USDT"),
        ("ROI", f"{performance.roi:.4%}"),
        ("max drawdown", f"{performance.max_drawdown.value:,.2f} USDT ({performance.max_drawdown.percentage:.2%})"),
        ("final balance", f"{performance.final_balance:,.2f} USDT"),
    ]
    return "\n".join(f"  {name:<14} {value}" for name, value in rows)


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--online", action="store_true", help="read symbol information from api.bybit.com")
    parser.add_argument("--csv", type=Path, default=CANDLES, help="one-minute candle file to replay")
    parser.add_argument("--verbose", action="store_true", help="show the engine's info log")
    args = parser.parse_args()
    example_support.set_up_logging(args.verbose)

    exchange = contextlib.nullcontext()
    if not args.online:
        from offline_exchange import offline_bybit
        exchange = offline_bybit()
    with exchange:
        started = time.perf_counter()
        strategy = asyncio.run(run_backtest(args.csv))
        elapsed = time.perf_counter() - started

    rows = sum(1 for _ in args.csv.open())
    print(f"Backtest of MovingAverageCrossover(fast={strategy.fast}, slow={strategy.slow}) "
          f"over {rows} candles of {args.csv.name} in {elapsed:.2f} s")
    print(summary(strategy.performance))


if __name__ == "__main__":
    main()
