"""zorvane.market_collector.MarketCollector: the class and its argument checks
in this interpreter, and the collector end to end in fresh interpreters that
serve the fake Bybit's public streams on loopback (the engine reads its host
overrides once, and its log levels per process)."""

import ast
import inspect
import sys
from pathlib import Path

import pytest

from tests import scenarios
from zorvane.market_collector import MarketCollector
from zorvane.models import (Environment, Exchange, ExchangeConfig, Interval, OrderBookSubscriptionParams, Symbol)

REPO = Path(__file__).resolve().parents[2]
USE_CONNECT = "call the 'connect' static method to initialise this class, the constructor is not meant to be used."
BTC = Symbol("BTC", "USDT")


# ---- the class ---------------------------------------------------------------


def test_calling_the_class_is_refused():
    with pytest.raises(Exception) as raised:
        MarketCollector()
    assert type(raised.value) is Exception and str(raised.value) == USE_CONNECT
    with pytest.raises(TypeError):
        MarketCollector([])


def test_class_shape_and_stub():
    import zorvane.market_collector

    assert zorvane.market_collector.__all__ == ["MarketCollector"]
    assert MarketCollector.__doc__ is None
    signatures = {
        "connect": "(exchanges)",
        "subscribe_candle": "($self, symbol, interval, exchange, params=...)",
        "subscribe_aggregated_order_book": "($self, symbol, depth, exchanges)",
        "listen_candle": "($self)",
        "listen_aggregated_order_book": "($self)",
    }
    for name, text in signatures.items():
        assert getattr(MarketCollector, name).__text_signature__ == text

    stub = REPO / "bindings" / "python" / "stubs" / "zorvane-stubs" / "market_collector.pyi"
    tree = ast.parse(stub.read_text())
    node = next(item for item in tree.body if isinstance(item, ast.ClassDef) and item.name == "MarketCollector")
    methods = {item.name: [a.arg for a in item.args.args] for item in node.body if isinstance(item, ast.FunctionDef)}
    assert list(methods) == ["__new__", *signatures]
    for name in signatures:
        assert methods[name] == list(inspect.signature(getattr(MarketCollector, name)).parameters), name


@pytest.mark.parametrize("exchanges, text", [
    ((ExchangeConfig(Exchange.BybitLinear, Environment.Mainnet),), "argument 'exchanges'"),
    ("BybitLinear", "argument 'exchanges'"),
    ([ExchangeConfig(Exchange.BybitLinear, Environment.Mainnet), Exchange.BybitLinear], "ExchangeConfig"),
], ids=["tuple", "str", "wrong item"])
async def test_connect_refuses_at_the_call(exchanges, text):
    with pytest.raises(TypeError) as raised:
        MarketCollector.connect(exchanges)
    assert text in str(raised.value)
    # An item's own error is raised unchanged, without the argument's name.
    assert ("argument" in str(raised.value)) == (text != "ExchangeConfig")


async def test_connect_fails_for_a_market_without_streams():
    with pytest.raises(Exception) as raised:
        await MarketCollector.connect([ExchangeConfig(Exchange.ZoomexLinear, Environment.Mainnet)])
    assert "This exchange is has no support yet" in str(raised.value)


def test_connect_needs_a_running_loop():
    with pytest.raises(RuntimeError):
        MarketCollector.connect([])


@pytest.mark.parametrize("call, error, text", [
    (lambda c: c.subscribe_candle("BTCUSDT", Interval.OneMinute, Exchange.BybitLinear), TypeError, "argument 'symbol'"),
    (lambda c: c.subscribe_candle(BTC, "1m", Exchange.BybitLinear), TypeError, "argument 'interval'"),
    (lambda c: c.subscribe_candle(BTC, Interval.OneMinute, "bybit"), TypeError, "argument 'exchange'"),
    (lambda c: c.subscribe_candle(BTC, Interval.OneMinute, Exchange.BybitLinear, [("a", "b")]), TypeError,
     "argument 'params'"),
    (lambda c: c.subscribe_aggregated_order_book(BTC, -1, []), OverflowError, ""),
    (lambda c: c.subscribe_aggregated_order_book(BTC, 1.5, []), TypeError, "argument 'depth'"),
    (lambda c: c.subscribe_aggregated_order_book(BTC, 5, "bybit"), TypeError, "argument 'exchanges'"),
    (lambda c: c.subscribe_aggregated_order_book(BTC, 5, [(Exchange.BybitLinear,)]), ValueError,
     "expected tuple of length 2, but got tuple of length 1"),
    (lambda c: c.subscribe_aggregated_order_book(BTC, 5, [(Exchange.BybitLinear, 50)]), TypeError,
     "argument 'exchanges'"),
    (lambda c: c.subscribe_aggregated_order_book(BTC, 2**64, []), OverflowError, ""),
], ids=["symbol", "interval", "exchange", "params", "negative depth", "float depth", "str exchanges",
        "short tuple", "params not a record", "depth too large"])
async def test_subscriptions_refuse_bad_arguments_at_the_call(call, error, text):
    collector = await MarketCollector.connect([])
    with pytest.raises(error) as raised:
        call(collector)
    assert text in str(raised.value)
    if error is not TypeError:
        assert "argument" not in str(raised.value)


async def test_an_empty_collector_takes_requests_and_serves_nothing():
    collector = await MarketCollector.connect([])
    assert await collector.subscribe_candle(BTC, Interval.OneMinute, Exchange.BybitLinear) is None
    assert await collector.subscribe_candle(symbol=BTC, interval=Interval.OneMinute, exchange=Exchange.BybitLinear,
                                            params=None) is None
    assert await collector.subscribe_aggregated_order_book(
        BTC, 5, [(Exchange.BybitLinear, OrderBookSubscriptionParams(50))]) is None


# ---- end to end against the fake Bybit ---------------------------------------

PRELUDE = """
import asyncio, json, logging, os, time
from zorvane.market_collector import MarketCollector, _unsubscribe_candle, _unsubscribe_aggregated_order_book
from zorvane.models import *
from tests.scenarios import report

# The collector's log lines, kept before the engine's first record.
LOG = []
class Keep(logging.Handler):
    def emit(self, record):
        LOG.append(record.getMessage())
logging.getLogger("market_collector").addHandler(Keep())
logging.getLogger("market_collector").setLevel(logging.DEBUG)

BTC = Symbol("BTC", "USDT")
LINEAR = "/v5/public/linear"
T0 = 1_700_000_000_000

async def start_bybit():
    from offline_exchange import serve_bybit_here
    return await serve_bybit_here()

def topics(fake):
    state = fake.venue.command({"cmd": "stream_state"})
    return sorted(t for s in state["sessions"] if s["path"] == LINEAR for t in s["topics"])

async def wait_for(predicate, timeout=10.0):
    deadline = time.monotonic() + timeout
    while not predicate():
        if time.monotonic() > deadline:
            raise TimeoutError(f"not reached; log: {LOG}")
        await asyncio.sleep(0.01)

def logged(text):
    return any(text in line for line in LOG)

def push(fake, topic, data, kind="snapshot"):
    message = {"topic": topic, "type": kind, "ts": T0, "cts": T0 - 5, "data": data}
    return fake.venue.command({"cmd": "stream_push", "path": LINEAR, "topic": topic, "message": message})["reached"]

def kline(close, start=T0, interval="1", confirm=True):
    return [{"start": start, "end": start + 59999, "interval": interval, "open": "100", "high": "110.5",
             "low": "99", "close": str(close), "volume": "12.5", "turnover": "1312.5", "confirm": confirm,
             "timestamp": start + 59999}]

def book(bids, asks, update_id=1):
    return {"s": "BTCUSDT", "b": [[p, q] for p, q in bids], "a": [[p, q] for p, q in asks], "u": update_id, "seq": update_id}

async def within(awaitable, timeout=10.0):
    return await asyncio.wait_for(awaitable, timeout)

async def connected(fake):
    return await MarketCollector.connect([ExchangeConfig(Exchange.BybitLinear, Environment.Mainnet)])
"""


def run(body: str) -> dict:
    return scenarios.run_scenario(PRELUDE, body, {"ZORVANE_HOST_OVERRIDES": None, "SSL_CERT_FILE": None})


def test_candles_arrive_and_a_repeat_is_refused_while_the_first_goes_on():
    result = run("""
        async def main():
            fake = await start_bybit()
            collector = await connected(fake)
            await collector.subscribe_candle(BTC, Interval.OneMinute, Exchange.BybitLinear, {1: 2})
            await wait_for(lambda: topics(fake) == ["kline.1.BTCUSDT"])
            assert push(fake, "kline.1.BTCUSDT", kline(105)) == 1
            first = await within(collector.listen_candle())

            await collector.subscribe_candle(BTC, Interval.OneMinute, Exchange.BybitLinear)
            await wait_for(lambda: logged("Already subscribed to candle for"))
            push(fake, "kline.1.BTCUSDT", kline(106, start=T0 + 60000, confirm=False))
            second = await within(collector.listen_candle())
            report({"first": [first.close, first.high, first.volume, first.is_closed, str(first.exchange),
                              first.symbol.base, first.symbol.quote, int(first.start_time.timestamp() * 1000)],
                    "second": [second.close, second.is_closed],
                    "params_logged": logged('Some({"1": "2"})'),
                    "topics": topics(fake)})
        asyncio.run(main())
    """)
    assert result["first"] == [105.0, 110.5, 12.5, True, '"bybit_linear"', "BTC", "USDT", 1_700_000_000_000]
    assert result["second"] == [106.0, False]
    assert result["params_logged"], "params are sent as text"
    assert result["topics"] == ["kline.1.BTCUSDT"], "the refused repeat subscribed nothing more"


def test_an_aggregated_book_follows_snapshots_and_deltas_and_restarts_after_a_reconnect():
    result = run("""
        async def main():
            fake = await start_bybit()
            collector = await connected(fake)
            await collector.subscribe_aggregated_order_book(
                BTC, 2, [(Exchange.BybitLinear, OrderBookSubscriptionParams(50))])
            await wait_for(lambda: topics(fake) == ["orderbook.50.BTCUSDT"])
            seen = []
            def shape(updates):
                assert len(updates) == 1
                u = updates[0]
                return {"bids": [[l.price, l.quantity] for l in u.bids], "asks": [[l.price, l.quantity] for l in u.asks],
                        "best": [u.best_bid, u.best_ask], "spread": round(u.spread, 6), "depth": u.depth,
                        "exchange": str(u.exchange)}
            push(fake, "orderbook.50.BTCUSDT",
                 book([("65000.1", "1"), ("64999.9", "2"), ("64999.0", "3")], [("65000.5", "1.5"), ("65001", "2")]))
            seen.append(shape(await within(collector.listen_aggregated_order_book())))
            # Bybit's delta: a size of 0 removes the level.
            push(fake, "orderbook.50.BTCUSDT", book([("65000.1", "0")], [("65000.5", "0.25")], 2), "delta")
            seen.append(shape(await within(collector.listen_aggregated_order_book())))

            # The connection drops: the book is emptied at once; the client
            # reconnects and resubscribes and the book starts again from the
            # next snapshot.
            connections = fake.venue.command({"cmd": "stream_state"})["connections"]
            fake.venue.command({"cmd": "stream_drop", "path": LINEAR})
            seen.append(shape(await within(collector.listen_aggregated_order_book())))
            await wait_for(lambda: fake.venue.command({"cmd": "stream_state"})["connections"] > connections
                           and topics(fake) == ["orderbook.50.BTCUSDT"])
            push(fake, "orderbook.50.BTCUSDT", book([("64000", "1")], [("64001", "1")], 1))
            seen.append(shape(await within(collector.listen_aggregated_order_book())))
            report(seen)
        asyncio.run(main())
    """)
    snapshot, delta, lost, restarted = result
    assert snapshot == {"bids": [[65000.1, 1.0], [64999.9, 2.0]], "asks": [[65000.5, 1.5], [65001.0, 2.0]],
                        "best": [65000.1, 65000.5], "spread": 0.4, "depth": 2, "exchange": '"bybit_linear"'}
    assert delta["bids"] == [[64999.9, 2.0], [64999.0, 3.0]]
    assert delta["asks"] == [[65000.5, 0.25], [65001.0, 2.0]]
    assert delta["best"] == [64999.9, 65000.5]
    assert (lost["bids"], lost["asks"], lost["best"]) == ([], [], [0.0, 0.0])
    assert restarted["bids"] == [[64000.0, 1.0]] and restarted["asks"] == [[64001.0, 1.0]]


def test_unsubscribing_one_of_two_streams_leaves_the_other_running():
    result = run("""
        async def main():
            fake = await start_bybit()
            collector = await connected(fake)
            await collector.subscribe_candle(BTC, Interval.OneMinute, Exchange.BybitLinear)
            await collector.subscribe_candle(BTC, Interval.FiveMinute, Exchange.BybitLinear)
            await wait_for(lambda: topics(fake) == ["kline.1.BTCUSDT", "kline.5.BTCUSDT"])
            await _unsubscribe_candle(collector, BTC, Interval.OneMinute, Exchange.BybitLinear)
            await wait_for(lambda: topics(fake) == ["kline.5.BTCUSDT"])
            push(fake, "kline.5.BTCUSDT", kline(201, interval="5"))
            five = await within(collector.listen_candle())

            # The unsubscribed stream can be asked for again.
            await collector.subscribe_candle(BTC, Interval.OneMinute, Exchange.BybitLinear)
            await wait_for(lambda: topics(fake) == ["kline.1.BTCUSDT", "kline.5.BTCUSDT"])
            push(fake, "kline.1.BTCUSDT", kline(301))
            one = await within(collector.listen_candle())
            report({"five": [five.close, str(five.interval)], "one": [one.close, str(one.interval)],
                    "refused": logged("Already subscribed")})
        asyncio.run(main())
    """)
    assert result["five"] == [201.0, '"5m"']
    assert result["one"] == [301.0, '"1m"']
    assert not result["refused"]


def test_an_exchange_without_a_client_is_refused_with_a_log_line():
    result = run("""
        async def main():
            fake = await start_bybit()
            collector = await connected(fake)
            await collector.subscribe_aggregated_order_book(
                BTC, 5, [(Exchange.OkxLinear, OrderBookSubscriptionParams(50)),
                         (Exchange.BybitLinear, OrderBookSubscriptionParams(50))])
            await wait_for(lambda: topics(fake) == ["orderbook.50.BTCUSDT"])
            push(fake, "orderbook.50.BTCUSDT", book([("100", "1")], []))
            updates = await within(collector.listen_aggregated_order_book())
            # Nothing is recorded for the refused element: unsubscribing it finds nothing.
            await _unsubscribe_aggregated_order_book(collector, BTC, 5, [(Exchange.OkxLinear, OrderBookSubscriptionParams(50))])
            await wait_for(lambda: logged("Not subscribed to aggregated order book for (OkxLinear"))
            report({"refusals": [line for line in LOG if "No client for" in line],
                    "exchanges": [str(u.exchange) for u in updates], "topics": topics(fake)})
        asyncio.run(main())
    """)
    assert len(result["refusals"]) == 1
    assert "No client for OkxLinear" in result["refusals"][0] and "not subscribed" in result["refusals"][0]
    assert result["exchanges"] == ['"bybit_linear"']
    assert result["topics"] == ["orderbook.50.BTCUSDT"], "the served element goes on"


def test_after_the_collector_is_dropped_nothing_is_left_subscribed():
    result = run("""
        import gc
        EVERYTHING = []
        class KeepAll(logging.Handler):
            def emit(self, record):
                EVERYTHING.append(record)
        logging.getLogger().addHandler(KeepAll())
        async def main():
            fake = await start_bybit()
            collector = await connected(fake)
            await collector.subscribe_candle(BTC, Interval.OneMinute, Exchange.BybitLinear)
            await wait_for(lambda: topics(fake) == ["kline.1.BTCUSDT"])
            del collector
            gc.collect()
            await wait_for(lambda: topics(fake) == [] and logged("Market collector stopped"))
            await asyncio.sleep(0.2)
            report({"stopped": [f"{r.levelname} {r.getMessage()}" for r in EVERYTHING
                                if "Market collector stopped" in r.getMessage()],
                    "failures": [r.getMessage() for r in EVERYTHING
                                 if r.levelno >= logging.ERROR or "Failed" in r.getMessage()
                                 or "lost" in r.getMessage() or "reconnect" in r.getMessage()]})
        asyncio.run(main())
    """)
    # A stop the owner asked for: one line, no failure, no reconnection.
    assert len(result["stopped"]) == 1
    assert result["stopped"][0].startswith("INFO Market collector stopped: its handle was dropped")
    assert result["failures"] == []


def test_an_aggregated_book_of_two_exchanges_gives_one_update_per_exchange():
    # Bybit and OKX served by two fakes behind one CA: each exchange's messages
    # update its own local book, and every update shows both.
    result = run("""
        import tempfile, trustme
        from pathlib import Path
        from tests.fakes.harness import FakeServer
        from tests.fakes.bybit import FakeBybit
        from tests.fakes.okx import FakeOkx
        async def main():
            ca = trustme.CA()
            bybit, okx = FakeServer(FakeBybit(), ca=ca), FakeServer(FakeOkx(), ca=ca)
            bybit_port, okx_port = await bybit.start(), await okx.start()
            ca_file = Path(tempfile.mkdtemp()) / "ca.pem"
            ca.cert_pem.write_to_path(str(ca_file))
            hosts = [f"{h}=127.0.0.1:{bybit_port}" for h in ("api.bybit.com", "stream.bybit.com")]
            hosts += [f"{h}=127.0.0.1:{okx_port}" for h in ("aws.okx.com", "www.okx.com", "wsaws.okx.com")]
            os.environ.update({"ZORVANE_HOST_OVERRIDES": ",".join(hosts), "SSL_CERT_FILE": str(ca_file)})

            collector = await MarketCollector.connect([ExchangeConfig(Exchange.BybitLinear, Environment.Mainnet),
                                                       ExchangeConfig(Exchange.OkxLinear, Environment.Mainnet)])
            await collector.subscribe_aggregated_order_book(
                BTC, 3, [(Exchange.BybitLinear, OrderBookSubscriptionParams(50)),
                         (Exchange.OkxLinear, OrderBookSubscriptionParams(50))])
            def okx_topics():
                state = okx.venue.command({"cmd": "stream_state"})
                return sorted(t for s in state["sessions"] for t in s["topics"])
            await wait_for(lambda: topics(bybit) == ["orderbook.50.BTCUSDT"] and len(okx_topics()) == 1)

            def shape(updates):
                return sorted([str(u.exchange), [[l.price, l.quantity] for l in u.bids],
                               [[l.price, l.quantity] for l in u.asks]] for u in updates)
            seen = []
            push(bybit, "orderbook.50.BTCUSDT", book([("65000", "1")], [("65002", "2")]))
            seen.append(shape(await within(collector.listen_aggregated_order_book())))
            okx_book = {"arg": {"channel": okx_topics()[0].split(":")[0], "instId": "BTC-USDT-SWAP"},
                        "data": [{"bids": [["64999.5", "3", "0", "1"]], "asks": [["65001.5", "4", "0", "1"]],
                                  "instId": "BTC-USDT-SWAP", "ts": str(T0), "seqId": 1}]}
            assert okx.venue.command({"cmd": "stream_push", "path": "/ws/v5/public", "topic": okx_topics()[0],
                                      "message": okx_book})["reached"] == 1
            seen.append(shape(await within(collector.listen_aggregated_order_book())))
            report({"seen": seen, "okx_topics": okx_topics()})
        asyncio.run(main())
    """)
    first, second = result["seen"]
    assert [entry[0] for entry in first] == ['"bybit_linear"', '"okx_linear"']
    assert first[0][1:] == [[[65000.0, 1.0]], [[65002.0, 2.0]]]
    assert first[1][1:] == [[], []], "OKX's book is empty until OKX sends one"
    assert second[0] == first[0], "an OKX message leaves Bybit's book as it was"
    assert second[1][0] == '"okx_linear"'
    # OKX swap sizes stay in contracts, as OKX sends them.
    assert second[1][1:] == [[[64999.5, 3.0]], [[65001.5, 4.0]]]
    assert result["okx_topics"] == ["books5:BTC-USDT-SWAP"]


def test_a_venue_that_lost_its_connection_shows_no_levels_until_its_next_snapshot():
    # Levels from before an outage are not current: a delta after the
    # reconnection finds no book to apply to, the next snapshot starts one.
    result = run("""
        async def main():
            fake = await start_bybit()
            collector = await connected(fake)
            await collector.subscribe_aggregated_order_book(BTC, 5, [(Exchange.BybitLinear, OrderBookSubscriptionParams(50))])
            await wait_for(lambda: topics(fake) == ["orderbook.50.BTCUSDT"])
            def levels(updates):
                return [[[l.price, l.quantity] for l in u.bids] + [[l.price, l.quantity] for l in u.asks] for u in updates]
            push(fake, "orderbook.50.BTCUSDT", book([("100", "1"), ("99", "2")], [("101", "3")], update_id=1))
            before = levels(await within(collector.listen_aggregated_order_book()))
            def connections():
                return [s["conn_id"] for s in fake.venue.command({"cmd": "stream_state"})["sessions"]
                        if s["path"] == LINEAR and s["topics"]]
            first = connections()
            fake.venue.command({"cmd": "stream_drop", "path": LINEAR})
            at_loss = levels(await within(collector.listen_aggregated_order_book()))
            await wait_for(lambda: connections() and connections() != first)
            push(fake, "orderbook.50.BTCUSDT", book([("98", "5")], [], update_id=2), kind="delta")
            after_delta = levels(await within(collector.listen_aggregated_order_book()))
            push(fake, "orderbook.50.BTCUSDT", book([("97", "1")], [("102", "1")], update_id=3))
            after_snapshot = levels(await within(collector.listen_aggregated_order_book()))
            report({"before": before, "at loss": at_loss, "after delta": after_delta, "after snapshot": after_snapshot,
                    "warned": [line for line in EVERYTHING if "lost its connection" in line]})
        EVERYTHING = []
        class KeepAll(logging.Handler):
            def emit(self, record):
                EVERYTHING.append(record.getMessage())
        logging.getLogger().addHandler(KeepAll())
        asyncio.run(main())
    """)
    assert result["before"] == [[[100.0, 1.0], [99.0, 2.0], [101.0, 3.0]]]
    assert result["at loss"] == [[]], "the loss is shown at once"
    assert result["after delta"] == [[]]
    assert result["after snapshot"] == [[[97.0, 1.0], [102.0, 1.0]]]
    assert len(result["warned"]) == 1


def test_queued_books_are_given_at_once_in_order_and_the_loop_still_gets_its_turns():
    # 1,200 books waiting in the data channel, each told apart by its best
    # bid's quantity (1, 2, ... 1200).
    result = run("""
        from zorvane.market_collector import _queued
        async def main():
            fake = await start_bybit()
            collector = await connected(fake)
            await collector.subscribe_aggregated_order_book(
                BTC, 1, [(Exchange.BybitLinear, OrderBookSubscriptionParams(50))])
            await wait_for(lambda: topics(fake) == ["orderbook.50.BTCUSDT"])
            push(fake, "orderbook.50.BTCUSDT", book([("65000", "1")], [("65001", "1")]))
            for i in range(2, 1201):
                push(fake, "orderbook.50.BTCUSDT", book([("65000", str(i))], [], i), "delta")
            await wait_for(lambda: _queued(collector)[1] == 1200)

            def quantity(updates):
                return updates[0].bids[0].quantity
            turns = []
            asyncio.get_running_loop().call_soon(turns.append, "turn")
            seen = [quantity(await collector.listen_aggregated_order_book())]
            turns_after_first = list(turns)
            # Listens in a row: most complete at once, now and then one goes
            # through the loop; keep going until one is on its way.
            while True:
                listen = collector.listen_aggregated_order_book()
                if isinstance(listen, asyncio.Future):
                    break
                seen.append(quantity(await listen))
            # A listen made while an earlier one is on its way comes after it.
            later = collector.listen_aggregated_order_book()
            seen.append(quantity(await within(listen)))
            seen.append(quantity(await within(later)))
            while len(seen) < 1200:
                seen.append(quantity(await within(collector.listen_aggregated_order_book())))
            # Nothing left: a listen waits for the next book.
            waiting = asyncio.ensure_future(collector.listen_aggregated_order_book())
            await asyncio.sleep(0.05)
            early = waiting.done()
            push(fake, "orderbook.50.BTCUSDT", book([("65000", "1201")], [], 1201), "delta")
            seen.append(quantity(await within(waiting)))
            report({"seen": seen, "turns_after_first": turns_after_first, "turns": turns, "early": early})
        asyncio.run(main())
    """)
    assert result["seen"] == [float(i) for i in range(1, 1202)], "every book once, in order"
    assert result["turns_after_first"] == [], "a queued book is given without a loop turn"
    assert result["turns"] == ["turn"], "a reader that stays behind still lets the loop run"
    assert result["early"] is False
