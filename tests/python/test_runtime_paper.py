"""Paper runs through Runtime.connect and Runtime.start, end to end: the pair's
trading rules and the priming klines from the fake Bybit exchange, trade bars
from the fake Tardis Machine, both over TLS on loopback. Each scenario runs in
a fresh interpreter that serves the fake Tardis Machine on its own event loop
and steers it while the run goes on."""

import pytest

from tests import scenarios


PRELUDE = """
import asyncio, datetime, json, os, signal, sys, tempfile
from pathlib import Path
from zorvane.models import *
from zorvane.runtime import Runtime
from tests.fakes.tardis_machine import FakeTardisMachine
from tests.scenarios import Base, python_ctrl_c_works, report, wait_for

UTC = datetime.timezone.utc

async def start_tardis():
    # Serves on this loop; the engine trusts both fakes' authorities.
    fake = FakeTardisMachine()
    await fake.start()
    bundle = Path(tempfile.mkdtemp()) / "ca.pem"
    bundle.write_bytes(Path(os.environ["SSL_CERT_FILE"]).read_bytes() + fake.ca.cert_pem.bytes())
    os.environ["SSL_CERT_FILE"] = str(bundle)
    os.environ["TARDIS_MACHINE_WS_URL"] = fake.base_url
    return fake

def config(intervals=(Interval.OneMinute,), candle_length=5, datahub=None):
    return RuntimeConfig(RuntimeMode.Paper, datahub or DatahubConfig(), Symbol("BTC", "USDT"), Exchange.BybitLinear,
                         list(intervals), 0.00055, 1.0, 10000.0, OrderSize(OrderSizeUnit.Base, 0.01),
                         candle_length=candle_length)

def floor_ms(moment, millis):
    stamp = int(moment.timestamp() * 1000)
    return stamp - stamp % millis

def iso_ms(stamp):
    return datetime.datetime.fromtimestamp(stamp / 1000, UTC).isoformat(timespec="milliseconds").replace("+00:00", "Z")

def period_in_progress(millis, later=0, at=None):
    # The bar the server sends next: the period open now, or at `at` (or
    # `later` periods on). Bars a scenario sends one after another take one
    # `at`, so that a period ending between them does not move the second.
    start = floor_ms(at or datetime.datetime.now(UTC), millis) + later * millis
    return {"openTimestamp": iso_ms(start), "closeTimestamp": iso_ms(start + millis)}

async def start_bybit_without_klines():
    # A fake Bybit of this interpreter whose kline pages are empty, so that a
    # run primes nothing; the engine is pointed at it before it reads its settings.
    from offline_exchange import bybit_environment
    from tests.fakes.bybit import FakeBybit
    from tests.fakes.harness import FakeServer
    server = FakeServer(FakeBybit())
    port = await server.start()
    empty = {"retCode": 0, "retMsg": "OK", "result": {"symbol": "BTCUSDT", "category": "linear", "list": []},
             "retExtInfo": {}, "time": 0}
    server.script("/v5/market/kline", {"raw": json.dumps(empty)}, times=-1)
    ca = Path(tempfile.mkdtemp()) / "bybit-ca.pem"
    server.ca.cert_pem.write_to_path(str(ca))
    os.environ.update(bybit_environment(port, ca))
    return server

def stamp(moment):
    return int(moment.timestamp() * 1000)

async def paper_run(strategy, run_config=None):
    # The fake Tardis Machine, and the run started on it with its stream open.
    fake = await start_tardis()
    run = await Runtime.connect(run_config or config(), strategy)
    running = asyncio.ensure_future(run.start())
    await fake.wait_open(timeout=20)
    return fake, running

async def interrupt(running):
    # Ctrl-C, as a user would stop a live run.
    os.kill(os.getpid(), signal.SIGINT)
    return await asyncio.wait_for(running, 10)

def name(interval):
    return str(interval).strip('"')  # the text form is quoted: "1m"

class Recorder(Base):
    def __init__(self):
        self.candles = []
    async def on_candle_closed(self, trader, candle, candles):
        self.candles.append({
            "interval": name(candle.interval), "start": stamp(candle.start_time), "end": stamp(candle.end_time),
            "open": candle.open, "high": candle.high, "low": candle.low, "close": candle.close,
            "volume": candle.volume,
            "history": {name(i): [stamp(c.start_time) for c in ring] for i, ring in candles.items()},
        })
"""


def run_scenario(fake_bybit, body: str) -> dict:
    # The scenario serves its own Tardis Machine and sets the address itself.
    return scenarios.run_scenario(PRELUDE, body, {**fake_bybit, "TARDIS_MACHINE_WS_URL": None})


def test_histories_are_primed_and_every_bar_reaches_on_candle_closed_once(fake_bybit):
    result = run_scenario(fake_bybit, """
        async def main():
            strategy = Recorder()
            fake, running = await paper_run(strategy, config([Interval.OneMinute, Interval.FiveMinute], candle_length=5))
            options = fake.open_connections()[0].options
            now = datetime.datetime.now(UTC)
            await fake.send_bars([{**period_in_progress(60_000, at=now), "close": 30123.5, "volume": 2.0},
                                  {**period_in_progress(300_000, at=now), "name": "trade_bar_5m", "volume": 3.0}])
            await wait_for(lambda: len([c for c in strategy.candles if c["volume"] > 0]) == 2)
            # The next period's bar (one of the same period again would be dropped).
            await fake.send_bars([{**period_in_progress(60_000, later=1, at=now), "volume": 4.0}])
            await wait_for(lambda: len([c for c in strategy.candles if c["volume"] > 0]) == 3)
            outcome = await interrupt(running)
            report({"outcome": repr(outcome), "options": options, "candles": strategy.candles})
        asyncio.run(main())
    """)
    assert result["outcome"] == "None"
    assert result["options"] == [
        {"exchange": "bybit", "symbols": ["BTCUSDT"], "dataTypes": ["trade_bar_1m"]},
        {"exchange": "bybit", "symbols": ["BTCUSDT"], "dataTypes": ["trade_bar_5m"]},
    ]
    bars = [c for c in result["candles"] if c["volume"] > 0]  # not the timer's flat candles
    assert [(c["interval"], c["volume"]) for c in bars] == [("1m", 2.0), ("5m", 3.0), ("1m", 4.0)]
    first, five, again = bars
    assert first["close"] == 30123.5
    # Five closed candles each, the last one the period just before the bar's.
    for candle, length in ((first, 60_000), (five, 300_000)):
        history = candle["history"][candle["interval"]]
        assert len(history) == 5
        assert history == [candle["start"] - (4 - i) * length for i in range(5)]
    assert len(first["history"]["5m"]) == 5
    # The bar of the next period goes in after the first.
    assert again["start"] == first["start"] + 60_000
    assert again["history"]["1m"][-2:] == [first["start"], again["start"]]


def test_a_quiet_market_gets_one_flat_candle_per_period_with_advancing_times(fake_bybit):
    # The last bar closed three minutes ago (nothing primed, so it is the
    # newest candle); the timer's first look comes early (a test setting)
    # instead of three seconds after the next minute.
    result = run_scenario(fake_bybit, """
        from zorvane import runtime
        runtime._set_candle_timer_first_tick(500)

        async def main():
            bybit = await start_bybit_without_klines()
            strategy = Recorder()
            fake, running = await paper_run(strategy)
            start = floor_ms(datetime.datetime.now(UTC), 60_000) - 4 * 60_000
            await fake.send_bars([{"openTimestamp": iso_ms(start), "closeTimestamp": iso_ms(start + 60_000),
                                   "close": 101.25, "volume": 5.0}])
            await wait_for(lambda: len(strategy.candles) >= 4)
            await asyncio.sleep(0.3)
            outcome = await interrupt(running)
            report({"outcome": repr(outcome), "candles": strategy.candles})
        asyncio.run(main())
    """)
    assert result["outcome"] == "None"
    bar, *repeats = result["candles"]
    assert bar["volume"] == 5.0
    # One per missed period up to the one that ended last: three, or four when
    # a minute turned meanwhile.
    assert len(repeats) in (3, 4)
    previous = bar
    for candle in repeats:
        assert candle["interval"] == bar["interval"]
        assert candle["start"] == previous["end"]
        assert candle["end"] - candle["start"] == 60_000
        assert (candle["open"], candle["high"], candle["low"], candle["close"], candle["volume"]) == (
            101.25, 101.25, 101.25, 101.25, 0.0)
        assert candle["history"][candle["interval"]][-1] == candle["start"]
        previous = candle


def test_the_stream_goes_on_after_the_server_closes_it(fake_bybit):
    result = run_scenario(fake_bybit, """
        async def main():
            strategy = Recorder()
            fake, running = await paper_run(strategy)
            now = datetime.datetime.now(UTC)
            await fake.send_bars([{**period_in_progress(60_000, at=now), "volume": 1.0}])
            await wait_for(lambda: len(strategy.candles) == 1)
            await fake.close_all(1001, "maintenance")
            # The old link counts as open until its close has started: the
            # second bar goes over the new one.
            await wait_for(lambda: len(fake.connections) == 2 and len(fake.open_connections()) == 1)
            await fake.send_bars([{**period_in_progress(60_000, later=1, at=now), "volume": 2.0}])
            await wait_for(lambda: len([c for c in strategy.candles if c["volume"] > 0]) == 2)
            outcome = await interrupt(running)
            report({"outcome": repr(outcome), "connections": len(fake.connections),
                    "volumes": [c["volume"] for c in strategy.candles if c["volume"] > 0]})
        asyncio.run(main())
    """)
    assert result == {"outcome": "None", "connections": 2, "volumes": [1.0, 2.0]}


def test_orders_fill_against_the_bars_and_command_errors_carry_their_texts(fake_bybit):
    result = run_scenario(fake_bybit, """
        class Trading(Base):
            def __init__(self):
                self.seen = {"errors": [], "opened": [], "orders": 0, "market": 0}
            async def on_candle_closed(self, trader, candle, candles):
                if candle.volume != 1.0:
                    return
                await trader.entry(OrderParams("long-1", OrderSide.Buy, 0.1))
                for call in (lambda: trader.entry(OrderParams("long-1", OrderSide.Buy, 0.1)),
                             lambda: trader.cancel("missing"),
                             lambda: trader.close("missing", OrderSize(OrderSizeUnit.Base, 1.0))):
                    try:
                        await call()
                    except Exception as error:
                        self.seen["errors"].append(str(error))
                # Reads of an idle strategy are answered at once, without a
                # loop turn (the run's own requests, such as the fills' order
                # updates, may keep it busy for a moment: a few tries).
                for _ in range(5):
                    await asyncio.sleep(0.05)
                    turns = []
                    asyncio.get_running_loop().call_soon(turns.append, "turn")
                    self.seen["position"] = (await trader.position()).long.quantity
                    self.seen["equity"] = await trader.get_current_equity()
                    self.seen["read_turns"] = list(turns)
                    if not turns:
                        break
            async def on_order_update(self, trader, update):
                self.seen["orders"] += 1
            async def on_opened_trade(self, trader, trade):
                self.seen["opened"].append([trade.id, trade.entry_price])
            async def on_market_update(self, trader, first, second):
                self.seen["market"] += 1

        async def main():
            strategy = Trading()
            fake, running = await paper_run(strategy)
            await fake.send_bars([{**period_in_progress(60_000), "close": 30050.0, "volume": 1.0}])
            await wait_for(lambda: "position" in strategy.seen and strategy.seen["opened"])
            outcome = await interrupt(running)
            report({"outcome": repr(outcome), **strategy.seen})
        asyncio.run(main())
    """)
    assert result["outcome"] == "None"
    assert result["errors"] == [
        "Failed strategy entry: Order with id 'long-1' already exists",
        "Failed cancel order: Order 'missing' cannot be found in the order pool",
        "Failed close order: Order 'missing' cannot be found in the order pool",
    ]
    assert result["position"] == 0.1
    assert result["read_turns"] == [], "reads of an idle strategy are given without a loop turn"
    assert result["equity"] > 0
    assert result["opened"] == [["long-1", 30050.0]]
    assert result["orders"] >= 1
    assert result["market"] >= 1


def test_ctrl_c_ends_start_with_none_and_python_gets_ctrl_c_back(fake_bybit):
    result = run_scenario(fake_bybit, """
        async def main():
            _, running = await paper_run(Recorder())
            return await interrupt(running)

        out = {"outcome": repr(asyncio.run(main()))}
        out["after"] = "KeyboardInterrupt" if python_ctrl_c_works() else "no KeyboardInterrupt"
        report(out)
    """)
    assert result == {"outcome": "None", "after": "KeyboardInterrupt"}


def test_a_run_without_a_tardis_machine_address_fails_to_start(fake_bybit):
    result = run_scenario(fake_bybit, """
        async def main():
            run = await Runtime.connect(config(), Recorder())
            try:
                await run.start()
            except Exception as error:
                return str(error)
        report({"error": asyncio.run(main())})
    """)
    assert result["error"] == ("An error occurred while executing the runtime: "
                               "`TARDIS_MACHINE_WS_URL` must be defined in the environment for using Runtime")


def test_a_server_that_holds_its_close_neither_stalls_the_stream_nor_ctrl_c(fake_bybit):
    # Hand-framed misbehaviour: a close frame and a reset at once, then a close
    # frame with TCP kept open; each is a reconnection. Ctrl-C while the server
    # holds a close ends start() at once.
    result = run_scenario(fake_bybit, """
        async def main():
            strategy = Recorder()
            fake, running = await paper_run(strategy)
            await fake.command({"cmd": "misbehave", "how": "close_reset", "code": 1001, "reason": "bye"})
            await wait_for(lambda: len(fake.connections) == 2 and len(fake.open_connections()) == 1)
            await fake.send_bars([{**period_in_progress(60_000), "volume": 1.0}])
            await wait_for(lambda: len(strategy.candles) == 1)
            await fake.command({"cmd": "misbehave", "how": "close_hold", "code": 1001, "reason": "bye"})
            loop = asyncio.get_running_loop()
            began = loop.time()
            outcome = await interrupt(running)
            report({"outcome": repr(outcome), "seconds": loop.time() - began, "connections": len(fake.connections)})
        asyncio.run(main())
    """)
    assert result["outcome"] == "None"
    assert result["connections"] == 2
    # The closing handshake's own limit is 10 s; stopping does not wait for it.
    assert result["seconds"] < 5


def test_a_link_that_cannot_be_made_again_ends_the_run_with_its_cause(fake_bybit):
    # A protocol violation drops the link; the reconnection finds nobody listening.
    result = run_scenario(fake_bybit, """
        async def main():
            fake, running = await paper_run(Recorder())
            fake._server.close(close_connections=False)  # stops listening; the open link stays
            await fake.command({"cmd": "misbehave", "how": "violate_fin"})
            try:
                await asyncio.wait_for(running, 20)
            except Exception as error:
                return str(error)
        report({"error": asyncio.run(main())})
    """)
    assert result["error"].startswith("An error occurred while executing the runtime: Failed to connect: ")
    assert "refused" in result["error"]


def test_the_demo_clock_hook_refuses_instants_time_points_cannot_hold():
    from zorvane import runtime
    for bad in (10**16, -(10**16)):
        with pytest.raises(ValueError, match="between the years 1677 and 2262"):
            runtime._set_clock(bad)
    runtime._set_clock(None)  # back to the system clock
