"""The fake Bybit's streams: the login check, pings, acknowledgements and
refusals as Bybit answers them, pushes to the holders of a topic, dropped
connections, and the private order frames that REST orders cause."""

import asyncio
import hashlib
import hmac
import json
import sys
import time
from pathlib import Path

from decimal import Decimal

import aiohttp
import pytest

REPO = Path(__file__).resolve().parents[2]
if str(REPO) not in sys.path:
    sys.path.insert(0, str(REPO))

# The fake and the HTTP session are the REST tests' fixtures.
from tests.python.test_fake_bybit import LIMIT_BUY, SPOT_LIMIT, fake, post, session  # noqa: E402,F401
from tests.python.fake_fixtures import ask, connect  # noqa: E402


def login(key="test-key", secret="test-secret", expires=None, as_text=False) -> dict:
    expires = expires if expires is not None else int(time.time() * 1000) + 10_000
    signature = hmac.new(secret.encode(), f"GET/realtime{expires}".encode(), hashlib.sha256).hexdigest()
    return {"op": "auth", "args": [key, str(expires) if as_text else expires, signature]}


# The frames are made when the test runs: a login made at collection time
# may have expired by then.
@pytest.mark.parametrize(
    "make, answer",
    [
        (lambda: login(), (True, "")),
        (lambda: login(secret="other-secret"), (False, "Invalid sign")),
        (lambda: login(key="unknown"), (False, "Invalid apikey")),
        (lambda: login(expires=int(time.time() * 1000) - 1), (False, "Params Error")),
        (lambda: {"op": "auth", "args": ["test-key"]}, (False, "Params Error")),
        # Bybit documents the expiry as a number.
        (lambda: login(as_text=True), (False, "Params Error")),
    ],
    ids=["accepted", "wrong-signature", "unknown-key", "expired", "short", "expiry-as-text"],
)
async def test_login_is_checked(fake, session, make, answer):
    async with await connect(fake, session, "/v5/private") as ws:
        reply = await ask(ws, make())
        assert (reply["success"], reply["ret_msg"], reply["op"]) == (*answer, "auth")


async def test_private_topics_need_a_login_and_acks_echo_the_request_id(fake, session):
    async with await connect(fake, session, "/v5/private") as ws:
        refused = await ask(ws, {"op": "subscribe", "args": ["order"], "req_id": "order"})
        assert (refused["success"], refused["ret_msg"], refused["req_id"]) == (False, "Request not authorized", "order")
        assert (await ask(ws, login()))["success"]
        ok = await ask(ws, {"op": "subscribe", "args": ["order"], "req_id": "order"})
        assert (ok["success"], ok["op"], ok["req_id"]) == (True, "subscribe", "order")
        again = await ask(ws, {"op": "subscribe", "args": ["order"], "req_id": "order"})
        assert again["success"] is False and "already subscribed" in again["ret_msg"]
        pong = await ask(ws, {"op": "ping", "req_id": "7"})
        assert (pong["op"], pong["req_id"]) == ("pong", "7")


async def test_public_subscriptions_pushes_and_refusals(fake, session):
    async with await connect(fake, session, "/v5/public/linear") as ws:
        pong = await ask(ws, {"op": "ping"})
        assert (pong["success"], pong["ret_msg"], pong["op"]) == (True, "pong", "ping")
        bad_depth = await ask(ws, {"op": "subscribe", "args": ["orderbook.51.BTCUSDT"], "req_id": "a"})
        assert bad_depth["ret_msg"] == "error:handler not found,topic:orderbook.51.BTCUSDT"
        fake.venue.command({"cmd": "stream_refuse", "topic": "tickers.BTCUSDT", "ret_msg": "error:no"})
        assert (await ask(ws, {"op": "subscribe", "args": ["tickers.BTCUSDT"]}))["ret_msg"] == "error:no"
        assert (await ask(ws, {"op": "subscribe", "args": ["orderbook.50.BTCUSDT"], "req_id": "b"}))["success"]
        reached = fake.venue.command({"cmd": "stream_push", "path": "/v5/public/linear",
                                      "topic": "orderbook.50.ETHUSDT", "message": {"n": 0}})
        assert reached["reached"] == 0  # nobody holds ETH
        fake.venue.command({"cmd": "stream_push", "path": "/v5/public/linear", "topic": "orderbook.50.BTCUSDT",
                            "message": {"n": 1}, "count": 2})
        assert [json.loads(await ws.receive_str()) for _ in range(2)] == [{"n": 1}, {"n": 1}]
        assert (await ask(ws, {"op": "unsubscribe", "args": ["orderbook.50.BTCUSDT"], "req_id": "b"}))["success"]
        state = fake.venue.command({"cmd": "stream_state"})
        assert state["sessions"][0]["topics"] == []


async def test_dropped_connections_end_without_a_close_frame(fake, session):
    ws = await connect(fake, session, "/v5/public/linear")
    assert fake.venue.command({"cmd": "stream_drop"})["dropped"] == 1
    message = await asyncio.wait_for(ws.receive(), 5)
    assert message.type in (aiohttp.WSMsgType.CLOSED, aiohttp.WSMsgType.ERROR)
    await ws.close()


async def test_rest_orders_emit_private_order_frames(fake, session):
    async with await connect(fake, session, "/v5/private") as ws:
        assert (await ask(ws, login()))["success"]
        assert (await ask(ws, {"op": "subscribe", "args": ["order"]}))["success"]
        market = dict(LIMIT_BUY, orderType="Market", orderLinkId="bot-1-market")
        market.pop("price")
        status, body = await post(fake, session, "/v5/order/create", market)
        assert (status, body["retCode"]) == (200, 0)
        steps = [json.loads(await asyncio.wait_for(ws.receive_str(), 5)) for _ in range(3)]
        orders = [step["data"][0] for step in steps]
        assert [o["orderStatus"] for o in orders] == ["New", "PartiallyFilled", "Filled"]
        assert {o["orderLinkId"] for o in orders} == {"bot-1-market"}
        assert all(step["topic"] == "order" and o["category"] == "linear" for step, o in zip(steps, orders))
        assert [o["cumExecQty"] for o in orders] == ["0", "0.0005", "0.001"]

        resting = dict(LIMIT_BUY, orderLinkId="bot-1-limit")
        await post(fake, session, "/v5/order/create", resting)
        assert json.loads(await ws.receive_str())["data"][0]["orderStatus"] == "New"
        await post(fake, session, "/v5/order/cancel", {"category": "linear", "symbol": "BTCUSDT",
                                                       "orderLinkId": "bot-1-limit"})
        assert json.loads(await ws.receive_str())["data"][0]["orderStatus"] == "Cancelled"


async def subscribed_orders(fake, session):
    ws = await connect(fake, session, "/v5/private")
    assert (await ask(ws, login()))["success"]
    assert (await ask(ws, {"op": "subscribe", "args": ["order"]}))["success"]
    return ws


STOP_BUY = {"category": "linear", "symbol": "BTCUSDT", "side": "Buy", "orderType": "Market", "qty": "0.01",
            "triggerPrice": "30500", "triggerDirection": 1, "timeInForce": "GTC", "reduceOnly": False,
            "positionIdx": 0, "orderLinkId": "bot-1-stop"}
# The same stop on inverse: BTCUSD in contracts of one USD.
INVERSE_STOP_BUY = dict(STOP_BUY, category="inverse", symbol="BTCUSD", qty="300")
STOPS = [STOP_BUY, INVERSE_STOP_BUY]


# docs/v5/order/create-order: a linear or inverse conditional order's
# triggerPrice is a price text, its triggerDirection 1 or 2.
@pytest.mark.parametrize("stop", STOPS, ids=["linear", "inverse"])
@pytest.mark.parametrize(("change", "message"), [
    ({"triggerPrice": "0"}, "params error: triggerPrice invalid"),
    ({"triggerPrice": "-30500"}, "params error: triggerPrice invalid"),
    ({"triggerPrice": "soon"}, "params error: triggerPrice invalid"),
    ({"triggerPrice": 30500}, "params error: triggerPrice invalid"),
    ({"triggerDirection": None}, "params error: triggerDirection invalid"),
    ({"triggerDirection": 3}, "params error: triggerDirection invalid"),
], ids=["zero", "negative", "not-a-number", "a-json-number", "no-direction", "unknown-direction"])
async def test_a_contract_conditional_order_is_refused_as_bybit_refuses_bad_params(fake, session, stop, change,
                                                                                  message):
    body = {key: value for key, value in {**stop, **change}.items() if value is not None}
    async with await subscribed_orders(fake, session) as ws:
        _, refused = await post(fake, session, "/v5/order/create", body)
        assert (refused["retCode"], refused["retMsg"]) == (10001, message)
        # Nothing was placed, nothing told: the next push is the next order's.
        _, placed = await post(fake, session, "/v5/order/create", stop)
        assert placed["retCode"] == 0
        assert await pushed_statuses(ws, 1) == [("bot-1-stop", "Untriggered", "UNKNOWN", "EC_NoError")]
    assert [o["orderLinkId"] for o in fake.venue.orders] == ["bot-1-stop"]


# Triggered, a conditional market order fills at the price reached and moves
# the position in the market's own unit (BTC on linear, USD contracts on
# inverse), told on the order and position streams.
@pytest.mark.parametrize("stop", STOPS, ids=["linear", "inverse"])
async def test_a_contract_conditional_order_fills_at_its_trigger(fake, session, stop):
    from tests.python.test_fake_bybit import get

    category, symbol = stop["category"], stop["symbol"]
    async with await subscribed_orders(fake, session) as ws:
        assert (await ask(ws, {"op": "subscribe", "args": ["position"]}))["success"]
        _, placed = await post(fake, session, "/v5/order/create", stop)
        assert placed["retCode"] == 0
        assert await pushed_statuses(ws, 1) == [("bot-1-stop", "Untriggered", "UNKNOWN", "EC_NoError")]
        _, listed, _ = await get(fake, session, "/v5/order/realtime", f"category={category}&symbol={symbol}")
        [waiting] = listed["result"]["list"]
        assert (waiting["orderStatus"], waiting["stopOrderType"], waiting["triggerPrice"],
                waiting["triggerDirection"]) == ("Untriggered", "Stop", "30500", 1)
        fired = fake.venue.command({"cmd": "trigger_order", "orderLinkId": "bot-1-stop", "price": "30520"})
        assert fired["status"] == "Filled"
        frames = [json.loads(await asyncio.wait_for(ws.receive_str(), 5)) for _ in range(3)]
    orders = [f["data"][0] for f in frames if f["topic"] == "order"]
    [position] = [f["data"][0] for f in frames if f["topic"] == "position"]
    assert [(o["orderStatus"], o["category"]) for o in orders] == [("Triggered", category), ("Filled", category)]
    assert (orders[-1]["cumExecQty"], orders[-1]["avgPrice"], orders[-1]["leavesQty"]) == (stop["qty"], "30520", "0")
    assert (position["category"], position["side"], position["size"]) == (category, "Buy", stop["qty"])
    assert fake.venue.command({"cmd": "account_state"})["positions"] == {
        f"{category}:{symbol}": {"size": stop["qty"], "avg": "30520"}}


async def pushed_statuses(ws, count: int) -> list[tuple[str, str, str, str]]:
    orders = [json.loads(await asyncio.wait_for(ws.receive_str(), 5))["data"][0] for _ in range(count)]
    return [(o["orderLinkId"], o["orderStatus"], o["cancelType"], o["rejectReason"]) for o in orders]


# A conditional order ends without a fill: cancelled before its trigger (over
# REST or in Bybit's app) it is Deactivated, triggered and refused it is
# Triggered then Rejected with its reason. /v5/order/realtime still lists it
# by its orderLinkId, ended; nothing moved the position.
@pytest.mark.parametrize(("how", "pushed"), [
    ("rest", [("Deactivated", "CancelByUser", "EC_NoError")]),
    ("Deactivated", [("Deactivated", "CancelByUser", "EC_NoError")]),
    ("Rejected", [("Triggered", "UNKNOWN", "EC_NoEnoughQtyToFill"), ("Rejected", "UNKNOWN", "EC_NoEnoughQtyToFill")]),
], ids=["cancelled-over-rest", "cancelled-in-the-app", "rejected-at-the-trigger"])
@pytest.mark.parametrize("stop", STOPS, ids=["linear", "inverse"])
async def test_a_conditional_order_ends_without_a_fill_as_bybit_tells_it(fake, session, how, pushed, stop):
    from tests.python.test_fake_bybit import get

    category, symbol = stop["category"], stop["symbol"]
    async with await subscribed_orders(fake, session) as ws:
        status, body = await post(fake, session, "/v5/order/create", stop)
        assert (status, body["retCode"]) == (200, 0)
        assert await pushed_statuses(ws, 1) == [("bot-1-stop", "Untriggered", "UNKNOWN", "EC_NoError")]
        if how == "rest":
            _, cancelled = await post(fake, session, "/v5/order/cancel", {"category": category, "symbol": symbol,
                                                                          "orderLinkId": "bot-1-stop"})
            assert cancelled["retCode"] == 0
        else:
            ended = fake.venue.command({"cmd": "end_conditional", "orderLinkId": "bot-1-stop", "status": how,
                                        "rejectReason": "EC_NoEnoughQtyToFill"})
            assert (ended["status"], ended["pushed"]) == (how, len(pushed))
        assert await pushed_statuses(ws, len(pushed)) == [("bot-1-stop", *step) for step in pushed]
    _, listed, _ = await get(fake, session, "/v5/order/realtime",
                             f"category={category}&orderLinkId=bot-1-stop&symbol={symbol}")
    assert [o["orderStatus"] for o in listed["result"]["list"]] == [pushed[-1][0]]
    _, open_orders, _ = await get(fake, session, "/v5/order/realtime", f"category={category}&symbol={symbol}")
    assert open_orders["result"]["list"] == []
    assert fake.venue.command({"cmd": "account_state"})["positions"] == {}
    with pytest.raises(KeyError):
        fake.venue.command({"cmd": "trigger_order", "orderLinkId": "bot-1-stop"})


async def test_only_a_waiting_conditional_order_ends_by_itself_and_only_as_bybit_documents(fake, session):
    await post(fake, session, "/v5/order/create", STOP_BUY)
    for bad in ({"status": "Cancelled"}, {"status": "Filled"},
                {"status": "Rejected", "rejectReason": "Margin is insufficient"}):
        with pytest.raises(KeyError):
            fake.venue.command({"cmd": "end_conditional", "orderLinkId": "bot-1-stop", **bad})
    # A resting limit order is cancelled as before: Cancelled, not Deactivated.
    await post(fake, session, "/v5/order/create", dict(LIMIT_BUY, orderLinkId="bot-1-limit"))
    with pytest.raises(KeyError):
        fake.venue.command({"cmd": "end_conditional", "orderLinkId": "bot-1-limit", "status": "Deactivated"})
    assert sorted(o["orderStatus"] for o in fake.venue.orders) == ["New", "Untriggered"]
    # Cancelled all at once, each ends as a cancel of it would.
    _, cancelled = await post(fake, session, "/v5/order/cancel-all", {"category": "linear", "symbol": "BTCUSDT"})
    assert cancelled["retCode"] == 0
    ended = fake.venue.command({"cmd": "account_state"})["ended"]
    assert sorted((o["orderLinkId"], o["orderStatus"]) for o in ended) == [("bot-1-limit", "Cancelled"),
                                                                          ("bot-1-stop", "Deactivated")]


# Spot conditional orders (docs/v5/order/create-order, orderFilter
# "StopOrder"): Market or Limit with a triggerPrice and no triggerDirection.
SPOT_STOP_SELL = {"category": "spot", "symbol": "BTCUSDT", "side": "Sell", "orderType": "Market", "qty": "0.01",
                  "orderFilter": "StopOrder", "triggerPrice": "29500", "orderLinkId": "spot-stop"}


@pytest.mark.parametrize(("change", "message"), [
    ({"triggerPrice": None}, "params error: triggerPrice invalid"),
    ({"triggerPrice": "0"}, "params error: triggerPrice invalid"),
    ({"triggerPrice": 29500}, "params error: triggerPrice invalid"),
    ({"orderFilter": None}, "params error: triggerPrice needs orderFilter StopOrder"),
    ({"orderFilter": "Stop"}, "params error: orderFilter invalid"),
], ids=["no-trigger", "zero-trigger", "trigger-as-number", "no-filter", "unknown-filter"])
async def test_a_spot_conditional_order_is_refused_as_bybit_refuses_bad_params(fake, session, change, message):
    body = {k: v for k, v in dict(SPOT_STOP_SELL, **change).items() if v is not None}
    _, refused = await post(fake, session, "/v5/order/create", body)
    assert (refused["retCode"], refused["retMsg"]) == (10001, message)
    assert fake.venue.orders == []


async def test_a_spot_conditional_order_waits_apart_and_fills_at_its_trigger(fake, session):
    from tests.python.test_fake_bybit import get

    coins = fake.venue.command({"cmd": "account_state"})["coins"]
    async with await subscribed_orders(fake, session) as ws:
        _, placed = await post(fake, session, "/v5/order/create", SPOT_STOP_SELL)
        assert placed["retCode"] == 0
        waiting = json.loads(await asyncio.wait_for(ws.receive_str(), 5))["data"][0]
        assert (waiting["orderStatus"], waiting["stopOrderType"], waiting["triggerPrice"], waiting["category"]) == (
            "Untriggered", "Stop", "29500", "spot")
        # A plain order beside it.
        await post(fake, session, "/v5/order/create", dict(SPOT_LIMIT, orderLinkId="spot-limit"))
        await ws.receive_str()
        listed = {}
        for name, query in (("every kind", "category=spot"), ("plain", "category=spot&orderFilter=Order"),
                            ("conditional", "category=spot&orderFilter=StopOrder")):
            _, answer, _ = await get(fake, session, "/v5/order/realtime", query)
            listed[name] = sorted(o["orderLinkId"] for o in answer["result"]["list"])
        assert listed == {"every kind": ["spot-limit", "spot-stop"], "plain": ["spot-limit"],
                          "conditional": ["spot-stop"]}
        fake.script("/v5/order/realtime", {"orders_only": True}, times=1)
        _, classic, _ = await get(fake, session, "/v5/order/realtime", "category=spot")
        assert [o["orderLinkId"] for o in classic["result"]["list"]] == ["spot-limit"]
        # Spot cancels a plain order unless told: the conditional one is not found there.
        for filter_ in ("Order", None):
            cancel = {"category": "spot", "symbol": "BTCUSDT", "orderLinkId": "spot-stop"}
            if filter_:
                cancel["orderFilter"] = filter_
            _, refused = await post(fake, session, "/v5/order/cancel", cancel)
            assert (refused["retCode"], refused["retMsg"]) == (170213, "Order does not exist."), filter_
        # Nothing held until the trigger; then sold at the price reached.
        assert fake.venue.command({"cmd": "account_state"})["coins"] == coins
        fired = fake.venue.command({"cmd": "trigger_order", "orderLinkId": "spot-stop", "price": "29400"})
        assert fired["status"] == "Filled"
        steps = [json.loads(await asyncio.wait_for(ws.receive_str(), 5))["data"][0] for _ in range(2)]
        assert [(o["orderStatus"], o["cumExecQty"], o["avgPrice"]) for o in steps] == [
            ("Triggered", "0", ""), ("Filled", "0.01", "29400")]
    after = fake.venue.command({"cmd": "account_state"})["coins"]
    assert Decimal(after["BTC"]) - Decimal(coins["BTC"]) == Decimal("-0.01")
    assert Decimal(after["USDT"]) - Decimal(coins["USDT"]) == Decimal("294")


@pytest.mark.parametrize(("how", "statuses"), [
    ("cancel", ["Deactivated"]), ("cancel-all", ["Deactivated"]), ("unaffordable", ["Triggered", "Cancelled"]),
], ids=["cancelled-under-its-filter", "cancelled-all-under-its-filter", "triggered-without-the-coins"])
async def test_a_spot_conditional_buy_ends_without_a_fill(fake, session, how, statuses):
    buy = dict(SPOT_STOP_SELL, side="Buy", qty="305", triggerPrice="30500")
    async with await subscribed_orders(fake, session) as ws:
        _, placed = await post(fake, session, "/v5/order/create", buy)
        assert placed["retCode"] == 0
        assert await pushed_statuses(ws, 1) == [("spot-stop", "Untriggered", "UNKNOWN", "EC_NoError")]
        if how == "unaffordable":
            fake.venue.coin("USDT").update(walletBalance="100")
            assert fake.venue.command({"cmd": "trigger_order", "orderLinkId": "spot-stop"})["status"] == "Cancelled"
        else:
            path = "/v5/order/cancel" if how == "cancel" else "/v5/order/cancel-all"
            _, cancelled = await post(fake, session, path, {"category": "spot", "symbol": "BTCUSDT",
                                                            "orderLinkId": "spot-stop", "orderFilter": "StopOrder"})
            assert cancelled["retCode"] == 0
        assert [s[1] for s in await pushed_statuses(ws, len(statuses))] == statuses
    state = fake.venue.command({"cmd": "account_state"})
    assert state["orders"] == []
    assert state["coins"]["BTC"] == "0.5"


async def test_a_spot_conditional_limit_order_rests_at_its_trigger_and_its_fills_move_the_coins(fake, session):
    fake.venue.fee_rate = Decimal("0.001")
    coins = fake.venue.command({"cmd": "account_state"})["coins"]
    limit = dict(SPOT_STOP_SELL, side="Buy", orderType="Limit", qty="0.001", price="30600", triggerPrice="30500",
                 timeInForce="GTC")
    async with await subscribed_orders(fake, session) as ws:
        _, placed = await post(fake, session, "/v5/order/create", limit)
        assert placed["retCode"] == 0
        assert fake.venue.command({"cmd": "trigger_order", "orderLinkId": "spot-stop"})["status"] == "New"
        fake.venue.command({"cmd": "fill_order", "orderLinkId": "spot-stop", "qty": "0.0004"})
        fake.venue.command({"cmd": "fill_order", "orderLinkId": "spot-stop"})
        steps = [json.loads(await asyncio.wait_for(ws.receive_str(), 5))["data"][0] for _ in range(5)]
    assert [(o["orderStatus"], o["cumExecQty"]) for o in steps] == [
        ("Untriggered", "0"), ("Triggered", "0"), ("New", "0"), ("PartiallyFilled", "0.0004"), ("Filled", "0.001")]
    assert (steps[-1]["avgPrice"], steps[-1]["cumFeeDetail"]) == ("30600", {"BTC": "0.000001"})
    after = fake.venue.command({"cmd": "account_state"})["coins"]
    # Bought at its price, less the fee in the coin bought.
    assert Decimal(after["BTC"]) - Decimal(coins["BTC"]) == Decimal("0.000999")
    assert Decimal(after["USDT"]) - Decimal(coins["USDT"]) == Decimal("-30.6")
