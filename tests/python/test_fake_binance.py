"""The fake Binance exchange itself: its signature and timestamp checks, its
error bodies, scripting, order lifecycle, listen keys and tokens and process mode. The
C++ connector tests rely on all of these."""

import hashlib
import hmac
import sys
import time
from pathlib import Path

import aiohttp
import pytest

REPO = Path(__file__).resolve().parents[2]
if str(REPO) not in sys.path:
    sys.path.insert(0, str(REPO))

from tests.fakes.binance import make_server  # noqa: E402
from tests.fakes.launch import started  # noqa: E402


@pytest.fixture
async def fake():
    server = make_server()
    await server.start()
    try:
        yield server
    finally:
        await server.stop()


@pytest.fixture
async def session():
    async with aiohttp.ClientSession() as client:
        yield client


def signed(query: str, secret="test-secret", stamp=None) -> str:
    stamp = stamp if stamp is not None else int(time.time() * 1000)
    text = f"{query}&timestamp={stamp}" if query else f"timestamp={stamp}"
    return f"{text}&signature={hmac.new(secret.encode(), text.encode(), hashlib.sha256).hexdigest()}"


async def call(fake, session, method: str, path: str, query: str = "", key="test-key"):
    headers = {"X-MBX-APIKEY": key} if key is not None else {}
    url = f"{fake.base_url}{path}" + (f"?{query}" if query else "")
    async with session.request(method, url, headers=headers, ssl=fake.client_ssl_context()) as response:
        return response.status, await response.json(content_type=None)


LIMIT_BUY = "price=1500&quantity=0.05&side=BUY&symbol=ETHUSDT&timeInForce=GTC&type=LIMIT"


async def test_signature_and_timestamp_checks(fake, session):
    status, body = await call(fake, session, "POST", "/api/v3/order", signed(LIMIT_BUY))
    assert status == 200 and body["status"] == "NEW"

    cases = [
        (signed(LIMIT_BUY, secret="wrong"), "test-key", -1022),
        (signed(LIMIT_BUY), "nobody", -2015),
        (signed(LIMIT_BUY), None, -2014),
        (signed(LIMIT_BUY, stamp=int(time.time() * 1000) - 60_000), "test-key", -1021),
        (signed(LIMIT_BUY, stamp=int(time.time() * 1000) + 5_000), "test-key", -1021),
        (LIMIT_BUY + "&timestamp=1", "test-key", -1102),
    ]
    for query, key, code in cases:
        _, body = await call(fake, session, "POST", "/api/v3/order", query, key=key)
        assert body["code"] == code, (query, key, body)

    # What is signed is the query as sent: the same pairs in another order fail.
    query = signed(LIMIT_BUY)
    pairs = query.split("&")
    reordered = "&".join(reversed(pairs[:-1])) + "&" + pairs[-1]
    _, body = await call(fake, session, "POST", "/api/v3/order", reordered)
    assert body["code"] == -1022
    assert [r.signature_ok for r in fake.requests] == [True, False, None, None, True, True, None, False]


async def test_public_routes_and_listen_keys_take_no_signature(fake, session):
    status, body = await call(fake, session, "GET", "/api/v3/exchangeInfo", key=None)
    assert status == 200
    assert [s["symbol"] for s in body["symbols"]][:2] == ["BTCUSDT", "ETHUSDT"]
    _, body = await call(fake, session, "GET", "/api/v3/depth", "limit=5&symbol=BTCUSDT", key=None)
    assert len(body["bids"]) == 5 and float(body["bids"][0][0]) < float(body["asks"][0][0])
    _, body = await call(fake, session, "GET", "/api/v3/depth", "symbol=NOPE", key=None)
    assert body == {"code": -1121, "msg": "Invalid symbol."}

    _, body = await call(fake, session, "POST", "/fapi/v1/listenKey")
    key = body["listenKey"]
    assert (await call(fake, session, "PUT", "/fapi/v1/listenKey", f"listenKey={key}"))[1] == {"listenKey": key}
    _, body = await call(fake, session, "POST", "/fapi/v1/listenKey", key="nobody")
    assert body["code"] == -2015


async def test_spot_and_margin_listen_keys_are_retired_and_margin_takes_a_signed_listen_token(fake, session):
    # Retired on 2026-02-20 (spot and margin change logs of 2026-01-21).
    for method in ("POST", "PUT", "DELETE"):
        for path in ("/api/v3/userDataStream", "/sapi/v1/userDataStream"):
            async with session.request(method, f"{fake.base_url}{path}", headers={"X-MBX-APIKEY": "test-key"},
                                       ssl=fake.client_ssl_context()) as reply:
                assert reply.status == 404, (method, path)
    status, body = await call(fake, session, "POST", "/sapi/v1/userListenToken")
    assert status == 400 and body["code"] == -1102  # signed, unlike the listen keys
    status, body = await call(fake, session, "POST", "/sapi/v1/userListenToken", signed(""))
    assert status == 200 and body["token"] and body["expirationTime"] > time.time() * 1000 + 86_000_000
    assert fake.venue.listen_tokens[body["token"]]["api_key"] == "test-key"


async def test_the_spot_test_network_serves_only_the_api_endpoints(fake, session):
    fake.venue.command({"cmd": "set_spot_test_network", "value": True})
    status, spot = await call(fake, session, "GET", "/api/v3/account", signed(""))
    assert status == 200 and spot["balances"]
    for path in ("/sapi/v1/capital/config/getall", "/sapi/v1/margin/account"):
        url = f"{fake.base_url}{path}?{signed('')}"
        async with session.get(url, headers={"X-MBX-APIKEY": "test-key"}, ssl=fake.client_ssl_context()) as reply:
            assert reply.status == 404 and reply.content_type == "text/html"


async def test_exchange_information_lists_todays_filter_kinds_and_a_symbol_without_filters(fake, session):
    _, body = await call(fake, session, "GET", "/api/v3/exchangeInfo", key=None)
    kinds = {f["filterType"] for f in body["symbols"][0]["filters"]}
    assert {"MAX_NUM_ORDER_LISTS", "MAX_NUM_ORDER_AMENDS"} <= kinds
    bare = [s for s in body["symbols"] if s["symbol"] == "BNBUSDT"]
    assert bare and bare[0]["filters"] == []


async def test_balances_of_every_account_view(fake, session):
    _, coins = await call(fake, session, "GET", "/sapi/v1/capital/config/getall", signed(""))
    _, spot = await call(fake, session, "GET", "/api/v3/account", signed(""))
    _, margin = await call(fake, session, "GET", "/sapi/v1/margin/account", signed(""))
    assert [c["coin"] for c in coins] == [b["asset"] for b in spot["balances"]] == [a["asset"] for a in
                                                                                     margin["userAssets"]]
    assert margin["userAssets"][1]["netAsset"] == "0.60000000"
    _, refused = await call(fake, session, "GET", "/sapi/v1/margin/account", "timestamp=1")
    assert refused["code"] == -1102


async def test_orders_filters_and_cancels(fake, session):
    _, body = await call(fake, session, "POST", "/sapi/v1/margin/order",
                         signed(LIMIT_BUY + "&newClientOrderId=mine&sideEffectType=MARGIN_BUY"))
    assert body["isIsolated"] is False and "orderListId" not in body
    _, body = await call(fake, session, "POST", "/api/v3/order",
                         signed("price=1500&quantity=0.00001&side=BUY&symbol=ETHUSDT&timeInForce=GTC&type=LIMIT"))
    assert body == {"code": -1013, "msg": "Filter failure: LOT_SIZE"}
    _, body = await call(fake, session, "POST", "/api/v3/order",
                         signed("quantity=0.001&side=BUY&symbol=ETHUSDT&type=MARKET"))
    assert body == {"code": -1013, "msg": "Filter failure: NOTIONAL"}
    _, body = await call(fake, session, "POST", "/api/v3/order",
                         signed("price=1500.001&quantity=0.05&side=BUY&symbol=ETHUSDT&timeInForce=GTC&type=LIMIT"))
    assert body["msg"] == "Filter failure: PRICE_FILTER"
    _, body = await call(fake, session, "POST", "/api/v3/order",
                         signed("price=1500&quantity=0.05&side=BUY&symbol=ETHUSDT&type=MARKET"))
    assert body["code"] == -1106

    _, orders = await call(fake, session, "GET", "/sapi/v1/margin/openOrders", signed("symbol=ETHUSDT"))
    assert [o["clientOrderId"] for o in orders] == ["mine"]
    _, body = await call(fake, session, "DELETE", "/sapi/v1/margin/order",
                         signed("origClientOrderId=mine&symbol=ETHUSDT"))
    assert body["origClientOrderId"] == "mine" and body["status"] == "CANCELED" and isinstance(body["orderId"], str)
    # The keys of the documented margin cancel reply, no more.
    assert set(body) == {"symbol", "isIsolated", "orderId", "origClientOrderId", "clientOrderId", "price", "origQty",
                         "executedQty", "cummulativeQuoteQty", "status", "timeInForce", "type", "side"}, body
    _, body = await call(fake, session, "DELETE", "/sapi/v1/margin/order", signed("orderId=1&symbol=ETHUSDT"))
    assert body == {"code": -2011, "msg": "Unknown order sent."}


async def test_scripted_faults_speak_binance(fake, session):
    fake.script("/api/v3/order", {"code": -1003})
    fake.script("/api/v3/order", {"status": 418})
    fake.script("/api/v3/order", {"status": 429})
    fake.script("/api/v3/order", {"raw": "{\"symbol\":"})
    expected = [(400, {"code": -1003, "msg": "Too much request weight used; current limit is 6000 request weight per "
                                             "1 MINUTE."}),
                (418, -1003), (429, -1003)]
    for status, body in expected:
        got_status, got = await call(fake, session, "POST", "/api/v3/order", signed(LIMIT_BUY))
        assert got_status == status
        assert got == body if isinstance(body, dict) else got["code"] == body
    async with session.post(f"{fake.base_url}/api/v3/order?{signed(LIMIT_BUY)}",
                            headers={"X-MBX-APIKEY": "test-key"}, ssl=fake.client_ssl_context()) as response:
        assert await response.text() == "{\"symbol\":"
    # Used up: answered normally again.
    assert (await call(fake, session, "POST", "/api/v3/order", signed(LIMIT_BUY)))[0] == 200


async def test_a_gather_holds_its_requests_until_all_have_arrived(fake, session):
    import asyncio

    # Two cancels on two paths make one gather; a request of another method
    # on the same path passes the script by.
    for path in ("/fapi/v1/order", "/fapi/v1/algoOrder"):
        fake.script(path, {"gather": "cancels", "count": 2, "timeout": 5, "method": "DELETE"})
    first = asyncio.ensure_future(call(fake, session, "DELETE", "/fapi/v1/order",
                                       signed("orderId=1&symbol=BTCUSDT")))
    deadline = time.monotonic() + 5
    while not fake.requests and time.monotonic() < deadline:
        await asyncio.sleep(0.01)
    status, _ = await call(fake, session, "GET", "/fapi/v1/openOrders", signed("symbol=BTCUSDT"))
    assert status == 200 and not first.done()
    second = await call(fake, session, "DELETE", "/fapi/v1/algoOrder", signed("algoId=7"))
    assert (await first) == second == (400, {"code": -2011, "msg": "Unknown order sent."})
    assert fake.gathered("cancels") == {"count": 2, "arrived": [0, 2], "timed_out": False}
    # Both were answered once the second had arrived, the query before either.
    assert [r.answered_after for r in fake.requests] == [3, 2, 3]
    assert not any(fake.scripts.values())  # each script was taken once

    # One alone goes on after the timeout, and the gather says so.
    fake.script("/fapi/v1/order", {"gather": "alone", "count": 2, "timeout": 0.2})
    started_at = time.monotonic()
    status, _ = await call(fake, session, "DELETE", "/fapi/v1/order", signed("orderId=1&symbol=BTCUSDT"))
    assert status == 400 and time.monotonic() - started_at >= 0.2
    assert fake.handle_command({"cmd": "gathered", "name": "alone"})["gathered"] == {
        "count": 2, "arrived": [3], "timed_out": True}
    assert fake.gathered("never") is None


async def test_spot_order_types_take_what_binance_documents(fake, session):
    base = "quantity=0.05&side={side}&symbol=ETHUSDT&type={type}"
    # Each type with the parameters it needs, and the reply it gets by default.
    accepted = [
        ("BUY", "LIMIT_MAKER", "price=1500", "ACK"),
        ("SELL", "STOP_LOSS", "stopPrice=1900", "ACK"),
        ("SELL", "TAKE_PROFIT", "stopPrice=2100", "ACK"),
        ("BUY", "STOP_LOSS_LIMIT", "price=2110&stopPrice=2100&timeInForce=GTC", "ACK"),
        ("BUY", "TAKE_PROFIT_LIMIT", "newOrderRespType=RESULT&price=1890&stopPrice=1900&timeInForce=GTC", "RESULT"),
    ]
    for side, kind, extra, reply in accepted:
        status, body = await call(fake, session, "POST", "/api/v3/order",
                                  signed(f"{extra}&" + base.format(side=side, type=kind)))
        assert status == 200, (kind, body)
        if reply == "ACK":
            assert set(body) == {"symbol", "orderId", "orderListId", "clientOrderId", "transactTime"}, body
        else:
            assert body["type"] == kind and body["stopPrice"] == "1900.00000000" and "fills" not in body
    refused = [
        ("BUY", "STOPMARKET", "stopPrice=1900", -1116),
        ("BUY", "LIMITMAKER", "price=1500", -1116),
        ("BUY", "LIMIT", "price=1500&timeInForce=PostOnly", -1115),
        ("BUY", "LIMIT_MAKER", "price=1500&timeInForce=GTC", -1106),
        ("BUY", "LIMIT_MAKER", "price=2500", -2010),
        ("SELL", "STOP_LOSS", "", -1102),
        ("SELL", "STOP_LOSS", "price=1900&stopPrice=1900", -1106),
        ("BUY", "STOP_LOSS_LIMIT", "price=2110&stopPrice=2100", -1102),
    ]
    for side, kind, extra, code in refused:
        _, body = await call(fake, session, "POST", "/api/v3/order",
                             signed((f"{extra}&" if extra else "") + base.format(side=side, type=kind)))
        assert body.get("code") == code, (kind, extra, body)
    _, orders = await call(fake, session, "GET", "/api/v3/openOrders", signed("symbol=ETHUSDT"))
    assert [o["type"] for o in orders] == [a[1] for a in accepted]
    assert [o["isWorking"] for o in orders] == [True, False, False, False, False]
    _, cancelled = await call(fake, session, "DELETE", "/api/v3/order",
                              signed(f"orderId={orders[1]['orderId']}&symbol=ETHUSDT"))
    assert cancelled["stopPrice"] == "1900.00000000" and cancelled["type"] == "STOP_LOSS"


async def test_futures_market_orders_reply_by_the_reply_type_asked_for(fake, session):
    # One documented shape; RESULT waits for a market order's fill, ACK (the default) shows it accepted.
    market = "quantity=0.01&side=BUY&symbol={}&type=MARKET"
    for path, symbol in (("/fapi/v1/order", "BTCUSDT"), ("/dapi/v1/order", "BTCUSD_PERP")):
        _, ack = await call(fake, session, "POST", path, signed(market.format(symbol).replace("0.01", "1")))
        assert (ack["status"], ack["executedQty"], ack["cumQty"]) == ("NEW", "0", "0"), ack
        _, result = await call(fake, session, "POST", path,
                               signed("newOrderRespType=RESULT&" + market.format(symbol).replace("0.01", "1")))
        assert result["status"] == "FILLED" and float(result["executedQty"]) == 1, result
        assert set(ack) == set(result), (path, set(ack) ^ set(result))
        _, refused = await call(fake, session, "POST", path,
                                signed("newOrderRespType=FULL&" + market.format(symbol).replace("0.01", "1")))
        assert refused["code"] == -1100


# Both futures markets keep their conditional orders in the Algo Order API:
# USD-M since 2025-12-09, COIN-M since its migration of 2026-06-30.
ALGO_MARKETS = [("/fapi", "BTCUSDT", "0.01"), ("/dapi", "BTCUSD_PERP", "1")]


@pytest.mark.parametrize("prefix,symbol,quantity", ALGO_MARKETS, ids=["usdm", "coinm"])
async def test_conditional_orders_live_in_the_algo_order_api(fake, session, prefix, symbol, quantity):
    stop = f"closePosition=true&side=SELL&symbol={symbol}&triggerPrice=25000&type=STOP_MARKET"
    # The order endpoint refuses every conditional type (-4120).
    for kind in ("STOP_MARKET", "TAKE_PROFIT_MARKET", "STOP", "TAKE_PROFIT", "TRAILING_STOP_MARKET"):
        _, body = await call(fake, session, "POST", f"{prefix}/v1/order",
                             signed(f"quantity={quantity}&side=SELL&stopPrice=25000&symbol={symbol}&type={kind}"))
        assert body["code"] == -4120, kind

    _, placed = await call(fake, session, "POST", f"{prefix}/v1/algoOrder",
                           signed("algoType=CONDITIONAL&clientAlgoId=sl1&newOrderRespType=RESULT&" + stop))
    assert (placed["algoStatus"], placed["orderType"], placed["triggerPrice"], placed["clientAlgoId"],
            placed["symbol"]) == ("NEW", "STOP_MARKET", "25000.00", "sl1", symbol)
    assert not any(k.startswith("_") for k in placed), placed
    _, ack = await call(fake, session, "POST", f"{prefix}/v1/algoOrder",
                        signed(f"algoType=CONDITIONAL&quantity={quantity}&side=BUY&symbol={symbol}&triggerPrice=31000"
                               "&type=STOP_MARKET"))
    assert set(ack) == {"algoId", "clientAlgoId"}, ack
    refused = [
        (f"algoType=CONDITIONAL&closePosition=true&side=SELL&stopPrice=25000&symbol={symbol}&type=STOP_MARKET",
         -1106),
        (stop, -1102),  # no algoType
        ("algoType=CONDITIONAL&" + stop.replace("25000", "35000"), -2021),  # would trigger at once
        ("algoType=CONDITIONAL&" + stop.replace("STOP_MARKET", "LIMIT"), -1116),
    ]
    for query, code in refused:
        _, body = await call(fake, session, "POST", f"{prefix}/v1/algoOrder", signed(query))
        assert body["code"] == code, (query, body)
    _, listed = await call(fake, session, "GET", f"{prefix}/v1/openAlgoOrders", signed(f"symbol={symbol}"))
    assert [o["algoId"] for o in listed] == [placed["algoId"], ack["algoId"]]
    # The other market's Algo Order API knows none of them.
    other = "/dapi" if prefix == "/fapi" else "/fapi"
    _, elsewhere = await call(fake, session, "GET", f"{other}/v1/openAlgoOrders", signed(""))
    assert elsewhere == []
    _, plain_orders = await call(fake, session, "GET", f"{prefix}/v1/openOrders", signed(f"symbol={symbol}"))
    assert plain_orders == []
    _, queried = await call(fake, session, "GET", f"{prefix}/v1/algoOrder", signed("clientAlgoId=sl1"))
    assert queried["algoId"] == placed["algoId"] and queried["actualOrderId"] == ""
    _, cancelled = await call(fake, session, "DELETE", f"{prefix}/v1/algoOrder", signed("clientalgoid=sl1"))
    assert cancelled == {"algoId": placed["algoId"], "clientAlgoId": "sl1", "code": "200", "msg": "success"}
    _, unknown = await call(fake, session, "DELETE", f"{prefix}/v1/algoOrder", signed("algoId=1"))
    assert unknown["code"] == -2011
    if prefix == "/fapi":
        _, done = await call(fake, session, "DELETE", f"{prefix}/v1/algoOpenOrders", signed(f"symbol={symbol}"))
        assert done["code"] == 200 and fake.venue.algo_orders == []
    else:
        # COIN-M's migration notice names no cancel of every algo order.
        url = f"{fake.base_url}{prefix}/v1/algoOpenOrders?" + signed(f"symbol={symbol}")
        async with session.delete(url, headers={"X-MBX-APIKEY": "test-key"},
                                  ssl=fake.client_ssl_context()) as response:
            assert response.status == 404
        assert len(fake.venue.algo_orders) == 1


# The account's position mode (dualSidePosition), which USD-M and COIN-M share
# since COIN-M's migration of 2026-06-30: either market's endpoint flips
# both, and every order and algo order of either is held to it.
@pytest.mark.parametrize("prefix,symbol,quantity", ALGO_MARKETS, ids=["usdm", "coinm"])
async def test_orders_of_both_futures_markets_are_held_to_the_one_position_mode(fake, session, prefix, symbol,
                                                                                  quantity):
    other = "/dapi" if prefix == "/fapi" else "/fapi"
    limit = f"price=20000&quantity={quantity}&side=BUY&symbol={symbol}&timeInForce=GTC&type=LIMIT"
    stop = f"algoType=CONDITIONAL&quantity={quantity}&side=SELL&symbol={symbol}&triggerPrice=25000&type=STOP_MARKET"
    one_way = [("", 0), ("&positionSide=BOTH", 0), ("&reduceOnly=true", 0), ("&positionSide=LONG", -4061),
               ("&positionSide=SHORT", -4061)]
    hedge = [("", -4061), ("&positionSide=BOTH", -4061), ("&positionSide=LONG", 0), ("&positionSide=SHORT", 0),
             ("&positionSide=LONG&reduceOnly=true", -1106), ("&positionSide=SHORT&reduceOnly=false", -1106)]

    async def outcomes(cases):
        out = []
        for extra, _ in cases:
            for path, query in ((f"{prefix}/v1/order", limit), (f"{prefix}/v1/algoOrder", stop)):
                _, body = await call(fake, session, "POST", path, signed(query + extra))
                out.append(body.get("code", 0) if isinstance(body, dict) else 0)
        return out

    _, mode = await call(fake, session, "GET", f"{other}/v1/positionSide/dual", signed(""))
    assert mode == {"dualSidePosition": False}
    assert await outcomes(one_way) == [code for _, code in one_way for _ in (1, 2)]
    # Not while an order is open or a position held, on either market.
    _, refused = await call(fake, session, "POST", f"{other}/v1/positionSide/dual", signed("dualSidePosition=true"))
    assert refused == {"code": -4067, "msg": "Position side cannot be changed if there exists open orders."}
    fake.venue.futures_orders = {m: [] for m in fake.venue.futures_orders}
    fake.venue.algo_orders = []
    fake.venue.command({"cmd": "set_positions", "market": "usdm" if other == "/fapi" else "coinm",
                        "positions": [{"symbol": "BTCUSDT" if other == "/fapi" else "BTCUSD_PERP",
                                       "positionSide": "BOTH", "positionAmt": "1", "entryPrice": "30000"}]})
    _, refused = await call(fake, session, "POST", f"{prefix}/v1/positionSide/dual", signed("dualSidePosition=true"))
    assert refused["code"] == -4068
    fake.venue.command({"cmd": "set_positions", "market": "usdm", "positions": []})
    fake.venue.command({"cmd": "set_positions", "market": "coinm", "positions": []})
    # Flipped on the other market's endpoint, this market's orders are hedge-mode orders.
    flips = (("true", {"code": 200, "msg": "success"}),
             ("true", {"code": -4059, "msg": "No need to change position side."}),
             ("yes", None))
    for value, answer in flips:
        _, body = await call(fake, session, "POST", f"{other}/v1/positionSide/dual",
                             signed(f"dualSidePosition={value}"))
        assert body == answer if answer is not None else body["code"] == -1102, (value, body)
    _, mode = await call(fake, session, "GET", f"{prefix}/v1/positionSide/dual", signed(""))
    assert mode == {"dualSidePosition": True}
    assert await outcomes(hedge) == [code for _, code in hedge for _ in (1, 2)]
    held = [(o["side"], o["positionSide"], o["reduceOnly"]) for o in fake.venue.futures_orders[
        "usdm" if prefix == "/fapi" else "coinm"]]
    assert held == [("BUY", "LONG", False), ("BUY", "SHORT", False)]


async def test_new_order_and_cancel_replies_are_the_documented_ones_of_today(fake, session):
    # Neither reply has "avgPrice"; nor USD-M's "cumQuote", nor (since 2026-07-15) COIN-M's "cumBase".
    for prefix, symbol, quantity in ALGO_MARKETS:
        _, placed = await call(fake, session, "POST", f"{prefix}/v1/order",
                               signed(f"price=20000&quantity={quantity}&side=BUY&symbol={symbol}&timeInForce=GTC"
                                      "&type=LIMIT"))
        _, cancelled = await call(fake, session, "DELETE", f"{prefix}/v1/order",
                                  signed(f"orderId={placed['orderId']}&symbol={symbol}"))
        for body in (placed, cancelled):
            assert not {"avgPrice", "cumQuote", "cumBase"} & set(body), (prefix, body)
            assert "cumQty" in body and (("pair" in body) == (prefix == "/dapi")), (prefix, body)
        # COIN-M takes no good-till-date orders, and its documented replies carry no date.
        assert ("goodTillDate" in placed) == (prefix == "/fapi"), placed
        assert cancelled["status"] == "CANCELED"


OPTION_BUY = "price=1200&quantity=0.5&side=BUY&symbol=BTC-240628-60000-C&timeInForce=GTC&type=LIMIT"


async def test_options_orders_positions_and_account(fake, session):
    _, info = await call(fake, session, "GET", "/eapi/v1/exchangeInfo", key=None)
    assert [s["symbol"] for s in info["optionSymbols"]][0] == "BTC-240628-60000-C"
    _, body = await call(fake, session, "POST", "/eapi/v1/order", signed(OPTION_BUY, secret="wrong"))
    assert body["code"] == -1022
    # LIMIT is the only order type, GTC, IOC and FOK the only times in force.
    for query, code in ((OPTION_BUY.replace("LIMIT", "MARKET"), -1116),
                        (OPTION_BUY.replace("GTC", "PostOnly"), -1115),
                        (OPTION_BUY.replace("0.5", "0.005"), -1013),
                        (OPTION_BUY.replace("1200", "1201"), -1013),
                        (OPTION_BUY.replace("60000-C", "1-C"), -1121)):
        _, body = await call(fake, session, "POST", "/eapi/v1/order", signed(query))
        assert body["code"] == code, query
    # The reply is ACK unless RESULT is asked for: the documented keys of each.
    _, body = await call(fake, session, "POST", "/eapi/v1/order", signed(OPTION_BUY + "&newOrderRespType=FULL"))
    assert body["code"] == -1100
    _, ack = await call(fake, session, "POST", "/eapi/v1/order", signed(OPTION_BUY))
    assert set(ack) == {"orderId", "symbol", "price", "quantity", "side", "type", "createDate", "reduceOnly",
                        "postOnly", "mmp"}, ack
    await call(fake, session, "DELETE", "/eapi/v1/order", signed(f"orderId={ack['orderId']}&symbol=BTC-240628-60000-C"))
    _, placed = await call(fake, session, "POST", "/eapi/v1/order",
                           signed(OPTION_BUY + "&clientOrderId=opt1&newOrderRespType=RESULT"))
    # As documented since 2026-01-19: no "fee" or "postOnly", a "source".
    assert set(placed) == {"orderId", "symbol", "price", "quantity", "executedQty", "side", "type",
                           "timeInForce", "reduceOnly", "createTime", "updateTime", "status", "avgPrice", "source",
                           "clientOrderId", "priceScale", "quantityScale", "optionSide", "quoteAsset", "mmp"}, placed
    assert placed["status"] == "ACCEPTED" and placed["optionSide"] == "CALL"
    _, listed = await call(fake, session, "GET", "/eapi/v1/openOrders", signed("symbol=BTC-240628-60000-C"))
    assert [o["orderId"] for o in listed] == [placed["orderId"]] and "source" not in listed[0]
    _, cancelled = await call(fake, session, "DELETE", "/eapi/v1/order",
                              signed("clientOrderId=opt1&symbol=BTC-240628-60000-C"))
    assert cancelled["orderId"] == placed["orderId"] and cancelled["status"] == "CANCELLED"
    assert "createDate" in cancelled and "createTime" not in cancelled
    assert not {"fee", "postOnly"} & set(cancelled) and not {"fee", "postOnly"} & set(listed[0])
    await call(fake, session, "POST", "/eapi/v1/order", signed(OPTION_BUY))
    _, done = await call(fake, session, "DELETE", "/eapi/v1/allOpenOrders", signed("symbol=BTC-240628-60000-C"))
    assert done == {"code": 0, "msg": "success"} and fake.venue.option_orders == []

    fake.venue.command({"cmd": "set_option_positions",
                        "positions": [{"symbol": "BTC-240628-60000-P", "quantity": "-0.5", "entryPrice": "25"}]})
    _, positions = await call(fake, session, "GET", "/eapi/v1/position", signed(""))
    assert [(p["symbol"], p["side"], p["quantity"], p["positionCost"]) for p in positions] == \
        [("BTC-240628-60000-P", "SHORT", "-0.50", "-12.5000")]
    assert "time" not in positions[0]
    fake.venue.command({"cmd": "set_option_positions", "shape": "current",
                        "positions": [{"symbol": "BTC-240628-60000-P", "quantity": "-0.5", "entryPrice": "25"}]})
    _, positions = await call(fake, session, "GET", "/eapi/v1/position", signed(""))
    assert set(positions[0]) == {"entryPrice", "symbol", "side", "quantity", "markValue", "unrealizedPNL",
                                 "markPrice", "strikePrice", "expiryDate", "priceScale", "quantityScale",
                                 "optionSide", "quoteAsset", "time", "bidQuantity", "askQuantity"}, positions
    # Both documented account views: the assets under "asset", no futures-shaped "assets".
    for path in ("/eapi/v1/account", "/eapi/v1/marginAccount"):
        _, account = await call(fake, session, "GET", path, signed(""))
        assert [(a["asset"], a["marginBalance"], a["available"]) for a in account["asset"]] == \
            [("USDT", "10000.00000000", "10000.00000000")], path
        assert "assets" not in account and account["greek"][0]["underlying"] == "BTCUSDT"
    url = f"{fake.base_url}/eapi/v2/account?{signed('')}"
    async with session.get(url, headers={"X-MBX-APIKEY": "test-key"}, ssl=fake.client_ssl_context()) as response:
        assert response.status == 404, "not a documented path"
    _, book = await call(fake, session, "GET", "/eapi/v1/depth", "symbol=ETH-240628-3000-C&limit=10", key=None)
    assert set(book) == {"T", "u", "bids", "asks"} and float(book["bids"][0][0]) < float(book["asks"][0][0])


def test_process_mode_answers_commands():
    import json
    import subprocess

    with started("binance") as (port, ca):
        assert port > 0 and ca.exists()
    process = subprocess.Popen([sys.executable, "-m", "tests.fakes.binance", "--port", "0"], cwd=REPO,
                               stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    try:
        assert json.loads(process.stdout.readline())["ready"] is True
        process.stdin.write(json.dumps({"cmd": "listen_keys"}) + "\n")
        process.stdin.flush()
        assert json.loads(process.stdout.readline()) == {"ok": True, "listen_keys": {}}
    finally:
        process.stdin.close()
        process.wait(timeout=5)


async def test_one_order_is_queried_signed_open_or_ended_by_either_id(fake, session):
    status, body = await call(fake, session, "POST", "/api/v3/order", signed(LIMIT_BUY + "&newClientOrderId=q1"))
    assert status == 200
    order_id = body["orderId"]
    # Signed like every USER_DATA request.
    status, body = await call(fake, session, "GET", "/api/v3/order", f"symbol=ETHUSDT&orderId={order_id}")
    assert (status, body["code"]) == (400, -1102)
    status, body = await call(fake, session, "GET", "/api/v3/order", signed(f"symbol=ETHUSDT&orderId={order_id}"))
    assert status == 200 and body["status"] == "NEW" and body["clientOrderId"] == "q1"
    fake.venue.command({"cmd": "fill_order", "market": "spot", "clientOrderId": "q1"})
    status, body = await call(fake, session, "GET", "/api/v3/order", signed("symbol=ETHUSDT&origClientOrderId=q1"))
    assert status == 200 and body["status"] == "FILLED" and body["executedQty"] == body["origQty"]
    status, body = await call(fake, session, "GET", "/api/v3/order", signed("symbol=ETHUSDT&origClientOrderId=none"))
    assert (status, body) == (400, {"code": -2013, "msg": "Order does not exist."})
    status, body = await call(fake, session, "GET", "/api/v3/order", signed("symbol=ETHUSDT"))
    assert body["code"] == -1102
    # A refused listen key, as scripted for a refused login.
    fake.venue.command({"cmd": "stream_refuse_login", "times": 1,
                        "ret_msg": "Invalid API-key, IP, or permissions for action."})
    status, body = await call(fake, session, "POST", "/fapi/v1/listenKey")
    assert (status, body["code"]) == (401, -2015)
    status, body = await call(fake, session, "POST", "/fapi/v1/listenKey")
    assert status == 200 and body["listenKey"]


# A COIN-M fill is settled in the margin asset: 3 contracts of 100 USD bought
# at 30,000 and sold at 29,000 pay 0.05 % of 300 / 30,000 and of 300 / 29,000
# BTC and lose 300 x (1 / 30,000 - 1 / 29,000) BTC, to the satoshi.
async def test_coin_m_fills_settle_commission_and_profit_in_the_margin_asset(fake, session):
    from decimal import Decimal

    from tests.fakes import binance as binance_module

    async def btc():
        _, account = await call(fake, session, "GET", "/dapi/v1/account", signed(""))
        return next(Decimal(a["walletBalance"]) for a in account["assets"] if a["asset"] == "BTC")

    before = await btc()
    for side, mark in (("BUY", "30000"), ("SELL", "29000")):
        binance_module.BOOK_MID["BTCUSD_PERP"] = Decimal(mark)
        _, placed = await call(fake, session, "POST", "/dapi/v1/order",
                               signed(f"newOrderRespType=RESULT&quantity=3&side={side}&symbol=BTCUSD_PERP&type=MARKET"))
        assert placed["status"] == "FILLED", placed
    binance_module.BOOK_MID["BTCUSD_PERP"] = Decimal("30000")
    expected = 300 * (Decimal(1) / 30000 - Decimal(1) / 29000) - Decimal("0.0005") * (
        Decimal(300) / 30000 + Decimal(300) / 29000)
    assert abs(await btc() - before - expected) <= Decimal("0.00000002")
