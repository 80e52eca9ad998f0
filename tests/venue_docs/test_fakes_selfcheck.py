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
