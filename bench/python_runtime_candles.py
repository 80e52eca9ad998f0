"""Candles per second through the on_candle_closed bridge, the backtest's hot
path.

- bridge: the handler bridge alone, driven by a private hook that plays the
  run (push a candle into the history ring, call on_candle_closed, wait), for
  several history lengths: what converting and handing over the candle
  history costs per call.
- backtest: a whole Backtest through Runtime.connect and Runtime.start over a
  CSV file of one-minute candles, with an empty strategy; the pair's trading
  rules come from the fake Bybit exchange on loopback.

Each case runs a few times; the median is printed.

Run: PYTHONPATH=build/dev/bindings/python python bench/python_runtime_candles.py [candles] [rounds]
"""

import asyncio
import datetime
import statistics
import sys
import tempfile
import time
from pathlib import Path

REPO = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(REPO / "examples"))

from offline_exchange import offline_bybit  # noqa: E402
from tests.scenarios import Base  # noqa: E402
UTC = datetime.timezone.utc
START_MS = 1_704_067_200_000  # 2024-01-01T00:00:00Z


class Empty(Base):
    """Every handler, doing nothing."""


class ReadsHistory(Empty):
    """Touches the newest candle of the history, as an indicator would."""

    async def on_candle_closed(self, trader, candle, candles):
        for history in candles.values():
            history[-1].close


def config(models, candle_length, kline_path=None, minutes=0):
    return models.RuntimeConfig(
        models.RuntimeMode.Backtest, models.DatahubConfig(kline_path=kline_path), models.Symbol("BTC", "USDT"),
        models.Exchange.BybitLinear, [models.Interval.OneMinute], 0.00055, 1.0, 10_000.0,
        models.OrderSize(models.OrderSizeUnit.Percentage, 1.0),
        datetime.datetime(2024, 1, 1, tzinfo=UTC),
        datetime.datetime(2024, 1, 1, tzinfo=UTC) + datetime.timedelta(minutes=minutes), 0.0, candle_length)


def median_rate(count, run, rounds):
    rates = []
    for _ in range(rounds):
        started = time.perf_counter()
        run()
        rates.append(count / (time.perf_counter() - started))
    return statistics.median(rates)


def bench_bridge(candles, rounds):
    from zorvane import models, runtime

    for length in (1, 100, 1000):
        for strategy in (Empty(), ReadsHistory()):
            cfg = config(models, length)
            events = [("candles", models.Interval.OneMinute, 100.0, candles)]

            async def drive():
                return await runtime._drive_handler(strategy, cfg, events)

            def run():
                results = asyncio.run(drive())
                assert results == [None], results

            rate = median_rate(candles, run, rounds)
            print(f"bridge   candle_length {length:>5}  {type(strategy).__name__:<13} {rate / 1000:8.1f} k candles/s")


def write_candles(path, count):
    with open(path, "w") as out:
        for i in range(count):
            open_ms = START_MS + i * 60_000
            close = 100.0 + (i % 50)
            out.write(f"{open_ms},{close},{close + 1},{close - 1},{close},1.5,{open_ms + 59_999},{close * 1.5},3\n")


def bench_backtest(candles, rounds):
    with tempfile.TemporaryDirectory(prefix="zorvane-bench-") as folder:
        path = Path(folder) / "btcusdt_1m.csv"
        write_candles(path, candles)
        with offline_bybit():
            from zorvane import models
            from zorvane.runtime import Runtime

            for length in (100, 1000):
                cfg = config(models, length, str(path), candles)

                async def backtest():
                    run = await Runtime.connect(cfg, Empty())
                    await run.start()

                rate = median_rate(candles, lambda: asyncio.run(backtest()), rounds)
                print(f"backtest candle_length {length:>5}  Empty         {rate / 1000:8.1f} k candles/s "
                      f"(end to end, {candles} candles)")


def main():
    candles = int(sys.argv[1]) if len(sys.argv) > 1 else 100_000
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    bench_bridge(candles, rounds)
    bench_backtest(candles, rounds)


if __name__ == "__main__":
    main()
