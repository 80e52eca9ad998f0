"""A Bybit spot account driven through zorvane.trader.Trader, against the fake
Bybit (REST and private stream over TLS on loopback) whose spot records are
what Bybit sends today: no cumExecFee or feeCurrency (cumFeeDetail instead),
instruments held to minOrderAmt, maxLimitOrderQty and maxMarketOrderQty.
Each scenario runs in a fresh interpreter."""

import pytest

from tests import scenarios
from tests.scenarios import assert_books_equal_the_venue

PRELUDE = scenarios.LIVE_PRELUDE + """
import json
from decimal import Decimal
from zorvane.trader import Trader

BTC = Symbol("BTC", "USDT")
ORDERS = "/v5/order/create"

async def spot_trader():
    bybit, _, _ = await start_live_fakes(FakeBybit(), "bybit_spot", bybit_environment)
    trader = await Trader.connect("s", "tok", Exchange.BybitSpot, Environment.Testnet)
    return bybit, trader

def order_sessions(bybit):
    return [s for s in sessions_on(bybit, "/v5/private") if "order" in s["topics"]]
"""


def run_scenario(body: str) -> dict:
    return scenarios.run_scenario(PRELUDE, body, {"MANAGEMENT_API_URL": None, "ZORVANE_HOST_OVERRIDES": None,
                                                  "TARDIS_MACHINE_WS_URL": None})


def test_a_market_buy_placed_in_the_quote_coin_is_told_in_the_base_coin_on_every_update():
    result = run_scenario("""
        async def main():
            bybit, trader = await spot_trader()
            await asyncio.to_thread(trader.subscribe_order_update)
            await trader.place_order(BTC, OrderSide.Buy, OrderType.Market, TimeInForce.GTC, 0.01, 30000.0,
                                     False, False, False, client_order_id="mb-1")
            updates = [await asyncio.wait_for(trader.listen_order_update(), 10) for _ in range(3)]
            sent = [json.loads(r.body) for r in bybit.requests if r.path == ORDERS]
            report({"sent": [(b["side"], b["orderType"], b["qty"]) for b in sent],
                    "updates": [[str(u.status).strip('"'), u.size, u.filled_size] for u in updates]})
        asyncio.run(main())
    """)
    # Bybit takes the buy's qty in USDT; every update of it is in BTC.
    assert result["sent"] == [["Buy", "Market", "300"]]
    assert result["updates"] == [["created", 0.01, 0.0], ["partially_filled", 0.01, 0.005], ["filled", 0.01, 0.01]]


def test_spot_orders_are_refused_by_what_bybit_checks_today_and_a_rate_limit_carries_its_wait():
    result = run_scenario("""
        async def main():
            bybit, trader = await spot_trader()
            out = {}
            # 6 USDT, above minOrderAmt 5, below the retired minOrderQty 0.000011.
            small = await trader.place_order(BTC, OrderSide.Sell, OrderType.Limit, TimeInForce.GTC, 0.00001,
                                             600000.0, False, False, False, client_order_id="small-1")
            out["small"] = small.client_order_id
            bybit.script(ORDERS, {"retCode": 10006, "retMsg": "Too many visits!", "limit_reset_in_ms": 3000})
            # 4 USDT, refused before sending; then Bybit's rate limit.
            for name, quantity in (("too_little", 0.0002), ("limited", 0.001)):
                try:
                    await trader.place_order(BTC, OrderSide.Buy, OrderType.Limit, TimeInForce.GTC, quantity,
                                             20000.0, False, False, False)
                    out[name] = "placed"
                except Exception as error:
                    out[name] = str(error)
            out["sent"] = [b["qty"] for b in (json.loads(r.body) for r in bybit.requests if r.path == ORDERS)]
            report(out)
        asyncio.run(main())
    """)
    assert result["small"] == "small-1"
    assert "The order value is invalid: 4.0 USDT" in result["too_little"]
    assert "Too many visits!" in result["limited"] and "RateLimit(Some(" in result["limited"]
    # The refused order was not sent; the limited one was.
    assert result["sent"] == ["0.00001", "0.001"]


def test_every_page_of_open_orders_and_a_fill_during_an_outage_are_read_without_the_retired_fee_fields():
    result = run_scenario("""
        async def main():
            bybit, trader = await spot_trader()
            bybit.venue.command({"cmd": "set_fee_rate", "value": "0.001"})
            bybit.venue.command({"cmd": "add_orders", "category": "spot", "symbol": "BTCUSDT", "count": 27})
            await asyncio.to_thread(trader.subscribe_order_update)
            await trader.place_order(BTC, OrderSide.Buy, OrderType.Limit, TimeInForce.GTC, 0.01, 20100.0,
                                     False, False, False, client_order_id="p1")
            created = await asyncio.wait_for(trader.listen_order_update(), 10)
            listed = await trader.get_open_orders(BTC)
            first = [s["conn_id"] for s in order_sessions(bybit)]
            bybit.venue.command({"cmd": "stream_outage", "path": "/v5/private", "seconds": 1.0})
            await wait_for(lambda: not order_sessions(bybit))
            bybit.venue.command({"cmd": "fill_order", "orderLinkId": "p1"})
            await wait_for(lambda: any(s["conn_id"] not in first for s in order_sessions(bybit)), timeout=20)
            caught = await asyncio.wait_for(trader.listen_order_update(), 10)
            while caught.client_order_id != "p1":
                caught = await asyncio.wait_for(trader.listen_order_update(), 10)
            report({"created": created.client_order_id, "listed": len(listed),
                    "pages": sum(1 for r in bybit.requests if r.path == "/v5/order/realtime"
                                 and "orderLinkId" not in r.params and "orderId" not in r.params),
                    "caught": [caught.client_order_id, str(caught.status).strip('"'), caught.filled_size]})
        asyncio.run(main())
    """)
    assert result["created"] == "p1"
    # 28 open orders: Bybit's 20 a page, then the rest.
    assert result["listed"] == 28
    assert result["pages"] == 2
    assert result["caught"] == ["p1", "filled", 0.01]


def test_a_market_buy_still_filling_is_listed_in_the_base_coin_as_its_updates_tell_it():
    result = run_scenario("""
        async def main():
            bybit, trader = await spot_trader()
            # Bybit lists it with qty 300, its value in USDT (marketUnit quoteCoin), basePrice 30000.
            bybit.venue.command({"cmd": "add_orders", "category": "spot", "symbol": "BTCUSDT",
                                 "orderType": "Market", "qty": "300", "orderLinkId": "mb-open"})
            listed = await trader.get_open_orders(BTC)
            rows = [o for o in bybit.venue.command({"cmd": "open_orders"})["orders"]]
            report({"listed": [(o.client_order_id, o.quantity) for o in listed],
                    "bybit": [(r["qty"], r["marketUnit"], r["basePrice"]) for r in rows]})
        asyncio.run(main())
    """)
    assert result["bybit"] == [["300", "quoteCoin", "30000"]]
    assert result["listed"] == [["mb-open", 0.01]]


# A LiveTestnet run on Bybit spot whose stops are Bybit's spot conditional
# orders (orderFilter StopOrder): what the fake still holds (its orders by
# orderLinkId, and the BTC bought beyond what the account held when the run
# started) against the books, as each scenario ends.
RUN = """
from tests.scenarios import Trading, books_against_venue, while_stream_down

def coins(bybit):
    return Decimal(bybit.venue.command({"cmd": "account_state"})["coins"]["BTC"])

async def spot_run():
    # The fake, the running run, its strategy, and the ends (a call of nothing).
    bybit, tardis, _ = await start_live_fakes(FakeBybit(), "bybit_spot", bybit_environment)
    start = coins(bybit)
    strategy = Trading()
    running = await start_live_run(strategy, live_config(RuntimeMode.LiveTestnet, Exchange.BybitSpot), tardis)

    def held_orders():
        return sorted(o["orderLinkId"] for o in bybit.venue.command({"cmd": "account_state"})["orders"])

    async def ends(**counts):
        return await books_against_venue(strategy, strategy.trader, running, held_orders,
                                         lambda: float(coins(bybit) - start), **counts)
    return bybit, strategy, ends

async def long_with_stop_loss(bybit, strategy, placement_fault=None):
    # e1 long 0.01 at the market, its exit's stop loss at 29,500 waiting at
    # Bybit (placed under `placement_fault` when given): the stop's create body.
    await strategy.trader.entry(OrderParams("e1", OrderSide.Buy, 0.01))
    await wait_for(lambda: strategy.booked(strategy.opened) >= 0.01 - 1e-9)
    if placement_fault:
        bybit.script(ORDERS, {"method": "POST", "executed": True, **placement_fault})
    await strategy.trader.exit("e1", OrderSize(OrderSizeUnit.Base, 0.01), sl=29500.0)
    await wait_for(lambda: any(o["orderStatus"] == "Untriggered" for o in bybit.venue.orders))
    (stop,) = bybit.venue.orders
    await wait_for(lambda: "untriggered" in strategy.statuses(stop["orderLinkId"]))
    return sent_for(bybit, stop["orderLinkId"])

def sent_for(bybit, cid):
    (body,) = [b for b in (json.loads(r.body) for r in bybit.requests if r.path == ORDERS)
               if b.get("orderLinkId") == cid]
    return body
"""


def run_spot(body: str, **values) -> dict:
    prelude = PRELUDE + RUN + "".join(f"{name} = {value!r}\n" for name, value in values.items())
    return scenarios.run_scenario(prelude, body, scenarios.OWN_FAKES)


STOP_LOSS_SENT = {"category": "spot", "side": "Sell", "orderType": "Market", "orderFilter": "StopOrder",
                  "triggerPrice": "29500", "qty": "0.01"}


# The stop loss is answered, or Bybit takes it and its answer is lost (its
# server failure after carrying the order out): then the run asks Bybit for
# it by its orderLinkId and books it waiting. It fires at 29,400, or does so
# while the private stream is down: then the run asks for it once the stream
# is back. Either way e1 is closed once, at that price.
LOST_ANSWER = {"status": 503, "retCode": 10016, "retMsg": "Internal server error."}
STOP_LOSS_RUNS = {"answered": (None, False), "answer-lost": (LOST_ANSWER, False),
                  "fired-while-the-stream-is-down": (None, True)}


@pytest.mark.parametrize("how", STOP_LOSS_RUNS)
def test_an_exits_stop_loss_bybit_triggers_closes_the_trade_once_at_its_fill_price(how):
    fault, unheard = STOP_LOSS_RUNS[how]
    result = run_spot("""
        async def main():
            bybit, strategy, ends = await spot_run()
            sent = await long_with_stop_loss(bybit, strategy, FAULT)
            cid = sent["orderLinkId"]
            trigger = {"cmd": "trigger_order", "orderLinkId": cid, "price": "29400"}
            if UNHEARD:
                fired = await while_stream_down(bybit, "/v5/private", lambda: order_sessions(bybit), trigger)
            else:
                fired = bybit.venue.command(trigger)
            await wait_for(lambda: strategy.booked(strategy.closed) >= 0.01 - 1e-9)
            asked = [r.params for r in bybit.requests if r.path == "/v5/order/realtime" and "orderLinkId" in r.params]
            report({"sent": sent, "fired": fired["status"], "statuses": strategy.statuses(cid),
                    "asked": [p["orderLinkId"] == cid for p in asked],
                    **await ends(creates=lambda: sum(1 for r in bybit.requests if r.path == ORDERS))})
        asyncio.run(main())
    """, FAULT=fault, UNHEARD=unheard)
    assert {k: result["sent"][k] for k in STOP_LOSS_SENT} == STOP_LOSS_SENT
    assert "triggerDirection" not in result["sent"]
    assert result["fired"] == "Filled"
    assert result["statuses"] == ["untriggered", "triggered", "filled"]
    # Asked for where the stream missed it, and where the answer was lost
    # unless the stream told it first (the venue's own word); sent once
    # either way, after the entry.
    if unheard:
        assert result["asked"] and all(result["asked"]), result["asked"]
    elif fault:
        assert all(result["asked"]), result["asked"]
    else:
        assert result["asked"] == []
    assert result["creates"] == 2
    assert [(t["id"], t["exit"]) for t in result["closed"]] == [("e1", 29400.0)]
    assert result["closed"][0]["quantity"] == pytest.approx(0.01, abs=1e-12)
    assert_books_equal_the_venue(result, [], 0.0)


# A stop entry buys when the price rises through 30,500: Bybit takes a
# conditional market buy by value, 305 USDT at its trigger, which buys the
# 0.01 BTC asked for when it fills there.
def test_a_stop_entry_bybit_triggers_opens_the_trade_at_its_fill_price():
    result = run_spot("""
        async def main():
            bybit, strategy, ends = await spot_run()
            entry = await strategy.trader.entry(OrderParams("s1", OrderSide.Buy, 0.01,
                                                            stop=StopParams(30500.0, Direction.Up)))
            cid = entry.client_order_id
            await wait_for(lambda: "untriggered" in strategy.statuses(cid))
            waiting = (await strategy.trader.position()).long.quantity
            bybit.venue.command({"cmd": "trigger_order", "orderLinkId": cid, "price": "30500"})
            await wait_for(lambda: strategy.booked(strategy.opened) >= 0.01 - 1e-9)
            report({"sent": sent_for(bybit, cid), "waiting": waiting, "statuses": strategy.statuses(cid),
                    **await ends()})
        asyncio.run(main())
    """)
    sent = result["sent"]
    assert (sent["side"], sent["orderType"], sent["orderFilter"], sent["triggerPrice"], sent["qty"]) == (
        "Buy", "Market", "StopOrder", "30500", "305")
    assert result["waiting"] == 0.0
    assert result["statuses"] == ["untriggered", "triggered", "filled"]
    assert [(t["id"], t["price"]) for t in result["opened"]] == [("s1", 30500.0)]
    assert result["opened"][0]["quantity"] == pytest.approx(0.01, abs=1e-12)
    assert_books_equal_the_venue(result, [], 0.01)


# The stop loss leaves the books without a fill: cancelled in Bybit's app
# before its trigger (Deactivated), or withdrawn by the strategy's close of
# e1, which cancels it among Bybit's conditional orders. e1 stays held, or
# is sold at the market.
@pytest.mark.parametrize("how", ["cancelled-in-the-app", "withdrawn-by-the-close"])
def test_an_exits_stop_loss_that_ends_without_a_fill_leaves_the_books(how):
    result = run_spot("""
        async def main():
            bybit, strategy, ends = await spot_run()
            sent = await long_with_stop_loss(bybit, strategy)
            cid = sent["orderLinkId"]
            if HOW == "cancelled-in-the-app":
                bybit.venue.command({"cmd": "end_conditional", "orderLinkId": cid, "status": "Deactivated"})
            else:
                await strategy.close_entry(0.01)
            await wait_for(lambda: "deactivated" in strategy.statuses(cid))
            cancels = [json.loads(r.body) for r in bybit.requests if r.path == "/v5/order/cancel"]
            report({"cid": cid, "statuses": strategy.statuses(cid), "cancels": cancels, **await ends()})
        asyncio.run(main())
    """, HOW=how)
    assert result["statuses"] == ["untriggered", "deactivated"]
    if how == "cancelled-in-the-app":
        assert result["cancels"] == []
        assert result["closed"] == []
        assert_books_equal_the_venue(result, [], 0.01)
    else:
        assert result["cancels"] == [{"category": "spot", "orderFilter": "StopOrder", "orderLinkId": result["cid"],
                                      "symbol": "BTCUSDT"}]
        # Sold at the market (the fake fills it in two halves).
        assert {(t["id"], t["exit"]) for t in result["closed"]} == {("e1", 30000.0)}
        assert sum(t["quantity"] for t in result["closed"]) == pytest.approx(0.01, abs=1e-12)
        assert_books_equal_the_venue(result, [], 0.0)
