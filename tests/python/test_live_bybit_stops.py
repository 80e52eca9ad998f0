"""Stops that Bybit ends without a fill, in live runs on Bybit linear
(BTCUSDT), end to end against the fake Bybit: a waiting stop is a
conditional order, told on the private "order" stream. Cancelled in Bybit's
app before its trigger it is Deactivated; triggered and refused it is
Triggered, then Rejected. Either way the strategy is told, the stop leaves
the books with what it held back and frees its side for the next entry; an
exit's stop loss so ended leaves nothing for a later close or flip to
withdraw; missed while the private stream was down, the end is asked of
GET /v5/order/realtime once the stream is back. Each scenario ends by asking
the fake what it holds and what position it counts, and compares both with
the books. Each runs in a fresh interpreter that serves the fakes on its own
event loop and steers them while the run goes on."""

import textwrap

import pytest

from tests import scenarios
from tests.python.test_runtime_live import BOOKS, PRELUDE as LIVE_PRELUDE

PRELUDE = LIVE_PRELUDE + BOOKS + """
import zorvane
# Reconnections after 20 ms (doubling up to 100 ms).
zorvane._set_stream_reconnect(20, 100, 5000)

CANCELS = "/v5/order/cancel"

def venue(bybit):
    # What the fake holds: its open orders (the conditional ones waiting
    # among them) by orderLinkId, and its BTCUSDT position, signed.
    state = account(bybit)
    return {"orders": sorted(o["orderLinkId"] for o in state["orders"]),
            "position": float(state["positions"].get("linear:BTCUSDT", {"size": "0"})["size"])}

async def run_with_a_waiting_stop():
    # A run whose stop entry s1, a buy, waits at Bybit for the price to rise
    # through 30500: the strategy, the fake, the running run, the books
    # before the entry and the stop's client id.
    strategy = Trading()
    bybit, running = await live_run(strategy)
    before = await books(strategy.trader)
    entry = await strategy.trader.entry(OrderParams("s1", OrderSide.Buy, 0.01, stop=StopParams(30500.0, Direction.Up)))
    cid = entry.client_order_id
    await wait_for(lambda: "untriggered" in strategy.statuses(cid) and venue(bybit)["orders"] == [cid])
    return strategy, bybit, running, before, cid

async def run_with_a_stop_loss():
    # A run long e1 at the market, its exit's stop loss waiting at Bybit:
    # the strategy, the fake, the running run and the stop loss's client id.
    strategy = Trading()
    bybit, running = await live_run(strategy)
    await strategy.trader.entry(OrderParams("e1", OrderSide.Buy, 0.01))
    await wait_for(lambda: strategy.booked(strategy.opened) >= 0.01 - 1e-9)
    await strategy.trader.exit("e1", OrderSize(OrderSizeUnit.Base, 0.01), sl=29500.0)
    await wait_for(lambda: len(venue(bybit)["orders"]) == 1)
    return strategy, bybit, running, venue(bybit)["orders"][0]

async def while_the_stream_is_down(bybit, command):
    # The fake's `command`, given while the private stream is down (for a
    # second): its answer, once the run is back on a new connection that
    # follows its orders.
    from tests.scenarios import while_stream_down
    return await while_stream_down(bybit, "/v5/private",
                                   lambda: [s for s in private_sessions(bybit) if "order" in s["topics"]], command)

async def gone_from_the_books(strategy, bybit, name):
    # The books hold nothing of `name` to cancel: the cancel is refused and sends nothing.
    from tests.scenarios import cancel_of_nothing
    return await cancel_of_nothing(strategy.trader, bybit, name, lambda r: r.path == CANCELS)

async def buy_side_free(strategy):
    # The buy side takes an entry again: a resting buy goes out and rests.
    again = await strategy.trader.entry(OrderParams("s2", OrderSide.Buy, 0.01, limit=29000.0))
    await wait_for(lambda: "created" in strategy.statuses(again.client_order_id))
    return again.client_order_id

async def the_end(strategy, bybit, running):
    # What the fake holds and counts, and what the books hold, at the end.
    held = await books(strategy.trader)
    end = {"venue": venue(bybit), "books": {"orders": strategy.open_orders(), "position": held["long"] - held["short"]},
           "balances": held}
    end["outcome"] = repr(await interrupt(running))
    return end
"""


def run_scenario(body: str, **values) -> dict:
    return scenarios.run_scenario(PRELUDE + "".join(f"{name} = {value!r}\n" for name, value in values.items()),
                                  textwrap.dedent(body), scenarios.OWN_FAKES)


def assert_books_equal_the_venue(end: dict, orders: list, position: float) -> None:
    assert end["outcome"] == "None"
    assert end["venue"]["orders"] == end["books"]["orders"] == sorted(orders)
    assert end["venue"]["position"] == end["books"]["position"] == position


def assert_closed_whole(closed: list) -> None:
    # e1 closed, all of it (the fake fills a market order in two halves).
    assert {t["id"] for t in closed} == {"e1"}
    assert abs(sum(t["quantity"] for t in closed) - 0.01) < 1e-12, closed


def assert_given_back(before: dict, after: dict) -> None:
    # What the stop held back (nothing while it waited, its margin and fee once triggered) is back.
    for key in ("wallet", "available"):
        assert abs(after[key] - before[key]) < 1e-9, (key, before, after)


# (how Bybit ends the stop, what the strategy is told of it after its Untriggered)
ENDS = [("Deactivated", ["deactivated"]), ("Rejected", ["triggered", "rejected"])]


@pytest.mark.parametrize(("status", "told"), ENDS, ids=["cancelled-in-the-app", "rejected-at-the-trigger"])
def test_a_stop_entry_bybit_ends_by_itself_leaves_the_books_and_frees_its_side(status, told):
    result = run_scenario("""
        async def main():
            strategy, bybit, running, before, cid = await run_with_a_waiting_stop()
            waiting = await books(strategy.trader)
            ended = bybit.venue.command({"cmd": "end_conditional", "orderLinkId": cid, "status": STATUS,
                                         "rejectReason": "EC_Others"})
            await wait_for(lambda: strategy.statuses(cid)[-1] == TOLD[-1])
            await asyncio.sleep(0.3)  # a second telling would be booked by now
            after = await books(strategy.trader)
            gone = await gone_from_the_books(strategy, bybit, "s1")
            again = await buy_side_free(strategy)
            report({"cid": cid, "pushed": ended["pushed"], "statuses": strategy.statuses(cid), "before": before,
                    "waiting": waiting, "after": after, "gone": gone, "again": again,
                    "end": await the_end(strategy, bybit, running)})
        asyncio.run(main())
    """, STATUS=status, TOLD=told)
    assert result["pushed"] == len(told)
    assert result["statuses"] == ["untriggered", *told]
    assert_given_back(result["before"], result["waiting"])
    assert_given_back(result["before"], result["after"])
    # Nothing of it is left in the books to cancel.
    assert "cannot be found" in (result["gone"]["refusal"] or ""), result["gone"]
    assert result["gone"]["cancels"] == []
    assert_books_equal_the_venue(result["end"], [result["again"]], 0.0)


EXIT_ENDS = [(status, then) for status in ("Deactivated", "Rejected") for then in ("close", "flip")]


# e1 long with its exit's stop loss waiting at Bybit; the user cancels it in
# Bybit's app (Deactivated), or it triggers and is refused (Triggered, then
# Rejected). The books drop it, with the fee its trigger held back: the close
# (or the flip's close of e1) that follows sends no cancel for it.
@pytest.mark.parametrize(("status", "then"), EXIT_ENDS, ids=[f"{s.lower()}-{t}" for s, t in EXIT_ENDS])
def test_an_exits_stop_loss_bybit_ends_by_itself_leaves_the_books(status, then):
    result = run_scenario("""
        async def main():
            strategy, bybit, running, stop_loss = await run_with_a_stop_loss()
            held = await books(strategy.trader)
            ended = bybit.venue.command({"cmd": "end_conditional", "orderLinkId": stop_loss, "status": STATUS})
            await wait_for(lambda: {"deactivated", "rejected"} & set(strategy.statuses(stop_loss)))
            await asyncio.sleep(0.3)
            after = await books(strategy.trader)
            sent = len(bybit.requests)
            if THEN == "close":
                await strategy.close_entry()
            else:
                await strategy.trader.entry(OrderParams("e2", OrderSide.Sell, 0.01))
                await wait_for(lambda: strategy.booked(strategy.opened) >= 0.02 - 1e-9 and strategy.closed)
                await asyncio.sleep(0.5)  # the flip's clean-up settles
            cancels = [json.loads(r.body) for r in bybit.requests[sent:] if r.path == CANCELS]
            report({"stop_loss": stop_loss, "pushed": ended["pushed"], "statuses": strategy.statuses(stop_loss),
                    "held": held, "after": after, "cancels": cancels, "closed": strategy.closed,
                    "end": await the_end(strategy, bybit, running)})
        asyncio.run(main())
    """, STATUS=status, THEN=then)
    told = ["deactivated"] if status == "Deactivated" else ["triggered", "rejected"]
    assert result["pushed"] == len(told)
    assert result["statuses"] == ["untriggered", *told]
    assert_given_back(result["held"], result["after"])
    assert result["cancels"] == []
    assert_closed_whole(result["closed"])
    assert_books_equal_the_venue(result["end"], [], 0.0 if then == "close" else -0.01)
    if then == "close":
        balances = result["end"]["balances"]
        assert abs(balances["available"] - balances["wallet"]) < 1e-9


# The stop ends while the private stream is down: nobody hears it. Once the
# stream is back, the engine asks Bybit for each order it holds open
# (GET /v5/order/realtime by orderLinkId, which lists ended orders too) and
# applies what it missed.
@pytest.mark.parametrize(("status", "told"), ENDS, ids=["cancelled-in-the-app", "rejected-at-the-trigger"])
def test_a_stop_entry_ended_while_the_stream_is_down_is_asked_of_bybit_after_it_reconnects(status, told):
    result = run_scenario("""
        async def main():
            strategy, bybit, running, before, cid = await run_with_a_waiting_stop()
            asked = lambda: [r.query for r in bybit.requests if r.method == "GET" and r.path == "/v5/order/realtime"
                             and "orderLinkId=" in r.query]
            asked_before = len(asked())
            ended = await while_the_stream_is_down(bybit, {"cmd": "end_conditional", "orderLinkId": cid,
                                                           "status": STATUS})
            await wait_for(lambda: strategy.statuses(cid)[-1] == TOLD[-1])
            await asyncio.sleep(0.3)
            after = await books(strategy.trader)
            gone = await gone_from_the_books(strategy, bybit, "s1")
            again = await buy_side_free(strategy)
            report({"cid": cid, "pushed": ended["pushed"], "statuses": strategy.statuses(cid),
                    "asked_before": asked_before, "asked": asked(), "before": before, "after": after, "gone": gone,
                    "again": again, "end": await the_end(strategy, bybit, running)})
        asyncio.run(main())
    """, STATUS=status, TOLD=told)
    assert result["pushed"] == 0  # nobody heard of it
    assert result["asked_before"] == 0
    assert any("orderLinkId=" + result["cid"] in q for q in result["asked"]), result["asked"]
    # What the venue answers is where the order ended: no step of the way is made up.
    assert result["statuses"] == ["untriggered", told[-1]]
    assert_given_back(result["before"], result["after"])
    assert "cannot be found" in (result["gone"]["refusal"] or ""), result["gone"]
    assert result["gone"]["cancels"] == []
    assert_books_equal_the_venue(result["end"], [result["again"]], 0.0)


# The exit's stop loss is cancelled in the app while the private stream is
# down: after the reconnection the books drop it, and the close sends no
# cancel for it.
def test_an_exits_stop_loss_ended_while_the_stream_is_down_leaves_the_books_after_it_reconnects():
    result = run_scenario("""
        async def main():
            strategy, bybit, running, stop_loss = await run_with_a_stop_loss()
            ended = await while_the_stream_is_down(bybit, {"cmd": "end_conditional", "orderLinkId": stop_loss,
                                                           "status": "Deactivated"})
            await wait_for(lambda: "deactivated" in strategy.statuses(stop_loss))
            await asyncio.sleep(0.3)
            sent = len(bybit.requests)
            await strategy.close_entry()
            cancels = [json.loads(r.body) for r in bybit.requests[sent:] if r.path == CANCELS]
            report({"pushed": ended["pushed"], "statuses": strategy.statuses(stop_loss), "cancels": cancels,
                    "closed": strategy.closed, "end": await the_end(strategy, bybit, running)})
        asyncio.run(main())
    """)
    assert result["pushed"] == 0
    assert result["statuses"] == ["untriggered", "deactivated"]
    assert result["cancels"] == []
    assert_closed_whole(result["closed"])
    balances = result["end"]["balances"]
    assert abs(balances["available"] - balances["wallet"]) < 1e-9
    assert_books_equal_the_venue(result["end"], [], 0.0)
