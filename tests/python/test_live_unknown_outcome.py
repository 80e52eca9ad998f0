"""Live runs on Binance USD-M and COIN-M futures whose placements get no
clear answer, end to end against the fake Binance: the venue carries the
order out (it fills, its pushes go out) but answers HTTP 503 "Unknown error",
408 with -1007 TIMEOUT, nothing in time, or cuts the connection. Binance
documents these as of unknown outcome: the run asks for the order by its
client order id instead of taking it for refused, books what the venue
holds, and never sends it twice; a resting limit entry so placed is told
once and its cancel reaches the venue. An order the venue did not take still
fails with the books untouched. Each scenario ends by asking the fake what
it still holds and what position it counts, against the run's books."""

import textwrap

import pytest

from tests.python.test_live_binance_hedge import market_scenario
from tests.python.test_live_binance_stops import START as STOPS_START

START = STOPS_START + """
from tests.scenarios import books_against_venue, entry_outcome

def posts(binance, path):
    return len([r for r in binance.requests if r.method == "POST" and r.path == path])

ALGO_PATH = M["orders"].replace("/order", "/algoOrder")

async def the_end(strategy, binance, running, trader):
    return await books_against_venue(strategy, trader, running, lambda: held_orders(binance),
                                     lambda: venue_position(binance), order_posts=lambda: posts(binance, M["orders"]),
                                     algo_posts=lambda: posts(binance, ALGO_PATH))

USER_PATH = {"usdm": "/private/ws/", "coinm": "/ws/"}[MARKET]

def user_sessions(binance):
    return [s for s in binance.venue.command({"cmd": "stream_state"})["sessions"] if s["path"].startswith(USER_PATH)]

"""


def scenario(market: str, body: str, **values) -> dict:
    return market_scenario(market, START + textwrap.dedent(body), **values)


MARKETS = ("usdm", "coinm")
QUANTITY = {"usdm": 0.01, "coinm": 2.0}

# How the fake answers a placement it carried out: Binance's 503 "Unknown
# error", 408 with -1007, no answer within the placement's wait, a cut
# connection.
LOST = {
    "503": {"status": 503, "code": -1000, "msg": "Unknown error, please check your request or try again later."},
    "timeout-1007": {"status": 408, "code": -1007,
                     "msg": "Timeout waiting for response from backend server. Send status unknown; execution "
                            "status unknown."},
    "no-answer": {"hold": 30},
    "reset": {"reset": True},
}
CASES = [(market, name) for market in MARKETS for name in LOST]


@pytest.mark.parametrize(("market", "answer"), CASES, ids=[f"{m}-{a}" for m, a in CASES])
def test_a_market_entry_the_venue_filled_but_did_not_answer_is_booked_once(market, answer):
    result = scenario(market, """
        async def main():
            strategy = Books()
            binance, running, trader, quantity = await live_run(strategy)
            binance.script(M["orders"], {"method": "POST", "executed": True, **FAULT})
            placed = await entry_outcome(trader, OrderParams("e1", OrderSide.Buy, quantity))
            books_after_entry = (await trader.position()).long.quantity
            await wait_for(lambda: strategy.booked(strategy.opened) >= quantity - 1e-9)
            end = await the_end(strategy, binance, running, trader)
            report({**end, **placed, "books_after_entry": books_after_entry})
        asyncio.run(main())
    """, FAULT=LOST[answer])
    quantity = QUANTITY[market]
    assert "error" not in result, result.get("error")
    # The fill is in the books when entry() returns, as for an answered order.
    assert result["books_after_entry"] == quantity
    assert [(t["id"], t["quantity"]) for t in result["opened"]] == [("e1", quantity)]
    assert result["order_posts"] == 1
    assert result["outcome"] == "None"
    assert result["venue"] == result["books"] == quantity
    assert result["venue_orders"] == result["books_orders"] == []


@pytest.mark.parametrize("market", MARKETS)
def test_an_entry_the_venue_did_not_take_fails_and_leaves_the_books_untouched(market):
    result = scenario(market, """
        async def main():
            strategy = Books()
            binance, running, trader, quantity = await live_run(strategy)
            before = await strategy.balances()
            binance.script(M["orders"], {"method": "POST", **FAULT})
            placed = await entry_outcome(trader, OrderParams("e1", OrderSide.Buy, quantity))
            after = await strategy.balances()
            # The side is free: another entry goes out and rests.
            again = await trader.entry(OrderParams("e2", OrderSide.Buy, quantity, limit=29000.0))
            await wait_for(lambda: "created" in strategy.statuses(again.client_order_id))
            end = await the_end(strategy, binance, running, trader)
            report({**end, **placed, "before": before, "after": after, "e2": again.client_order_id})
        asyncio.run(main())
    """, FAULT=LOST["503"])
    assert "Unknown error" in result["error"] and "does not hold" in result["error"], result["error"]
    assert result["before"] == result["after"]
    assert result["opened"] == []
    assert result["order_posts"] == 2  # e1 once, then e2
    assert result["outcome"] == "None"
    assert result["venue"] == result["books"] == 0.0
    assert result["venue_orders"] == result["books_orders"] == [result["e2"]]


@pytest.mark.parametrize("market", MARKETS)
def test_an_exits_stop_loss_the_venue_took_without_answering_is_booked_when_it_fires(market):
    result = scenario(market, """
        async def main():
            strategy = Books()
            binance, running, trader, quantity = await live_run(strategy)
            await trader.entry(OrderParams("e1", OrderSide.Buy, quantity))
            await wait_for(lambda: strategy.booked(strategy.opened) >= quantity - 1e-9)
            binance.script(ALGO_PATH, {"method": "POST", "executed": True, **FAULT})
            await trader.exit("e1", OrderSize(OrderSizeUnit.Base, quantity), sl=29500.0)
            stops = held_orders(binance)
            binance.venue.command({"cmd": "trigger_algo", "clientAlgoId": stops[0]})
            await wait_for(lambda: strategy.booked(strategy.closed) >= quantity - 1e-9)
            end = await the_end(strategy, binance, running, trader)
            report({**end, "stops": stops})
        asyncio.run(main())
    """, FAULT=LOST["503"])
    quantity = QUANTITY[market]
    assert len(result["stops"]) == 1
    assert result["algo_posts"] == 1
    # Filled at the fake's mark price, 30000.
    assert [(t["id"], t["quantity"], t["exit"]) for t in result["closed"]] == [("e1", quantity, 30000.0)]
    assert result["outcome"] == "None"
    assert result["venue"] == result["books"] == 0.0
    assert result["venue_orders"] == result["books_orders"] == []


@pytest.mark.parametrize("market", MARKETS)
def test_an_entry_the_venue_cannot_be_asked_about_is_unknown_and_settled_once_it_answers(market):
    result = scenario(market, """
        async def main():
            strategy = Books()
            binance, running, trader, quantity = await live_run(strategy)
            # The venue takes the order while nothing can tell the run (the
            # user-data stream is down), and then answers nothing about it for
            # a while.
            binance.venue.command({"cmd": "stream_outage", "path": user_sessions(binance)[0]["path"], "seconds": 3.0})
            await wait_for(lambda: not user_sessions(binance))
            binance.script(M["orders"], {"method": "POST", "executed": True, **FAULT})
            binance.script(M["orders"], {"method": "GET", **FAULT}, seconds=12)
            placed = await entry_outcome(trader, OrderParams("e1", OrderSide.Buy, quantity))
            held_then = (await trader.position()).long.quantity
            await wait_for(lambda: strategy.booked(strategy.opened) >= quantity - 1e-9, timeout=30)
            end = await the_end(strategy, binance, running, trader)
            report({**end, **placed, "held_then": held_then})
        asyncio.run(main())
    """, FAULT=LOST["503"])
    quantity = QUANTITY[market]
    assert "outcome of order" in result["error"] and "is unknown" in result["error"], result["error"]
    assert result["held_then"] == 0.0
    assert [(t["id"], t["quantity"]) for t in result["opened"]] == [("e1", quantity)]
    assert result["order_posts"] == 1
    assert result["outcome"] == "None"
    assert result["venue"] == result["books"] == quantity
    assert result["venue_orders"] == result["books_orders"] == []


def test_a_resting_limit_entry_the_venue_took_without_answering_is_cancelled_at_the_venue():
    result = scenario("usdm", """
        async def main():
            strategy = Books()
            binance, running, trader, quantity = await live_run(strategy)
            before = await strategy.balances()
            binance.script(M["orders"], {"method": "POST", "executed": True, **FAULT})
            entry = await trader.entry(OrderParams("e1", OrderSide.Buy, quantity, limit=29000.0))
            cid = entry.client_order_id
            await wait_for(lambda: "created" in strategy.statuses(cid))
            resting, reserved = held_orders(binance), await strategy.balances()
            await trader.cancel("e1")
            await wait_for(lambda: "cancelled" in strategy.statuses(cid))
            await asyncio.sleep(0.3)
            after = await strategy.balances()
            cancels = [dict(r.params) for r in binance.requests if r.method == "DELETE" and r.path == M["orders"]]
            # The side is free: another entry goes out and rests.
            again = await trader.entry(OrderParams("e2", OrderSide.Buy, quantity, limit=29000.0))
            await wait_for(lambda: "created" in strategy.statuses(again.client_order_id))
            end = await the_end(strategy, binance, running, trader)
            report({**end, "cid": cid, "exchange_id": entry.exchange_order_id, "statuses": strategy.statuses(cid),
                    "resting": resting, "before": before, "reserved": reserved, "after": after, "cancels": cancels,
                    "e2": again.client_order_id})
        asyncio.run(main())
    """, FAULT=LOST["503"])
    # Placed as the venue holds it, told once, and its margin held back.
    assert result["resting"] == [result["cid"]]
    assert result["exchange_id"]
    assert result["reserved"]["available"] < result["before"]["available"] - 290.0
    # The cancel names the order the venue holds; the books give back what it held.
    assert [(c.get("orderId"), c.get("origClientOrderId")) for c in result["cancels"]] in (
        [(result["exchange_id"], None)], [(None, result["cid"])])
    assert result["statuses"] == ["created", "cancelled"]
    assert result["after"] == result["before"]
    assert result["order_posts"] == 2  # e1 once, then e2
    assert result["outcome"] == "None"
    assert result["venue"] == result["books"] == 0.0
    assert result["venue_orders"] == result["books_orders"] == [result["e2"]]
