"""The fakes checked against the venues' documented rules with a client written
here from the same docs: a correctly signed request passes, a wrong signature,
an old timestamp or a wrong key is refused, the private stream wants a valid
auth before a subscription, and a push reaches a subscriber. If these fail,
the engine scenarios prove nothing."""

from __future__ import annotations

import asyncio
import json
import time

import aiohttp
import pytest
import websockets

from common import Fault, async_wait_until, client_ssl, hmac_hex, now_ms
from fake_bybit import FakeBybit
from fake_zoomex import FakeZoomex


def signed_headers(key: str, secret: str, payload: str, ts: int | None = None, recv: str = "5000") -> dict:
    ts = now_ms() if ts is None else ts
    return {"X-BAPI-API-KEY": key, "X-BAPI-TIMESTAMP": str(ts), "X-BAPI-RECV-WINDOW": recv,
            "X-BAPI-SIGN": hmac_hex(secret, f"{ts}{key}{recv}{payload}"), "Content-Type": "application/json"}


@pytest.fixture(params=[FakeBybit, FakeZoomex], ids=["bybit", "zoomex"])
def fake(request):
    venue = request.param()
    yield venue
    venue.stop()


async def _post(fake, path: str, body: dict, **sign):
    text = json.dumps(body)
    host = fake.REST_HOSTS[0]
    async with aiohttp.ClientSession() as s:
        async with s.post(f"https://{host}:{fake.rest_ports['mainnet']}{fake.PREFIX}{path}", data=text,
                          headers=signed_headers(sign.get("key", fake.api_key), sign.get("secret", fake.api_secret),
                                                 text, sign.get("ts")),
                          ssl=client_ssl(), server_hostname=host) as r:
            return await r.json()


@pytest.fixture(autouse=True)
def _resolve(monkeypatch):
    # aiohttp resolves the venue's host names to loopback for these checks.
    import socket
    real = socket.getaddrinfo

    def fake_getaddrinfo(host, *args, **kwargs):
        if host.endswith(("bybit.com", "bytick.com", "zoomex.com")):
            host = "127.0.0.1"
        return real(host, *args, **kwargs)
    monkeypatch.setattr(socket, "getaddrinfo", fake_getaddrinfo)


async def test_signed_order_accepted_and_bad_signatures_refused(fake):
    order = {"category": "linear", "symbol": "BTCUSDT", "side": "Buy", "orderType": "Limit", "qty": "0.001",
             "price": "25000", "timeInForce": "GTC", "positionIdx": 0, "orderLinkId": "self-1"}
    ok = await _post(fake, "/order/create", order)
    assert ok["retCode"] == 0, ok
    assert fake.order_by_link("self-1") is not None
    assert (await _post(fake, "/order/create", order, secret="wrong"))["retCode"] == 10004
    assert (await _post(fake, "/order/create", order, key="nobody"))["retCode"] == 10003
    assert (await _post(fake, "/order/create", order, ts=now_ms() - 60_000))["retCode"] == 10002
    numeric = dict(order, qty=0.001, orderLinkId="self-2")
    await _post(fake, "/order/create", numeric)
    assert any("qty sent as float" in v for v in fake.violations)
    odd = dict(order, qty="0.0015", orderLinkId="self-3")
    assert (await _post(fake, "/order/create", odd))["retCode"] == 10001


async def test_private_stream_auth_then_push(fake):
    url = f"wss://{fake.STREAM_HOSTS[0]}:{fake.ws_ports['mainnet']}{fake.PRIVATE_PATH}"
    async with websockets.connect(url, ssl=client_ssl(), server_hostname=fake.STREAM_HOSTS[0]) as ws:
        await ws.send(json.dumps({"op": "subscribe", "args": ["order"]}))
        assert json.loads(await ws.recv())["success"] is False
        expires = now_ms() + 5000
        await ws.send(json.dumps({"op": "auth", "args": [fake.api_key, expires, hmac_hex("wrong", f"GET/realtime{expires}")]}))
        assert json.loads(await ws.recv())["success"] is False
        await ws.send(json.dumps({"op": "auth", "args": [fake.api_key, expires,
                                                         hmac_hex(fake.api_secret, f"GET/realtime{expires}")]}))
        assert json.loads(await ws.recv())["success"] is True
        await ws.send(json.dumps({"op": "subscribe", "args": ["order"]}))
        assert json.loads(await ws.recv())["success"] is True
        await asyncio.to_thread(fake.push_raw, "order", [{"orderId": "x"}])
        msg = json.loads(await asyncio.wait_for(ws.recv(), 5))
        assert msg["topic"] == "order" and msg["data"][0]["orderId"] == "x"


async def test_zoomex_open_orders_have_upper_case_keys():
    fake = FakeZoomex()
    try:
        await _post(fake, "/order/create", {"category": "linear", "symbol": "BTCUSDT", "side": "Buy",
                                            "orderType": "Limit", "qty": "0.001", "price": "25000",
                                            "orderLinkId": "z-1"})
        q = "category=linear&symbol=BTCUSDT"
        async with aiohttp.ClientSession() as s:
            async with s.get(f"https://openapi.zoomex.com:{fake.rest_ports['mainnet']}/cloud/trade/v3/order/realtime?{q}",
                             headers=signed_headers(fake.api_key, fake.api_secret, q), ssl=client_ssl()) as r:
                body = await r.json()
        row = body["result"]["list"][0]
        assert row["OrderLinkId"] == "z-1" and row["OrderStatus"] == "New" and "orderId" not in row
    finally:
        fake.stop()


async def _get(fake, path: str, query: str):
    host = fake.REST_HOSTS[0]
    async with aiohttp.ClientSession() as s:
        async with s.get(f"https://{host}:{fake.rest_ports['mainnet']}{fake.PREFIX}{path}?{query}",
                         headers=signed_headers(fake.api_key, fake.api_secret, query), ssl=client_ssl(),
                         server_hostname=host) as r:
            return await r.json()


async def _orders_heard(ws, count: int) -> list[tuple[str, str]]:
    """The next `count` order rows pushed, as (orderLinkId, orderStatus)."""
    heard = []
    while len(heard) < count:
        msg = json.loads(await asyncio.wait_for(ws.recv(), 5))
        if msg.get("topic") == "order":
            heard += [(row["orderLinkId"], row["orderStatus"]) for row in msg["data"]]
    return heard


async def test_bybit_conditional_orders_wait_untriggered():
    """docs/v5/order/create-order.mdx: an order with `triggerPrice` is a conditional order, `triggerDirection` 1
    when the price must rise to it, 2 when it must fall, the trigger on that side of the market (110092 "expect
    Rising", 110093 "expect Falling"). docs/v5/enum.mdx: `Untriggered` while it waits, `Triggered` on its way to
    an active order, `Deactivated` when cancelled before its trigger."""
    fake = FakeBybit()
    try:
        url = f"wss://{fake.STREAM_HOSTS[0]}:{fake.ws_ports['mainnet']}{fake.PRIVATE_PATH}"
        async with websockets.connect(url, ssl=client_ssl(), server_hostname=fake.STREAM_HOSTS[0]) as ws:
            expires = now_ms() + 5000
            await ws.send(json.dumps({"op": "auth", "args": [fake.api_key, expires,
                                                             hmac_hex(fake.api_secret, f"GET/realtime{expires}")]}))
            await ws.send(json.dumps({"op": "subscribe", "args": ["order"]}))
            assert [json.loads(await ws.recv())["success"] for _ in range(2)] == [True, True]
            stop = {"category": "linear", "symbol": "BTCUSDT", "side": "Sell", "orderType": "Market", "qty": "0.01",
                    "triggerPrice": "29000", "triggerDirection": 2, "orderLinkId": "self-stop"}
            assert (await _post(fake, "/order/create", dict(stop, triggerDirection=1)))["retCode"] == 110092
            assert (await _post(fake, "/order/create", dict(stop, side="Buy", triggerPrice="31000")))["retCode"] == \
                110093
            assert (await _post(fake, "/order/create", stop))["retCode"] == 0
            other = dict(stop, triggerPrice="28000", orderLinkId="self-stop-2")
            assert (await _post(fake, "/order/create", other))["retCode"] == 0
            assert await _orders_heard(ws, 2) == [("self-stop", "Untriggered"), ("self-stop-2", "Untriggered")]
            listed = await _get(fake, "/order/realtime", "category=linear&symbol=BTCUSDT&orderFilter=StopOrder")
            assert sorted((r["orderLinkId"], r["triggerPrice"], r["triggerDirection"], r["stopOrderType"])
                          for r in listed["result"]["list"]) == [("self-stop", "29000", 2, "Stop"),
                                                                 ("self-stop-2", "28000", 2, "Stop")]
            active = await _get(fake, "/order/realtime", "category=linear&symbol=BTCUSDT&orderFilter=Order")
            assert active["result"]["list"] == []

            await asyncio.to_thread(fake.move_price, 28_900.0)
            assert await _orders_heard(ws, 2) == [("self-stop", "Triggered"), ("self-stop", "Filled")]
            assert fake.signed_position() == pytest.approx(-0.01)
            cancelled = await _post(fake, "/order/cancel", {"category": "linear", "symbol": "BTCUSDT",
                                                            "orderLinkId": "self-stop-2"})
            assert cancelled["retCode"] == 0
            assert await _orders_heard(ws, 1) == [("self-stop-2", "Deactivated")]
            assert fake.open_orders() == [] and fake.violations == []
    finally:
        fake.stop()


async def test_bybit_reduce_only_never_grows_a_position():
    """create-order.mdx reduceOnly: "`true` means your position can only reduce in size if this order is
    triggered"; with nothing to reduce the venue cancels it (docs/v5/enum.mdx cancelType `CancelByReduceOnly`).
    Triggered by command here, whatever the price."""
    fake = FakeBybit()
    try:
        take = {"category": "linear", "symbol": "BTCUSDT", "side": "Sell", "orderType": "Market", "qty": "0.01",
                "triggerPrice": "31000", "triggerDirection": 1, "reduceOnly": True, "orderLinkId": "self-tp"}
        assert (await _post(fake, "/order/create", take))["retCode"] == 0
        await asyncio.to_thread(fake.trigger, fake.order_by_link("self-tp").order_id)
        order = fake.order_by_link("self-tp")
        assert (order.status, order.cancel_type, order.cum_qty) == ("Cancelled", "CancelByReduceOnly", 0.0)
        assert fake.signed_position() == 0.0
    finally:
        fake.stop()



# ------------------------------------------------------------------------------ Bybit: ended by the venue
async def bybit_private(fake):
    """A private connection logged in (docs/v5/ws/connect.mdx) and subscribed to order, execution, position and
    wallet."""
    host = fake.STREAM_HOSTS[0]
    ws = await websockets.connect(f"wss://{host}:{fake.ws_ports['mainnet']}{fake.PRIVATE_PATH}", ssl=client_ssl(),
                                  server_hostname=host)
    expires = now_ms() + 5000
    await ws.send(json.dumps({"op": "auth", "args": [fake.api_key, expires,
                                                     hmac_hex(fake.api_secret, f"GET/realtime{expires}")]}))
    await ws.send(json.dumps({"op": "subscribe", "args": ["order", "execution", "position", "wallet"]}))
    assert [json.loads(await ws.recv())["success"] for _ in range(2)] == [True, True]
    return ws


async def _bybit_pushes(ws, count: int) -> list[tuple[str, dict]]:
    """The next `count` rows pushed, as (topic, row)."""
    heard = []
    while len(heard) < count:
        msg = json.loads(await asyncio.wait_for(ws.recv(), 5))
        heard += [(msg["topic"], row) for row in msg.get("data", [])] if "topic" in msg else []
    return heard


async def held_back(fake, ws, connect) -> None:
    """`drop_streams(hold=True)`: the open connection ends as a broken link's would (1011), a new one is answered
    503."""
    await asyncio.to_thread(fake.drop_streams, True)
    with pytest.raises(websockets.ConnectionClosed):
        await asyncio.wait_for(ws.recv(), 5)
    assert ws.close_code == 1011
    with pytest.raises(websockets.InvalidStatus) as refused:
        await connect()
    assert refused.value.response.status_code == 503


BYBIT_BUY_STOP = {"category": "linear", "symbol": "BTCUSDT", "side": "Buy", "orderType": "Market", "qty": "0.01",
                  "triggerPrice": "30500", "triggerDirection": 1, "orderLinkId": "self-buy-stop"}


@pytest.mark.parametrize("how, ends, cancel_type, reject_reason", [
    ("in-the-app", ["Deactivated"], "CancelByUser", "EC_NoError"),
    ("Rejected", ["Triggered", "Rejected"], "UNKNOWN", "EC_Others"),
    ("Cancelled", ["Triggered", "Cancelled"], "UNKNOWN", "EC_NoError"),
], ids=["cancelled-in-the-app", "rejected-at-trigger", "cancelled-at-trigger"])
async def test_bybit_conditional_order_ended_by_the_venue(how, ends, cancel_type, reject_reason):
    """A buy conditional order of 0.01 BTC at 30,500 ends without a fill: the user cancels it in Bybit's app before
    its trigger (docs/v5/enum.mdx: `Deactivated`, "conditional order ... cancelled before they are triggered",
    cancelType `CancelByUser`), or the price reaches it and the order it carries fails (`Triggered`, then the enum's
    `Rejected` with a rejectReason, or `Cancelled`, create-order.mdx: "If the margin is insufficient after the
    conditional order is triggered, the order will be cancelled"). The pushes tell it; `GET /v5/order/realtime` by
    orderLinkId answers the ended order ("`openOnly` param will be ignored when query by orderId or orderLinkId"),
    the open list no longer has it, the position is untouched."""
    fake = FakeBybit()
    try:
        ws = await bybit_private(fake)
        assert (await _post(fake, "/order/create", BYBIT_BUY_STOP))["retCode"] == 0
        assert [(t, r["orderStatus"]) for t, r in await _bybit_pushes(ws, 1)] == [("order", "Untriggered")]
        order = fake.order_by_link("self-buy-stop")
        if how == "in-the-app":
            await asyncio.to_thread(fake.cancel_in_app, order.order_id)
        else:
            fake.fail_triggers = how
            await asyncio.to_thread(fake.move_price, 30_600.0)
        rows = await _bybit_pushes(ws, len(ends))
        assert [(t, r["orderLinkId"], r["orderStatus"]) for t, r in rows] == \
            [("order", "self-buy-stop", status) for status in ends], rows
        last = rows[-1][1]
        assert (last["cancelType"], last["rejectReason"], last["cumExecQty"], last["leavesQty"]) == \
            (cancel_type, reject_reason, "0", "0"), last
        with pytest.raises(asyncio.TimeoutError):
            await asyncio.wait_for(ws.recv(), 0.3)   # no execution, no position change
        by_link = await _get(fake, "/order/realtime", "category=linear&orderLinkId=self-buy-stop")
        assert [(r["orderStatus"], r["triggerPrice"], r["rejectReason"]) for r in by_link["result"]["list"]] == \
            [(ends[-1], "30500", reject_reason)], by_link
        listed = await _get(fake, "/order/realtime", "category=linear&symbol=BTCUSDT")
        assert listed["result"]["list"] == []
        assert fake.open_orders() == [] and fake.signed_position() == 0.0 and fake.violations == []
        await ws.close()
    finally:
        fake.stop()


@pytest.mark.parametrize("first, heard", [
    (("stop", "order"), [("order", "Triggered"), ("order", "Filled"), ("execution", ""), ("position", ""),
                         ("wallet", "")]),
    (("order", "stop"), [("order", "Filled"), ("execution", ""), ("position", ""), ("wallet", ""),
                         ("order", "Triggered")]),
], ids=["triggered-first", "fill-first"])
async def test_bybit_trigger_pushes_go_out_in_the_order_asked(first, heard):
    """A sell conditional order of 0.01 BTC at 29,000 fired by a fall to 28,900: its `Triggered` push and its fill's
    pushes (the order `Filled` under the same orderId, the execution at 28,900, the position, the wallet) go out in
    the order `trigger_push_order` asks, each part in the order it happened."""
    fake = FakeBybit()
    fake.trigger_push_order = first
    try:
        ws = await bybit_private(fake)
        stop = dict(BYBIT_BUY_STOP, side="Sell", triggerPrice="29000", triggerDirection=2, orderLinkId="self-sell")
        assert (await _post(fake, "/order/create", stop))["retCode"] == 0
        await _bybit_pushes(ws, 1)
        await asyncio.to_thread(fake.move_price, 28_900.0)
        rows = await _bybit_pushes(ws, len(heard))
        assert [(t, r.get("orderStatus", "")) for t, r in rows] == heard, rows
        (execution,) = [r for t, r in rows if t == "execution"]
        orders = {r["orderId"] for t, r in rows if t == "order"}
        assert orders == {execution["orderId"]} and (execution["execPrice"], execution["execQty"]) == ("28900", "0.01")
        assert fake.signed_position() == pytest.approx(-0.01) and fake.violations == []
        await ws.close()
    finally:
        fake.stop()


async def test_bybit_streams_held_back_and_controls_without_push():
    """`drop_streams(hold=True)` closes the private connection as a broken link would (1011) and turns new ones away
    (503) until `release_streams()`; what a control called with `push=False` does meanwhile (a conditional order
    cancelled in the app, another triggered and filled by a price move) is told by REST alone, never pushed."""
    fake = FakeBybit()
    try:
        ws = await bybit_private(fake)
        sell = dict(BYBIT_BUY_STOP, side="Sell", triggerPrice="29000", triggerDirection=2, orderLinkId="self-sell")
        for body in (BYBIT_BUY_STOP, sell):
            assert (await _post(fake, "/order/create", body))["retCode"] == 0
        await _bybit_pushes(ws, 2)
        await held_back(fake, ws, lambda: bybit_private(fake))
        await asyncio.to_thread(fake.cancel_in_app, fake.order_by_link("self-buy-stop").order_id, False)
        await asyncio.to_thread(fake.move_price, 28_900.0, False)
        fake.release_streams()
        ws = await bybit_private(fake)
        with pytest.raises(asyncio.TimeoutError):
            await asyncio.wait_for(ws.recv(), 0.3)
        for link, status in (("self-buy-stop", "Deactivated"), ("self-sell", "Filled")):
            rows = (await _get(fake, "/order/realtime", f"category=linear&orderLinkId={link}"))["result"]["list"]
            assert [r["orderStatus"] for r in rows] == [status], rows
        assert fake.signed_position() == pytest.approx(-0.01) and fake.violations == []
        await ws.close()
    finally:
        fake.stop()


# ---------------------------------------------------------------------------------------------- OKX algo orders
def okx_call(okx, method: str, path: str, body=None, query: str = "") -> tuple[int, object]:
    """A request signed as OKX's "REST Authentication" says: Base64 HMAC-SHA256 of timestamp, method, path with its
    query, and body; its HTTP status and reply."""
    import datetime as dt
    from common import https_json
    from fake_okx import b64_hmac
    text = json.dumps(body) if body is not None else ""
    target = path + (f"?{query}" if query else "")
    ts = dt.datetime.now(dt.timezone.utc).strftime("%Y-%m-%dT%H:%M:%S.%f")[:-3] + "Z"
    return https_json(okx.rest_port, target, method, text.encode() if text else None,
                      {"Content-Type": "application/json", "OK-ACCESS-KEY": okx.api_key,
                       "OK-ACCESS-TIMESTAMP": ts, "OK-ACCESS-PASSPHRASE": okx.passphrase,
                       "OK-ACCESS-SIGN": b64_hmac(okx.api_secret, ts + method + target + text)})


def okx_signed(okx, method: str, path: str, body=None, query: str = "") -> dict:
    status, reply = okx_call(okx, method, path, body, query)
    assert status == 200, (status, reply)
    return reply


async def okx_stream(okx, path: str, login: bool = True):
    from fake_okx import b64_hmac
    ws = await websockets.connect(f"wss://127.0.0.1:{okx.ws_ports['mainnet']}{path}", ssl=client_ssl())
    if login:
        ts = str(int(time.time()))
        await ws.send(json.dumps({"op": "login", "args": [{"apiKey": okx.api_key, "passphrase": okx.passphrase,
                                                           "timestamp": ts,
                                                           "sign": b64_hmac(okx.api_secret,
                                                                            f"{ts}GET/users/self/verify")}]}))
        assert json.loads(await ws.recv())["event"] == "login"
    return ws


async def okx_heard(ws, channel: str, timeout: float = 5.0) -> dict:
    """The next push of `channel` on the connection (acknowledgements and other channels passed over)."""
    while True:
        msg = json.loads(await asyncio.wait_for(ws.recv(), timeout))
        if msg.get("arg", {}).get("channel") == channel and "data" in msg:
            return msg


# The page's "Place Take Profit / Stop Loss Order" example, on BTC-USDT-SWAP in contracts at this market's prices.
OKX_ALGO_EXAMPLE = {"instId": "BTC-USDT-SWAP", "tdMode": "cross", "side": "buy", "ordType": "conditional", "sz": "2",
                    "tpTriggerPx": "29000", "tpOrdPx": "-1"}


@pytest.mark.parametrize("change, code, msg", [
    ({}, "0", ""),
    ({"algoClOrdId": "selftp1"}, "0", ""),
    ({"tpOrdPx": None}, "51000", "Parameter tpOrdPx error"),
    ({"tpTriggerPx": None, "tpOrdPx": None}, "51000", "Parameter slTriggerPx error"),
    ({"sz": "0.015"}, "51121", "Order quantity must be a multiple of the lot size 0.01."),
    ({"tdMode": "cash"}, "51000", "Parameter tdMode error"),
    ({"instId": "ETH-USDT-SWAP"}, "51001", "Instrument ID or Spread ID doesn't exist."),
], ids=["example", "client-id", "trigger-without-price", "no-trigger", "off-lot", "cash-on-a-swap", "no-instrument"])
def test_okx_place_algo_order_as_documented(okx, change, code, msg):
    """POST /api/v5/trade/order-algo with the page's example body: the reply carries algoId, algoClOrdId and sCode;
    refusals carry OKX's code and text."""
    okx.reset(acct_lv="2")
    body = {k: v for k, v in dict(OKX_ALGO_EXAMPLE, **change).items() if v is not None}
    reply = okx_signed(okx, "POST", "/api/v5/trade/order-algo", body)
    (row,) = reply["data"]
    assert (row["sCode"], row["sMsg"]) == (code, msg), reply
    assert set(row) == {"algoClOrdId", "algoId", "clOrdId", "sCode", "sMsg", "tag"}, row
    if code != "0":
        assert reply["code"] == "1" and okx.algos == {}, reply
        return
    (algo,) = okx.algos.values()
    assert row["algoId"] == algo.algo_id and row["algoClOrdId"] == body.get("algoClOrdId", "")
    assert algo.state == "live" and algo.sz == 2 and algo.legs() == [("tp", 29_000.0, "down")]
    assert okx.violations == [], okx.violations


def test_okx_algo_client_id_and_types_checked(okx):
    """algoClOrdId is unique among live algo orders (51065); a String sent as a number or an undocumented key is a
    departure from the docs."""
    okx.reset(acct_lv="2")
    body = dict(OKX_ALGO_EXAMPLE, algoClOrdId="selftp2")
    assert okx_signed(okx, "POST", "/api/v5/trade/order-algo", body)["data"][0]["sCode"] == "0"
    again = okx_signed(okx, "POST", "/api/v5/trade/order-algo", body)["data"][0]
    assert (again["sCode"], again["sMsg"]) == ("51065", "algoClOrdId already exists."), again
    okx_signed(okx, "POST", "/api/v5/trade/order-algo", dict(OKX_ALGO_EXAMPLE, sz=2, stopPx="1"))
    assert any("sz sent as int" in v for v in okx.violations) and any("'stopPx'" in v for v in okx.violations), \
        okx.violations


async def test_okx_business_stream_tells_algo_orders(okx):
    """"WS / Algo orders channel": `/ws/v5/business`, login required, `instType` and optional `instId`; nothing on
    subscribing, then the algo order's changes in the push example's keys. A sell stop loss of 1 contract (0.01 BTC)
    at 29,000 triggered by a fall to 28,900: `effective` with the order it placed, whose `orders` push (on
    `/ws/v5/private`) carries the algo order's ids and no clOrdId; the position is then -1 contract."""
    from fake_okx import ALGO_PUSH_KEYS, ALGO_REST_KEYS
    okx.reset(acct_lv="2")
    algo_arg = {"channel": "orders-algo", "instType": "SWAP", "instId": "BTC-USDT-SWAP"}
    business = await okx_stream(okx, "/ws/v5/business", login=False)
    private = await okx_stream(okx, "/ws/v5/private")
    try:
        await business.send(json.dumps({"op": "subscribe", "args": [algo_arg]}))
        assert json.loads(await business.recv())["code"] == "60011"
        await business.close()
        business = await okx_stream(okx, "/ws/v5/business")
        await business.send(json.dumps({"id": "1", "op": "subscribe", "args": [{"channel": "orders", "instType": "SWAP"}]}))
        assert json.loads(await business.recv())["code"] == "60018"
        assert okx.violations and "documented on /ws/v5/private" in okx.violations[-1]
        okx.violations.clear()
        await business.send(json.dumps({"id": "2", "op": "subscribe", "args": [algo_arg]}))
        ack = json.loads(await business.recv())
        assert ack == {"id": "2", "event": "subscribe", "arg": algo_arg, "connId": ack["connId"]}, ack
        await private.send(json.dumps({"op": "subscribe", "args": [{"channel": "orders", "instType": "SWAP"}]}))
        assert json.loads(await private.recv())["event"] == "subscribe"
        with pytest.raises(asyncio.TimeoutError):
            await okx_heard(business, "orders-algo", 0.3)

        body = {"instId": "BTC-USDT-SWAP", "tdMode": "cross", "side": "sell", "ordType": "conditional", "sz": "1",
                "slTriggerPx": "29000", "slOrdPx": "-1", "algoClOrdId": "selfsl1"}
        algo_id = okx_signed(okx, "POST", "/api/v5/trade/order-algo", body)["data"][0]["algoId"]
        live = await okx_heard(business, "orders-algo")
        (row,) = live["data"]
        assert set(row) == set(ALGO_PUSH_KEYS) and live["arg"]["uid"], sorted(set(row) ^ set(ALGO_PUSH_KEYS))
        assert (row["algoId"], row["algoClOrdId"], row["state"], row["sz"], row["slTriggerPx"], row["ordId"]) == \
            (algo_id, "selfsl1", "live", "1", "29000", ""), row
        assert all(isinstance(v, str) for k, v in row.items() if k not in ("attachAlgoOrds", "ordIdList", "linkedOrd"))

        await asyncio.to_thread(okx.move_price, 28_900.0)
        (effective,) = (await okx_heard(business, "orders-algo"))["data"]
        (order,) = (await okx_heard(private, "orders"))["data"]
        assert (effective["state"], effective["actualSide"], effective["ordIdList"]) == \
            ("effective", "sl", [order["ordId"]]), effective
        assert (order["algoId"], order["algoClOrdId"], order["clOrdId"], order["state"], order["sz"],
                order["fillSz"], order["fillPx"]) == (algo_id, "selfsl1", "", "filled", "1", "1", "28900"), order
        assert okx.contracts_held("BTC-USDT-SWAP") == -1

        details = okx_signed(okx, "GET", "/api/v5/trade/order-algo", query="algoClOrdId=selfsl1")["data"][0]
        assert set(details) == set(ALGO_REST_KEYS), sorted(set(details) ^ set(ALGO_REST_KEYS))
        assert (details["state"], details["ordIdList"], details["failCode"]) == ("effective", [order["ordId"]], "")
        assert okx_signed(okx, "GET", "/api/v5/trade/orders-algo-pending", query="ordType=conditional")["data"] == []
        history = okx_signed(okx, "GET", "/api/v5/trade/orders-algo-history",
                             query="ordType=conditional&state=effective")["data"]
        assert [h["algoId"] for h in history] == [algo_id]
        placed = okx_signed(okx, "GET", "/api/v5/trade/order", query=f"instId=BTC-USDT-SWAP&ordId={order['ordId']}")
        assert placed["data"][0]["algoClOrdId"] == "selfsl1" and placed["data"][0]["accFillSz"] == "1"
        assert okx.violations == [] and okx.unknown == [], (okx.violations, okx.unknown)
    finally:
        await business.close()
        await private.close()


@pytest.mark.parametrize("how, state, fail_code", [
    ("failed", "order_failed", "51008"), ("cancel-algos", "canceled", ""), ("in-the-app", "canceled", "")])
async def test_okx_algo_order_ended_without_an_order(okx, how, state, fail_code):
    """A buy stop of 1 contract at 30,500 ends without placing anything: its trigger fails (`order_failed`,
    failCode 51008), it is cancelled by API (`POST /api/v5/trade/cancel-algos`, an array) or in OKX's app
    (`canceled`). The push and the details tell the state; no order exists, the position is untouched."""
    okx.reset(acct_lv="2")
    business = await okx_stream(okx, "/ws/v5/business")
    try:
        await business.send(json.dumps({"op": "subscribe", "args": [{"channel": "orders-algo", "instType": "ANY"}]}))
        assert json.loads(await business.recv())["event"] == "subscribe"
        body = {"instId": "BTC-USDT-SWAP", "tdMode": "cross", "side": "buy", "ordType": "conditional", "sz": "1",
                "slTriggerPx": "30500", "slOrdPx": "-1"}
        algo_id = okx_signed(okx, "POST", "/api/v5/trade/order-algo", body)["data"][0]["algoId"]
        assert (await okx_heard(business, "orders-algo"))["data"][0]["state"] == "live"
        if how == "failed":
            okx.algo_fail_code = "51008"
            await asyncio.to_thread(okx.move_price, 30_600.0)
        elif how == "cancel-algos":
            reply = okx_signed(okx, "POST", "/api/v5/trade/cancel-algos",
                               [{"instId": "BTC-USDT-SWAP", "algoId": algo_id}])
            assert reply["code"] == "0" and reply["data"][0]["sCode"] == "0", reply
            again = okx_signed(okx, "POST", "/api/v5/trade/cancel-algos",
                               [{"instId": "BTC-USDT-SWAP", "algoId": algo_id}])
            assert again["code"] == "1" and again["data"][0]["sCode"] == "51400", again
        else:
            await asyncio.to_thread(okx.cancel_algo_in_app, algo_id)
        (ended,) = (await okx_heard(business, "orders-algo"))["data"]
        assert (ended["state"], ended["failCode"], ended["ordIdList"]) == (state, fail_code, []), ended
        details = okx_signed(okx, "GET", "/api/v5/trade/order-algo", query=f"algoId={algo_id}")["data"][0]
        assert (details["state"], details["failCode"]) == (state, fail_code)
        assert okx.orders == {} and okx.contracts_held("BTC-USDT-SWAP") == 0
        history = okx_signed(okx, "GET", "/api/v5/trade/orders-algo-history", query=f"ordType=conditional&state={state}")
        assert [h["algoId"] for h in history["data"]] == [algo_id]
        okx_signed(okx, "GET", "/api/v5/trade/orders-algo-pending")
        assert okx.violations == ["algo order list without ordType (documented as required)"], okx.violations
    finally:
        await business.close()


# ---------------------------------------------------------------------------------------------- Gate.io trigger orders
def gate_signed(gate, method: str, path: str, body=None, query: str = "", decimal: bool = True):
    """A request signed as Gate.io's "Authentication" says; `decimal` sends X-Gate-Size-Decimal: 1."""
    from common import https_json
    from fake_gateio import gate_sign
    text = json.dumps(body) if body is not None else ""
    ts = str(int(time.time()))
    headers = {"KEY": gate.api_key, "Timestamp": ts, "Content-Type": "application/json",
               "SIGN": gate_sign(gate.api_secret, method, "/api/v4" + path, query, text, ts)}
    if decimal:
        headers["X-Gate-Size-Decimal"] = "1"
    return https_json(gate.ports["mainnet"], "/api/v4" + path + (f"?{query}" if query else ""), method,
                      text.encode() if text else None, headers)


async def gate_stream(gate, channels: list[str], decimal: bool = False):
    """The USDT-settled stream, each channel subscribed with `[user id, "!all"]` and its own signed auth."""
    import hashlib
    import hmac
    from fake_gateio import USER_ID
    ws = await websockets.connect(f"wss://127.0.0.1:{gate.ws_port}/v4/ws/usdt", ssl=client_ssl(),
                                  additional_headers={"X-Gate-Size-Decimal": "1"} if decimal else None)
    for channel in channels:
        t = int(time.time())
        sign = hmac.new(gate.api_secret.encode(), f"channel={channel}&event=subscribe&time={t}".encode(),
                        hashlib.sha512).hexdigest()
        await ws.send(json.dumps({"time": t, "channel": channel, "event": "subscribe", "payload": [str(USER_ID), "!all"],
                                  "auth": {"method": "api_key", "KEY": gate.api_key, "SIGN": sign}}))
        reply = json.loads(await ws.recv())
        assert reply["error"] is None and reply["result"] == {"status": "success"}, reply
    return ws


async def gate_heard(ws, timeout: float = 5.0) -> dict:
    msg = json.loads(await asyncio.wait_for(ws.recv(), timeout))
    assert msg["event"] == "update", msg
    return msg


def same_shape(row: dict, example: dict, path: str = "") -> list[str]:
    """Where `row` departs from a documented example: a key missing or added, a value of another JSON type."""
    out = [f"{path}{k}: missing" for k in example if k not in row]
    out += [f"{path}{k}: not in the example" for k in row if k not in example]
    for k in set(row) & set(example):
        if isinstance(example[k], dict):
            out += same_shape(row[k], example[k], f"{path}{k}.")
        elif type(row[k]) is not type(example[k]) and not (isinstance(row[k], (int, float))
                                                         and isinstance(example[k], (int, float))
                                                         and not isinstance(row[k], bool)):
            out.append(f"{path}{k}: {type(row[k]).__name__}, the example's {type(example[k]).__name__}")
    return out


# "Create a price-triggered order": the page's example body (a trigger of BTC_USDT, `initial` and `trigger`), at this
# market's prices, its initial order a market one (price "0", ioc).
GATE_TRIGGER_EXAMPLE = {"initial": {"contract": "BTC_USDT", "size": 100, "price": "0", "tif": "ioc"},
                        "trigger": {"strategy_type": 0, "price_type": 0, "price": "31000", "rule": 1,
                                    "expiration": 86400}}


# "Query auto order list", the documented example (one finished FuturesPriceTriggeredOrder), without
# `pos_margin_mode` ("returned by the server in the split-position mode").
GATE_TRIGGER_RECORD = {
    "initial": {"contract": "BTC_USDT", "size": 100, "price": "5.03"},
    "trigger": {"strategy_type": 0, "price_type": 0, "price": "3000", "rule": 1, "expiration": 86400},
    "id": 1283293, "id_string": "1283293", "user": 1234, "create_time": 1514764800, "finish_time": 1514764900,
    "trade_id": 13566, "status": "finished", "finish_as": "cancelled", "reason": "", "order_type": "close-long-order"}


@pytest.mark.parametrize("initial, trigger, status, label", [
    ({}, {}, 201, None),
    ({}, {"price": "29000"}, 400, "INVALID_PARAM_VALUE"),             # rule 1 wants a trigger above the price
    ({"size": -100}, {"price": "29000", "rule": 2}, 201, None),
    ({"size": -100}, {"price": "31000", "rule": 2}, 400, "INVALID_PARAM_VALUE"),
    ({"tif": "gtc"}, {}, 400, "INVALID_PARAM_VALUE"),                 # a market initial order is ioc only
    ({}, {"rule": 3}, 400, "INVALID_PARAM_VALUE"),
    ({"contract": "ETH_USDT"}, {}, 400, "CONTRACT_NOT_FOUND"),
], ids=["example", "rise-below-the-price", "fall", "fall-above-the-price", "market-gtc", "no-such-rule",
        "no-contract"])
def test_gate_price_order_created_as_documented(gateio, initial, trigger, status, label):
    """POST /futures/usdt/price_orders answers the id alone (TriggerOrderResponse); GET by id answers the
    FuturesPriceTriggeredOrder: `open`, the initial order in contracts, the trigger as sent."""
    body = {"initial": dict(GATE_TRIGGER_EXAMPLE["initial"], **initial),
            "trigger": dict(GATE_TRIGGER_EXAMPLE["trigger"], **trigger)}
    got, reply = gate_signed(gateio, "POST", "/futures/usdt/price_orders", body, decimal=False)
    assert got == status and (label is None or reply["label"] == label), (got, reply)
    if status != 201:
        assert gateio.price_orders == {}
        return
    assert set(reply) == {"id"}, reply
    got, record = gate_signed(gateio, "GET", f"/futures/usdt/price_orders/{reply['id']}", decimal=False)
    assert got == 200 and record["status"] == "open" and record["trade_id"] == 0 and "finish_as" not in record
    assert record["initial"]["size"] == body["initial"]["size"] and record["trigger"]["rule"] == body["trigger"]["rule"]
    assert record["initial"]["text"] == "api" and record["id_string"] == str(reply["id"])
    got, listed = gate_signed(gateio, "GET", "/futures/usdt/price_orders", query="status=open&contract=BTC_USDT")
    assert [p["id"] for p in listed] == [reply["id"]]
    gate_signed(gateio, "GET", "/futures/usdt/price_orders")
    assert gateio.violations == ["price_orders list with status None: documented as required, open or finished"]


@pytest.mark.parametrize("order", [("futures.autoorders", "futures.orders"), ("futures.orders", "futures.autoorders")],
                         ids=["trigger-first", "order-first"])
async def test_gate_trigger_fires_as_documented(gateio, order):
    """A sell trigger of 100 contracts (0.01 BTC) at 29,000 (rule 2) closing a long of 100: its `futures.autoorders`
    push on creation has the "Auto orders notification" example's keys and types; a fall to 28,900 fires it:
    `finished`, `finish_as` `succeeded`, `trade_id` the id of the futures order it placed, whose `futures.orders`
    push (the "Orders notification" example's keys) has `text` "api" and fills 100 contracts at 28,900; the two
    pushes go out in the order asked. REST tells the same."""
    from fake_gateio import AUTOORDER_EXAMPLE, ORDER_PUSH_EXAMPLE
    gateio.hold("BTC_USDT", 100, 30_000.0, 30_000.0)
    gateio.trigger_push_order = order
    ws = await gate_stream(gateio, ["futures.autoorders", "futures.orders"])
    try:
        body = {"initial": {"contract": "BTC_USDT", "size": -100, "price": "0", "tif": "ioc"},
                "trigger": {"strategy_type": 0, "price_type": 2, "price": "29000", "rule": 2}}
        _, created = gate_signed(gateio, "POST", "/futures/usdt/price_orders", body, decimal=False)
        opened = await gate_heard(ws)
        (row,) = opened["result"]
        assert opened["channel"] == "futures.autoorders" and same_shape(row, AUTOORDER_EXAMPLE) == [], \
            same_shape(row, AUTOORDER_EXAMPLE)
        assert (row["id"], row["status"], row["initial"]["size"], row["trigger"]["price"]) == \
            (created["id"], "open", -100, "29000"), row

        await asyncio.to_thread(gateio.move_price, 28_900.0)
        pushes = {}
        for _ in order:
            msg = await gate_heard(ws)
            pushes[msg["channel"]] = msg["result"][0]
            assert list(pushes) == list(order)[:len(pushes)], f"pushed in the order {list(pushes)}, asked {order}"
        fired, placed = pushes["futures.autoorders"], pushes["futures.orders"]
        assert (fired["status"], fired["finish_as"], fired["trade_id"]) == ("finished", "succeeded", placed["id"])
        # The notification lists more fields than its example shows (stp_id, stp_act, amend_text, update_id).
        departures = [d for d in same_shape(placed, ORDER_PUSH_EXAMPLE) if not d.endswith("not in the example")]
        assert departures == [], departures
        assert (placed["text"], placed["size"], placed["left"], placed["status"], placed["finish_as"],
                placed["fill_price"]) == ("api", -100, 0, "finished", "filled", 28_900.0), placed
        assert gateio.contracts_held() == 0

        _, record = gate_signed(gateio, "GET", f"/futures/usdt/price_orders/{created['id']}", decimal=False)
        assert (record["finish_as"], record["trade_id"]) == ("succeeded", placed["id"]), record
        # The list's documented example; `pos_margin_mode` is returned only in the split-position mode.
        departures = [d for d in same_shape(record, GATE_TRIGGER_RECORD) if not d.endswith("not in the example")]
        assert departures == [], departures
        _, futures = gate_signed(gateio, "GET", f"/futures/usdt/orders/{placed['id']}")
        assert (futures["size"], futures["left"], futures["text"], futures["finish_as"]) == ("-100", "0", "api",
                                                                                          "filled"), futures
        assert gateio.violations == [] and gateio.unknown == [], (gateio.violations, gateio.unknown)
    finally:
        await ws.close()


@pytest.mark.parametrize("how, finish_as", [("failed", "failed"), ("in-the-app", "cancelled"),
                                            ("delete", "cancelled")])
async def test_gate_trigger_ended_without_an_order(gateio, how, finish_as):
    """A buy trigger of 100 contracts at 30,500 ends without placing anything: it fails at its trigger (`failed`,
    with a `reason`), the user cancels it in the app, or `DELETE /futures/usdt/price_orders/{id}` cancels it (the
    reply is the ended order). The push and REST tell `finished` with `finish_as`, `trade_id` 0."""
    ws = await gate_stream(gateio, ["futures.autoorders"], decimal=True)
    try:
        body = {"initial": {"contract": "BTC_USDT", "size": "100", "price": "0", "tif": "ioc"},
                "trigger": {"strategy_type": 0, "price_type": 2, "price": "30500", "rule": 1}}
        _, created = gate_signed(gateio, "POST", "/futures/usdt/price_orders", body)
        opened = (await gate_heard(ws))["result"][0]
        assert opened["initial"]["size"] == "100", "a connection that asked for decimal sizes gets them as text"
        if how == "failed":
            await asyncio.to_thread(gateio.fail_price_order, created["id"])
        elif how == "in-the-app":
            await asyncio.to_thread(gateio.cancel_price_order_in_app, created["id"])
        else:
            status, reply = gate_signed(gateio, "DELETE", f"/futures/usdt/price_orders/{created['id']}")
            assert status == 200 and reply["finish_as"] == "cancelled", reply
            status, again = gate_signed(gateio, "DELETE", f"/futures/usdt/price_orders/{created['id']}")
            assert status == 404 and again["label"] == "ORDER_NOT_FOUND", again
        ended = (await gate_heard(ws))["result"][0]
        assert (ended["status"], ended["finish_as"], ended["trade_id"]) == ("finished", finish_as, 0), ended
        assert bool(ended["reason"]) == (how == "failed"), ended
        _, record = gate_signed(gateio, "GET", f"/futures/usdt/price_orders/{created['id']}")
        assert (record["status"], record["finish_as"]) == ("finished", finish_as)
        _, finished = gate_signed(gateio, "GET", "/futures/usdt/price_orders", query="status=finished")
        assert [p["id"] for p in finished] == [created["id"]]
        assert gateio.forders == {} and gateio.contracts_held() == 0
    finally:
        await ws.close()


@pytest.mark.parametrize("price, heard", [
    (None, [("futures.autoorders", "open")]),
    (28_900.0, [("futures.autoorders", "open"), ("futures.autoorders", "finished"), ("futures.orders", "finished")]),
], ids=["waiting", "fired-meanwhile"])
async def test_gate_late_reply_comes_after_its_pushes(gateio, price, heard):
    """`late_replies` holds a route's answer past the pushes its request caused: the sell trigger's `open` reaches the
    stream while `{"id": N}` is still out; with a price, the price moves there at once, so that the trigger also fires
    and its order M fills before the answer (`finished` naming M in `trade_id`), its first push still `open`. A route
    not named answers at once."""
    from fake_gateio import LateReply
    gateio.hold("BTC_USDT", 100, 30_000.0, 30_000.0)
    gateio.late_replies["POST /futures/usdt/price_orders"] = LateReply(0.3, price)
    ws = await gate_stream(gateio, ["futures.autoorders", "futures.orders"])
    try:
        body = {"initial": {"contract": "BTC_USDT", "size": -100, "price": "0", "tif": "ioc"},
                "trigger": {"strategy_type": 0, "price_type": 2, "price": "29000", "rule": 2}}
        answer = asyncio.ensure_future(asyncio.to_thread(gate_signed, gateio, "POST", "/futures/usdt/price_orders",
                                                         body, "", False))
        messages = [await gate_heard(ws) for _ in heard]
        assert not answer.done(), "answered before its pushes"
        status, created = await answer
        assert status == 201 and set(created) == {"id"}, created
        pushes = [m["result"][0] for m in messages]
        assert [(m["channel"], p["status"]) for m, p in zip(messages, pushes)] == heard, messages
        assert all(p["id"] == created["id"] for m, p in zip(messages, pushes) if m["channel"] == "futures.autoorders")
        if price is not None:
            assert pushes[1]["trade_id"] == pushes[2]["id"] and pushes[2]["fill_price"] == price, pushes
        assert gateio.contracts_held() == (100 if price is None else 0)

        started = time.time()
        status, _ = await asyncio.to_thread(gate_signed, gateio, "GET", f"/futures/usdt/price_orders/{created['id']}")
        assert status == 200 and time.time() - started < 0.3, "a route not named was held back"
        gateio.reset()
        _, again = await asyncio.to_thread(gate_signed, gateio, "POST", "/futures/usdt/price_orders",
                                           dict(body, initial=dict(body["initial"], size=100)), "", False)
        assert again["id"] > created["id"], "Gate.io never gives an id twice, a reset included"
    finally:
        await ws.close()


@pytest.mark.parametrize("decimal, size", [(True, "100"), (False, 100)], ids=["decimal-sizes", "integer-sizes"])
def test_gate_futures_order_as_documented(gateio, decimal, size):
    """POST /futures/usdt/orders: a limit buy of 100 contracts (0.01 BTC) rests, sizes as text for a client that
    sends X-Gate-Size-Decimal: 1 and as integers otherwise; the one-order route takes its `text` while it rests; a
    cancel without a fill is not retrievable ("Zero-fill order cannot be retrieved for 10 minutes after
    cancellation"); a `text` off Gate.io's rule is refused."""
    body = {"contract": "BTC_USDT", "size": size, "price": "29000", "tif": "gtc", "text": "t-selfcheck1"}
    status, order = gate_signed(gateio, "POST", "/futures/usdt/orders", body, decimal=decimal)
    assert status == 201 and (order["size"], order["left"], order["status"]) == (size, size, "open"), order
    status, by_text = gate_signed(gateio, "GET", "/futures/usdt/orders/t-selfcheck1", decimal=decimal)
    assert status == 200 and by_text["id"] == order["id"], by_text
    status, gone = gate_signed(gateio, "DELETE", f"/futures/usdt/orders/{order['id']}", decimal=decimal)
    assert status == 200 and gone["finish_as"] == "cancelled", gone
    status, missing = gate_signed(gateio, "GET", f"/futures/usdt/orders/{order['id']}", decimal=decimal)
    assert status == 404 and missing["label"] == "ORDER_NOT_FOUND", missing
    status, refused = gate_signed(gateio, "POST", "/futures/usdt/orders", dict(body, text="abc"), decimal=decimal)
    assert status == 400 and refused["message"] == "Invalid parameter `text` with value: abc", refused
    assert gateio.violations == [], gateio.violations


# --------------------------------------------------------------------- Binance COIN-M: ended by the venue
async def coinm_stream(coinm):
    """A plain client's user-data stream on a fresh listen key (test network)."""
    from common import https_json
    _, key = https_json(coinm.rest_ports["testnet"], "/dapi/v1/listenKey", "POST",
                        headers={"X-MBX-APIKEY": coinm.api_key})
    ws = await websockets.connect(f"wss://127.0.0.1:{coinm.ws_ports['testnet']}/ws/{key['listenKey']}",
                                  ssl=client_ssl(), server_hostname="dstream.binancefuture.com")
    await async_wait_until(coinm.stream_ready, what="the plain client's stream")
    return ws


async def coinm_events(ws, count: int) -> list[dict]:
    heard = []
    while len(heard) < count:
        event = json.loads(await asyncio.wait_for(ws.recv(), 5))
        if event["e"] in ("ALGO_UPDATE", "ORDER_TRADE_UPDATE", "ACCOUNT_UPDATE"):
            heard.append(event)
    return heard


def _kind(event: dict) -> tuple[str, str]:
    return event["e"], event["o"]["X"] if "o" in event else ""


COINM_BUY_STOP = "algoType=CONDITIONAL&symbol=BTCUSD_PERP&side=BUY&type=STOP_MARKET&quantity=2&triggerPrice=30500"


@pytest.mark.parametrize("how, heard, reason", [
    ("in-the-app", ["CANCELED"], ""),
    ("expired", ["EXPIRED"], ""),
    ("rejected", ["TRIGGERING", "REJECTED"], "Margin is insufficient."),
], ids=["cancelled-in-the-app", "expired", "rejected-at-trigger"])
async def test_coinm_algo_order_ended_by_the_venue(coinm, how, heard, reason):
    """A buy STOP_MARKET of 2 contracts at 30,500 ends without a fill (the Algo Update page's statuses): the user
    cancels it in the app (CANCELED), the system cancels it (EXPIRED), or at its trigger the matching engine denies it
    ("REJECTED ... such as in scenarios of margin check failures"), the reason in `rm` ("Algo order failed reason").
    Query Algo Order tells the same end, no `actualOrderId`; no order reached the matching engine."""
    from test_binance_coinm import signed_call
    ws = await coinm_stream(coinm)
    try:
        placed = await asyncio.to_thread(signed_call, coinm, "POST", "/dapi/v1/algoOrder", COINM_BUY_STOP)
        assert [_kind(e) for e in await coinm_events(ws, 1)] == [("ALGO_UPDATE", "NEW")]
        if how == "in-the-app":
            await asyncio.to_thread(coinm.cancel_algo_in_app, placed["algoId"])
        elif how == "expired":
            await asyncio.to_thread(coinm.expire_algo, placed["algoId"])
        else:
            coinm.fail_triggers = reason
            await asyncio.to_thread(coinm.move_price, 30_600.0)
        events = await coinm_events(ws, len(heard))
        assert [_kind(e) for e in events] == [("ALGO_UPDATE", status) for status in heard], events
        last = events[-1]["o"]
        assert (last["aid"], last["caid"], last["rm"], last["ai"], last["aq"]) == \
            (placed["algoId"], placed["clientAlgoId"], reason, "", "0.00000"), last
        queried = await asyncio.to_thread(signed_call, coinm, "GET", "/dapi/v1/algoOrder",
                                          f"algoId={placed['algoId']}")
        assert (queried["algoStatus"], queried["actualOrderId"]) == (heard[-1], ""), queried
        assert "actualType" not in queried and "actualQty" not in queried, queried
        assert coinm.orders == {} and coinm.open_algos() == [] and coinm.position_amt("BTCUSD_PERP") == 0
        assert coinm.violations == [] and coinm.unknown == []
    finally:
        await ws.close()


@pytest.mark.parametrize("order, heard", [
    (None, [("ALGO_UPDATE", "TRIGGERING"), ("ALGO_UPDATE", "TRIGGERED"), ("ORDER_TRADE_UPDATE", "NEW"),
            ("ORDER_TRADE_UPDATE", "FILLED"), ("ACCOUNT_UPDATE", ""), ("ALGO_UPDATE", "FINISHED")]),
    (("stop", "order"), [("ALGO_UPDATE", "TRIGGERING"), ("ALGO_UPDATE", "TRIGGERED"), ("ALGO_UPDATE", "FINISHED"),
                         ("ORDER_TRADE_UPDATE", "NEW"), ("ORDER_TRADE_UPDATE", "FILLED"), ("ACCOUNT_UPDATE", "")]),
    (("order", "stop"), [("ORDER_TRADE_UPDATE", "NEW"), ("ORDER_TRADE_UPDATE", "FILLED"), ("ACCOUNT_UPDATE", ""),
                         ("ALGO_UPDATE", "TRIGGERING"), ("ALGO_UPDATE", "TRIGGERED"), ("ALGO_UPDATE", "FINISHED")]),
], ids=["as-they-happen", "algo-first", "order-first"])
async def test_coinm_trigger_events_go_out_in_the_order_asked(coinm, order, heard):
    """A sell STOP_MARKET of 2 contracts at 29,000 fired by a fall to 28,900: its ALGO_UPDATEs and its order's
    ORDER_TRADE_UPDATEs and ACCOUNT_UPDATE go out as `algo_push_order` asks, each event type in its own order (the
    user-data stream only orders "messages of the same event type"). Query Algo Order then names the order
    (`actualOrderId`, `actualType`, `actualQty` at `actualPrice`)."""
    from test_binance_coinm import ALGO, signed_call
    coinm.algo_push_order = order
    ws = await coinm_stream(coinm)
    try:
        placed = await asyncio.to_thread(signed_call, coinm, "POST", "/dapi/v1/algoOrder", ALGO)
        await coinm_events(ws, 1)
        await asyncio.to_thread(coinm.move_price, 28_900.0)
        events = await coinm_events(ws, len(heard))
        assert [_kind(e) for e in events] == heard, [_kind(e) for e in events]
        finished = next(e["o"] for e in events if _kind(e) == ("ALGO_UPDATE", "FINISHED"))
        filled = next(e["o"] for e in events if _kind(e) == ("ORDER_TRADE_UPDATE", "FILLED"))
        assert (finished["ai"], finished["aq"], finished["ap"], finished["rm"]) == \
            (str(filled["i"]), "2", "28900", ""), finished
        assert (filled["l"], filled["L"], filled["c"] != placed["clientAlgoId"]) == ("2", "28900", True), filled
        queried = await asyncio.to_thread(signed_call, coinm, "GET", "/dapi/v1/algoOrder",
                                          f"clientAlgoId={placed['clientAlgoId']}")
        assert (queried["algoStatus"], queried["actualOrderId"], queried["actualType"], queried["actualQty"],
                queried["actualPrice"]) == ("FINISHED", str(filled["i"]), "MARKET", "2", "28900"), queried
        assert coinm.position_amt("BTCUSD_PERP") == -2 and coinm.violations == []
    finally:
        await ws.close()


async def test_coinm_streams_held_back_and_controls_without_push(coinm):
    """`drop_streams(hold=True)` closes the user-data connection (1011) and turns new ones away (503) until
    `release_streams()`; what a control called with `push=False` does meanwhile (an algo order cancelled in the app,
    another triggered and filled by a price move) is told by REST alone."""
    from test_binance_coinm import ALGO, signed_call
    ws = await coinm_stream(coinm)
    buy = await asyncio.to_thread(signed_call, coinm, "POST", "/dapi/v1/algoOrder", COINM_BUY_STOP)
    sell = await asyncio.to_thread(signed_call, coinm, "POST", "/dapi/v1/algoOrder", ALGO)
    await coinm_events(ws, 2)
    await held_back(coinm, ws, lambda: coinm_stream(coinm))
    await asyncio.to_thread(coinm.cancel_algo_in_app, buy["algoId"], False)
    await asyncio.to_thread(coinm.move_price, 28_900.0, False)
    coinm.release_streams()
    ws = await coinm_stream(coinm)
    try:
        with pytest.raises(asyncio.TimeoutError):
            await asyncio.wait_for(ws.recv(), 0.3)
        for algo, status in ((buy, "CANCELED"), (sell, "FINISHED")):
            queried = await asyncio.to_thread(signed_call, coinm, "GET", "/dapi/v1/algoOrder",
                                              f"algoId={algo['algoId']}")
            assert queried["algoStatus"] == status, queried
        assert coinm.position_amt("BTCUSD_PERP") == -2 and coinm.violations == []
    finally:
        await ws.close()


# --------------------------------------------------------------------- answers gone wrong (FakeServer.script)
def coinm_call(coinm, method: str, path: str, query: str) -> tuple[int, object]:
    """A SIGNED request as Binance documents it, everything in the query; its HTTP status and reply."""
    from common import https_json
    query = f"{query}&timestamp={now_ms()}"
    query += f"&signature={hmac_hex(coinm.api_secret, query)}"
    return https_json(coinm.rest_ports["testnet"], f"{path}?{query}", method, headers={"X-MBX-APIKEY": coinm.api_key})


def bybit_call(bybit, method: str, path: str, body: dict | None = None, query: str = "") -> tuple[int, object]:
    """A request signed as docs/v5/guide.mdx says (the JSON body, or the query of a GET); its HTTP status and reply."""
    from common import https_json
    text = json.dumps(body) if body is not None else ""
    target = path + (f"?{query}" if query else "")
    return https_json(bybit.rest_ports["mainnet"], target, method, text.encode() if text else None,
                      signed_headers(bybit.api_key, bybit.api_secret, text if method == "POST" else query))


class Plain:
    """A plain client's market buy on one venue (under the client id `cid`) and its order query by that id."""

    def __init__(self, name: str, fakes) -> None:
        import fake_binance_coinm
        import fake_bybit
        import fake_okx
        self.name = name
        self.fake = fakes[name]
        if name == "okx":
            self.fake.reset(acct_lv="2")
        else:
            self.fake.reset()
        self.failures = {"coinm": fake_binance_coinm, "bybit": fake_bybit, "okx": fake_okx}[name].SERVER_FAILURES
        self.place_route, self.query_route = {
            "coinm": (("POST", "/dapi/v1/order"), ("GET", "/dapi/v1/order")),
            "bybit": (("POST", "/v5/order/create"), ("GET", "/v5/order/realtime")),
            "okx": (("POST", "/api/v5/trade/order"), ("GET", "/api/v5/trade/order"))}[name]

    def place(self, cid: str) -> tuple[int, object]:
        method, path = self.place_route
        if self.name == "coinm":
            return coinm_call(self.fake, method, path,
                              f"symbol=BTCUSD_PERP&side=BUY&type=MARKET&quantity=2&newClientOrderId={cid}")
        if self.name == "bybit":
            return bybit_call(self.fake, method, path, {"category": "linear", "symbol": "BTCUSDT", "side": "Buy",
                                                        "orderType": "Market", "qty": "0.01", "orderLinkId": cid})
        return okx_call(self.fake, method, path, {"instId": "BTC-USDT-SWAP", "tdMode": "cross", "side": "buy",
                                                  "ordType": "market", "sz": "1", "clOrdId": cid})

    def query(self, cid: str) -> tuple[int, object]:
        method, path = self.query_route
        if self.name == "coinm":
            return coinm_call(self.fake, method, path, f"symbol=BTCUSD_PERP&origClientOrderId={cid}")
        if self.name == "bybit":
            return bybit_call(self.fake, method, path, query=f"category=linear&orderLinkId={cid}")
        return okx_call(self.fake, method, path, query=f"instId=BTC-USDT-SWAP&clOrdId={cid}")

    def holds(self, cid: str) -> bool:
        """Whether the venue's order query by client id answers with the order, told as the venue documents it."""
        status, reply = self.query(cid)
        if self.name == "coinm":
            assert status == 200 or (status, reply["code"]) == (400, -2013), (status, reply)
            return status == 200 and reply["clientOrderId"] == cid
        if self.name == "bybit":
            assert (status, reply["retCode"]) == (200, 0), (status, reply)
            return [o["orderLinkId"] for o in reply["result"]["list"]] == [cid]
        assert status == 200 and reply["code"] in ("0", "51603"), (status, reply)
        return [o["clOrdId"] for o in reply["data"]] == [cid]


VENUES = ["coinm", "bybit", "okx"]


@pytest.mark.parametrize("carry_out", [True, False], ids=["carried-out", "not-carried-out"])
@pytest.mark.parametrize("name", VENUES)
def test_placement_answered_with_each_server_failure(fakes, name, carry_out):
    """A scripted placement gets the venue's server failure (its status and body as listed in the fake) once: the
    venue holds the order if it carried the request out and does not know it otherwise; the next placement is
    answered as before. Each request met is labelled in the records."""
    import dataclasses
    venue = Plain(name, fakes)
    for i, (label, failure) in enumerate(venue.failures.items()):
        venue.fake.script(*venue.place_route, dataclasses.replace(failure, carry_out=carry_out))
        cid = f"selfu{i}"
        assert venue.place(cid) == (failure.status, failure.body), label
        assert venue.holds(cid) == carry_out, label
    status, _ = venue.place("selfafter")
    assert status == 200 and venue.holds("selfafter")
    method, path = venue.place_route
    assert [r.get("fault") for r in venue.fake.requests if (r["method"], r["path"]) == (method, path)] == \
        [("carried out" if carry_out else "not carried out") + f", answered {f.status}"
         for f in venue.failures.values()] + [None]
    assert venue.fake.violations == [] and venue.fake.unknown == [], (venue.fake.violations, venue.fake.unknown)


@pytest.mark.parametrize("carry_out", [True, False], ids=["carried-out", "not-carried-out"])
@pytest.mark.parametrize("name", VENUES)
def test_placement_cut_off_after_it_arrived(fakes, name, carry_out):
    """A placement whose connection is cut after it arrived: the client gets no answer at all; the venue holds the
    order if it carried the request out."""
    import http.client
    venue = Plain(name, fakes)
    venue.fake.script(*venue.place_route, Fault(carry_out=carry_out, cut=True))
    with pytest.raises((OSError, http.client.HTTPException)):
        venue.place("selfcut")
    assert venue.holds("selfcut") == carry_out
    (met,) = venue.fake.faulted(*venue.place_route)
    assert "answered" not in met, met


@pytest.mark.parametrize("name", VENUES)
async def test_placement_answer_held_after_it_was_carried_out(fakes, name):
    """A placement whose answer is held back 0.6 s: while it waits, the venue already holds the order; the answer,
    when it comes, is the venue's own acceptance."""
    venue = Plain(name, fakes)
    venue.fake.script(*venue.place_route, Fault(hold=0.6))
    began = time.monotonic()
    placing = asyncio.ensure_future(asyncio.to_thread(venue.place, "selfheld"))
    await async_wait_until(lambda: venue.fake.faulted(*venue.place_route), what="the placement at the venue")
    assert await asyncio.to_thread(venue.holds, "selfheld") and not placing.done()
    status, reply = await placing
    assert status == 200 and time.monotonic() - began >= 0.6, (status, reply)
    if name == "okx":
        assert reply["data"][0]["sCode"] == "0", reply


@pytest.mark.parametrize("name", VENUES)
def test_order_query_fails_for_a_time(fakes, name):
    """An order query scripted to fail for 0.4 s answers the venue's server failure until then, and the order after."""
    import dataclasses
    venue = Plain(name, fakes)
    assert venue.place("selfq")[0] == 200
    failure = dataclasses.replace(next(iter(venue.failures.values())), carry_out=False)
    venue.fake.script(*venue.query_route, failure, times=None, seconds=0.4)
    assert venue.query("selfq") == (failure.status, failure.body)
    assert venue.query("selfq") == (failure.status, failure.body)
    time.sleep(0.5)
    assert venue.holds("selfq")


# --------------------------------------------------------------------- a lagging order query, late pushes
NOT_FOUND = {"coinm": (400, {"code": -2013, "msg": "Order does not exist."}),
             "okx": (200, {"code": "51603", "msg": "Order does not exist", "data": []})}


async def order_pushes(venue: Plain):
    """A plain client's private stream on the venue, subscribed to its order pushes; (the connection, a reader of
    the next order push as (client order id, status, when it arrived))."""
    fake = venue.fake
    if venue.name == "coinm":
        ws = await coinm_stream(fake)

        async def read():
            while True:
                event = json.loads(await asyncio.wait_for(ws.recv(), 5))
                if event["e"] == "ORDER_TRADE_UPDATE":
                    return event["o"]["c"], event["o"]["X"], time.time()
    elif venue.name == "bybit":
        ws = await bybit_private(fake)

        async def read():
            while True:
                msg = json.loads(await asyncio.wait_for(ws.recv(), 5))
                if msg.get("topic") == "order":
                    row = msg["data"][-1]
                    return row["orderLinkId"], row["orderStatus"], time.time()
    else:
        ws = await okx_stream(fake, "/ws/v5/private")
        await ws.send(json.dumps({"op": "subscribe", "args": [{"channel": "orders", "instType": "SWAP"}]}))
        assert json.loads(await ws.recv())["event"] == "subscribe"

        async def read():
            row = (await okx_heard(ws, "orders"))["data"][0]
            return row["clOrdId"], row["state"], time.time()
    return ws, read


def contracts(venue: Plain) -> float:
    """What the venue counts of the position, in its own units."""
    fake = venue.fake
    return {"coinm": lambda: fake.position_amt("BTCUSD_PERP"), "bybit": lambda: fake.signed_position(),
            "okx": lambda: fake.contracts_held("BTC-USDT-SWAP")}[venue.name]()


@pytest.mark.parametrize("name", VENUES)
async def test_order_query_lags_the_matching_engine(fakes, name):
    """`lag_queries(0.8)`: a market buy is filled and pushed at once and counts in the position, while its order
    query answers as the venue does for an order it does not know (Binance HTTP 400 -2013 "Order does not exist.",
    OKX 51603, Bybit retCode 0 with an empty list); past the lag the query answers the order."""
    venue = Plain(name, fakes)
    ws, read = await order_pushes(venue)
    try:
        venue.fake.lag_queries(0.8)
        began = time.time()
        assert (await asyncio.to_thread(venue.place, "selflag"))[0] == 200
        cid, _, _ = await read()
        assert cid == "selflag"
        status, reply = await asyncio.to_thread(venue.query, "selflag")
        assert time.time() - began < 0.8, "too slow to ask within the lag"
        if name == "bybit":
            assert (status, reply["retCode"], reply["result"]["list"]) == (200, 0, []), (status, reply)
        else:
            assert (status, reply) == NOT_FOUND[name]
        assert contracts(venue) == {"coinm": 2, "bybit": 0.01, "okx": 1}[name]
        await asyncio.sleep(began + 0.9 - time.time())
        assert await asyncio.to_thread(venue.holds, "selflag")
    finally:
        await ws.close()
    venue.fake.reset()
    assert venue.fake.query_lag == 0


@pytest.mark.parametrize("name", VENUES)
async def test_pushes_go_out_late_in_their_order(fakes, name):
    """`delay_pushes(0.5)`: a market buy's pushes come 0.5 s after it was placed, the same ones in the same order as
    an order's pushed at once, while its order query already knows it. A reset drops a push still waiting."""
    venue = Plain(name, fakes)
    ws, read = await order_pushes(venue)
    try:
        assert (await asyncio.to_thread(venue.place, "selfnow"))[0] == 200
        at_once = [await read()]
        if name == "coinm":
            at_once.append(await read())
        venue.fake.delay_pushes(0.5)
        began = time.time()
        assert (await asyncio.to_thread(venue.place, "selflate"))[0] == 200
        assert await asyncio.to_thread(venue.holds, "selflate")
        late = [await read() for _ in at_once]
        assert [(c, s) for c, s, _ in late] == [("selflate", s) for _, s, _ in at_once], (late, at_once)
        assert min(t for _, _, t in late) - began >= 0.5, late

        assert (await asyncio.to_thread(venue.place, "selfdropped"))[0] == 200
        await asyncio.sleep(0.15)   # its pushes made, and waiting
        await asyncio.to_thread(venue.fake.reset)
        await asyncio.sleep(0.7)
        assert venue.fake.push_delay == 0
        assert [e for e in venue.fake.ws_log if e.get("dir") == "out"] == [], venue.fake.ws_log
    finally:
        await ws.close()


@pytest.mark.parametrize("make, complaint", [
    (lambda: Fault(503), "needs the venue's error body"),
    (lambda: Fault(503, {}, cut=True), "not both"),
    (lambda: Fault(carry_out=False), "give a status or cut"),
    (lambda: Fault(hold=-1), "negative"),
], ids=["status-without-body", "status-and-cut", "nothing-to-answer", "negative-hold"])
def test_a_fault_that_says_nothing_clear_is_refused(make, complaint):
    with pytest.raises(ValueError, match=complaint):
        make()


@pytest.mark.parametrize("kwargs, complaint", [
    ({"times": 0}, "below 1"), ({"times": None}, "one of them"), ({"times": 1, "seconds": 2}, "one of them"),
    ({"times": None, "seconds": 0}, "not above 0")], ids=["no-times", "neither", "both", "no-time"])
def test_a_script_that_lasts_nothing_clear_is_refused(fakes, kwargs, complaint):
    with pytest.raises(ValueError, match=complaint):
        fakes["coinm"].script("POST", "/dapi/v1/order", Fault(cut=True), **kwargs)
    with pytest.raises(TypeError, match="is not a Fault"):
        fakes["coinm"].script("POST", "/dapi/v1/order", {"status": 503})
