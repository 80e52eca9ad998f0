"""Stops that OKX ends without a fill, in live runs on OKX's linear swaps,
end to end against the fake OKX: a waiting stop is an algo order, which OKX
follows only on the "orders-algo" channel of its business stream, told
waiting once it is placed. Cancelled in OKX's app, or triggered and refused
for want of margin (51008), the stop is told to the strategy, leaves the
books and frees its side for the next entry; an exit's stop loss cancelled
in the app leaves the books, so that a later close or flip has nothing of it
to withdraw; missed while the business stream was down, the end is asked of
GET /api/v5/trade/order-algo once it is back. Each scenario ends by asking
the fake what it holds and what position it counts, and compares both with
the books. Each runs in a fresh interpreter that serves the fakes on its own
event loop and steers them while the run goes on."""

import pytest

from tests import scenarios
from tests.python.test_live_stops import PRELUDE as STOPS_PRELUDE

PRELUDE = STOPS_PRELUDE + """
BUSINESS = "/ws/v5/business"

def venue(okx):
    return held("okx_linear", okx)

async def run_with_a_waiting_stop():
    # A run whose stop entry s1, a buy, waits at OKX for the price to rise
    # through 30500: the strategy, the fake, the running run, the books
    # before the entry and the stop's client id.
    strategy = Trading()
    okx, running = await live_run("okx_linear", strategy)
    before = await books(strategy.trader)
    entry = await strategy.trader.entry(OrderParams("s1", OrderSide.Buy, 0.01, stop=StopParams(30500.0, Direction.Up)))
    cid = entry.client_order_id
    await wait_for(lambda: cid in venue(okx)["conditional"])
    return strategy, okx, running, before, cid

async def buy_side_free(strategy):
    # The buy side takes an entry again: a resting buy goes out and rests.
    again = await strategy.trader.entry(OrderParams("s2", OrderSide.Buy, 0.01, limit=29000.0))
    await wait_for(lambda: "created" in strategy.statuses(again.client_order_id))
    return again.client_order_id

async def long_with_stop_loss(strategy, okx):
    # e1 long at the market with an exit's stop loss waiting at OKX: its client id.
    await strategy.trader.entry(OrderParams("e1", OrderSide.Buy, 0.01))
    await wait_for(lambda: strategy.booked(strategy.opened) >= 0.01 - 1e-9)
    await strategy.trader.exit("e1", OrderSize(OrderSizeUnit.Base, 0.01), sl=29500.0)
    await wait_for(lambda: len(venue(okx)["conditional"]) == 1)
    return venue(okx)["conditional"][0]

async def the_end(strategy, okx, running):
    # What the venue holds and counts, and what the books hold, at the end.
    books_now = await books(strategy.trader)
    end = {"venue": venue(okx), "books": {"orders": strategy.open_orders(), "position": books_now["position"]},
           "balances": books_now}
    end["outcome"] = repr(await interrupt(running))
    return end
"""


def run_scenario(body: str) -> dict:
    return scenarios.run_scenario(PRELUDE, body, scenarios.OWN_FAKES)


def assert_books_equal_the_venue(end: dict, position: float) -> None:
    assert end["outcome"] == "None"
    assert end["venue"]["conditional"] == []
    assert end["venue"]["orders"] == end["books"]["orders"]
    assert end["venue"]["position"] == end["books"]["position"] == position


def test_a_stop_entry_cancelled_in_okxs_app_leaves_the_books_and_frees_its_side():
    result = run_scenario("""
        async def main():
            strategy, okx, running, before, cid = await run_with_a_waiting_stop()
            waiting = await books(strategy.trader)
            cancelled = okx.venue.command({"cmd": "cancel_algo", "algoClOrdId": cid})
            await wait_for(lambda: "cancelled" in strategy.statuses(cid))
            await asyncio.sleep(0.3)  # a second telling would be booked by now
            after = await books(strategy.trader)
            again = await buy_side_free(strategy)
            report({"cid": cid, "pushed": cancelled["pushed"], "statuses": strategy.statuses(cid), "before": before,
                    "waiting": waiting, "after": after, "again": again, **await the_end(strategy, okx, running)})
        asyncio.run(main())
    """)
    # Told waiting, then cancelled, once each, on the business stream.
    assert result["pushed"] == 1
    assert result["statuses"] == ["untriggered", "cancelled"]
    # Nothing was held back for the waiting stop, and nothing is now.
    assert result["waiting"] == result["before"]
    assert result["after"] == result["before"]
    assert result["books"]["orders"] == [result["again"]]
    assert_books_equal_the_venue(result, 0.0)


def test_a_stop_entry_okx_cannot_margin_when_it_triggers_is_rejected_and_frees_its_side():
    result = run_scenario("""
        async def main():
            strategy, okx, running, before, cid = await run_with_a_waiting_stop()
            okx.venue.command({"cmd": "fail_triggers", "failCode": "51008"})
            trigger_waiting("okx_linear", okx, "30520")
            await wait_for(lambda: "rejected" in strategy.statuses(cid))
            await asyncio.sleep(0.3)
            after = await books(strategy.trader)
            failed = [a for a in okx.venue.command({"cmd": "account_state"})["algos"] if a["algoClOrdId"] == cid]
            # The next buy entry is taken, at the market.
            await strategy.trader.entry(OrderParams("s2", OrderSide.Buy, 0.01))
            await wait_for(lambda: any(t["id"] == "s2" for t in strategy.opened))
            await asyncio.sleep(0.3)
            report({"cid": cid, "statuses": strategy.statuses(cid), "before": before, "after": after,
                    "failed": [(a["state"], a["failCode"]) for a in failed], "opened": strategy.opened,
                    **await the_end(strategy, okx, running)})
        asyncio.run(main())
    """)
    assert result["failed"] == [["order_failed", "51008"]]
    assert result["statuses"] == ["untriggered", "rejected"]
    assert result["after"] == result["before"]
    assert [(t["id"], t["quantity"]) for t in result["opened"]] == [("s2", 0.01)]
    assert_books_equal_the_venue(result, 0.01)


@pytest.mark.parametrize("then", ["close", "flip"])
def test_an_exits_stop_loss_cancelled_in_okxs_app_leaves_the_books(then):
    # Nothing of the stop loss is left to withdraw: the close (or the flip's
    # close of e1) sends no cancel for it.
    result = run_scenario(f"""
        async def main():
            strategy = Trading()
            okx, running = await live_run("okx_linear", strategy)
            stop_loss = await long_with_stop_loss(strategy, okx)
            okx.venue.command({{"cmd": "cancel_algo", "algoClOrdId": stop_loss}})
            await wait_for(lambda: "cancelled" in strategy.statuses(stop_loss))
            await asyncio.sleep(0.3)
            cancels_before = len(okx.requests)
            if "{then}" == "close":
                await strategy.close_entry()
            else:
                await strategy.trader.entry(OrderParams("e2", OrderSide.Sell, 0.01))
                await wait_for(lambda: any(t["id"] == "e1" for t in strategy.closed) and
                               any(t["id"] == "e2" for t in strategy.opened))
                await asyncio.sleep(0.5)
            cancels = [(r.method, r.path) for r in okx.requests[cancels_before:]
                       if r.path in ("/api/v5/trade/cancel-order", "/api/v5/trade/cancel-algos")]
            report({{"stop_loss": stop_loss, "statuses": strategy.statuses(stop_loss), "cancels": cancels,
                    "closed": strategy.closed, "opened": strategy.opened, **await the_end(strategy, okx, running)}})
        asyncio.run(main())
    """)
    assert result["statuses"] == ["untriggered", "cancelled"]
    assert result["cancels"] == []
    assert [(t["id"], t["quantity"]) for t in result["closed"]] == [("e1", 0.01)]
    assert_books_equal_the_venue(result, 0.0 if then == "close" else -0.01)


def test_a_stop_cancelled_while_the_business_stream_is_down_is_asked_of_okx_after_it_reconnects():
    result = run_scenario("""
        async def main():
            strategy, okx, running, before, cid = await run_with_a_waiting_stop()
            await wait_for(lambda: any("orders-algo:SWAP" in s["topics"] for s in sessions_on(okx, BUSINESS)))
            first = [s["conn_id"] for s in sessions_on(okx, BUSINESS)]
            okx.venue.command({"cmd": "stream_outage", "path": BUSINESS, "seconds": 1.0})
            await wait_for(lambda: not sessions_on(okx, BUSINESS))
            asked_before = len([r for r in okx.requests if r.path == "/api/v5/trade/order-algo" and r.method == "GET"])
            # Cancelled in the app while nobody can tell the run.
            cancelled = okx.venue.command({"cmd": "cancel_algo", "algoClOrdId": cid})
            await wait_for(lambda: any(s["conn_id"] not in first for s in sessions_on(okx, BUSINESS)))
            await wait_for(lambda: "cancelled" in strategy.statuses(cid))
            await asyncio.sleep(0.3)
            asked = [r.query for r in okx.requests if r.path == "/api/v5/trade/order-algo" and r.method == "GET"]
            after = await books(strategy.trader)
            again = await buy_side_free(strategy)
            report({"cid": cid, "pushed": cancelled["pushed"], "statuses": strategy.statuses(cid),
                    "asked_before": asked_before, "asked": asked, "before": before, "after": after, "again": again,
                    **await the_end(strategy, okx, running)})
        asyncio.run(main())
    """)
    assert result["pushed"] == 0
    # Asked once the business stream was back, by the client id the books hold.
    assert result["asked_before"] == 0
    assert [q for q in result["asked"] if "algoClOrdId=" + result["cid"] in q], result["asked"]
    assert result["statuses"] == ["untriggered", "cancelled"]
    assert result["after"] == result["before"]
    assert result["books"]["orders"] == [result["again"]]
    assert_books_equal_the_venue(result, 0.0)
