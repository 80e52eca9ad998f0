"""Live runs on Binance USD-M, Bybit linear and OKX linear swaps whose order
query lags the venue's matching engine, end to end against their fakes: the
venue takes and fills an entry, answers its placement with a failure of
unknown outcome, and for a few seconds its order query answers that the
order does not exist (Binance -2013, OKX 51603, Bybit an empty list) while
its private stream tells the order. Bybit's docs warn of exactly this ("as
order creation/cancellation is asynchronous, the data returned from this
endpoint may delay"; "Please use websocket order stream to confirm the
order status"). The stream's word outranks the query's: the order is booked
once, whether the stream tells it at once or only after the run gave the
order up as not placed (or, that word missed while the stream was down, the
catch-up after the reconnection asks for it), and it is never sent again. Each scenario ends by
asking the fake what it still holds and what position it counts, against
the run's books."""

import textwrap

import pytest

from tests.python import test_live_unknown_outcome as binance_futures
from tests.python import test_live_unknown_outcome_venues as venues

# Per market: how its scenario is run, the placement's failure of unknown
# outcome in the venue's own terms, and what the body needs of the market.
BINANCE = """
async def begin(strategy):
    return await live_run(strategy)
ORDERS = M["orders"]
STOPS = ALGO_PATH
STREAM = USER_PATH
"""
OTHERS = """
async def begin(strategy):
    fake, running, trader = await live_run(strategy)
    return fake, running, trader, M["quantity"]
ORDERS = M["orders"]
STOPS = M["stops"]
STREAM = M["stream"]
"""
MARKETS = {
    "binance_usdm": (lambda body, **values: binance_futures.scenario("usdm", BINANCE + body, **values),
                     binance_futures.LOST["503"], 0.01),
    "bybit_linear": (lambda body, **values: venues.scenario("bybit_linear", OTHERS + body, **values),
                     venues.MARKETS["bybit_linear"]["server_failure"], 0.01),
    "okx_linear": (lambda body, **values: venues.scenario("okx_linear", OTHERS + body, **values),
                   venues.MARKETS["okx_linear"]["unknown_codes"]["50004"], 0.01),
}

# What the run warns about, from the start (the logging bridge keeps a
# target's level from its first record), and the helpers of every body.
COMMON = """
import logging

warned = []
class Keep(logging.Handler):
    def emit(self, record):
        warned.append(f"{record.levelname} {record.name}: {record.getMessage()}")
logging.getLogger().addHandler(Keep(logging.WARNING))

QUERY_LAG = 3.0   # the venue's order query does not know an order this long after it was placed
PUSH_LAG = 2.5    # the stream's pushes of it go out this late, where they do

def lag(fake, pushes_late):
    fake.venue.command({"cmd": "query_lag", "seconds": QUERY_LAG})
    if pushes_late:
        # Only what the placement makes: what is pushed within the next second.
        fake.venue.command({"cmd": "stream_lag", "path": STREAM, "seconds": PUSH_LAG, "for": 1.0})

async def lost_entry(pushes_late, executed=True):
    # A run whose entry e1 the venue answers with a failure of unknown
    # outcome, after carrying it out where `executed`: the run, its balances
    # before, and what the entry came to.
    strategy = Books()
    fake, running, trader, quantity = await begin(strategy)
    before = await strategy.balances()
    lag(fake, pushes_late)
    fake.script(ORDERS, {"method": "POST", **({"executed": True} if executed else {}), **FAULT})
    placed = await entry_outcome(trader, OrderParams("e1", OrderSide.Buy, quantity))
    return strategy, fake, running, trader, quantity, before, placed

def told(strategy):
    # What on_order_update was told, by client order id, in order.
    out = {}
    for update in strategy.updates:
        out.setdefault(update["cid"], []).append(update["status"])
    return out
"""


def scenario(market: str, body: str, **values) -> dict:
    run, fault, quantity = MARKETS[market]
    return run(COMMON + textwrap.dedent(body), FAULT=fault, QUANTITY=quantity, **values)


CASES = [(market, late) for market in MARKETS for late in (False, True)]


@pytest.mark.parametrize(("market", "late"), CASES,
                         ids=[f"{m}-{'pushed-late' if late else 'pushed-at-once'}" for m, late in CASES])
def test_an_entry_the_stream_tells_is_booked_once_though_the_query_does_not_know_it(market, late):
    result = scenario(market, """
        async def main():
            strategy, fake, running, trader, quantity, _, placed = await lost_entry(LATE)
            books_after_entry = (await trader.position()).long.quantity
            # Once the stream told it, at once or late: booked as the venue holds it.
            await wait_for(lambda: strategy.booked(strategy.opened) >= quantity - 1e-9, timeout=6)
            end = await the_end(strategy, fake, running, trader)
            report({**end, **placed, "books_after_entry": books_after_entry, "told": told(strategy),
                    "warned": warned})
        asyncio.run(main())
    """, LATE=late)
    quantity = MARKETS[market][2]
    [(cid, statuses)] = result["told"].items()
    if late:
        # The query twice did not know it before the stream told it: the call
        # may have raised; the books follow the venue's word all the same.
        if "error" in result:
            assert "does not hold" in result["error"], result["error"]
            assert any(line.startswith("WARNING") and f"holds order {cid} of 'e1' after all" in line
                       for line in result["warned"]), result["warned"]
    else:
        assert "error" not in result, result.get("error")
        assert result["cid"] == cid
        # The fill is in the books when entry() returns, as for an answered order.
        assert result["books_after_entry"] == quantity
    # Each status told once, the last the fill.
    assert len(statuses) == len(set(statuses)) and statuses[-1] == "filled", statuses
    # Booked once, in the fills the venue made of it.
    assert {t["id"] for t in result["opened"]} == {"e1"}
    assert venues.booked(result["opened"]) == pytest.approx(quantity, abs=1e-12)
    assert result["order_posts"] == 1
    assert not any("unknown or removed order" in line for line in result["warned"]), result["warned"]
    venues.assert_books_equal_the_venue(result, [], quantity)


@pytest.mark.parametrize("market", MARKETS)
def test_an_entry_the_venue_did_not_take_still_fails_and_leaves_the_books_untouched(market):
    result = scenario(market, """
        async def main():
            strategy, fake, running, trader, quantity, before, placed = await lost_entry(False, executed=False)
            # Past the query's lag: nothing comes of it.
            await asyncio.sleep(QUERY_LAG)
            after = await strategy.balances()
            end = await the_end(strategy, fake, running, trader)
            report({**end, **placed, "before": before, "after": after, "told": told(strategy)})
        asyncio.run(main())
    """)
    assert "does not hold" in result.get("error", ""), result
    assert result["before"] == result["after"]
    assert result["told"] == {}
    assert result["opened"] == []
    assert result["order_posts"] == 1
    venues.assert_books_equal_the_venue(result, [], 0.0)


@pytest.mark.parametrize("market", MARKETS)
def test_a_late_entry_is_booked_under_a_name_of_its_own_when_the_strategy_entered_again(market):
    # The strategy took the refusal at its word and placed e1 again, to rest;
    # then the venue tells the first e1 it held and filled all along.
    result = scenario(market, """
        async def main():
            strategy, fake, running, trader, quantity, _, placed = await lost_entry(True)
            again = await trader.entry(OrderParams("e1", OrderSide.Buy, quantity, limit=29000.0))
            await wait_for(lambda: strategy.booked(strategy.opened) >= quantity - 1e-9, timeout=6)
            await wait_for(lambda: "created" in strategy.statuses(again.client_order_id), timeout=6)
            first = next(cid for cid in told(strategy) if cid != again.client_order_id)
            end = await the_end(strategy, fake, running, trader)
            report({**end, **placed, "again": again.client_order_id, "first": first, "warned": warned})
        asyncio.run(main())
    """)
    quantity = MARKETS[market][2]
    assert "does not hold" in result.get("error", ""), result
    late = f"e1 (late {result['first']})"
    assert {t["id"] for t in result["opened"]} == {late}
    assert venues.booked(result["opened"]) == pytest.approx(quantity, abs=1e-12)
    assert any(f"as '{late}', since 'e1' is another order now" in line for line in result["warned"]), \
        result["warned"]
    assert result["order_posts"] == 2  # the first e1 once, then the second
    venues.assert_books_equal_the_venue(result, [result["again"]], quantity)


@pytest.mark.parametrize("market", MARKETS)
def test_a_resting_entry_the_query_finds_before_the_stream_tells_it_is_told_created_once(market):
    # The other way round: the venue's query answers at once, its stream
    # tells the order seconds later; the stream's New is no news then.
    result = scenario(market, """
        async def main():
            strategy = Books()
            fake, running, trader, quantity = await begin(strategy)
            fake.venue.command({"cmd": "stream_lag", "path": STREAM, "seconds": PUSH_LAG, "for": 1.0})
            fake.script(ORDERS, {"method": "POST", "executed": True, **FAULT})
            entry = await trader.entry(OrderParams("e1", OrderSide.Buy, quantity, limit=29000.0))
            cid = entry.client_order_id
            # Past the late push.
            await asyncio.sleep(PUSH_LAG + 1.0)
            resting = strategy.statuses(cid)
            await trader.cancel("e1")
            await wait_for(lambda: "cancelled" in strategy.statuses(cid))
            end = await the_end(strategy, fake, running, trader)
            report({**end, "resting": resting, "statuses": strategy.statuses(cid)})
        asyncio.run(main())
    """)
    assert result["resting"] == ["created"]
    assert result["statuses"] == ["created", "cancelled"]
    assert result["order_posts"] == 1
    venues.assert_books_equal_the_venue(result, [], 0.0)


@pytest.mark.parametrize("market", MARKETS)
def test_an_exits_stop_loss_the_query_finds_before_the_stream_tells_it_is_told_untriggered_once(market):
    result = scenario(market, """
        async def main():
            strategy = Books()
            fake, running, trader, quantity = await begin(strategy)
            await trader.entry(OrderParams("e1", OrderSide.Buy, quantity))
            await wait_for(lambda: strategy.booked(strategy.opened) >= quantity - 1e-9)
            await asyncio.sleep(0.3)
            fake.venue.command({"cmd": "stream_lag", "path": STREAM, "seconds": PUSH_LAG, "for": 1.0})
            fake.script(STOPS, {"method": "POST", "executed": True, **FAULT})
            await trader.exit("e1", OrderSize(OrderSizeUnit.Base, quantity), sl=29500.0)
            stops = held_orders(fake)
            # Past the late push.
            await asyncio.sleep(PUSH_LAG + 1.0)
            end = await the_end(strategy, fake, running, trader)
            report({**end, "stops": stops, "statuses": told(strategy).get(stops[0] if stops else "", [])})
        asyncio.run(main())
    """)
    assert len(result["stops"]) == 1
    assert result["statuses"] == ["untriggered"]
    venues.assert_books_equal_the_venue(result, result["stops"], MARKETS[market][2])


@pytest.mark.parametrize("market", MARKETS)
def test_a_late_entry_told_while_the_stream_was_down_is_asked_of_the_venue_once_it_is_back(market):
    # The venue's late word of the entry given up goes out while the run's
    # stream is down, for longer than the query lags: nobody hears it, and
    # the catch-up after the reconnection asks the venue for it too.
    result = scenario(market, """
        async def main():
            strategy, fake, running, trader, quantity, _, placed = await lost_entry(True)
            sessions = fake.venue.command({"cmd": "stream_state"})["sessions"]
            paths = {s["path"] for s in sessions if s["path"].startswith(STREAM)}
            for path in paths:
                fake.venue.command({"cmd": "stream_outage", "path": path, "seconds": QUERY_LAG})
            await wait_for(lambda: strategy.booked(strategy.opened) >= quantity - 1e-9, timeout=15)
            end = await the_end(strategy, fake, running, trader)
            report({**end, **placed, "told": told(strategy), "warned": warned, "cut": len(paths)})
        asyncio.run(main())
    """)
    quantity = MARKETS[market][2]
    assert result["cut"] >= 1
    assert "does not hold" in result.get("error", ""), result
    [(cid, statuses)] = result["told"].items()
    assert any(f"holds order {cid} of 'e1' after all" in line for line in result["warned"]), result["warned"]
    assert len(statuses) == len(set(statuses)) and statuses[-1] == "filled", statuses
    assert {t["id"] for t in result["opened"]} == {"e1"}
    assert venues.booked(result["opened"]) == pytest.approx(quantity, abs=1e-12)
    assert result["order_posts"] == 1
    venues.assert_books_equal_the_venue(result, [], quantity)
