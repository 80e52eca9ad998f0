"""A backtest's results stay what they were: the benchmark's SMA crossover over
a seeded random walk of one-minute candles, with fees and slippage, gives the
trades, statistics and handler calls recorded in data/crossover_backtest.json,
every float to the bit. A change that makes the replay faster must not move a
single figure.

To record the fixture again after a change that is meant to change results:
ZORVANE_WRITE_FIXTURE=1 python -m pytest tests/python/test_backtest_results.py
"""

import json
import os
from pathlib import Path

import pytest

from tests import scenarios

FIXTURE = Path(__file__).parent / "data" / "crossover_backtest.json"
CANDLES = 6_000

BODY = """
import asyncio, datetime, hashlib, inspect, os, sys
from zorvane.models import *
from zorvane.runtime import Runtime
from tests.scenarios import report

sys.path.insert(0, "bench")
from backtest_compare import ZorvaneCrossover
from gen_candles import write_candles

UTC = datetime.timezone.utc
START = datetime.datetime(2024, 1, 1, tzinfo=UTC)
MINUTES = int(os.environ["MINUTES"])
# Ids made up anew on every run (from the run's bot id, the clock and chance).
RANDOM_FIELDS = {"client_order_id", "exchange_order_id"}


def plain(value):
    # A model value as JSON, floats in their exact hexadecimal form.
    if isinstance(value, float):
        return value.hex()
    if value is None or isinstance(value, (bool, int, str)):
        return value
    if isinstance(value, (datetime.datetime, datetime.timedelta)):
        return str(value)
    if isinstance(value, (list, tuple)):
        return [plain(item) for item in value]
    if isinstance(value, dict):
        return [[plain(key), plain(item)] for key, item in value.items()]
    names = [name for name in dir(type(value)) if not name.startswith("_") and name not in RANDOM_FIELDS
             and inspect.isdatadescriptor(getattr(type(value), name))]
    if not names:  # an enum member
        return repr(value)
    return {name: plain(getattr(value, name)) for name in sorted(names)}


class Recorded(ZorvaneCrossover):
    def __init__(self):
        super().__init__()
        self.calls = hashlib.sha256()
        self.counts = {}

    def seen(self, name, *values):
        self.counts[name] = self.counts.get(name, 0) + 1
        self.calls.update(repr((name, plain(values))).encode())

    async def on_candle_closed(self, trader, candle, candles):
        history = candles[Interval.OneMinute]
        self.seen("on_candle_closed", candle, len(history), history[0].close)
        await super().on_candle_closed(trader, candle, candles)

    async def on_order_update(self, trader, update):
        self.seen("on_order_update", update)

    async def on_opened_trade(self, trader, trade):
        self.seen("on_opened_trade", trade)

    async def on_closed_trade(self, trader, trade):
        self.seen("on_closed_trade", trade)

    async def on_market_update(self, trader, first, second):
        self.seen("on_market_update", first, second)

    async def on_backtest_complete(self, trader, performance):
        await super().on_backtest_complete(trader, performance)
        self.performance = plain(performance)
        self.balance = plain(await trader.get_current_wallet_balance())


async def main():
    path = os.path.join(os.environ["FOLDER"], "candles.csv")
    write_candles(path, MINUTES, START.replace(tzinfo=None))
    config = RuntimeConfig(RuntimeMode.Backtest, DatahubConfig(kline_path=path), Symbol("BTC", "USDT"),
                           Exchange.BybitLinear, [Interval.OneMinute], 0.00055, 10.0, 1e6,
                           OrderSize(OrderSizeUnit.Base, 1.0), start_time=START,
                           end_time=START + datetime.timedelta(minutes=MINUTES), slippage=0.01, candle_length=50)
    strategy = Recorded()
    run = await Runtime.connect(config, strategy)
    await run.start()
    performance = strategy.performance
    series = {name: hashlib.sha256(repr(performance.pop(name)).encode()).hexdigest()
              for name in ("equities", "drawdowns")}
    report({"positions": strategy.trades, "calls": strategy.counts, "calls_digest": strategy.calls.hexdigest(),
            "series_digests": series, "wallet_balance": strategy.balance, "performance": performance})

asyncio.run(main())
"""


def test_a_crossover_backtest_gives_the_recorded_trades_statistics_and_handler_calls(fake_bybit, tmp_path):
    result = scenarios.run_scenario("", BODY, {**fake_bybit, "FOLDER": str(tmp_path), "MINUTES": str(CANDLES)})
    if os.environ.get("ZORVANE_WRITE_FIXTURE"):
        FIXTURE.parent.mkdir(exist_ok=True)
        FIXTURE.write_text(json.dumps(result, indent=1, sort_keys=True) + "\n")
        pytest.skip("fixture written")
    expected = json.loads(FIXTURE.read_text())
    # The readable parts first, so that a difference shows where it lies.
    assert result["positions"] == expected["positions"]
    assert result["calls"] == expected["calls"]
    assert result["wallet_balance"] == expected["wallet_balance"]
    for name, value in expected["performance"].items():
        assert result["performance"][name] == value, name
    assert result == expected
    assert expected["positions"] > 20  # the walk crosses often enough to exercise the trader
