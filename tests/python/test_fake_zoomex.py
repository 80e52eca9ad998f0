"""The fake Zoomex exchange itself: its signature check of query and JSON
body and its parameter types. The C++ connector tests rely on these.

The signing here follows Zoomex's "Create A Request" text: all the
parameters (api_key and timestamp among them) in alphabetical order joined
in query-string form, HMAC-SHA256 in hex; a POST sends them all, "sign"
included, as one JSON object."""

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
from tests.python.fake_fixtures import serving, session  # noqa: E402,F401

fake = serving(make_server)


def sign(params: dict, secret: str = "test-secret") -> str:
    def text(value) -> str:
        return ("true" if value else "false") if isinstance(value, bool) else str(value)

    joined = "&".join(f"{name}={text(params[name])}" for name in sorted(params))
    return hmac.new(secret.encode(), joined.encode(), hashlib.sha256).hexdigest()


def signed(params: dict, key: str = "test-key", secret: str = "test-secret") -> dict:
    params = dict(params, api_key=key, timestamp=int(time.time() * 1000))
    return dict(params, sign=sign(params, secret))


async def post(fake, session, path: str, body: dict | str, query: str = "") -> dict:
    text = body if isinstance(body, str) else json.dumps(body)
    url = f"{fake.base_url}{path}" + (f"?{query}" if query else "")
    async with session.post(url, data=text, headers={"Content-Type": "application/json"},
                            ssl=fake.client_ssl_context()) as response:
        assert response.status == 200
        return await response.json(content_type=None)


async def get(fake, session, path: str, params: dict) -> dict:
    query = "&".join(f"{name}={value}" for name, value in sorted(params.items()))
    query += f"&sign={sign(params)}"
    async with session.get(f"{fake.base_url}{path}?{query}", ssl=fake.client_ssl_context()) as response:
        return await response.json(content_type=None)


# The linear order of the order-create table: qty and price numbers,
# position_idx an integer, reduce_only and close_on_trigger booleans.
LINEAR = {"side": "Buy", "symbol": "BTCUSDT", "order_type": "Limit", "qty": 0.01, "price": 20000,
          "time_in_force": "GoodTillCancel", "reduce_only": False, "close_on_trigger": False, "position_idx": 0}
# The inverse one: qty an integer (contracts), the flags optional.
INVERSE = {"side": "Sell", "symbol": "BTCUSD", "order_type": "Limit", "qty": 10, "price": 20000.5,
           "time_in_force": "GoodTillCancel"}


async def test_signed_bodies_are_taken(fake, session):
    placed = await post(fake, session, "/private/v1/order/create/usdt", signed(LINEAR))
    assert placed["ret_code"] == 0, placed
    assert (placed["result"]["qty"], placed["result"]["price"], placed["result"]["position_idx"]) == \
        ("0.01", "20000", 0)
    cancelled = await post(fake, session, "/private/v1/order/cancel/usdt",
                           signed({"symbol": "BTCUSDT", "order_id": placed["result"]["order_id"]}))
    assert (cancelled["ret_code"], cancelled["result"]) == (0, {"order_id": placed["result"]["order_id"]})
    inverse = await post(fake, session, "/private/v1/order/create/inverse", signed(dict(INVERSE, recv_window=5000)))
    assert inverse["ret_code"] == 0, inverse
    # A GET signs its query, "sign" last.
    listed = await get(fake, session, "/private/v1/order/list/inverse",
                       {"api_key": "test-key", "symbol": "BTCUSD", "timestamp": int(time.time() * 1000)})
    assert [order["order_id"] for order in listed["result"]["data"]] == [inverse["result"]["order_id"]]
    assert [r.signature_ok for r in fake.requests] == [True, True, True, True]


async def test_every_body_member_must_be_signed(fake, session):
    path = "/private/v1/order/create/usdt"
    body = signed(LINEAR)
    cases = [
        # A member added after signing (or one the sign left out).
        ("unsigned member", dict(body, order_link_id="late"), 10004),
        ("changed value", dict(body, qty=0.02), 10004),
        # The number as written is what is signed: 0.010 is not 0.01.
        ("number rewritten", json.dumps(body).replace('"qty": 0.01', '"qty": 0.010'), 10004),
        ("wrong secret", signed(LINEAR, secret="wrong"), 10004),
        ("unknown key", signed(LINEAR, key="nobody"), 10003),
    ]
    # The signing members in the query and the order unsigned in the body.
    stamp = int(time.time() * 1000)
    query_params = {"api_key": "test-key", "recv_window": 1500, "timestamp": stamp}
    query = "&".join(f"{n}={v}" for n, v in sorted(query_params.items())) + f"&sign={sign(query_params)}"
    for name, sent, code in cases:
        answer = await post(fake, session, path, sent)
        assert answer["ret_code"] == code, name
        assert answer["result"] is None, name
    in_query = await post(fake, session, path, LINEAR, query=query)
    assert (in_query["ret_code"], in_query["ret_msg"]) == (10003, "Invalid api_key.")
    sign_refusal = await post(fake, session, path, dict(body, order_link_id="late"))
    assert sign_refusal["ret_msg"] == "error sign!"
    assert await fake_orders(fake) == 0


async def fake_orders(fake) -> int:
    return sum(len(orders) for orders in fake.venue.orders.values())


@pytest.mark.parametrize("path,base,change,message", [
    ("usdt", LINEAR, {"qty": "0.01"}, "qty must be a number"),
    ("usdt", LINEAR, {"price": "20000"}, "price must be a number"),
    ("usdt", LINEAR, {"position_idx": "0"}, "position_idx must be an integer"),
    ("usdt", LINEAR, {"position_idx": 0.5}, "position_idx must be an integer"),
    ("usdt", LINEAR, {"reduce_only": "false"}, "reduce_only must be a boolean"),
    ("usdt", LINEAR, {"take_profit": "25000"}, "take_profit must be a number"),
    ("usdt", {k: v for k, v in LINEAR.items() if k != "close_on_trigger"}, {}, "close_on_trigger is required"),
    ("inverse", INVERSE, {"qty": 10.5}, "qty must be an integer"),
    ("inverse", INVERSE, {"qty": "10"}, "qty must be an integer"),
    ("inverse", INVERSE, {"reduce_only": "true"}, "reduce_only must be a boolean"),
])
async def test_parameters_in_their_documented_types(fake, session, path, base, change, message):
    answer = await post(fake, session, f"/private/v1/order/create/{path}", signed(dict(base, **change)))
    assert (answer["ret_code"], answer["ret_msg"]) == (10001, message)
    assert fake.requests[-1].signature_ok is True
    assert await fake_orders(fake) == 0
