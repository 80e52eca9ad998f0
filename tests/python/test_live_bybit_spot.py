"""A Bybit spot account driven through zorvane.trader.Trader, against the fake
Bybit (REST and private stream over TLS on loopback) whose spot records are
what Bybit sends today: no cumExecFee or feeCurrency (cumFeeDetail instead),
instruments held to minOrderAmt, maxLimitOrderQty and maxMarketOrderQty.
Each scenario runs in a fresh interpreter."""

from tests import scenarios

PRELUDE = scenarios.LIVE_PRELUDE + """
import json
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
