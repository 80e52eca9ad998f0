"""Backtests through Runtime.connect and Runtime.start, end to end: candles from
a small CSV file, the pair's trading rules from the fake Bybit exchange on
loopback. The engine reads ZORVANE_HOST_OVERRIDES and SSL_CERT_FILE when it
first talks to an exchange, so every scenario runs in a fresh interpreter
pointed at the fake."""


import pytest

from tests import scenarios
START_MS = 1_704_067_200_000  # 2024-01-01T00:00:00Z
CANDLES = 12


@pytest.fixture(scope="module")
def candle_file(tmp_path_factory):
    """Twelve one-minute candles closing at 100, 101, ... 111."""
    rows = []
    for i in range(CANDLES):
        open_ms = START_MS + i * 60_000
        close = 100.0 + i
        rows.append(f"{open_ms},{close - 0.5},{close + 1},{close - 1},{close},2.5,{open_ms + 59_999},{close * 2.5},7")
    path = tmp_path_factory.mktemp("candles") / "btcusdt_1m.csv"
    path.write_text("\n".join(rows) + "\n")
    return path


PRELUDE = """
import asyncio, datetime, json, sys
from zorvane.models import *
from zorvane.runtime import Runtime

UTC = datetime.timezone.utc

def config(kline_path, candle_length=5, symbol=Symbol("BTC", "USDT")):
    return RuntimeConfig(RuntimeMode.Backtest, DatahubConfig(kline_path=kline_path), symbol, Exchange.BybitLinear,
                         [Interval.OneMinute], 0.00055, 1.0, 10000.0, OrderSize(OrderSizeUnit.Percentage, 10.0),
                         datetime.datetime(2024, 1, 1, tzinfo=UTC), datetime.datetime(2024, 1, 1, 0, {minutes}, tzinfo=UTC),
                         0.0, candle_length)

from tests.scenarios import Base, python_ctrl_c_works, report

def kept_messages(logger_name):  # what that logger logs from now on
    import logging
    kept = []
    class Keep(logging.Handler):
        def emit(self, record):
            if record.name == logger_name:
                kept.append(record.getMessage())
    logging.getLogger().addHandler(Keep())
    return kept
"""


def run_scenario(fake_bybit, candle_file, body: str) -> dict:
    return scenarios.run_scenario(PRELUDE.replace("{minutes}", str(CANDLES)), body,
                                  {**fake_bybit, "KLINES": str(candle_file)})


def test_a_backtest_calls_the_handlers_in_order_with_the_candle_history(fake_bybit, candle_file):
    result = run_scenario(fake_bybit, candle_file, """
        import os
        class Strategy(Base):
            def __init__(self):
                self.events = []
            async def on_init(self, trader):
                self.events.append(["init", await trader.get_current_equity()])
            async def on_candle_closed(self, trader, candle, candles):
                history = candles[Interval.OneMinute]
                self.events.append(["candle", candle.close, [c.close for c in history], list(candles) == [Interval.OneMinute]])
            async def on_backtest_complete(self, trader, performance):
                self.events.append(["complete", type(performance).__name__, performance.final_balance])

        import logging
        lines = []
        class Keep(logging.Handler):
            def emit(self, record):
                message = record.getMessage()
                if record.name == "zorvane.runtime" and ("mutex" in message or "onnect" in message):
                    lines.append([record.levelname, message])
        logging.getLogger().addHandler(Keep())
        logging.getLogger().setLevel(logging.DEBUG)

        async def main():
            strategy = Strategy()
            run = await Runtime.connect(config(os.environ["KLINES"]), strategy)
            assert type(run) is Runtime
            assert await run.start() is None
            report({"events": strategy.events, "lines": lines})
        asyncio.run(main())
    """)
    assert result["lines"] == [
        ["INFO", "Connecting to runtime with mode Backtest on BybitLinear..."],
        ["INFO", "Connected to runtime successfully"],
        ["DEBUG", "Acquiring mutex lock on the runtime..."],
        ["DEBUG", "Acquired mutex lock on the runtime successfully"],
    ]
    result = result["events"]
    assert result[0] == ["init", 10000.0]
    candles = [event for event in result if event[0] == "candle"]
    assert [event[1] for event in candles] == [100.0 + i for i in range(CANDLES)]
    for i, (_, close, history, keys_ok) in enumerate(candles):
        assert keys_ok
        assert history == [100.0 + j for j in range(max(0, i - 4), i + 1)]  # the last 5, oldest first
        assert history[-1] == close
    assert result[-1] == ["complete", "Performance", 10000.0]


def test_orders_placed_by_the_strategy_come_back_as_updates_and_trades(fake_bybit, candle_file):
    result = run_scenario(fake_bybit, candle_file, """
        import os
        class Strategy(Base):
            def __init__(self):
                self.seen = {"order_update": 0, "opened": [], "closed": [], "market": 0}
                self.placed = None
            async def on_candle_closed(self, trader, candle, candles):
                if candle.close == 102.0:
                    response = await trader.entry(OrderParams("long-1", OrderSide.Buy, 1.0))
                    self.placed = response.client_order_id
                if candle.close == 106.0:
                    await trader.close_all()
            async def on_order_update(self, trader, update):
                self.seen["order_update"] += 1
            async def on_opened_trade(self, trader, trade):
                self.seen["opened"].append(trade.id)
            async def on_closed_trade(self, trader, trade):
                self.seen["closed"].append(trade.id)
            async def on_market_update(self, trader, first, second):
                self.seen["market"] += 1
            async def on_backtest_complete(self, trader, performance):
                self.seen["total_trades"] = performance.total_trades
                self.seen["position"] = (await trader.position()).long.quantity
                trade = performance.closed_trades[0]
                self.seen["trade"] = [trade.quantity, trade.entry_price, trade.exit_price]
                self.seen["net_profit"] = performance.net_profit

        async def main():
            strategy = Strategy()
            run = await Runtime.connect(config(os.environ["KLINES"]), strategy)
            await run.start()
            report({"placed": strategy.placed, **strategy.seen})
        asyncio.run(main())
    """)
    assert result["placed"]
    assert result["order_update"] >= 1
    assert result["opened"] == ["long-1"]
    assert result["closed"] == ["long-1"]
    assert result["total_trades"] == 1
    assert result["position"] == 0.0
    assert result["market"] >= 1
    # A long closed: exit value less the fee (0.00055, taken once) minus entry value.
    quantity, entry, exit_ = result["trade"]
    # Market orders fill at the last price when they were placed (no slippage here).
    assert (quantity, entry, exit_) == (1.0, 102.0, 106.0)
    assert result["net_profit"] == pytest.approx(quantity * exit_ * (1 - 0.00055) - quantity * entry)


def test_a_run_is_started_once(fake_bybit, candle_file):
    result = run_scenario(fake_bybit, candle_file, """
        import os
        class Strategy(Base):
            def __init__(self):
                self.candles = 0
            async def on_candle_closed(self, trader, candle, candles):
                self.candles += 1
                await asyncio.sleep(0)

        async def main():
            strategy = Strategy()
            run = await Runtime.connect(_config=config(os.environ["KLINES"]), py_strategy=strategy)
            first = run.start()
            second = run.start()
            outcomes = await asyncio.gather(first, second, return_exceptions=True)
            after_first = strategy.candles
            try:
                await run.start()  # would replay on top of the first run's books
                again = None
            except Exception as error:
                again = [type(error).__name__, str(error)]
            report({"first": repr(outcomes[0]), "second": str(outcomes[1]), "type": type(outcomes[1]).__name__,
                    "after_first": after_first, "again": again, "candles": strategy.candles})
        asyncio.run(main())
    """)
    assert result["first"] == "None"
    assert result["type"] == "Exception"
    assert result["second"] == (
        "Failed to acquire mutex lock, Runtime.start() is called more than once: operation would block")
    assert result["after_first"] == CANDLES
    assert result["again"] == ["Exception", "Runtime.start() was called again after its run ended: a run is started "
                                            "once, connect a new Runtime for another run"]
    assert result["candles"] == CANDLES


def test_failures_of_building_and_of_running_reach_python(fake_bybit, candle_file):
    result = run_scenario(fake_bybit, candle_file, """
        import os
        logged = kept_messages("zorvane.utils")

        class Broken(Base):
            async def on_init(self, trader):
                raise ValueError("no plan")

        async def main():
            out = {}
            try:
                await Runtime.connect(config(os.environ["KLINES"], symbol=Symbol("NOPE", "USDT")), Broken())
            except Exception as error:
                out["create"] = [type(error).__name__, str(error)]
            run = await Runtime.connect(config(os.environ["KLINES"] + ".missing"), Broken())
            try:
                await run.start()
            except Exception as error:
                out["start"] = [type(error).__name__, str(error)]
            out["logged"] = logged
            report(out)
        asyncio.run(main())
    """)
    kind, text = result["create"]
    assert kind == "Exception" and text.startswith("Failed to create a runtime: ")
    assert f"Exception: {text}" in result["logged"]
    kind, text = result["start"]
    assert kind == "Exception" and text.startswith("An error occurred while executing the runtime: ")
    assert f"Exception: {text}" not in result["logged"]  # start's own failure is not logged by the bindings


def test_a_cancelled_start_stops_driving_the_run_and_ends_it(fake_bybit, candle_file):
    result = run_scenario(fake_bybit, candle_file, """
        import os
        class Strategy(Base):
            def __init__(self):
                self.closes = []
                self.third = asyncio.Event()
            async def on_candle_closed(self, trader, candle, candles):
                self.closes.append(candle.close)
                if len(self.closes) == 3:
                    self.third.set()
                    await asyncio.sleep(60)  # the first start is cancelled here

        async def main():
            strategy = Strategy()
            run = await Runtime.connect(config(os.environ["KLINES"]), strategy)
            first = run.start()
            await strategy.third.wait()
            first.cancel()
            try:
                await first
            except asyncio.CancelledError:
                pass
            # The engine lets go of the run at its next wait, soon after; the
            # run stays ended.
            refusal = None
            for _ in range(200):
                try:
                    await run.start()
                    break
                except Exception as error:
                    refusal = str(error)
                    if "started once" in refusal:
                        break
                    await asyncio.sleep(0.005)
            await asyncio.sleep(0.05)
            report({"closes": strategy.closes, "refusal": refusal})
        asyncio.run(main())
    """)
    assert "a run is started once" in result["refusal"]
    # The cancelled start ended after the third candle, and nothing was replayed again.
    assert result["closes"] == [100.0, 101.0, 102.0]


def test_ctrl_c_during_a_backtest_ends_start_and_python_gets_ctrl_c_back(fake_bybit, candle_file):
    result = run_scenario(fake_bybit, candle_file, """
        import os, signal
        class Slow(Base):
            def __init__(self):
                self.candles = 0
                self.completed = False
            async def on_candle_closed(self, trader, candle, candles):
                self.candles += 1
                if self.candles == 3:
                    os.kill(os.getpid(), signal.SIGINT)
                await asyncio.sleep(0.05)
            async def on_backtest_complete(self, trader, performance):
                self.completed = True

        async def main():
            strategy = Slow()
            run = await Runtime.connect(config(os.environ["KLINES"]), strategy)
            outcome = await run.start()
            return strategy, outcome

        strategy, outcome = asyncio.run(main())
        out = {"outcome": repr(outcome), "candles": strategy.candles, "completed": strategy.completed}
        out["after"] = "KeyboardInterrupt" if python_ctrl_c_works() else "no KeyboardInterrupt"
        report(out)
    """)
    assert result["outcome"] == "None"
    assert result["candles"] < CANDLES
    assert result["completed"] is False
    assert result["after"] == "KeyboardInterrupt"


# ---- the replay loop on the caller's thread ----


def test_handlers_may_wait_in_every_asyncio_way_mid_replay_inside_the_runs_task(fake_bybit, candle_file):
    result = run_scenario(fake_bybit, candle_file, """
        import os
        class Waiting(Base):
            def __init__(self):
                self.closes, self.got, self.tasks, self.markets = [], [], set(), 0
            async def on_candle_closed(self, trader, candle, candles):
                self.tasks.add(id(asyncio.current_task()))
                n = len(self.closes)
                if n % 3 == 0:
                    await asyncio.sleep(0)
                    self.got.append("slept")
                elif n % 3 == 1:
                    future = asyncio.get_running_loop().create_future()
                    asyncio.get_running_loop().call_later(0.002, future.set_result, n)
                    self.got.append(await future)
                else:
                    async def other():
                        await asyncio.sleep(0.001)
                        return [c.close for c in candles[Interval.OneMinute]]
                    self.got.append(await asyncio.create_task(other()))
                # What it reads after waiting is still this call's.
                self.closes.append([candle.close, [c.close for c in candles[Interval.OneMinute]]])
            async def on_market_update(self, trader, equity, available):
                self.tasks.add(id(asyncio.current_task()))
                await asyncio.sleep(0)
                self.markets += 1
            async def on_backtest_complete(self, trader, performance):
                self.tasks.add(id(asyncio.current_task()))
                self.equity = await trader.get_current_equity()

        async def main():
            strategy = Waiting()
            run = await Runtime.connect(config(os.environ["KLINES"]), strategy)
            started = run.start()
            await started
            report({"closes": strategy.closes, "got": strategy.got, "markets": strategy.markets,
                    "tasks": sorted(strategy.tasks), "started": id(started), "equity": strategy.equity})
        asyncio.run(main())
    """)
    assert [close for close, _ in result["closes"]] == [100.0 + i for i in range(CANDLES)]
    for i, (close, history) in enumerate(result["closes"]):
        assert history == [100.0 + j for j in range(max(0, i - 4), i + 1)]
    for i, got in enumerate(result["got"]):
        expected = ["slept", i, [100.0 + j for j in range(max(0, i - 4), i + 1)]][i % 3]
        assert got == expected, i
    assert result["markets"] == CANDLES
    # Every handler ran in one task, the one start() returned: never outside a task.
    assert result["tasks"] == [result["started"]]
    assert result["equity"] == 10000.0


def test_the_handlers_are_called_in_the_documented_order(fake_bybit, candle_file):
    result = run_scenario(fake_bybit, candle_file, """
        import os
        class Recording(Base):
            def __init__(self):
                self.calls = []
            async def on_init(self, trader):
                self.calls.append("init")
            async def on_candle_closed(self, trader, candle, candles):
                self.calls.append(f"candle {candle.close:g}")
                if candle.close == 102.0:
                    await trader.entry(OrderParams("long-1", OrderSide.Buy, 1.0))
                if candle.close == 104.0:
                    await trader.order(OrderParams("long-1", OrderSide.Sell, 1.0, limit=106.5, reduce=True))
            async def on_order_update(self, trader, update):
                self.calls.append(f"order {update.status}")
            async def on_opened_trade(self, trader, trade):
                self.calls.append(f"opened {trade.id}")
            async def on_closed_trade(self, trader, trade):
                self.calls.append(f"closed {trade.id}")
            async def on_market_update(self, trader, equity, available):
                self.calls.append("market")
            async def on_backtest_complete(self, trader, performance):
                self.calls.append("complete")

        async def main():
            runs = []
            for _ in range(2):  # the same inputs give the same calls
                strategy = Recording()
                run = await Runtime.connect(config(os.environ["KLINES"]), strategy)
                await run.start()
                runs.append(strategy.calls)
            report({"runs": runs})
        asyncio.run(main())
    """)
    first, second = result["runs"]
    assert first == second
    # Per candle: the trader's pass over it and what that published (order
    # updates, opened trades, closed trades, then the market update), then
    # on_candle_closed, then what that handler's own orders published.
    expected = ["init"]
    for close in range(100, 100 + CANDLES):
        if close == 106:  # the resting limit exit fills in this candle's pass
            expected += ['order "filled"', "closed long-1"]
        expected += ["market", f"candle {close}"]
        if close == 102:  # the market entry fills at once
            expected += ['order "created"', 'order "filled"', "opened long-1"]
        if close == 104:  # the limit exit rests
            expected += ['order "created"']
    assert first == expected + ["complete"]


def test_changing_the_lists_a_handler_gets_never_changes_the_next_history(fake_bybit, candle_file):
    result = run_scenario(fake_bybit, candle_file, """
        import os
        class Vandal(Base):
            def __init__(self):
                self.seen, self.kept, self.left = [], [], []
            async def on_candle_closed(self, trader, candle, candles):
                history = candles[Interval.OneMinute]
                self.seen.append([c.close for c in history])
                n = len(self.seen)
                if n % 4 == 0:
                    history.reverse()
                elif n % 4 == 1:
                    history.append(history[0])
                    del history[0]
                elif n % 4 == 2:
                    history[-1] = history[0]
                    self.kept.append(history)  # kept: later calls must not touch it
                    self.left.append([id(c) for c in history])
                else:
                    history[0].close = -1.0  # the candle object itself
                    candles.clear()
            async def on_backtest_complete(self, trader, performance):
                self.after = [[id(c) for c in kept] for kept in self.kept]

        async def main():
            strategy = Vandal()
            run = await Runtime.connect(config(os.environ["KLINES"]), strategy)
            await run.start()
            report({"seen": strategy.seen, "left": strategy.left, "after": strategy.after})
        asyncio.run(main())
    """)
    assert result["seen"] == [[100.0 + j for j in range(max(0, i - 4), i + 1)] for i in range(CANDLES)]
    assert result["after"] == result["left"]


def test_a_trader_a_handler_keeps_is_never_handed_to_a_later_call(fake_bybit, candle_file):
    result = run_scenario(fake_bybit, candle_file, """
        import os
        class Keeper(Base):
            def __init__(self):
                self.kept, self.all = [], []
            async def on_market_update(self, trader, first, second):
                self.all.append(trader)  # every trader kept, until the end
            async def on_candle_closed(self, trader, candle, candles):
                if len(self.kept) % 2 == 0:
                    self.kept.append(trader)
                else:
                    self.kept.append(None)  # let go of: the next call may get it again
                assert await trader.get_current_equity() == 10000.0
            async def on_backtest_complete(self, trader, performance):
                traders = [t for t in self.all + self.kept if t is not None]
                self.distinct = len({id(t) for t in traders}) == len(traders)
                self.count = len(traders)

        async def main():
            strategy = Keeper()
            run = await Runtime.connect(config(os.environ["KLINES"]), strategy)
            await run.start()
            report({"distinct": strategy.distinct, "count": strategy.count})
        asyncio.run(main())
    """)
    assert result == {"distinct": True, "count": CANDLES + CANDLES // 2}


def test_on_candle_closed_over_its_limit_ends_the_run_whether_it_waits_or_not(fake_bybit, candle_file):
    result = run_scenario(fake_bybit, candle_file, """
        import os, time
        from zorvane import runtime
        runtime._set_candle_handler_timeout(50)
        class Slow(Base):
            def __init__(self, waits):
                self.waits, self.candles, self.cancelled = waits, 0, False
            async def on_candle_closed(self, trader, candle, candles):
                self.candles += 1
                if self.candles == 3:
                    if self.waits:
                        try:
                            await asyncio.sleep(10)
                        except asyncio.CancelledError:
                            self.cancelled = True
                            raise
                    else:
                        time.sleep(0.08)

        async def main():
            out = {}
            for waits in (True, False):
                strategy = Slow(waits)
                run = await Runtime.connect(config(os.environ["KLINES"]), strategy)
                began = time.monotonic()
                try:
                    await run.start()
                except Exception as error:
                    out[str(waits)] = [str(error), strategy.candles, strategy.cancelled, time.monotonic() - began < 5,
                                       asyncio.current_task().cancelling()]
            report(out)
        asyncio.run(main())
    """)
    message = "An error occurred while executing the runtime: `on_candle_closed` timed out: 50ms"
    assert result["True"] == [message, 3, True, True, 0]
    assert result["False"] == [message, 3, False, True, 0]


def test_a_handler_that_yields_what_no_task_takes_fails_as_that_handler(fake_bybit, candle_file):
    result = run_scenario(fake_bybit, candle_file, """
        import os
        logged = kept_messages("zorvane.utils")

        class BadYield:
            def __await__(self):
                yield 42
        class Strategy(Base):
            def __init__(self, where):
                self.where, self.candles = where, 0
            async def on_candle_closed(self, trader, candle, candles):
                self.candles += 1
                if self.where == "candle" and self.candles == 3:
                    await BadYield()
            async def on_market_update(self, trader, equity, available):
                if self.where == "market" and self.candles == 3:
                    await BadYield()

        async def main():
            out = {}
            for where in ("candle", "market"):
                strategy = Strategy(where)
                run = await Runtime.connect(config(os.environ["KLINES"]), strategy)
                try:
                    out[where] = [repr(await run.start()), strategy.candles]
                except Exception as error:
                    out[where] = [str(error), strategy.candles]
            out["logged"] = logged
            report(out)
        asyncio.run(main())
    """)
    bad = "RuntimeError: Task got bad yield: 42"
    assert result["candle"] == ["None", CANDLES]  # on_candle_closed's failure does not stop the replay
    assert result["market"] == [
        f"An error occurred while executing the runtime: "
        f"An error occurred while calling Python's `on_market_update` handler: {bad}", 3]
    assert f"An error occurred while calling Python's `on_candle_closed` handler: {bad}" in result["logged"]
