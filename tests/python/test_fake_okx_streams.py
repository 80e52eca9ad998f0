"""The fake OKX's streams: the login check, the text heartbeat, OKX's answers
and error codes echoing the request's id, books as a snapshot and updates
in one sequence (the checksum deprecated and 0, as OKX documents it), and
the order and position pushes that REST orders cause (every swap of the
account to a "SWAP" subscription), and on the business stream after a
login the algo order pushes of each change of an algo order."""

import asyncio
import base64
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

# The fake and the HTTP session are the REST tests' fixtures.
from tests.python.test_fake_okx import LIMIT_BUY, fake, post, session  # noqa: E402,F401
from tests.python.fake_fixtures import ask, connect  # noqa: E402


def login(key="test-key", secret="test-secret", passphrase="test-passphrase", stamp=None) -> dict:
    stamp = str(stamp if stamp is not None else int(time.time()))
    sign = base64.b64encode(hmac.new(secret.encode(), f"{stamp}GET/users/self/verify".encode(),
                                     hashlib.sha256).digest()).decode()
    return {"op": "login", "args": [{"apiKey": key, "passphrase": passphrase, "timestamp": stamp, "sign": sign}]}


# Made when the test runs: a stamp made at collection time may be stale by then.
@pytest.mark.parametrize(
    "make, path, answer",
    [
        (lambda: login(), "/ws/v5/private", ("login", "0")),
        (lambda: login(secret="other"), "/ws/v5/private", ("error", "60007")),
        (lambda: login(key="unknown"), "/ws/v5/private", ("error", "60005")),
        (lambda: login(passphrase="other"), "/ws/v5/private", ("error", "60024")),
        (lambda: login(stamp=int(time.time()) - 120), "/ws/v5/private", ("error", "60006")),
        # A live key on the demo address, and a demo key on the live one.
        (lambda: login(), "/ws/v5/private?brokerId=9999", ("error", "60032")),
        (lambda: login("demo-key", "demo-secret", "demo-passphrase"), "/ws/v5/private?brokerId=9999", ("login", "0")),
        (lambda: login("demo-key", "demo-secret", "demo-passphrase"), "/ws/v5/private", ("error", "60032")),
    ],
    ids=["accepted", "wrong-sign", "unknown-key", "wrong-passphrase", "stale", "live-on-demo", "demo", "demo-on-live"],
)
async def test_login_is_checked(fake, session, make, path, answer):
    async with await connect(fake, session, path) as ws:
        reply = await ask(ws, make())
        assert (reply["event"], reply["code"]) == answer


async def test_heartbeat_and_answers_name_their_request(fake, session):
    async with await connect(fake, session, "/ws/v5/public") as ws:
        await ws.send_str("ping")
        assert await asyncio.wait_for(ws.receive_str(), 5) == "pong"
        ok = await ask(ws, {"op": "subscribe", "id": "a1", "args": [{"channel": "trades", "instId": "ETH-USDT"}]})
        assert (ok["event"], ok["id"], ok["arg"]) == ("subscribe", "a1", {"channel": "trades", "instId": "ETH-USDT"})
        for arg in ({"channel": "trades", "instId": "XRP-USDT"}, {"channel": "candle1m", "instId": "BTC-USDT"},
                    {"channel": "funding-rate", "instId": "BTC-USDT"},
                    {"channel": "option-trades", "instType": "OPTION", "instFamily": "XRP-USD"}):
            refused = await ask(ws, {"op": "subscribe", "id": "b2", "args": [arg]})
            assert (refused["event"], refused["code"], refused["id"]) == ("error", "60018", "b2"), arg
    async with await connect(fake, session, "/ws/v5/business") as ws:
        ok = await ask(ws, {"op": "subscribe", "args": [{"channel": "candle1H", "instId": "BTC-USDT-SWAP"}]})
        assert ok["event"] == "subscribe" and "id" not in ok
    async with await connect(fake, session, "/ws/v5/private") as ws:
        refused = await ask(ws, {"op": "subscribe", "id": "c3", "args": [{"channel": "orders", "instType": "SPOT"}]})
        assert (refused["event"], refused["code"]) == ("error", "60011")


async def test_books_come_as_a_snapshot_then_updates_in_sequence(fake, session):
    async with await connect(fake, session, "/ws/v5/public") as ws:
        await ask(ws, {"op": "subscribe", "args": [{"channel": "books", "instId": "BTC-USDT"}]})
        snapshot = json.loads(await asyncio.wait_for(ws.receive_str(), 5))
        assert snapshot["action"] == "snapshot"
        book = snapshot["data"][0]
        bids, asks = book["bids"], book["asks"]
        assert (book["checksum"], book["prevSeqId"]) == (0, -1)
        best = bids[0][0]
        reached = fake.venue.command({"cmd": "stream_book_update", "instId": "BTC-USDT",
                                      "bids": [[best, "0", "0", "0"], ["29999.95", "3", "0", "1"]], "asks": []})
        assert reached == {"reached": 1}
        update = json.loads(await asyncio.wait_for(ws.receive_str(), 5))
        assert update["action"] == "update"
        assert update["data"][0]["bids"] == [[best, "0", "0", "0"], ["29999.95", "3", "0", "1"]]
        assert update["data"][0]["checksum"] == 0
        assert update["data"][0]["prevSeqId"] == book["seqId"]
        assert update["data"][0]["seqId"] == book["seqId"] + 1


async def subscribe_swaps(ws) -> None:
    """Logged in, the orders and positions of instrument type "SWAP"."""
    assert (await ask(ws, login()))["code"] == "0"
    for channel in ("orders", "positions"):
        ok = await ask(ws, {"op": "subscribe", "args": [{"channel": channel, "instType": "SWAP"}]})
        assert ok["event"] == "subscribe"


async def test_rest_orders_push_orders_and_positions(fake, session):
    async with await connect(fake, session, "/ws/v5/private") as ws:
        await subscribe_swaps(ws)
        status, reply = await post(fake, session, "/api/v5/trade/order", dict(LIMIT_BUY, ordType="market"))
        assert (status, reply["code"]) == (200, "0")
        pushes = [json.loads(await asyncio.wait_for(ws.receive_str(), 5)) for _ in range(3)]
        orders = [p for p in pushes if p["arg"]["channel"] == "orders"]
        positions = [p for p in pushes if p["arg"]["channel"] == "positions"]
        assert [o["data"][0]["state"] for o in orders] == ["live", "filled"]
        assert orders[0]["arg"]["instType"] == "SWAP" and "uid" in orders[0]["arg"]
        assert positions[0]["data"][0]["instId"] == "BTC-USDT-SWAP"
        assert positions[0]["data"][0]["pos"] == "2"


async def test_a_swap_subscription_hears_every_swap_of_the_account(fake, session):
    # "instFamily" is optional: instType "SWAP" alone takes linear and
    # inverse swaps alike, each position margined in its settlement coin.
    async with await connect(fake, session, "/ws/v5/private") as ws:
        await subscribe_swaps(ws)
        for inst_id, size in (("BTC-USDT-SWAP", "2"), ("BTC-USD-SWAP", "3")):
            status, reply = await post(fake, session, "/api/v5/trade/order",
                                       dict(LIMIT_BUY, instId=inst_id, sz=size, ordType="market"))
            assert (status, reply["code"]) == (200, "0")
        pushes = [json.loads(await asyncio.wait_for(ws.receive_str(), 5)) for _ in range(6)]
        orders = [(p["data"][0]["instId"], p["data"][0]["state"]) for p in pushes if p["arg"]["channel"] == "orders"]
        positions = [(d["instId"], d["pos"], d["ccy"]) for p in pushes if p["arg"]["channel"] == "positions"
                     for d in p["data"]]
        assert orders == [("BTC-USDT-SWAP", "live"), ("BTC-USDT-SWAP", "filled"),
                          ("BTC-USD-SWAP", "live"), ("BTC-USD-SWAP", "filled")]
        assert positions == [("BTC-USDT-SWAP", "2", "USDT"), ("BTC-USD-SWAP", "3", "BTC")]
        assert {p["arg"]["instType"] for p in pushes} == {"SWAP"} and all("instId" not in p["arg"] for p in pushes)


async def test_an_orders_push_lists_the_attached_take_profit_and_stop_loss(fake, session):
    async with await connect(fake, session, "/ws/v5/private") as ws:
        assert (await ask(ws, login()))["code"] == "0"
        ok = await ask(ws, {"op": "subscribe", "args": [{"channel": "orders", "instType": "SWAP"}]})
        assert ok["event"] == "subscribe"
        attached = {"slTriggerPx": "18000", "slOrdPx": "18000"}
        _, reply = await post(fake, session, "/api/v5/trade/order", dict(LIMIT_BUY, attachAlgoOrds=[attached]))
        assert reply["data"][0]["sCode"] == "0"
        push = json.loads(await asyncio.wait_for(ws.receive_str(), 5))
        (entry,) = push["data"][0]["attachAlgoOrds"]
        assert (entry["slTriggerPx"], entry["slOrdPx"], entry["slTriggerPxType"]) == ("18000", "18000", "last")
        assert (push["data"][0]["slTriggerPx"], entry["tpTriggerPx"]) == ("", "")


@pytest.mark.parametrize("level, trade_mode, pushed_as", [("1", "cash", "SPOT"), ("3", "cross", "MARGIN")])
async def test_a_spot_order_is_pushed_under_the_type_of_its_trade_mode(fake, session, level, trade_mode,
                                                                         pushed_as):
    fake.venue.command({"cmd": "set_account_mode", "acctLv": level})
    async with await connect(fake, session, "/ws/v5/private") as ws:
        assert (await ask(ws, login()))["code"] == "0"
        for inst_type in ("SPOT", "MARGIN"):
            ok = await ask(ws, {"op": "subscribe",
                                "args": [{"channel": "orders", "instType": inst_type, "instId": "BTC-USDT"}]})
            assert ok["event"] == "subscribe"
        _, reply = await post(fake, session, "/api/v5/trade/order",
                              {"instId": "BTC-USDT", "tdMode": trade_mode, "side": "buy", "ordType": "limit",
                               "sz": "0.01", "px": "29000"})
        assert reply["data"][0]["sCode"] == "0"
        push = json.loads(await asyncio.wait_for(ws.receive_str(), 5))
        assert (push["arg"]["instType"], push["data"][0]["instType"]) == (pushed_as, pushed_as)
        # Once, under its own type only.
        with pytest.raises(asyncio.TimeoutError):
            await asyncio.wait_for(ws.receive_str(), 0.3)


async def test_scripted_login_refusals_and_outages(fake, session):
    fake.venue.command({"cmd": "stream_refuse_login", "times": 1, "ret_msg": "Invalid apiKey"})
    async with await connect(fake, session, "/ws/v5/private") as ws:
        refused = await ask(ws, login())
        assert (refused["event"], refused["code"], refused["msg"]) == ("error", "60009", "Invalid apiKey")
        assert (await ask(ws, login()))["code"] == "0"
    # An outage cuts the path's connections and refuses new ones for its time.
    async with await connect(fake, session, "/ws/v5/private") as ws:
        assert fake.venue.command({"cmd": "stream_outage", "path": "/ws/v5/private", "seconds": 0.5}) == {
            "dropped": 1}
    with pytest.raises(Exception):
        await connect(fake, session, "/ws/v5/private")


async def test_a_scripted_topic_refusal_runs_out(fake, session):
    fake.venue.command({"cmd": "stream_refuse", "topic": "trades:BTC-USDT", "ret_msg": "refused", "times": 1})
    async with await connect(fake, session, "/ws/v5/public") as ws:
        arg = {"channel": "trades", "instId": "BTC-USDT"}
        assert (await ask(ws, {"op": "subscribe", "args": [arg]}))["event"] == "error"
        assert (await ask(ws, {"op": "subscribe", "args": [arg]}))["event"] == "subscribe"


STOP_SELL = {"instId": "BTC-USDT-SWAP", "tdMode": "cross", "side": "sell", "ordType": "conditional", "sz": "2",
             "slTriggerPx": "29500", "slOrdPx": "-1"}


async def next_push(ws) -> dict:
    return json.loads(await asyncio.wait_for(ws.receive_str(), 5))


async def test_the_algo_orders_channel_is_on_the_business_stream_after_a_login(fake, session):
    arg = {"channel": "orders-algo", "instType": "SWAP"}
    async with await connect(fake, session, "/ws/v5/business") as ws:
        refused = await ask(ws, {"op": "subscribe", "id": "a1", "args": [arg]})
        assert (refused["event"], refused["code"]) == ("error", "60011")
        assert (await ask(ws, login()))["code"] == "0"
        for wrong in ({"channel": "orders-algo", "instType": "OPTION"},
                      {"channel": "orders-algo", "instType": "SWAP", "instId": "XRP-USDT-SWAP"}):
            refused = await ask(ws, {"op": "subscribe", "id": "b2", "args": [wrong]})
            assert (refused["event"], refused["code"]) == ("error", "60018"), wrong
        ok = await ask(ws, {"op": "subscribe", "id": "c3", "args": [arg]})
        assert (ok["event"], ok["arg"]) == ("subscribe", arg)
    # Not a channel of the private stream.
    async with await connect(fake, session, "/ws/v5/private") as ws:
        assert (await ask(ws, login()))["code"] == "0"
        refused = await ask(ws, {"op": "subscribe", "args": [arg]})
        assert (refused["event"], refused["code"]) == ("error", "60018")


async def test_each_change_of_an_algo_order_is_pushed_in_contracts(fake, session):
    async with await connect(fake, session, "/ws/v5/business") as ws:
        assert (await ask(ws, login()))["code"] == "0"
        assert (await ask(ws, {"op": "subscribe", "args": [{"channel": "orders-algo", "instType": "SWAP"}]}))[
            "event"] == "subscribe"
        states = []

        async def place(client_id):
            _, reply = await post(fake, session, "/api/v5/trade/order-algo", dict(STOP_SELL, algoClOrdId=client_id))
            assert reply["data"][0]["sCode"] == "0"
            push = await next_push(ws)
            assert push["arg"] == {"channel": "orders-algo", "instType": "SWAP", "uid": "44705892343619584"}
            (record,) = push["data"]
            assert (record["algoClOrdId"], record["sz"], record["ordIdList"]) == (client_id, "2", [])
            states.append((client_id, record["state"], record["failCode"]))
            return record

        await place("byapi")
        await post(fake, session, "/api/v5/trade/cancel-algos", [{"instId": "BTC-USDT-SWAP", "algoClOrdId": "byapi"}])
        pushed = await next_push(ws)
        states.append(("byapi", pushed["data"][0]["state"], pushed["data"][0]["failCode"]))

        await place("inapp")
        assert fake.venue.command({"cmd": "cancel_algo", "algoClOrdId": "inapp"}) == {"pushed": 1}
        pushed = await next_push(ws)
        states.append(("inapp", pushed["data"][0]["state"], pushed["data"][0]["failCode"]))

        await place("nomargin")
        fake.venue.command({"cmd": "fail_triggers", "failCode": "51008"})
        assert fake.venue.command({"cmd": "trigger_algo", "algoClOrdId": "nomargin"})["ordId"] == ""
        pushed = await next_push(ws)
        states.append(("nomargin", pushed["data"][0]["state"], pushed["data"][0]["failCode"]))

        # The knob ran out: the next trigger places its order.
        await place("fires")
        placed = fake.venue.command({"cmd": "trigger_algo", "algoClOrdId": "fires"})
        pushed = await next_push(ws)
        states.append(("fires", pushed["data"][0]["state"], pushed["data"][0]["failCode"]))
        assert pushed["data"][0]["ordIdList"] == [placed["ordId"]]

        assert states == [("byapi", "live", "0"), ("byapi", "canceled", ""), ("inapp", "live", "0"),
                          ("inapp", "canceled", ""), ("nomargin", "live", "0"), ("nomargin", "order_failed", "51008"),
                          ("fires", "live", "0"), ("fires", "effective", "")]
        # Nothing else was pushed; the failed one placed nothing and moved no position.
        with pytest.raises(asyncio.TimeoutError):
            await asyncio.wait_for(ws.receive_str(), 0.3)
        state = fake.venue.command({"cmd": "account_state"})
        assert state["positions"] == {"BTC-USDT-SWAP": "-2"}
        assert [o["algoClOrdId"] for o in state["ended"]] == ["fires"]
