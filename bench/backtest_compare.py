"""Backtest throughput, end to end, of zorvane, backtrader and backtesting.py
on the same one-minute candle file and the same two strategies: one whose
handlers do nothing, and a long-only SMA(10)/SMA(30) crossover (enter on an
up-cross, close on a down-cross, one unit, no fees). Each run is a separate
process, timed from loading the file to the final statistics, with its peak
memory; each case runs once free and once pinned to one CPU (`taskset -c 0`,
or the CPU `--pin-cpu` names).
zorvane runs once per history length (`candle_length`). The crossover must
make the same number of closed trades everywhere.

    pip install backtrader backtesting
    python bench/backtest_compare.py [--count 1000000] [--repeat 3] [--only zorvane] [--lengths 100,1000]
                                     [--pin-cpu 2]

zorvane needs symbol information from Bybit; the script serves it from the
local fake exchange (examples/offline_exchange.py).
"""

from __future__ import annotations

import argparse
import datetime as dt
import json
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

REPO = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(REPO / "bench"))
sys.path.insert(0, str(REPO / "examples"))
sys.path.insert(0, str(REPO))

from tests.scenarios import Base  # noqa: E402

FAST, SLOW = 10, 30
CANDLE_LENGTH = 100  # zorvane's history per on_candle_closed call, unless --lengths says otherwise
START = dt.datetime(2024, 1, 1, tzinfo=dt.timezone.utc)


# ---- zorvane ----

class ZorvaneEmpty(Base):
    async def on_backtest_complete(self, trader, performance):
        # The simulated trader may fill a close in pieces (each a closed
        # trade) where the peers fill it whole: count positions closed.
        self.trades = len({trade.id for trade in performance.closed_trades})


class ZorvaneCrossover(ZorvaneEmpty):
    def __init__(self):
        from zorvane.models import OrderParams, OrderSide, OrderSize, OrderSizeUnit
        self.long = False
        self.n = 0
        self.closes = []
        self._params = lambda i: OrderParams(f"long-{i}", OrderSide.Buy, 1.0)
        self._size = OrderSize(OrderSizeUnit.Base, 1.0)

    async def on_candle_closed(self, trader, candle, candles):
        closes = self.closes
        closes.append(candle.close)
        if len(closes) > SLOW + 1:
            del closes[0]
        if len(closes) <= SLOW:
            return
        fast_now = sum(closes[-FAST:]) / FAST
        slow_now = sum(closes[-SLOW:]) / SLOW
        fast_before = sum(closes[-FAST - 1:-1]) / FAST
        slow_before = sum(closes[-SLOW - 1:-1]) / SLOW
        if not self.long and fast_before <= slow_before and fast_now > slow_now:
            self.n += 1
            self.long = True
            await trader.entry(self._params(self.n))
        elif self.long and fast_before >= slow_before and fast_now < slow_now:
            self.long = False
            await trader.close(f"long-{self.n}", self._size)


def run_zorvane(path: str, strategy_name: str, count: int, candle_length: int = CANDLE_LENGTH) -> int:
    import asyncio
    from zorvane.models import (DatahubConfig, Exchange, Interval, OrderSize, OrderSizeUnit, RuntimeConfig,
                                RuntimeMode, Symbol)
    from zorvane.runtime import Runtime
    from offline_exchange import offline_bybit

    end = START + dt.timedelta(minutes=count)
    config = RuntimeConfig(RuntimeMode.Backtest, DatahubConfig(kline_path=path), Symbol("BTC", "USDT"),
                           Exchange.BybitLinear, [Interval.OneMinute], 0.0, 100.0, 1e12,
                           OrderSize(OrderSizeUnit.Base, 1.0), start_time=START, end_time=end, slippage=0.0,
                           candle_length=candle_length)
    strategy = ZorvaneEmpty() if strategy_name == "empty" else ZorvaneCrossover()

    async def main():
        runtime = await Runtime.connect(config, strategy)
        await runtime.start()

    with offline_bybit():
        began = time.perf_counter()
        asyncio.run(main())
        elapsed = time.perf_counter() - began
    return elapsed, strategy.trades


# ---- backtrader ----

def run_backtrader(path: str, strategy_name: str, count: int, candle_length: int = 0):
    import backtrader as bt

    class Empty(bt.Strategy):
        def next(self):
            pass

    class Crossover(bt.Strategy):
        def __init__(self):
            self.fast = bt.ind.SMA(self.data.close, period=FAST)
            self.slow = bt.ind.SMA(self.data.close, period=SLOW)
            self.long = False

        def next(self):
            if len(self) <= SLOW:
                return
            up = self.fast[-1] <= self.slow[-1] and self.fast[0] > self.slow[0]
            down = self.fast[-1] >= self.slow[-1] and self.fast[0] < self.slow[0]
            if not self.long and up:
                self.long = True
                self.buy(size=1)
            elif self.long and down:
                self.long = False
                self.close()

    began = time.perf_counter()
    cerebro = bt.Cerebro(stdstats=False)
    data = bt.feeds.GenericCSVData(
        dataname=path, headers=False, dtformat=lambda ms: dt.datetime.utcfromtimestamp(int(ms) / 1000),
        datetime=0, open=1, high=2, low=3, close=4, volume=5, openinterest=-1,
        timeframe=bt.TimeFrame.Minutes, compression=1)
    cerebro.adddata(data)
    cerebro.broker.setcash(1e12)
    cerebro.addstrategy(Empty if strategy_name == "empty" else Crossover)
    cerebro.addanalyzer(bt.analyzers.TradeAnalyzer, _name="trades")
    result = cerebro.run()
    elapsed = time.perf_counter() - began
    analysis = result[0].analyzers.trades.get_analysis()
    trades = analysis.get("total", {}).get("closed", 0) if analysis else 0
    return elapsed, trades


# ---- backtesting.py ----

def run_backtesting(path: str, strategy_name: str, count: int, candle_length: int = 0):
    import warnings
    import pandas as pd
    from backtesting import Backtest, Strategy

    def sma(values, n):
        return pd.Series(values).rolling(n).mean().to_numpy()

    class Empty(Strategy):
        def init(self):
            pass

        def next(self):
            pass

    class Crossover(Strategy):
        def init(self):
            self.fast = self.I(sma, self.data.Close, FAST)
            self.slow = self.I(sma, self.data.Close, SLOW)
            self.long = False

        def next(self):
            if len(self.data) <= SLOW:
                return
            up = self.fast[-2] <= self.slow[-2] and self.fast[-1] > self.slow[-1]
            down = self.fast[-2] >= self.slow[-2] and self.fast[-1] < self.slow[-1]
            if not self.long and up:
                self.long = True
                self.buy(size=1)
            elif self.long and down:
                self.long = False
                self.position.close()

    began = time.perf_counter()
    frame = pd.read_csv(path, header=None, usecols=[0, 1, 2, 3, 4, 5],
                        names=["Time", "Open", "High", "Low", "Close", "Volume"])
    frame.index = pd.to_datetime(frame.pop("Time"), unit="ms")
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        backtest = Backtest(frame, Empty if strategy_name == "empty" else Crossover, cash=1e12,
                            commission=0.0, finalize_trades=False)
        stats = backtest.run()
    elapsed = time.perf_counter() - began
    return elapsed, int(stats["# Trades"])


RUNNERS = {"zorvane": run_zorvane, "backtrader": run_backtrader, "backtesting.py": run_backtesting}


def child(args) -> None:
    import logging
    # The trade-by-trade warnings of the engine would flood the output.
    logging.getLogger("zorvane").setLevel(logging.ERROR)
    elapsed, trades = RUNNERS[args.engine](args.path, args.strategy[0], args.count, args.candle_length)
    peak_mib = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024
    print(json.dumps({"elapsed": elapsed, "trades": trades, "peak_mib": peak_mib}))


def measure(engine: str, strategy: str, path: str, count: int, length: int, repeat: int, pinned: int | None):
    """The median elapsed time, the highest peak memory and the trades of
    `repeat` runs; None when a run failed."""
    runs = []
    for _ in range(repeat):
        command = [sys.executable, __file__, "--child", "--engine", engine, "--strategy", strategy, "--path", path,
                   "--count", str(count), "--candle-length", str(length)]
        if pinned is not None:
            command = ["taskset", "-c", str(pinned), *command]
        out = subprocess.run(command, capture_output=True, text=True, cwd=REPO)
        if out.returncode != 0:
            print(f"{engine} {strategy} failed:\n{out.stderr[-2000:]}", file=sys.stderr)
            return None
        runs.append(json.loads(out.stdout.strip().splitlines()[-1]))
    return (statistics.median(r["elapsed"] for r in runs), max(r["peak_mib"] for r in runs), runs[0]["trades"])


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--count", type=int, default=1_000_000)
    parser.add_argument("--repeat", type=int, default=1)
    parser.add_argument("--only", action="append", choices=list(RUNNERS))
    parser.add_argument("--strategy", action="append", choices=["empty", "crossover"])
    parser.add_argument("--lengths", default=str(CANDLE_LENGTH),
                        help="zorvane's candle_length values, comma-separated (default %(default)s)")
    parser.add_argument("--no-pinned", action="store_true", help="skip the runs pinned to one CPU")
    parser.add_argument("--pin-cpu", type=int, default=0, help="the CPU of the pinned runs (default %(default)s)")
    parser.add_argument("--child", action="store_true", help=argparse.SUPPRESS)
    parser.add_argument("--engine", help=argparse.SUPPRESS)
    parser.add_argument("--path", help=argparse.SUPPRESS)
    parser.add_argument("--candle-length", type=int, default=CANDLE_LENGTH, help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.child:
        child(args)
        return

    from gen_candles import write_candles

    engines = args.only or list(RUNNERS)
    strategies = args.strategy or ["empty", "crossover"]
    lengths = [int(length) for length in args.lengths.split(",")]
    pinned = not args.no_pinned and shutil.which("taskset") is not None
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "candles.csv")
        write_candles(path, args.count, START.replace(tzinfo=None))
        print(f"{args.count:,} one-minute candles; median of {args.repeat} run(s) each"
              + (f"; pinned: taskset -c {args.pin_cpu}" if pinned else ""))
        print(f"{'engine':<22}{'strategy':<11}{'candles/s':>11}{'pinned':>11}{'pinned/free':>12}{'peak MiB':>10}"
              f"{'trades':>8}")
        trades_by_strategy: dict[str, set[int]] = {}
        rates: dict[tuple[str, str], float] = {}
        for strategy in strategies:
            for engine in engines:
                for length in lengths if engine == "zorvane" else [0]:
                    name = f"{engine} ({length})" if engine == "zorvane" and len(lengths) > 1 else engine
                    free = measure(engine, strategy, path, args.count, length, args.repeat, None)
                    if free is None:
                        continue
                    elapsed, peak, trades = free
                    rates[(name, strategy)] = args.count / elapsed
                    pinned_text, ratio_text = "", ""
                    if pinned:
                        held = measure(engine, strategy, path, args.count, length, args.repeat, args.pin_cpu)
                        if held is not None:
                            pinned_text = f"{args.count / held[0]:,.0f}"
                            ratio_text = f"{elapsed / held[0]:.2f}"
                            peak = max(peak, held[1])
                    trades_by_strategy.setdefault(strategy, set()).add(trades)
                    print(f"{name:<22}{strategy:<11}{args.count / elapsed:>11,.0f}{pinned_text:>11}{ratio_text:>12}"
                          f"{peak:>10.0f}{trades:>8}")
        for (name, strategy), rate in rates.items():
            peer = rates.get(("backtesting.py", strategy))
            if name.startswith("zorvane") and peer:
                print(f"{name} / backtesting.py, {strategy}: {rate / peer:.2f}")
        if len(lengths) > 1:
            for strategy in strategies:
                base = rates.get((f"zorvane ({lengths[0]})", strategy))
                for length in lengths[1:]:
                    other = rates.get((f"zorvane ({length})", strategy))
                    if base and other:
                        print(f"zorvane candle_length {length} / {lengths[0]}, {strategy}: {other / base:.2f}")
        for strategy, counts in trades_by_strategy.items():
            if len(counts) > 1:
                print(f"MISMATCH: the {strategy} strategy made different numbers of trades: {sorted(counts)}")
                sys.exit(1)


if __name__ == "__main__":
    main()
