"""The fake Gate.io's streams: the per-request channel signature, pings,
answers and Gate.io's error objects, unsubscribes by pair, and the private
order frames that REST orders cause."""

import asyncio
import hashlib
import hmac
import json
import sys
import time
from pathlib import Path

import aiohttp
import pytest

REPO = Path(__file__).resolve().parents[2]
if str(REPO) not in sys.path:
    sys.path.insert(0, str(REPO))

# The fake and the HTTP session are the REST tests' fixtures.
from tests.python.test_fake_gateio import LIMIT_BUY, ORDERS, call, fake, session  # noqa: E402,F401


def signed(channel: str, event: str, payload: list, key="test-key", secret="test-secret", stamp=None) -> dict:
    stamp = int(time.time()) if stamp is None else stamp
    sign = hmac.new(secret.encode(), f"channel={channel}&event={event}&time={stamp}".encode(),
                    hashlib.sha512).hexdigest()
    return {"time": stamp, "id": 7, "channel": channel, "event": event, "payload": payload,
            "auth": {"method": "api_key", "KEY": key, "SIGN": sign}}


async def ask(ws, frame: dict) -> dict:
    await ws.send_str(json.dumps(frame))
    return json.loads(await asyncio.wait_for(ws.receive_str(), 5))


async def connect(fake, session, path: str):
    return await session.ws_connect(f"wss://127.0.0.1:{fake.port}{path}", ssl=fake.client_ssl_context())


@pytest.mark.parametrize(
    "make, error",
    [
        (lambda: signed("spot.orders", "subscribe", ["!all"]), None),
        (lambda: signed("spot.orders", "subscribe", ["!all"], secret="other"), (4, "signature mismatch")),
        (lambda: signed("spot.orders", "subscribe", ["!all"], key="nobody"), (4, "invalid key")),
        (lambda: signed("spot.orders", "subscribe", ["!all"], stamp=int(time.time()) - 120), (4, "request expired")),
        (lambda: {"time": int(time.time()), "channel": "spot.orders", "event": "subscribe", "payload": ["!all"]},
         (4, "authentication required")),
        (lambda: {"time": int(time.time()), "channel": "spot.trades", "event": "subscribe", "payload": ["NOPE_USDT"]},
         (2, "unknown currency pair NOPE_USDT")),
    ],
    ids=["accepted", "wrong-secret", "unknown-key", "expired", "unsigned", "unknown-pair"],
)
async def test_requests_are_answered_with_their_id_or_an_error_object(fake, session, make, error):
    ws = await connect(fake, session, "/ws/v4/")
    answer = await ask(ws, make())
    assert answer["event"] == "subscribe"
    if error is None:
        assert answer["id"] == 7 and answer["result"] == {"status": "success"}
    else:
        assert answer["error"] == {"code": error[0], "message": error[1]}
        assert answer["result"] == {"status": "fail"}
    await ws.close()


async def test_ping_unsubscribe_by_pair_and_rest_orders_pushed(fake, session):
    ws = await connect(fake, session, "/ws/v4/")
    pong = await ask(ws, {"time": int(time.time()), "channel": "spot.ping"})
    assert pong["channel"] == "spot.pong"
    # The request time is in seconds, as on every request.
    refused = await ask(ws, {"time": int(time.time() * 1000), "channel": "spot.ping"})
    assert refused["error"]["code"] == 2 and refused["result"] == {"status": "fail"}
    for pair in ("BTC_USDT", "ETH_USDT"):
        answer = await ask(ws, {"time": int(time.time()), "channel": "spot.order_book_update",
                                "event": "subscribe", "payload": [pair, "100ms"]})
        assert answer["result"] == {"status": "success"}
    answer = await ask(ws, {"time": int(time.time()), "channel": "spot.order_book_update",
                            "event": "unsubscribe", "payload": ["BTC_USDT", "100ms"]})
    assert answer["result"] == {"status": "success"}
    sessions = fake.venue.streams.state()
    assert sessions[0]["topics"] == ["spot.order_book_update.ETH_USDT"]
    # Without a payload every pair of the channel goes.
    await ask(ws, {"time": int(time.time()), "channel": "spot.order_book_update", "event": "unsubscribe"})
    assert fake.venue.streams.state()[0]["topics"] == []

    assert (await ask(ws, signed("spot.orders", "subscribe", ["!all"])))["result"]["status"] == "success"
    status, order = await call(fake, session, "POST", ORDERS, body=LIMIT_BUY)
    assert status == 200
    push = json.loads(await asyncio.wait_for(ws.receive_str(), 5))
    assert push["channel"] == "spot.orders" and push["event"] == "update"
    record = push["result"][0]
    assert record["id"] == order["id"] and record["event"] == "put" and record["currency_pair"] == "BTC_USDT"
    assert isinstance(record["create_time_ms"], str)
    await ws.close()


CALL = "BTC_USDT-20300628-60000-C"
PUT = "BTC_USDT-20300628-60000-P"


async def test_options_account_topics_follow_contracts_and_rest_orders_are_pushed(fake, session):
    status, account = await call(fake, session, "GET", "/api/v4/options/accounts")
    assert status == 200 and isinstance(account["user"], int)
    user = str(account["user"])
    ws = await connect(fake, session, "/v4/ws")
    refused = await ask(ws, signed("options.orders", "subscribe", [user, "BTC_USDT-20300628-1-C"]))
    assert refused["error"] == {"code": 2, "message": "unknown contract BTC_USDT-20300628-1-C"}
    unsigned = await ask(ws, {"time": int(time.time()), "channel": "options.orders", "event": "subscribe",
                              "payload": [CALL]})
    assert unsigned["error"]["code"] == 4
    # [user id, contract] as Gate.io documents it: the contract alone, or
    # another account's user id, is refused.
    for payload, message in (([CALL], "payload must be [user id, contract]"),
                             (["1", CALL], "user id 1 is not this account's")):
        refused = await ask(ws, signed("options.orders", "subscribe", payload))
        assert refused["error"] == {"code": 2, "message": message}
    assert (await ask(ws, signed("options.orders", "subscribe", [user, PUT])))["result"]["status"] == "success"
    assert (await ask(ws, signed("options.positions", "subscribe", [user, "!all"])))["result"]["status"] == "success"
    assert sorted(fake.venue.streams.state()[0]["topics"]) == ["options.orders." + PUT, "options.positions.!all"]

    order = {"contract": CALL, "size": 2, "price": "0", "tif": "ioc", "text": "t-o"}
    status, filled = await call(fake, session, "POST", "/api/v4/options/orders", body=json.dumps(order))
    assert status == 200
    # The session follows the put's orders only: the call's fill brings its position alone.
    push = json.loads(await asyncio.wait_for(ws.receive_str(), 5))
    assert push["channel"] == "options.positions" and "time_ms" not in push
    assert push["result"] == [{"entry_price": 125.0, "realised_pnl": 0, "size": 2, "contract": CALL, "user": "10001",
                               "time": push["result"][0]["time"], "time_ms": push["result"][0]["time_ms"]}]

    assert (await ask(ws, signed("options.orders", "subscribe", [user, "!all"])))["result"]["status"] == "success"
    resting = {"contract": PUT, "size": -1, "price": "30000", "tif": "gtc", "text": "t-r"}
    _, placed = await call(fake, session, "POST", "/api/v4/options/orders", body=json.dumps(resting))
    # Both subscriptions hold the put: one frame per push, not one per subscription.
    push = json.loads(await asyncio.wait_for(ws.receive_str(), 5))
    record = push["result"][0]
    assert push["channel"] == "options.orders" and record["id"] == placed["id"]
    assert (record["finish_as"], record["size"], record["left"], record["tif"]) == ("_new", -1, -1, "gtc")
    assert isinstance(record["create_time"], int) and record["time_ms"] >= record["create_time"] * 1000
    await call(fake, session, "DELETE", f"/api/v4/options/orders/{placed['id']}")
    push = json.loads(await asyncio.wait_for(ws.receive_str(), 5))
    assert push["result"][0]["finish_as"] == "cancelled"

    answer = await ask(ws, signed("options.orders", "unsubscribe", [user, PUT]))
    assert answer["result"]["status"] == "success"
    assert sorted(fake.venue.streams.state()[0]["topics"]) == ["options.orders.!all", "options.positions.!all"]
    await ws.close()


async def test_futures_account_channels_name_the_user_id_of_the_futures_account(fake, session):
    status, account = await call(fake, session, "GET", "/api/v4/futures/usdt/accounts")
    assert status == 200 and account["currency"] == "USDT" and isinstance(account["user"], int)
    user = str(account["user"])
    status, other = await call(fake, session, "GET", "/api/v4/futures/usdt/accounts", key="", secret="")
    assert status == 200 and other["user"] != account["user"]

    ws = await connect(fake, session, "/v4/ws/usdt")
    # Gate.io's payload is [user id, contract]: the contract alone, or
    # another account's user id, is refused.
    for payload, message in ((["!all"], "payload must be [user id, contract]"),
                             ([str(other["user"]), "!all"], f"user id {other['user']} is not this account's"),
                             ([user, "NOPE_USDT"], "unknown contract NOPE_USDT")):
        refused = await ask(ws, signed("futures.orders", "subscribe", payload))
        assert refused["error"] == {"code": 2, "message": message}
    assert (await ask(ws, signed("futures.orders", "subscribe", [user, "!all"])))["result"]["status"] == "success"
    assert (await ask(ws, signed("futures.positions", "subscribe", [user, "ETH_USDT"])))["result"]["status"] == \
        "success"
    assert (await ask(ws, signed("futures.balances", "subscribe", [user])))["result"]["status"] == "success"
    assert sorted(fake.venue.streams.state()[0]["topics"]) == [
        "futures.balances", "futures.orders.!all", "futures.positions.ETH_USDT"]

    # A BTC_USDT market fill: its order comes (every contract is followed),
    # its position does not (the session follows ETH_USDT's alone).
    order = {"contract": "BTC_USDT", "size": 2, "price": "0", "tif": "ioc", "text": "t-f"}
    status, filled = await call(fake, session, "POST", "/api/v4/futures/usdt/orders", body=json.dumps(order))
    assert status == 200
    push = json.loads(await asyncio.wait_for(ws.receive_str(), 5))
    assert push["channel"] == "futures.orders" and push["result"][0]["id"] == filled["id"]
    assert push["result"][0]["user"] == user
    with pytest.raises(asyncio.TimeoutError):
        await asyncio.wait_for(ws.receive_str(), 0.2)
    answer = await ask(ws, signed("futures.positions", "unsubscribe", [user, "ETH_USDT"]))
    assert answer["result"]["status"] == "success"
    await ws.close()


@pytest.mark.parametrize("fire, first", [(False, None), (True, "autoorders"), (True, "orders")],
                         ids=["waiting", "fired-autoorders-first", "fired-orders-first"])
async def test_a_price_triggered_orders_pushes_can_come_before_its_reply(fake, session, fire, first):
    # Gate.io pushes a new price-triggered order (futures.autoorders) as
    # soon as it holds it; scripted, the reply waits, and the order may even
    # trigger and fill (its placed order on futures.orders) before it goes.
    _, account = await call(fake, session, "GET", "/api/v4/futures/usdt/accounts")
    user = str(account["user"])
    ws = await connect(fake, session, "/v4/ws/usdt")
    for channel in ("futures.autoorders", "futures.orders"):
        assert (await ask(ws, signed(channel, "subscribe", [user, "!all"])))["result"]["status"] == "success"
    path = "/api/v4/futures/usdt/price_orders"
    fault = {"method": "POST", "reply_after_s": 1.0, **({"fire": True, "first": first} if fire else {})}
    fake.script(path, fault)
    order = {"initial": {"contract": "BTC_USDT", "size": -3, "price": "0", "tif": "ioc"},
             "trigger": {"strategy_type": 0, "price_type": 2, "price": "26000", "rule": 2}}
    reply = asyncio.ensure_future(call(fake, session, "POST", path, body=json.dumps(order)))
    pushes = []
    for _ in range(3 if fire else 1):
        push = json.loads(await asyncio.wait_for(ws.receive_str(), 5))
        record = push["result"][0]
        pushes.append((push["channel"], record.get("status"), record.get("finish_as")))
    assert not reply.done(), "every push went out before the reply"
    status, placed = await reply
    assert status == 200 and set(placed) == {"id"}
    waiting = ("futures.autoorders", "open", None)
    if not fire:
        assert pushes == [waiting]
        assert [o["id"] for o in fake.venue.command({"cmd": "account_state"})["price_orders"]] == [placed["id"]]
    else:
        fired = [("futures.autoorders", "finished", "succeeded"), ("futures.orders", "finished", "filled")]
        assert pushes == [waiting] + (fired if first == "autoorders" else fired[::-1])
        state = fake.venue.command({"cmd": "account_state"})
        assert state["price_orders"] == [] and state["positions"] == {"BTC_USDT": -3}
    # Scripted once: the next placement is answered at once and fires nothing.
    started = time.monotonic()
    _, again = await call(fake, session, "POST", path, body=json.dumps(order))
    assert time.monotonic() - started < 0.75 and again["id"] in \
        [o["id"] for o in fake.venue.command({"cmd": "account_state"})["price_orders"]]
    await ws.close()


async def test_a_scripted_login_refusal_refuses_the_signed_private_requests(fake, session):
    # Gate.io has no login: each private request is signed, and refused with
    # Gate.io's error object while a refusal is scripted.
    status, account = await call(fake, session, "GET", "/api/v4/futures/usdt/accounts")
    user = str(account["user"])
    fake.venue.command({"cmd": "stream_refuse_login", "times": 1, "ret_msg": "invalid key"})
    ws = await connect(fake, session, "/v4/ws/usdt")
    refused = await ask(ws, signed("futures.orders", "subscribe", [user, "!all"]))
    assert refused["error"] == {"code": 4, "message": "invalid key"} and refused["result"] == {"status": "fail"}
    # Public channels are not signed and not refused.
    assert (await ask(ws, {"time": int(time.time()), "id": 8, "channel": "futures.trades", "event": "subscribe",
                           "payload": ["BTC_USDT"]}))["result"]["status"] == "success"
    assert (await ask(ws, signed("futures.orders", "subscribe", [user, "!all"])))["result"]["status"] == "success"
    await ws.close()


async def test_an_outage_cuts_the_streams_and_refuses_new_ones_for_its_time(fake, session):
    ws = await connect(fake, session, "/v4/ws/usdt")
    assert fake.venue.command({"cmd": "stream_outage", "path": "/v4/ws/usdt", "seconds": 0.3}) == {"dropped": 1}
    message = await asyncio.wait_for(ws.receive(), 5)
    assert message.type in (aiohttp.WSMsgType.CLOSE, aiohttp.WSMsgType.CLOSED, aiohttp.WSMsgType.ERROR)
    with pytest.raises(aiohttp.WSServerHandshakeError):
        await connect(fake, session, "/v4/ws/usdt")
    await asyncio.sleep(0.4)
    again = await connect(fake, session, "/v4/ws/usdt")
    await again.close()
