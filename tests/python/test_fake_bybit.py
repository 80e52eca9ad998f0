"""The fake Bybit exchange itself: its signature checks, scripting, paging,
order book and process mode. The C++ connector tests rely on all of these."""

import asyncio
import hashlib
import hmac
import json
import subprocess
import sys
import time
from pathlib import Path

from decimal import Decimal

import aiohttp
import pytest

REPO = Path(__file__).resolve().parents[2]
if str(REPO) not in sys.path:
    sys.path.insert(0, str(REPO))

from tests.fakes.bybit import make_server  # noqa: E402
from tests.python.fake_fixtures import serving, session  # noqa: E402,F401
from tests.scenarios import wait_for  # noqa: E402

fake = serving(make_server)


def signed_headers(payload: str, key="test-key", secret="test-secret", window="5000", stamp=None) -> dict:
    stamp = stamp or str(int(time.time() * 1000))
    sign = hmac.new(secret.encode(), f"{stamp}{key}{window}{payload}".encode(), hashlib.sha256).hexdigest()
    return {"X-BAPI-API-KEY": key, "X-BAPI-TIMESTAMP": stamp, "X-BAPI-RECV-WINDOW": window, "X-BAPI-SIGN": sign,
            "Content-Type": "application/json"}


async def get(fake, session, path: str, query: str = "", **sign_args):
    headers = signed_headers(query, **sign_args) if sign_args.get("key", "test-key") is not None else {}
    url = f"{fake.base_url}{path}" + (f"?{query}" if query else "")
    async with session.get(url, headers=headers, ssl=fake.client_ssl_context()) as response:
        return response.status, await response.json(content_type=None), dict(response.headers)


async def post(fake, session, path: str, body: dict, **sign_args):
    text = json.dumps(body, separators=(",", ":"), sort_keys=True)
    async with session.post(f"{fake.base_url}{path}", data=text, headers=signed_headers(text, **sign_args),
                            ssl=fake.client_ssl_context()) as response:
        return response.status, await response.json(content_type=None)


LIMIT_BUY = {"category": "linear", "symbol": "BTCUSDT", "side": "Buy", "orderType": "Limit", "qty": "0.001",
             "price": "20000", "timeInForce": "GTC", "reduceOnly": False, "positionIdx": 0}


async def test_signature_checks(fake, session):
    status, body = await post(fake, session, "/v5/order/create", LIMIT_BUY)
    assert (status, body["retCode"]) == (200, 0)

    _, body = await post(fake, session, "/v5/order/create", LIMIT_BUY, secret="wrong")
    assert body["retCode"] == 10004
    assert body["retMsg"].startswith("error sign! origin_string[")

    _, body = await post(fake, session, "/v5/order/create", LIMIT_BUY, key="nobody")
    assert (body["retCode"], body["retMsg"]) == (10003, "API key is invalid.")

    _, body = await post(fake, session, "/v5/order/create", LIMIT_BUY, stamp=str(int(time.time() * 1000) - 60_000))
    assert body["retCode"] == 10002

    # The query as sent is what is signed: a reordered query fails.
    _, body, _ = await get(fake, session, "/v5/order/realtime", "category=linear&symbol=BTCUSDT")
    assert body["retCode"] == 0
    url = f"{fake.base_url}/v5/order/realtime?symbol=BTCUSDT&category=linear"
    async with session.get(url, headers=signed_headers("category=linear&symbol=BTCUSDT"),
                           ssl=fake.client_ssl_context()) as response:
        assert (await response.json())["retCode"] == 10004

    assert [r.signature_ok for r in fake.requests] == [True, False, None, True, True, False]


async def test_order_create_takes_only_what_bybit_documents(fake, session):
    # https://bybit-exchange.github.io/docs/v5/order/create-order: no other
    # field; positionIdx, isLeverage and triggerDirection are integers.
    for extra, message in ((dict(id="entry-1"), "params error: unknown parameter id"),
                           (dict(market_price="20000"), "params error: unknown parameter market_price"),
                           (dict(positionIdx="0"), "params error: positionIdx must be an integer"),
                           (dict(positionIdx=True), "params error: positionIdx must be an integer"),
                           (dict(triggerDirection="1"), "params error: triggerDirection must be an integer")):
        _, body = await post(fake, session, "/v5/order/create", {**LIMIT_BUY, **extra})
        assert (body["retCode"], body["retMsg"]) == (10001, message)
    _, body = await post(fake, session, "/v5/order/create", {**LIMIT_BUY, "positionIdx": 0, "smpType": "None"})
    assert body["retCode"] == 0


async def test_instruments_page_as_bybit_pages_them(fake, session):
    fake.script("/v5/market/instruments-info", {"page_size": 3}, times=-1)
    _, first, _ = await get(fake, session, "/v5/market/instruments-info", "category=linear", key=None)
    assert len(first["result"]["list"]) == 3 and first["result"]["nextPageCursor"]
    cursor = first["result"]["nextPageCursor"]
    _, second, _ = await get(fake, session, "/v5/market/instruments-info", f"category=linear&cursor={cursor}", key=None)
    assert [i["symbol"] for i in second["result"]["list"]] == ["BTC-27DEC24"]
    assert second["result"]["nextPageCursor"] == ""
    # Spot has no pages.
    _, spot, _ = await get(fake, session, "/v5/market/instruments-info", "category=spot&limit=1", key=None)
    assert len(spot["result"]["list"]) == 2 and "nextPageCursor" not in spot["result"]


async def test_public_routes_take_unsigned_and_unknown_keys(fake, session):
    url = f"{fake.base_url}/v5/market/instruments-info?category=inverse"
    async with session.get(url, ssl=fake.client_ssl_context()) as response:
        body = await response.json()
    assert [i["symbol"] for i in body["result"]["list"]] == ["BTCUSD", "ETHUSD"]
    # An empty key and secret are a known account: its signature is checked.
    _, body, _ = await get(fake, session, "/v5/market/instruments-info", "category=linear", key="", secret="")
    assert body["retCode"] == 0
    _, body, _ = await get(fake, session, "/v5/market/instruments-info", "category=linear", key="", secret="x")
    assert body["retCode"] == 10004
    _, body, _ = await get(fake, session, "/v5/market/instruments-info", "category=linear", key="other")
    assert body["retCode"] == 0


async def test_scripted_faults(fake, session):
    fake.script("/v5/order/create", {"retCode": 110007, "retMsg": "ab not enough for new order"})
    fake.script("/v5/order/create", {"retCode": 10006, "retMsg": "Too many visits!", "limit_reset_in_ms": 2000})
    fake.script("/v5/order/create", {"status": 502, "raw": "<html>bad gateway</html>"}, times=1)
    _, body = await post(fake, session, "/v5/order/create", LIMIT_BUY)
    assert body["retCode"] == 110007

    text = json.dumps(LIMIT_BUY, separators=(",", ":"))
    async with session.post(f"{fake.base_url}/v5/order/create", data=text, headers=signed_headers(text),
                            ssl=fake.client_ssl_context()) as response:
        reset_at = int(response.headers["X-Bapi-Limit-Reset-Timestamp"])
        assert (await response.json())["retCode"] == 10006
    assert 1000 < reset_at - time.time() * 1000 <= 2000

    async with session.post(f"{fake.base_url}/v5/order/create", data=text, headers=signed_headers(text),
                            ssl=fake.client_ssl_context()) as response:
        assert response.status == 502
        assert await response.text() == "<html>bad gateway</html>"
    # Scripts are used up; the next request is answered normally.
    _, body = await post(fake, session, "/v5/order/create", LIMIT_BUY)
    assert body["retCode"] == 0


async def test_delay_and_reset(fake, session):
    fake.script("/v5/market/kline", {"delay": 0.3})
    started = time.monotonic()
    _, body, _ = await get(fake, session, "/v5/market/kline", "category=linear&interval=1&symbol=BTCUSDT&limit=2")
    assert time.monotonic() - started >= 0.3
    assert body["retCode"] == 0

    fake.script("/v5/market/kline", {"reset": True}, times=-1)
    connector = aiohttp.TCPConnector(force_close=True)
    async with aiohttp.ClientSession(connector=connector) as fresh:
        with pytest.raises(aiohttp.ClientError):
            await get(fake, fresh, "/v5/market/kline", "category=linear&interval=1&symbol=BTCUSDT")


async def test_a_reset_drops_a_request_held_by_a_delay(fake, session):
    # A client that gives up on a delayed order leaves it to act later, as a
    # venue would; a reset (the next test's clean state) must not see it land.
    async def abandoned_order():
        fake.script("/v5/order/create", {"delay": 1.0})
        fake.requests.clear()
        sent = asyncio.ensure_future(post(fake, session, "/v5/order/create", LIMIT_BUY))
        # Given up on only once the fake holds it.
        await wait_for(lambda: any(r.path == "/v5/order/create" for r in fake.requests), 5)
        sent.cancel()
        with pytest.raises(asyncio.CancelledError):
            await sent
        assert fake.handle_command({"cmd": "open_orders"})["orders"] == []

    await abandoned_order()
    await asyncio.sleep(1.2)
    assert len(fake.handle_command({"cmd": "open_orders"})["orders"]) == 1

    fake.handle_command({"cmd": "reset"})
    await abandoned_order()
    fake.handle_command({"cmd": "reset"})
    await asyncio.sleep(1.2)
    assert fake.handle_command({"cmd": "open_orders"})["orders"] == []


async def test_open_order_paging(fake, session):
    fake.venue.command({"cmd": "add_orders", "category": "linear", "symbol": "BTCUSDT", "count": 45})
    _, first, _ = await get(fake, session, "/v5/order/realtime", "category=linear&symbol=BTCUSDT")
    assert len(first["result"]["list"]) == 20
    cursor = first["result"]["nextPageCursor"]
    seen = [o["orderId"] for o in first["result"]["list"]]
    while cursor:
        _, page, _ = await get(fake, session, "/v5/order/realtime",
                               f"category=linear&cursor={cursor}&symbol=BTCUSDT")
        seen += [o["orderId"] for o in page["result"]["list"]]
        cursor = page["result"]["nextPageCursor"]
    assert len(seen) == len(set(seen)) == 45

    _, refused, _ = await get(fake, session, "/v5/order/realtime", "category=linear&limit=51&symbol=BTCUSDT")
    assert refused["retCode"] == 10001
    _, refused, _ = await get(fake, session, "/v5/order/realtime", "category=linear")
    assert refused["retCode"] == 10001

    fake.script("/v5/order/realtime", {"cursor_loop": True}, times=2)
    _, a, _ = await get(fake, session, "/v5/order/realtime", "category=linear&limit=5&symbol=BTCUSDT")
    _, b, _ = await get(fake, session, "/v5/order/realtime", "category=linear&limit=5&symbol=BTCUSDT")
    assert len(a["result"]["list"]) == len(b["result"]["list"]) == 5
    assert a["result"]["nextPageCursor"] == b["result"]["nextPageCursor"] != ""


async def test_linear_lists_need_a_symbol_base_or_settle_coin(fake, session):
    """docs/v5/order/open-order and docs/v5/position/position: a linear list names a symbol, a base coin
    (orders only) or a settle coin; an inverse one needs none. A settle or base coin narrows the list."""
    fake.venue.command({"cmd": "add_orders", "category": "linear", "symbol": "BTCUSDT", "count": 2})
    fake.venue.command({"cmd": "add_orders", "category": "linear", "symbol": "BTC-27DEC24", "count": 1})
    fake.venue.command({"cmd": "add_orders", "category": "inverse", "symbol": "BTCUSD", "count": 1})
    cases = [
        ("/v5/order/realtime", "category=linear", None),
        ("/v5/order/realtime", "category=linear&settleCoin=USDT", 2),
        ("/v5/order/realtime", "category=linear&settleCoin=USDC", 1),
        ("/v5/order/realtime", "baseCoin=BTC&category=linear", 3),
        ("/v5/order/realtime", "baseCoin=ETH&category=linear", 0),
        ("/v5/order/realtime", "category=inverse", 1),
        ("/v5/position/list", "category=linear", None),
        ("/v5/position/list", "baseCoin=BTC&category=linear", None),
        ("/v5/position/list", "category=linear&settleCoin=USDT", 0),
        ("/v5/position/list", "category=inverse", 0),
    ]
    for path, query, listed in cases:
        _, body, _ = await get(fake, session, path, query)
        if listed is None:
            assert body["retCode"] == 10001, (path, query, body)
        else:
            assert body["retCode"] == 0 and len(body["result"]["list"]) == listed, (path, query, body)


async def test_position_paging(fake, session):
    market = {k: v for k, v in LIMIT_BUY.items() if k != "price"}
    for symbol in ("BTCUSDT", "ETHUSDT", "XRPUSDT"):
        _, placed = await post(fake, session, "/v5/order/create",
                               dict(market, symbol=symbol, orderType="Market", qty="1", timeInForce="IOC"))
        assert placed["retCode"] == 0, placed
    seen, cursor, pages = [], "", 0
    while True:
        query = "category=linear" + (f"&cursor={cursor}" if cursor else "") + "&limit=2&settleCoin=USDT"
        _, page, _ = await get(fake, session, "/v5/position/list", query)
        assert page["retCode"] == 0, page
        seen += [p["symbol"] for p in page["result"]["list"]]
        pages += 1
        cursor = page["result"]["nextPageCursor"]
        if not cursor:
            break
    assert (sorted(seen), pages) == (["BTCUSDT", "ETHUSDT", "XRPUSDT"], 2)
    _, refused, _ = await get(fake, session, "/v5/position/list", "category=linear&limit=201&settleCoin=USDT")
    assert refused["retCode"] == 10001


async def test_order_life_cycle_and_validation(fake, session):
    order = dict(LIMIT_BUY, orderLinkId="link-1")
    _, created = await post(fake, session, "/v5/order/create", order)
    order_id = created["result"]["orderId"]
    assert created["result"]["orderLinkId"] == "link-1"
    _, duplicate = await post(fake, session, "/v5/order/create", order)
    assert duplicate["retCode"] == 110072

    _, amended = await post(fake, session, "/v5/order/amend",
                            {"category": "linear", "symbol": "BTCUSDT", "orderLinkId": "link-1", "qty": "0.002",
                             "price": "20000"})
    assert amended["result"]["orderId"] == order_id
    _, listed, _ = await get(fake, session, "/v5/order/realtime", "category=linear&symbol=BTCUSDT")
    assert [(o["orderId"], o["qty"]) for o in listed["result"]["list"]] == [(order_id, "0.002")]

    _, cancelled = await post(fake, session, "/v5/order/cancel",
                              {"category": "linear", "symbol": "BTCUSDT", "orderId": order_id})
    assert cancelled["result"] == {"orderId": order_id, "orderLinkId": "link-1"}
    _, again = await post(fake, session, "/v5/order/cancel",
                          {"category": "linear", "symbol": "BTCUSDT", "orderId": order_id})
    assert again["retCode"] == 110001

    for bad in ({"qty": "0.0001"}, {"qty": "1000"}, {"qty": "0.0015"}, {"price": "20000.05"}, {"symbol": "DOGEUSDT"},
                {"orderType": "StopMarket"}):
        _, refused = await post(fake, session, "/v5/order/create", dict(LIMIT_BUY, **bad))
        assert refused["retCode"] == 10001, bad

    # A market order fills at once and shows up as a position.
    _, filled = await post(fake, session, "/v5/order/create",
                           dict(LIMIT_BUY, orderType="Market", timeInForce="IOC", qty="0.5"))
    assert filled["retCode"] == 0
    _, positions, _ = await get(fake, session, "/v5/position/list", "category=linear&symbol=BTCUSDT")
    [position] = positions["result"]["list"]
    assert (position["side"], position["size"], position["avgPrice"]) == ("Buy", "0.5", "30000")


SPOT_LIMIT = {"category": "spot", "symbol": "BTCUSDT", "side": "Buy", "orderType": "Limit", "qty": "0.001",
              "price": "20000", "timeInForce": "GTC"}


async def test_spot_orders_are_checked_as_bybit_checks_them_today(fake, session):
    """docs/v5/market/instrument (spot): the value at least minOrderAmt (5), the base quantity at most
    maxLimitOrderQty (83; five times that post-only) or maxMarketOrderQty (41.5); minOrderQty (0.000011),
    maxOrderQty and maxOrderAmt are no longer checked. A market buy's qty is in USDT unless marketUnit is
    baseCoin."""
    cases = [
        (dict(side="Sell", qty="0.00001", price="600000"), None),  # 6 USDT, below the retired minOrderQty
        (dict(qty="0.0002"), "Order value exceeded lower limit."),  # 4 USDT
        (dict(qty="84"), "Order quantity exceeded upper limit."),
        (dict(qty="100", timeInForce="PostOnly"), None),
        (dict(qty="416", timeInForce="PostOnly"), "Order quantity exceeded upper limit."),
        (dict(qty="0.0000001"), "Order quantity has too many decimals."),
        (dict(orderType="Market", qty="4.9", timeInForce="IOC"), "Order value exceeded lower limit."),
        (dict(orderType="Market", qty="300", timeInForce="IOC"), None),
        (dict(orderType="Market", qty="0.01", marketUnit="baseCoin", timeInForce="IOC"), None),
        (dict(orderType="Market", side="Sell", qty="42", timeInForce="IOC"), "Order quantity exceeded upper limit."),
        (dict(orderType="Market", side="Sell", qty="0.0001", timeInForce="IOC"), "Order value exceeded lower limit."),
        (dict(symbol="ETHUSDT", qty="0.01", price="2000"), None),  # listed without the retired fields
    ]
    for change, problem in cases:
        _, body = await post(fake, session, "/v5/order/create", dict(SPOT_LIMIT, **change))
        if problem is None:
            assert body["retCode"] == 0, (change, body)
        else:
            assert (body["retCode"], body["retMsg"]) == (10001, problem), change
    # What the base-coin market buy bought: its qty.
    assert fake.venue.command({"cmd": "account_state"})["coins"]["BTC"] == "0.52"


async def test_spot_order_records_carry_the_fee_detail_only(fake, session):
    """cumExecFee and feeCurrency are deprecated for spot (changelog 2025-09-18): the REST list and the push
    tell the fee in cumFeeDetail; the list has basePrice, not lastPriceOnCreated ("Spot is not applicable")."""
    fake.venue.fee_rate = Decimal("0.001")
    _, placed = await post(fake, session, "/v5/order/create", dict(SPOT_LIMIT, orderLinkId="s-1"))
    assert placed["retCode"] == 0
    fake.venue.command({"cmd": "fill_order", "orderLinkId": "s-1", "qty": "0.0004"})
    _, listed, _ = await get(fake, session, "/v5/order/realtime", "category=spot")
    [order] = listed["result"]["list"]
    assert "cumExecFee" not in order and "feeCurrency" not in order and "lastPriceOnCreated" not in order
    assert (order["cumExecQty"], order["cumFeeDetail"], order["basePrice"]) == ("0.0004", {"BTC": "0.0000004"},
                                                                                 "30000")
    _, market = await post(fake, session, "/v5/order/create",
                           dict(SPOT_LIMIT, orderType="Market", qty="300", timeInForce="IOC", orderLinkId="s-2"))
    assert market["retCode"] == 0
    _, ended, _ = await get(fake, session, "/v5/order/realtime", "category=spot&orderLinkId=s-2")
    [bought] = ended["result"]["list"]
    assert "cumExecFee" not in bought and "feeCurrency" not in bought
    assert (bought["marketUnit"], bought["cumExecQty"], bought["cumFeeDetail"]) == ("quoteCoin", "0.01",
                                                                                    {"BTC": "0.00001"})


async def test_klines_newest_first(fake, session):
    _, body, _ = await get(fake, session, "/v5/market/kline",
                           "category=linear&end=1700000600000&interval=1&limit=3&start=1700000000000&symbol=BTCUSDT")
    starts = [int(row[0]) for row in body["result"]["list"]]
    assert starts == [1700000580000, 1700000520000, 1700000460000]
    assert all(len(row) == 7 and all(isinstance(v, str) for v in row) for row in body["result"]["list"])


async def test_wallet_balance_needs_an_account_type(fake, session):
    _, refused, _ = await get(fake, session, "/v5/account/wallet-balance", "")
    assert refused["retCode"] == 10001
    _, body, _ = await get(fake, session, "/v5/account/wallet-balance", "accountType=UNIFIED&coin=BTC")
    [account] = body["result"]["list"]
    assert [c["coin"] for c in account["coin"]] == ["BTC"]


# Bybit's copy-trading examples: the order list gives no take-profit,
# stop-loss or trigger kinds for an order without them; the position list
# has its documented keys, "positionIdx" as text; the symbol list's
# "fundingInterval" is text.
async def test_copy_trading_lists_as_documented(fake, session):
    base = {"symbol": "BTCUSDT", "side": "Buy", "orderType": "Limit", "qty": "0.01", "price": "30000"}
    for extra in ({}, {"takeProfit": "40000", "stopLoss": "20000"}):
        _, placed = await post(fake, session, "/contract/v3/private/copytrading/order/create", {**base, **extra})
        assert placed["retCode"] == 0
    _, listed, _ = await get(fake, session, "/contract/v3/private/copytrading/order/list", "symbol=BTCUSDT")
    plain, with_exits = listed["result"]["list"]
    assert not {"takeProfit", "stopLoss", "tpTriggerBy", "slTriggerBy"} & plain.keys()
    assert (with_exits["takeProfit"], with_exits["stopLoss"]) == ("40000", "20000")
    assert (with_exits["tpTriggerBy"], with_exits["slTriggerBy"]) == ("LastPrice", "LastPrice")
    assert plain["timeInForce"] == "GoodTillCancel"

    _, market = await post(fake, session, "/contract/v3/private/copytrading/order/create",
                           {**base, "orderType": "Market"})
    assert market["retCode"] == 0
    _, positions, _ = await get(fake, session, "/contract/v3/private/copytrading/position/list", "")
    [position] = positions["result"]["list"]
    assert position.keys() == {"symbol", "side", "size", "positionValue", "entryPrice", "liqPrice", "bustPrice",
                               "markPrice", "leverage", "isIsolated", "positionMargin", "occClosingFee",
                               "occFundingFee", "cumRealisedPnl", "freeQty", "unrealisedPnl", "positionIdx",
                               "createdTime", "updatedTime"}
    assert position["positionIdx"] == "0"
    assert (position["side"], position["size"]) == ("Buy", "0.01")

    _, symbols, _ = await get(fake, session, "/contract/v3/public/copytrading/symbol/list", "", key=None)
    assert all(item["fundingInterval"] == "480" for item in symbols["result"]["list"])


async def test_copy_trading_orders_take_only_documented_fields(fake, session):
    order = {"symbol": "BTCUSDT", "side": "Buy", "orderType": "Limit", "qty": "0.01", "price": "30000",
             "tpTriggerBy": "MarkPrice", "orderLinkId": "c-1"}
    _, placed = await post(fake, session, "/contract/v3/private/copytrading/order/create", order)
    assert placed["retCode"] == 0
    _, refused = await post(fake, session, "/contract/v3/private/copytrading/order/create",
                            {**order, "orderLinkId": "c-2", "market_price": "30000"})
    assert (refused["retCode"], refused["retMsg"]) == (10001, "params error: unknown parameter market_price")

def test_process_mode(tmp_path):
    ca = tmp_path / "ca.pem"
    process = subprocess.Popen([sys.executable, "-m", "tests.fakes.bybit", "--port", "0", "--ca-out", str(ca)],
                               cwd=REPO, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    try:
        ready = json.loads(process.stdout.readline())
        assert ready["ready"] and ready["port"] > 0
        assert ca.read_text().startswith("-----BEGIN CERTIFICATE-----")

        def command(cmd):
            process.stdin.write(json.dumps(cmd) + "\n")
            process.stdin.flush()
            return json.loads(process.stdout.readline())

        assert command({"cmd": "add_orders", "count": 3})["open_orders"] == 3
        assert command({"cmd": "script", "path": "/v5/order/create", "fault": {"retCode": 110007}}) == {"ok": True}
        assert command({"cmd": "requests"}) == {"ok": True, "requests": []}
        assert command({"cmd": "nonsense"})["ok"] is False

        import ssl
        import urllib.request

        context = ssl.create_default_context(cafile=str(ca))
        url = f"https://127.0.0.1:{ready['port']}/v5/market/instruments-info?category=linear"
        with urllib.request.urlopen(url, context=context, timeout=10) as response:
            assert json.loads(response.read())["result"]["list"][0]["symbol"] == "BTCUSDT"
        [recorded] = command({"cmd": "requests"})["requests"]
        assert (recorded["path"], recorded["query"]) == ("/v5/market/instruments-info", "category=linear")
    finally:
        process.stdin.close()  # end of input ends the process
        assert process.wait(timeout=10) == 0
