"""The fake Zoomex exchange itself: its V3 signature check of query and JSON
body, the documented paths and shapes. The C++ connector tests rely on these.

The signing here follows Zoomex's "Create A Request" text
(docs/v3/intro.mdx): HMAC_SHA256 in hex of timestamp + API key +
recv_window + (queryString | jsonBodyString), sent in X-BAPI-* headers."""

import asyncio
import hashlib
import hmac
import json
import sys
import time
from pathlib import Path

import pytest

REPO = Path(__file__).resolve().parents[2]
if str(REPO) not in sys.path:
    sys.path.insert(0, str(REPO))

from tests.fakes.zoomex import make_server  # noqa: E402
from tests.python.fake_fixtures import ask, connect, serving, session  # noqa: E402,F401

fake = serving(make_server)
P = "/cloud/trade/v3"


def headers(payload: str, key: str = "test-key", secret: str = "test-secret", stamp: int | None = None) -> dict:
    stamp = stamp if stamp is not None else int(time.time() * 1000)
    text = f"{stamp}{key}5000{payload}"
    return {"X-BAPI-API-KEY": key, "X-BAPI-TIMESTAMP": str(stamp), "X-BAPI-RECV-WINDOW": "5000",
            "X-BAPI-SIGN": hmac.new(secret.encode(), text.encode(), hashlib.sha256).hexdigest(),
            "X-BAPI-SIGN-TYPE": "2", "Content-Type": "application/json"}


async def post(fake, session, path: str, body: dict, **signing) -> dict:
    text = json.dumps(body)
    async with session.post(f"{fake.base_url}{path}", data=text, headers=headers(text, **signing),
                            ssl=fake.client_ssl_context()) as response:
        assert response.status == 200
        return await response.json(content_type=None)


async def get(fake, session, path: str, query: str, **signing) -> dict:
    async with session.get(f"{fake.base_url}{path}?{query}", headers=headers(query, **signing),
                           ssl=fake.client_ssl_context()) as response:
        assert response.status == 200
        return await response.json(content_type=None)


LIMIT = {"category": "linear", "symbol": "BTCUSDT", "side": "Buy", "orderType": "Limit", "qty": "0.002",
         "price": "25000", "timeInForce": "GTC", "positionIdx": 0, "orderLinkId": "fake-1"}


async def test_an_order_round_trip_in_the_documented_shapes(fake, session):
    placed = await post(fake, session, f"{P}/order/create", LIMIT)
    assert placed["retCode"] == 0 and placed["result"]["orderLinkId"] == "fake-1", placed
    order_id = placed["result"]["orderId"]
    # Open orders: keys upper-case first, no blockTradeId (docs/v3/order/open-order.mdx).
    listed = await get(fake, session, f"{P}/order/realtime", "category=linear&symbol=BTCUSDT")
    row = listed["result"]["list"][0]
    assert (row["OrderId"], row["Qty"], row["OrderStatus"]) == (order_id, "0.002", "New")
    assert "orderId" not in row and "BlockTradeId" not in row
    cancelled = await post(fake, session, f"{P}/order/cancel",
                           {"category": "linear", "symbol": "BTCUSDT", "orderId": order_id})
    assert cancelled["result"] == {"orderId": order_id, "orderLinkId": "fake-1"}
    # History keeps the lower-case keys (docs/v3/order/order-list.mdx).
    history = await get(fake, session, f"{P}/order/history", "category=linear&symbol=BTCUSDT")
    assert [(o["orderId"], o["orderStatus"]) for o in history["result"]["list"]] == [(order_id, "Cancelled")]
    assert [r.signature_ok for r in fake.requests] == [True] * 4


@pytest.mark.parametrize("name,signing,code", [
    ("wrong secret", {"secret": "wrong"}, 10004),
    ("unknown key", {"key": "nobody"}, 10003),
    ("stale timestamp", {"stamp": int(time.time() * 1000) - 60_000}, 10002),
])
async def test_bad_signatures_are_refused(fake, session, name, signing, code):
    answer = await post(fake, session, f"{P}/order/create", LIMIT, **signing)
    assert answer["retCode"] == code, (name, answer)
    assert fake.venue.orders == []


async def test_a_body_changed_after_signing_is_refused(fake, session):
    text = json.dumps(LIMIT)
    sent = text.replace('"0.002"', '"0.003"')
    async with session.post(f"{fake.base_url}{P}/order/create", data=sent, headers=headers(text),
                            ssl=fake.client_ssl_context()) as response:
        answer = await response.json(content_type=None)
    assert answer["retCode"] == 10004 and fake.requests[-1].signature_ok is False


async def test_the_unified_wallet(fake, session):
    unified = await get(fake, session, f"{P}/account/wallet-balance", "accountType=UNIFIED")
    coins = {c["coin"]: c for c in unified["result"]["list"][0]["coin"]}
    assert coins["USDT"]["walletBalance"] == "10000" and coins["USDT"]["availableToWithdraw"] == ""
    classic = await get(fake, session, f"{P}/account/wallet-balance", "accountType=CONTRACT")
    assert classic["result"]["list"][0]["coin"] == []
    assert (await get(fake, session, f"{P}/account/wallet-balance", "accountType=SPOT"))["retCode"] == 10001


async def test_instruments_in_pages_and_contracts(fake, session):
    fake.script(f"{P}/market/instruments-info", {"page_size": 1})
    first = await get(fake, session, f"{P}/market/instruments-info", "category=inverse")
    assert [i["symbol"] for i in first["result"]["list"]] == ["BTCUSD"] and first["result"]["nextPageCursor"]
    lot = first["result"]["list"][0]["lotSizeFilter"]
    assert (lot["minOrderQty"], lot["qtyStep"]) == ("1", "1")


async def test_the_retired_v1_paths_are_gone(fake, session):
    async with session.get(f"{fake.base_url}/public/v1/symbols", ssl=fake.client_ssl_context()) as response:
        assert response.status == 404
        assert not response.headers.get("Content-Type", "").startswith("application/json")


def stream_login(secret: str = "test-secret") -> dict:
    expires = int(time.time() * 1000) + 10_000
    signature = hmac.new(secret.encode(), f"GET/realtime{expires}".encode(), hashlib.sha256).hexdigest()
    return {"op": "auth", "args": ["test-key", expires, signature]}


async def test_the_private_channel_pushes_documented_orders(fake, session):
    """docs/v3/websocket/wss-authentication.mdx: the private channel is /v3/private, logged in with the
    HMAC of "GET/realtime" + expires; docs/v3/websocket/private/order.mdx: an order push has no SMP fields."""
    async with await connect(fake, session, "/v3/private") as ws:
        refused = await ask(ws, stream_login(secret="other"))
        assert (refused["success"], refused["ret_msg"]) == (False, "Invalid sign")
    async with await connect(fake, session, "/v3/private") as ws:
        assert (await ask(ws, stream_login()))["success"]
        assert (await ask(ws, {"op": "subscribe", "args": ["order"]}))["success"]
        placed = await post(fake, session, f"{P}/order/create", LIMIT)
        assert placed["retCode"] == 0, placed
        pushed = json.loads(await asyncio.wait_for(ws.receive_str(), 5))
        order = pushed["data"][0]
        assert (pushed["topic"], order["orderLinkId"], order["orderStatus"]) == ("order", "fake-1", "New")
        assert not {"smpType", "smpGroup", "smpOrderId", "isLeverage", "feeCurrency"} & order.keys(), order
