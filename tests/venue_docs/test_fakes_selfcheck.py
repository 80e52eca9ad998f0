"""The fakes checked against the venues' documented rules with a client written
here from the same docs: a correctly signed request passes, a wrong signature,
an old timestamp or a wrong key is refused, the private stream wants a valid
auth before a subscription, and a push reaches a subscriber. If these fail,
the engine scenarios prove nothing."""

from __future__ import annotations

import asyncio
import json

import aiohttp
import pytest
import websockets

from common import client_ssl, hmac_hex, now_ms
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
