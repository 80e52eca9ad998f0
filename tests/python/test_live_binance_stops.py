"""Live runs on Binance USD-M and COIN-M futures with stop orders, end to end
against the fake Binance (REST and the user-data stream over TLS on
loopback), one way: a stop entry waits in the Algo Order API with its
quantity and opens the position when the fake triggers it; a flip
withdraws the old entry's exit orders at the venue, so that a stop loss
left behind cannot open another position when the price reaches it; a stop
that Binance ends by itself (cancelled in its app, expired, rejected at its
trigger), told on ALGO_UPDATE or asked of the Algo Order API after the
user-data stream was down, leaves the books with what it held back. Each
scenario ends by asking the fake what it still holds and what position it
counts, and compares both with the run's books. Each runs in a fresh
interpreter that serves the fakes on its own event loop and steers them
while the run goes on."""

import textwrap

import pytest

from tests.python.test_live_binance_hedge import MARKETS, market_scenario

# What each scenario's body starts with: the run on the fakes; what the fake
# holds (client ids of its resting orders and waiting algo orders), its
# position one way (its BOTH side) and the books' (long less short).
START = """
from decimal import Decimal
from tests.fakes import binance as binance_module

# The fake, the running run, its trader and the run's order quantity.
async def live_run(strategy):
    binance, tardis, management = await start_live_fakes(
        FakeBinance(), M["secret"], hosts_environment(HOSTS), history=(FakeBybit(), bybit_environment))
    return binance, await start_live_run(strategy, config(), tardis), strategy.trader, M["quantity"]

def held_orders(binance):
    return sorted([o["clientOrderId"] for o in binance.venue.futures_orders[MARKET]] +
                  [o["clientAlgoId"] for o in binance.venue.algo_orders if o["_market"] == MARKET])

def venue_position(binance):
    return positions(binance).get("BOTH", 0.0)

def mark(price):
    binance_module.BOOK_MID[M["contract"]] = Decimal(str(price))

async def books_position(trader):
    held = await trader.position()
    return held.long.quantity - held.short.quantity
"""


def scenario(market: str, body: str, **values) -> dict:
    return market_scenario(market, START + textwrap.dedent(body), **values)

QUANTITY = {"usdm": 0.01, "coinm": 2.0}
# The margin a quantity holds at a price, leverage 1, in the market's margin
# coin: USD-M in USDT, COIN-M in BTC (contracts of 100 USD).
MARGIN = {"usdm": lambda quantity, price: quantity * price,
          "coinm": lambda quantity, price: quantity * 100 / price}
TOLERANCE = {"usdm": 1e-6, "coinm": 1e-10}

# (market, side, trigger direction, trigger, the mark it fills at): a stop
# buy above the market's 30,000 and a stop sell below it.
STOP_ENTRIES = [(market, side, direction, trigger, fill) for market in ("usdm", "coinm")
                for side, direction, trigger, fill in (("Buy", "Up", 30500.0, 30510.0),
                                                       ("Sell", "Down", 29500.0, 29490.0))]


@pytest.mark.parametrize(("market", "side", "direction", "trigger", "fill"), STOP_ENTRIES,
                         ids=[f"{m}-{s.lower()}" for m, s, *_ in STOP_ENTRIES])
def test_a_stop_entry_waits_with_its_quantity_and_opens_the_position_when_it_triggers(market, side, direction,
                                                                                     trigger, fill):
    result = scenario(market, """
        async def main():
            strategy = Books()
            binance, running, trader, quantity = await live_run(strategy)
            entry = await trader.entry(OrderParams("e1", getattr(OrderSide, SIDE), quantity,
                                                   stop=StopParams(TRIGGER, getattr(Direction, DIRECTION))))
            await wait_for(lambda: "untriggered" in strategy.statuses(entry.client_order_id))
            out = {"sent": [dict(r.params) for r in binance.requests
                            if r.method == "POST" and r.path.endswith("/algoOrder")],
                   "waiting": held_orders(binance), "cid": entry.client_order_id}
            # It waits: nothing filled, nothing held on either book.
            out["waiting_position"] = [venue_position(binance), await books_position(trader)]
            mark(FILL)
            binance.venue.command({"cmd": "trigger_algo", "clientAlgoId": entry.client_order_id})
            # Booked, or told that it ended without a fill.
            await wait_for(lambda: strategy.booked(strategy.opened) >= quantity - 1e-9 or
                           {"rejected", "cancelled"} & set(strategy.statuses(entry.client_order_id)))
            await asyncio.sleep(0.5)  # a second telling of the fill would be booked by now
            out["opened"], out["statuses"] = list(strategy.opened), strategy.statuses(entry.client_order_id)
            if not strategy.opened:
                out["outcome"] = repr(await interrupt(running))
                report(out)
                return
            out["entered"] = {"venue": venue_position(binance), "books": await books_position(trader),
                              "balances": await strategy.balances()}
            # Closed like any entry, at the market.
            await strategy.close_entry(quantity)
            out["closed"] = strategy.closed
            out["end"] = {"venue_orders": held_orders(binance), "books_orders": strategy.open_orders(),
                          "venue": venue_position(binance), "books": await books_position(trader),
                          "balances": await strategy.balances()}
            out["outcome"] = repr(await interrupt(running))
            report(out)
        asyncio.run(main())
    """, SIDE=side, DIRECTION=direction, TRIGGER=trigger, FILL=fill)
    quantity = QUANTITY[market]
    sign = 1 if side == "Buy" else -1
    assert result["outcome"] == "None"
    # One conditional order with its quantity, in the venue's units: no
    # Close-All, no reduce-only.
    (sent,) = result["sent"]
    assert {k: sent.get(k) for k in ("type", "side", "triggerPrice", "quantity", "closePosition", "reduceOnly")} == {
        "type": "STOP_MARKET", "side": side.upper(), "triggerPrice": f"{trigger:g}",
        "quantity": {"usdm": "0.01", "coinm": "2"}[market], "closePosition": None, "reduceOnly": None}
    assert result["waiting"] == [result["cid"]]
    assert result["waiting_position"] == [0.0, 0.0]
    # Entered at the mark it triggered at, on both books, its margin held.
    assert result["statuses"][0] == "untriggered" and result["statuses"][-1] == "filled", result["statuses"]
    assert result["opened"] == [{"id": "e1", "quantity": quantity, "price": pytest.approx(fill, rel=1e-12)}]
    assert result["statuses"].count("filled") == 1
    entered = result["entered"]
    assert entered["venue"] == entered["books"] == sign * quantity
    held_back = entered["balances"]["wallet"] - entered["balances"]["available"]
    assert abs(held_back - MARGIN[market](quantity, 30000.0)) < TOLERANCE[market]
    assert [(t["id"], t["quantity"], t["entry"]) for t in result["closed"]] == [
        ("e1", quantity, pytest.approx(fill, rel=1e-12))]
    # What the venue still holds and counts is what the books hold: nothing.
    end = result["end"]
    assert end["venue_orders"] == end["books_orders"] == []
    assert end["venue"] == end["books"] == 0.0
    assert abs(end["balances"]["available"] - end["balances"]["wallet"]) < TOLERANCE[market]


FLIPS = [(market, with_tp) for market in ("usdm", "coinm") for with_tp in (False, True)]


# e1 long with an exit's stop loss (and take profit) at the venue; e2 short
# flips it: e1 is closed at market and its exit orders are withdrawn at the
# venue. When the price then falls through the old stop loss, nothing of e1
# is left to trigger: the venue stays short what the books hold.
@pytest.mark.parametrize(("market", "with_tp"), FLIPS,
                         ids=[f"{m}-{'sl-and-tp' if tp else 'sl'}" for m, tp in FLIPS])
def test_a_flip_withdraws_the_old_entrys_exit_orders_at_the_venue(market, with_tp):
    result = scenario(market, """
        async def main():
            strategy = Trading()
            binance, running, trader, quantity = await live_run(strategy)
            await trader.entry(OrderParams("e1", OrderSide.Buy, quantity))
            await wait_for(lambda: strategy.booked(strategy.opened) >= quantity - 1e-9)
            await trader.exit("e1", OrderSize(OrderSizeUnit.Base, quantity), tp=31000.0 if WITH_TP else None,
                              sl=29500.0)
            await wait_for(lambda: len(held_orders(binance)) == (2 if WITH_TP else 1))
            exits = held_orders(binance)
            await trader.entry(OrderParams("e2", OrderSide.Sell, quantity))
            await wait_for(lambda: strategy.booked(strategy.opened) >= 2 * quantity - 1e-9)
            await asyncio.sleep(1.0)  # the close's clean-up and its cancels settle
            out = {"exits": exits, "after_flip": held_orders(binance), "books_orders": strategy.open_orders(),
                   "flipped": [venue_position(binance), await books_position(trader)]}
            # The price falls through the old stop loss: the fake triggers it if it is still there.
            mark(29400.0)
            left = [o["clientAlgoId"] for o in binance.venue.algo_orders if o["clientAlgoId"] in exits]
            for cid in left:
                binance.venue.command({"cmd": "trigger_algo", "clientAlgoId": cid})
            await asyncio.sleep(1.0)  # a fill of it would be booked by now
            out["triggered"] = left
            out["end"] = [venue_position(binance), await books_position(trader)]
            out["opened"], out["closed"] = strategy.opened, strategy.closed
            out["outcome"] = repr(await interrupt(running))
            report(out)
        asyncio.run(main())
    """, WITH_TP=with_tp)
    quantity = QUANTITY[market]
    assert result["outcome"] == "None"
    assert len(result["exits"]) == (2 if with_tp else 1)
    # Nothing of e1 is left at the venue once the flip is done, nor open in the books.
    assert result["after_flip"] == []
    assert result["books_orders"] == []
    assert result["flipped"] == [-quantity, -quantity]
    # The old stop loss cannot sell again: the venue's position is the books' short.
    assert result["end"] == [-quantity, -quantity]
    assert [(t["id"], t["quantity"]) for t in result["opened"]] == [("e1", quantity), ("e2", quantity)]
    assert [(t["id"], t["quantity"]) for t in result["closed"]] == [("e1", quantity)]


# A flip of e1, long with a take profit (a limit order) and a stop loss (an
# algo order) at the venue: the fake holds each cancel's answer until both
# cancels have arrived, so a flip that waited for one answer before sending
# the next would be seen. The stop loss's cancel goes to the Algo Order API
# alone (no "unknown order" from the order endpoint first, nothing warned
# about), the take profit's to the order endpoint, and the close follows
# their answers.
@pytest.mark.parametrize("market", ["usdm", "coinm"])
def test_a_flips_cancels_go_out_together_and_the_stop_loss_straight_to_the_algo_order_api(market):
    result = scenario(market, """
        import logging

        # What the run warns about, from the start: the logging bridge keeps a target's level from its first record.
        warned = []
        class Keep(logging.Handler):
            def emit(self, record):
                warned.append(f"{record.levelname} {record.name}: {record.getMessage()}")
        logging.getLogger().addHandler(Keep(logging.WARNING))

        ALGO = M["orders"].replace("/order", "/algoOrder")

        async def main():
            strategy = Trading()
            binance, running, trader, quantity = await live_run(strategy)
            await trader.entry(OrderParams("e1", OrderSide.Buy, quantity))
            await wait_for(lambda: strategy.booked(strategy.opened) >= quantity - 1e-9)
            await trader.exit("e1", OrderSize(OrderSizeUnit.Base, quantity), tp=31000.0, sl=29500.0)
            await wait_for(lambda: len(held_orders(binance)) == 2)
            out = {"tp": [o["clientOrderId"] for o in binance.venue.futures_orders[MARKET]],
                   "sl": [o["clientAlgoId"] for o in binance.venue.algo_orders if o["_market"] == MARKET]}
            for path in (M["orders"], ALGO):
                binance.script(path, {"gather": "cancels", "count": 2, "timeout": 3, "method": "DELETE"})
            first = len(binance.requests)
            warned.clear()
            await trader.entry(OrderParams("e2", OrderSide.Sell, quantity))
            await wait_for(lambda: strategy.booked(strategy.opened) >= 2 * quantity - 1e-9)
            await asyncio.sleep(1.0)  # the close's clean-up settles
            out["sent"] = [{"index": i, "method": r.method, "path": r.path,
                            "params": {k: v for k, v in r.params.items() if k not in ("timestamp", "signature")},
                            "answered_after": r.answered_after}
                           for i, r in enumerate(binance.requests)
                           if i >= first and r.method in ("POST", "DELETE") and r.path in (M["orders"], ALGO)]
            out["gathered"] = binance.gathered("cancels")
            out["warned"] = [w for w in warned if "Response has an error" in w or "Failed to cancel" in w]
            out["end"] = {"venue_orders": held_orders(binance), "books_orders": strategy.open_orders(),
                          "venue": venue_position(binance), "books": await books_position(trader)}
            out["outcome"] = repr(await interrupt(running))
            report(out)
        asyncio.run(main())
    """)
    quantity = QUANTITY[market]
    orders, algo = MARKETS[market]["orders"], MARKETS[market]["orders"].replace("/order", "/algoOrder")
    assert result["outcome"] == "None"
    (tp,), (sl,) = result["tp"], result["sl"]
    sent = result["sent"]
    cancels = [r for r in sent if r["method"] == "DELETE"]
    # One cancel each: the take profit's at the order endpoint, the stop loss's at the Algo Order API only.
    assert len(cancels) == 2, sent
    assert {r["path"]: r["params"] for r in cancels} == {
        orders: {"symbol": MARKETS[market]["contract"], "origClientOrderId": tp}, algo: {"clientalgoid": sl}}, sent
    # Both arrived before either was answered.
    assert result["gathered"] == {"count": 2, "arrived": [r["index"] for r in cancels], "timed_out": False}
    assert all(r["answered_after"] > max(c["index"] for c in cancels) for r in cancels)
    # Then the close at market, and the new entry: after both answers.
    placed = [r for r in sent if r["method"] == "POST"]
    assert [(r["path"], r["params"]["side"], r["params"]["type"]) for r in placed] == [
        (orders, "SELL", "MARKET"), (orders, "SELL", "MARKET")], sent
    assert placed[0]["index"] >= max(c["answered_after"] for c in cancels)
    # Nothing was refused, so nothing warned about.
    assert result["warned"] == []
    # What the venue holds and counts is what the books hold.
    end = result["end"]
    assert end["venue_orders"] == end["books_orders"] == []
    assert end["venue"] == end["books"] == -quantity


# --- stops Binance ends by itself --------------------------------------------
#
# A conditional order that Binance ends without a fill is told only by the
# user-data stream's ALGO_UPDATE: CANCELED (cancelled in Binance's app),
# EXPIRED (cancelled by the system), or TRIGGERING then REJECTED (denied by
# the matching engine at its trigger). The strategy is told, the stop leaves
# the books with what it held back, and nothing of it is left to cancel;
# missed while the stream was down, the end is asked of the Algo Order API
# once the stream is back.

ENDED = """
import zorvane
# Reconnections after 20 ms (doubling up to 100 ms).
zorvane._set_stream_reconnect(20, 100, 5000)

ALGO = M["orders"].replace("/order", "/algoOrder")
# The account's user-data sessions of the run's market (their path names the listen key).
USER_PATH = {"usdm": "/private/ws/", "coinm": "/ws/"}[MARKET]

def user_sessions(binance):
    return [s for s in binance.venue.command({"cmd": "stream_state"})["sessions"] if s["path"].startswith(USER_PATH)]

async def run_with_a_waiting_stop():
    # A run whose stop entry s1, a buy, waits in the Algo Order API for the
    # price to rise through 30500: the strategy, the fake, the running run,
    # its trader, the quantity, the balances before the entry and its client id.
    strategy = Books()
    binance, running, trader, quantity = await live_run(strategy)
    before = await strategy.balances()
    entry = await trader.entry(OrderParams("s1", OrderSide.Buy, quantity, stop=StopParams(30500.0, Direction.Up)))
    cid = entry.client_order_id
    await wait_for(lambda: "untriggered" in strategy.statuses(cid) and held_orders(binance) == [cid])
    return strategy, binance, running, trader, quantity, before, cid

async def run_with_a_stop_loss():
    # A run long e1 at the market, its exit's stop loss waiting in the Algo
    # Order API: the strategy, the fake, the running run, its trader, the
    # quantity and the stop loss's client id.
    strategy = Books()
    binance, running, trader, quantity = await live_run(strategy)
    await trader.entry(OrderParams("e1", OrderSide.Buy, quantity))
    await wait_for(lambda: strategy.booked(strategy.opened) >= quantity - 1e-9)
    await trader.exit("e1", OrderSize(OrderSizeUnit.Base, quantity), sl=29500.0)
    await wait_for(lambda: len(held_orders(binance)) == 1)
    return strategy, binance, running, trader, quantity, held_orders(binance)[0]

async def while_the_stream_is_down(binance, command):
    # The fake's `command`, given while the user-data stream is down (for a
    # second): its answer, once the run is back on a new session.
    from tests.scenarios import while_stream_down
    return await while_stream_down(binance, user_sessions(binance)[0]["path"], lambda: user_sessions(binance), command)

async def gone_from_the_books(strategy, binance, name):
    # The books hold nothing of `name` to cancel: the cancel is refused and sends nothing.
    from tests.scenarios import cancel_of_nothing
    return await cancel_of_nothing(strategy.trader, binance, name, lambda r: r.method == "DELETE")

async def buy_side_free(strategy, quantity):
    # The buy side takes an entry again: a resting buy goes out and rests.
    again = await strategy.trader.entry(OrderParams("s2", OrderSide.Buy, quantity, limit=29000.0))
    await wait_for(lambda: "created" in strategy.statuses(again.client_order_id))
    return again.client_order_id

async def the_end(strategy, binance, running, trader):
    # What the fake holds and counts, and what the books hold, at the end.
    end = {"venue_orders": held_orders(binance), "books_orders": strategy.open_orders(),
           "venue": venue_position(binance), "books": await books_position(trader)}
    end["outcome"] = repr(await interrupt(running))
    return end
"""


def ended_scenario(market: str, body: str, **values) -> dict:
    return scenario(market, ENDED + textwrap.dedent(body), **values)


def assert_books_equal_the_venue(end: dict, orders: list, position: float) -> None:
    assert end["outcome"] == "None"
    assert end["venue_orders"] == end["books_orders"] == orders
    assert end["venue"] == end["books"] == position


def assert_given_back(market: str, before: dict, after: dict) -> None:
    # What the stop held back (nothing while it waited, its margin and fee once triggered) is back.
    for key in ("wallet", "available"):
        assert abs(after[key] - before[key]) < TOLERANCE[market], (key, before, after)


# (market, how Binance ends the stop, what the strategy is told last)
ENDS = [(market, status, told) for market in ("usdm", "coinm")
        for status, told in (("CANCELED", "cancelled"), ("EXPIRED", "cancelled"), ("REJECTED", "rejected"))]


@pytest.mark.parametrize(("market", "status", "told"), ENDS, ids=[f"{m}-{s.lower()}" for m, s, _ in ENDS])
def test_a_stop_entry_binance_ends_by_itself_leaves_the_books_and_frees_its_side(market, status, told):
    result = ended_scenario(market, """
        async def main():
            strategy, binance, running, trader, quantity, before, cid = await run_with_a_waiting_stop()
            waiting = await strategy.balances()
            ended = binance.venue.command({"cmd": "end_algo", "clientAlgoId": cid, "status": STATUS,
                                           "reason": "Margin is insufficient."})
            await wait_for(lambda: TOLD in strategy.statuses(cid))
            await asyncio.sleep(0.3)  # a second telling would be booked by now
            after = await strategy.balances()
            gone = await gone_from_the_books(strategy, binance, "s1")
            again = await buy_side_free(strategy, quantity)
            report({"cid": cid, "reached": ended["reached"], "statuses": strategy.statuses(cid), "before": before,
                    "waiting": waiting, "after": after, "gone": gone, "again": again,
                    "end": await the_end(strategy, binance, running, trader)})
        asyncio.run(main())
    """, STATUS=status, TOLD=told)
    assert result["reached"] == 1
    # Told once, as it ended; a rejection was triggered first.
    expected = ["untriggered", "triggered", "rejected"] if status == "REJECTED" else ["untriggered", told]
    assert result["statuses"] == expected
    assert_given_back(market, result["before"], result["waiting"])
    assert_given_back(market, result["before"], result["after"])
    # Nothing of it is left in the books to cancel.
    assert "cannot be found" in (result["gone"]["refusal"] or ""), result["gone"]
    assert result["gone"]["cancels"] == []
    assert_books_equal_the_venue(result["end"], [result["again"]], 0.0)


# (market, how Binance ends the exit's stop loss, what follows)
EXIT_ENDS = [(market, status, then) for market in ("usdm", "coinm") for status in ("CANCELED", "REJECTED")
             for then in ("close", "flip")]


# e1 long with its exit's stop loss (a Close-All on USD-M) in the Algo Order
# API; the user cancels it in Binance's app, or it triggers and the matching
# engine denies it ("Reduce Only reject"). The books drop it, with the fee
# its trigger held back: the close (or the flip's close of e1) that follows
# sends no cancel for it.
@pytest.mark.parametrize(("market", "status", "then"), EXIT_ENDS,
                         ids=[f"{m}-{s.lower()}-{t}" for m, s, t in EXIT_ENDS])
def test_an_exits_stop_loss_binance_ends_by_itself_leaves_the_books(market, status, then):
    result = ended_scenario(market, """
        async def main():
            strategy, binance, running, trader, quantity, stop_loss = await run_with_a_stop_loss()
            held = await strategy.balances()
            ended = binance.venue.command({"cmd": "end_algo", "clientAlgoId": stop_loss, "status": STATUS,
                                           "reason": "Reduce Only reject"})
            await wait_for(lambda: {"cancelled", "rejected"} & set(strategy.statuses(stop_loss)))
            await asyncio.sleep(0.3)
            after = await strategy.balances()
            sent = len(binance.requests)
            if THEN == "close":
                await strategy.close_entry(quantity)
            else:
                await trader.entry(OrderParams("e2", OrderSide.Sell, quantity))
                await wait_for(lambda: strategy.booked(strategy.opened) >= 2 * quantity - 1e-9 and strategy.closed)
                await asyncio.sleep(0.5)  # the flip's clean-up settles
            deletes = [(r.path, dict(r.params)) for r in binance.requests[sent:] if r.method == "DELETE"]
            report({"stop_loss": stop_loss, "reached": ended["reached"], "statuses": strategy.statuses(stop_loss),
                    "held": held, "after": after, "deletes": deletes, "opened": strategy.opened,
                    "closed": strategy.closed, "end": await the_end(strategy, binance, running, trader)})
        asyncio.run(main())
    """, STATUS=status, THEN=then)
    quantity = QUANTITY[market]
    assert result["reached"] == 1
    assert result["statuses"] == (["untriggered", "cancelled"] if status == "CANCELED"
                                  else ["untriggered", "triggered", "rejected"])
    assert_given_back(market, result["held"], result["after"])
    assert result["deletes"] == []
    assert [(t["id"], t["quantity"]) for t in result["closed"]] == [("e1", quantity)]
    assert_books_equal_the_venue(result["end"], [], 0.0 if then == "close" else -quantity)


STREAM_DOWN = [(market, status, told) for market in ("usdm", "coinm")
               for status, told in (("CANCELED", "cancelled"), ("REJECTED", "rejected"))]


# The stop entry ends while the user-data stream is down: nobody hears it.
# Once the stream is back, the engine asks Binance for the stop it holds
# (the Algo Order API by its client algo id) and applies what it missed.
@pytest.mark.parametrize(("market", "status", "told"), STREAM_DOWN,
                         ids=[f"{m}-{s.lower()}" for m, s, _ in STREAM_DOWN])
def test_a_stop_entry_ended_while_the_stream_is_down_is_asked_of_binance_after_it_reconnects(market, status, told):
    result = ended_scenario(market, """
        async def main():
            strategy, binance, running, trader, quantity, before, cid = await run_with_a_waiting_stop()
            asked = lambda: [r.query for r in binance.requests if r.method == "GET" and r.path == ALGO]
            asked_before = len(asked())
            ended = await while_the_stream_is_down(binance, {"cmd": "end_algo", "clientAlgoId": cid,
                                                             "status": STATUS})
            await wait_for(lambda: TOLD in strategy.statuses(cid))
            await asyncio.sleep(0.3)
            after = await strategy.balances()
            gone = await gone_from_the_books(strategy, binance, "s1")
            again = await buy_side_free(strategy, quantity)
            report({"cid": cid, "reached": ended["reached"], "statuses": strategy.statuses(cid),
                    "asked_before": asked_before, "asked": asked(), "before": before, "after": after, "gone": gone,
                    "again": again, "end": await the_end(strategy, binance, running, trader)})
        asyncio.run(main())
    """, STATUS=status, TOLD=told)
    assert result["reached"] == 0  # nobody heard of it
    # Asked once the stream was back, by the client id the books hold.
    assert result["asked_before"] == 0
    assert any("clientAlgoId=" + result["cid"] in q for q in result["asked"]), result["asked"]
    assert result["statuses"] == ["untriggered", told]
    assert_given_back(market, result["before"], result["after"])
    assert "cannot be found" in (result["gone"]["refusal"] or ""), result["gone"]
    assert result["gone"]["cancels"] == []
    assert_books_equal_the_venue(result["end"], [result["again"]], 0.0)


# The exit's stop loss expires while the user-data stream is down (Binance
# cancels a conditional order by itself, EXPIRED): once the stream is back
# the engine asks for it, the books drop it, and the close sends no cancel.
@pytest.mark.parametrize("market", ["usdm", "coinm"])
def test_an_exits_stop_loss_ended_while_the_stream_is_down_leaves_the_books_after_it_reconnects(market):
    result = ended_scenario(market, """
        async def main():
            strategy, binance, running, trader, quantity, stop_loss = await run_with_a_stop_loss()
            ended = await while_the_stream_is_down(binance, {"cmd": "end_algo", "clientAlgoId": stop_loss,
                                                             "status": "EXPIRED"})
            await wait_for(lambda: "cancelled" in strategy.statuses(stop_loss))
            await asyncio.sleep(0.3)
            sent = len(binance.requests)
            await strategy.close_entry(quantity)
            deletes = [r.path for r in binance.requests[sent:] if r.method == "DELETE"]
            report({"reached": ended["reached"], "statuses": strategy.statuses(stop_loss), "deletes": deletes,
                    "closed": strategy.closed, "balances": await strategy.balances(),
                    "end": await the_end(strategy, binance, running, trader)})
        asyncio.run(main())
    """)
    assert result["reached"] == 0
    assert result["statuses"] == ["untriggered", "cancelled"]
    assert result["deletes"] == []
    assert [(t["id"], t["quantity"]) for t in result["closed"]] == [("e1", QUANTITY[market])]
    # Flat: nothing is held back any more.
    assert abs(result["balances"]["available"] - result["balances"]["wallet"]) < TOLERANCE[market]
    assert_books_equal_the_venue(result["end"], [], 0.0)
