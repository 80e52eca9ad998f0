"""The fake Binance's streams: acknowledgements and error replies matched by
request id, combined payloads, the listen-key check of user-data streams,
the WebSocket API's subscriptions of the spot and margin accounts,
depth updates that follow the REST snapshot, and the account events that
REST orders cause."""

import asyncio
import hashlib
import hmac
import json
import sys
import time
from decimal import Decimal
from pathlib import Path

import aiohttp
import pytest

REPO = Path(__file__).resolve().parents[2]
if str(REPO) not in sys.path:
    sys.path.insert(0, str(REPO))

from tests.python.test_fake_binance import LIMIT_BUY, call, fake, session, signed  # noqa: E402,F401


async def ask(ws, frame: dict) -> dict:
    await ws.send_str(json.dumps(frame))
    return json.loads(await asyncio.wait_for(ws.receive_str(), 5))


async def connect(fake, session, path: str):
    return await session.ws_connect(f"wss://127.0.0.1:{fake.port}{path}", ssl=fake.client_ssl_context())


async def test_requests_are_answered_by_id_and_refusals_carry_binances_text(fake, session):
    fake.venue.command({"cmd": "stream_refuse", "topic": "nopeusdt@trade", "ret_msg": "Invalid request: nope"})
    async with await connect(fake, session, "/ws") as ws:
        assert await ask(ws, {"method": "SUBSCRIBE", "params": ["btcusdt@trade"], "id": 7}) == {"result": None,
                                                                                               "id": 7}
        assert await ask(ws, {"method": "SUBSCRIBE", "params": ["nopeusdt@trade"], "id": 8}) == {
            "code": 2, "msg": "Invalid request: nope", "id": 8}
        assert await ask(ws, {"method": "LIST_SUBSCRIPTIONS", "id": 9}) == {"result": ["btcusdt@trade"], "id": 9}
        assert (await ask(ws, {"method": "SUBSCRIBE", "params": ["x"], "id": "a"}))["id"] is None
        # Raw events until the combined property is set, then wrapped with the stream name.
        assert fake.venue.push("/ws", "btcusdt@trade", {"e": "trade"}) == 1
        assert json.loads(await ws.receive_str()) == {"e": "trade"}
        assert await ask(ws, {"method": "SET_PROPERTY", "params": ["combined", True], "id": 10}) == {
            "result": None, "id": 10}
        fake.venue.push("/ws", "btcusdt@trade", {"e": "trade"})
        assert json.loads(await ws.receive_str()) == {"stream": "btcusdt@trade", "data": {"e": "trade"}}
        assert await ask(ws, {"method": "UNSUBSCRIBE", "params": ["btcusdt@trade"], "id": 11}) == {
            "result": None, "id": 11}
        assert fake.venue.push("/ws", "btcusdt@trade", {"e": "trade"}) == 0


async def test_user_data_streams_take_only_issued_keys(fake, session):
    with pytest.raises(aiohttp.WSServerHandshakeError):
        await connect(fake, session, "/ws/not-a-key")
    status, body = await call(fake, session, "POST", "/fapi/v1/listenKey")
    assert status == 200
    again = await call(fake, session, "POST", "/fapi/v1/listenKey")
    assert again[1]["listenKey"] == body["listenKey"]  # the active key is handed out again


def subscribe_request(secret="test-secret", key="test-key", stamp=None, request_id=1) -> dict:
    params = {"apiKey": key, "timestamp": stamp if stamp is not None else int(time.time() * 1000)}
    payload = "&".join(f"{k}={params[k]}" for k in sorted(params))
    params["signature"] = hmac.new(secret.encode(), payload.encode(), hashlib.sha256).hexdigest()
    return {"id": request_id, "method": "userDataStream.subscribe.signature", "params": params}


async def test_the_websocket_api_subscribes_the_spot_account_by_signature(fake, session):
    async with await connect(fake, session, "/ws-api/v3") as ws:
        refused = [
            (subscribe_request(secret="wrong"), -1022),
            (subscribe_request(key="nobody"), -2015),
            (subscribe_request(stamp=int(time.time() * 1000) - 60_000), -1021),
        ]
        for request, code in refused:
            answer = await ask(ws, request)
            assert answer["status"] == 400 and answer["error"]["code"] == code, answer
        assert await ask(ws, subscribe_request(request_id="a")) == {"id": "a", "status": 200,
                                                                    "result": {"subscriptionId": 0}}
        assert (await ask(ws, subscribe_request()))["status"] == 400  # one subscription per account
        # The retired listen-key methods.
        assert (await ask(ws, {"id": 3, "method": "userDataStream.start"}))["status"] == 400
        status, _ = await call(fake, session, "POST", "/api/v3/order", signed(LIMIT_BUY))
        assert status == 200
        wrapped = json.loads(await asyncio.wait_for(ws.receive_str(), 5))
        assert wrapped["subscriptionId"] == 0
        report = wrapped["event"]
        assert (report["e"], report["X"], report["s"], Decimal(report["q"])) == ("executionReport", "NEW", "ETHUSDT",
                                                                          Decimal("0.05"))
        # A MARKET order: "p" is 0, the fill's price is "L", the average Z / z.
        market = "quantity=0.01&side=BUY&symbol=BTCUSDT&type=MARKET"
        status, _ = await call(fake, session, "POST", "/api/v3/order", signed(market))
        assert status == 200
        fill = json.loads(await asyncio.wait_for(ws.receive_str(), 5))["event"]
        assert (fill["x"], fill["X"], Decimal(fill["p"])) == ("TRADE", "FILLED", 0)
        assert Decimal(fill["L"]) == Decimal("30000") == Decimal(fill["Z"]) / Decimal(fill["z"])
        assert Decimal(fill["l"]) == Decimal("0.01") and Decimal(fill["Y"]) == Decimal("300")
        terminated = await ask(ws, {"id": 9, "method": "userDataStream.unsubscribe"})
        assert (terminated["subscriptionId"], terminated["event"]["e"]) == (0, "eventStreamTerminated")
        assert json.loads(await asyncio.wait_for(ws.receive_str(), 5)) == {"id": 9, "status": 200, "result": {}}


# (type, its parameters, whether the trigger's NEW is told): what each push
# says of a spot stop, by "x", "X", "o", "w" and whether "W" is there.
SPOT_STOPS = [
    ("STOP_LOSS", "stopPrice=29500", True, [("NEW", "NEW", False, False), ("NEW", "NEW", True, True),
                                            ("TRADE", "FILLED", False, True)]),
    ("STOP_LOSS", "stopPrice=29500", False, [("NEW", "NEW", False, False), ("TRADE", "FILLED", False, True)]),
    ("STOP_LOSS_LIMIT", "price=29400&stopPrice=29500&timeInForce=GTC", True,
     [("NEW", "NEW", False, False), ("NEW", "NEW", True, True)]),
]


@pytest.mark.parametrize(("kind", "params", "told", "steps"), SPOT_STOPS,
                         ids=["stop-loss", "stop-loss-fill-only", "stop-loss-limit"])
async def test_a_spot_stop_tells_its_trigger_only_by_starting_to_work(fake, session, monkeypatch, kind, params,
                                                                      told, steps):
    from tests.fakes import binance as binance_module
    async with await connect(fake, session, "/ws-api/v3") as ws:
        assert (await ask(ws, subscribe_request()))["status"] == 200
        order = f"quantity=0.001&side=SELL&symbol=BTCUSDT&type={kind}&{params}&newClientOrderId=s1"
        status, _ = await call(fake, session, "POST", "/api/v3/order", signed(order))
        assert status == 200
        monkeypatch.setitem(binance_module.BOOK_MID, "BTCUSDT", Decimal("29450"))
        fake.venue.command({"cmd": "trigger_stop", "market": "spot", "clientOrderId": "s1", "told_trigger": told})
        pushes = [json.loads(await asyncio.wait_for(ws.receive_str(), 5))["event"] for _ in steps]
        assert [(p["x"], p["X"], p["w"], "W" in p) for p in pushes] == steps
        assert {p["o"] for p in pushes} == {kind}
        if steps[-1][1] == "FILLED":
            assert Decimal(pushes[-1]["L"]) == Decimal("29450") and Decimal(pushes[-1]["z"]) == Decimal("0.001")
            assert fake.venue.command({"cmd": "open_orders"})["orders"]["spot"] == []
        else:
            (resting,) = fake.venue.command({"cmd": "open_orders"})["orders"]["spot"]
            assert resting["isWorking"] is True and resting["workingTime"] > 0
        # Triggered once only.
        with pytest.raises(KeyError):
            fake.venue.command({"cmd": "trigger_stop", "market": "spot", "clientOrderId": "s1"})


async def test_the_websocket_api_subscribes_the_margin_account_by_listen_token(fake, session):
    _, token = await call(fake, session, "POST", "/sapi/v1/userListenToken", signed(""))
    async with await connect(fake, session, "/ws-api/v3") as ws:
        answer = await ask(ws, {"id": 1, "method": "userDataStream.subscribe.listenToken",
                                "params": {"listenToken": "forged"}})
        assert answer["error"]["code"] == -1209
        answer = await ask(ws, {"id": 2, "method": "userDataStream.subscribe.listenToken",
                                "params": {"listenToken": token["token"]}})
        assert answer["status"] == 200
        await call(fake, session, "POST", "/api/v3/order", signed(LIMIT_BUY))  # the spot account's
        await call(fake, session, "POST", "/sapi/v1/margin/order", signed(LIMIT_BUY))
        event = json.loads(await asyncio.wait_for(ws.receive_str(), 5))
        assert event["event"]["e"] == "executionReport" and event["subscriptionId"] == 0
        assert [s["topics"] for s in fake.venue.command({"cmd": "stream_state"})["sessions"]][0] == [
            "balanceUpdate", "executionReport", "outboundAccountPosition"]


async def test_futures_fills_emit_order_and_account_updates(fake, session):
    _, body = await call(fake, session, "POST", "/fapi/v1/listenKey")
    async with await connect(fake, session, f"/ws/{body['listenKey']}") as ws:
        status, _ = await call(fake, session, "POST", "/fapi/v1/order",
                               signed("quantity=0.01&side=BUY&symbol=BTCUSDT&type=MARKET"))
        assert status == 200
        update = json.loads(await asyncio.wait_for(ws.receive_str(), 5))
        account = json.loads(await asyncio.wait_for(ws.receive_str(), 5))
        assert (update["e"], update["o"]["X"], update["o"]["ps"]) == ("ORDER_TRADE_UPDATE", "FILLED", "BOTH")
        assert account["e"] == "ACCOUNT_UPDATE" and Decimal(account["a"]["P"][0]["pa"]) == Decimal("0.01")
        assert {"si", "ss", "gtd"} <= set(update["o"]) and "ma" not in update["o"]
    # COIN-M's order update names the account alias and the margin asset, as its documented example does.
    _, body = await call(fake, session, "POST", "/dapi/v1/listenKey")
    async with await connect(fake, session, f"/ws/{body['listenKey']}") as ws:
        status, _ = await call(fake, session, "POST", "/dapi/v1/order",
                               signed("quantity=1&side=BUY&symbol=BTCUSD_PERP&type=MARKET"))
        assert status == 200
        update = json.loads(await asyncio.wait_for(ws.receive_str(), 5))
        assert (update["e"], update["i"], update["o"]["ma"], update["o"]["s"]) == \
            ("ORDER_TRADE_UPDATE", "SfsR", "BTC", "BTCUSD_PERP")
        assert not {"si", "ss", "gtd"} & set(update["o"])


async def test_depth_updates_follow_the_snapshot_sequence(fake, session):
    async with await connect(fake, session, "/ws") as ws:
        await ask(ws, {"method": "SUBSCRIBE", "params": ["btcusdt@depth@100ms"], "id": 1})
        first = fake.venue.depth_push("usdm", "BTCUSDT", "btcusdt@depth@100ms", False, "/ws")
        event = json.loads(await ws.receive_str())
        assert (event["U"], event["u"], event["pu"]) == (first["U"], first["u"], first["pu"])
        _, snapshot = await call(fake, session, "GET", "/fapi/v1/depth", "symbol=BTCUSDT&limit=5")
        assert snapshot["lastUpdateId"] == first["u"]
        gap = fake.venue.depth_push("usdm", "BTCUSDT", "btcusdt@depth@100ms", True, "/ws")
        # A gap: neither the update ids nor the previous update's id continue.
        assert gap["U"] > first["u"] + 1 and gap["pu"] != first["u"]


async def test_the_options_host_serves_the_same_streams(fake, session):
    _, body = await call(fake, session, "POST", "/eapi/v1/listenKey")
    async with await connect(fake, session, f"/private/ws/{body['listenKey']}") as ws:
        assert fake.venue.emit_user("test-key", "option", {"e": "ACCOUNT_UPDATE", "E": 1}) == 1
        assert json.loads(await asyncio.wait_for(ws.receive_str(), 5))["e"] == "ACCOUNT_UPDATE"
    async with await connect(fake, session, "/public/ws") as ws:
        topic = "btc-240628-60000-c@depth10@100ms"
        assert await ask(ws, {"method": "SUBSCRIBE", "params": [topic], "id": 3}) == {"result": None, "id": 3}
        assert fake.venue.push("/public/ws", topic, {"e": "depth"}) == 1
    # A book asked for on the market data path is accepted and never sent.
    async with await connect(fake, session, "/market/ws") as ws:
        assert await ask(ws, {"method": "SUBSCRIBE", "params": [topic], "id": 4}) == {"result": None, "id": 4}
        assert fake.venue.push("/market/ws", topic, {"e": "depth"}) == 0


async def test_option_orders_emit_options_order_updates(fake, session):
    _, body = await call(fake, session, "POST", "/eapi/v1/listenKey")
    async with await connect(fake, session, f"/private/ws/{body['listenKey']}") as ws:
        status, placed = await call(fake, session, "POST", "/eapi/v1/order",
                                    signed("price=1200&quantity=0.5&side=SELL&symbol=BTC-240628-60000-C&type=LIMIT"
                                           "&clientOrderId=opt-s"))
        assert status == 200
        update = json.loads(await asyncio.wait_for(ws.receive_str(), 5))
        order = update["o"][0]
        assert update["e"] == "ORDER_TRADE_UPDATE" and isinstance(update["o"], list)
        assert (order["s"], order["S"], order["oid"], order["c"], order["oty"]) == (
            "BTC-240628-60000-C", "ACCEPTED", str(placed["orderId"]), "opt-s", "LIMIT")
        assert Decimal(order["q"]) == Decimal("-0.5")  # a sell's quantity is negative
        await call(fake, session, "DELETE", "/eapi/v1/order",
                   signed("symbol=BTC-240628-60000-C&clientOrderId=opt-s"))
        cancelled = json.loads(await asyncio.wait_for(ws.receive_str(), 5))
        assert cancelled["o"][0]["S"] == "CANCELLED"
        # Positions set for the account reach it as Binance tells them today:
        # the equity alone, then the balance and the positions, then the greeks.
        reached = fake.venue.command({"cmd": "set_option_positions", "api_key": "test-key",
                                      "positions": [{"symbol": "BTC-240628-60000-C", "quantity": "2",
                                                     "entryPrice": "1100"}]})
        assert reached == {"reached": 1}
        events = [json.loads(await asyncio.wait_for(ws.receive_str(), 5)) for _ in range(3)]
        assert [e["e"] for e in events] == ["ACCOUNT_UPDATE", "BALANCE_POSITION_UPDATE", "GREEK_UPDATE"]
        equity, moved, _ = events
        assert {"eq", "aeq", "b", "m", "u", "i", "M"} <= set(equity) and "P" not in equity
        assert moved["m"] == "ORDER" and moved["B"][0]["a"] == "USDT"
        assert moved["P"][0]["s"] == "BTC-240628-60000-C" and Decimal(moved["P"][0]["c"]) == 2
        assert Decimal(moved["P"][0]["p"]) == 2200 and Decimal(moved["P"][0]["a"]) == 1100


async def test_a_partial_fill_then_the_end_are_told_as_binance_documents_them(fake, session):
    # A fill is "x" TRADE with its own "l" and "L"; the end ("x" CANCELED or
    # EXPIRED) carries "0" there and the order's totals "z" and "ap".
    _, body = await call(fake, session, "POST", "/fapi/v1/listenKey")
    async with await connect(fake, session, f"/ws/{body['listenKey']}") as ws:
        for end in ("CANCELED", "EXPIRED"):
            cid = f"part-{end.lower()}"
            await call(fake, session, "POST", "/fapi/v1/order",
                       signed(f"price=29900&quantity=0.01&side=BUY&symbol=BTCUSDT&timeInForce=GTC&type=LIMIT"
                              f"&newClientOrderId={cid}"))
            assert json.loads(await asyncio.wait_for(ws.receive_str(), 5))["o"]["X"] == "NEW"
            fake.venue.command({"cmd": "fill_order", "market": "usdm", "clientOrderId": cid, "quantity": "0.004",
                                "price": "29850"})
            fill = json.loads(await asyncio.wait_for(ws.receive_str(), 5))["o"]
            json.loads(await asyncio.wait_for(ws.receive_str(), 5))  # the position's ACCOUNT_UPDATE
            assert (fill["x"], fill["X"]) == ("TRADE", "PARTIALLY_FILLED")
            assert [Decimal(fill[k]) for k in ("l", "L", "z", "ap")] == [Decimal("0.004"), 29850, Decimal("0.004"),
                                                                         29850]
            if end == "CANCELED":
                await call(fake, session, "DELETE", "/fapi/v1/order", signed(f"symbol=BTCUSDT&origClientOrderId={cid}"))
            else:
                fake.venue.command({"cmd": "expire_order", "market": "usdm", "clientOrderId": cid})
            ended = json.loads(await asyncio.wait_for(ws.receive_str(), 5))["o"]
            assert (ended["x"], ended["X"]) == (end, end)
            assert [Decimal(ended[k]) for k in ("l", "L", "z", "ap")] == [0, 0, Decimal("0.004"), 29850]
        held = fake.venue.positions["usdm"][("BTCUSDT", "BOTH")]
        assert held["amount"] == Decimal("0.008") and held["entry"] == 29850
        # Untold, a fill still moves the position.
        await call(fake, session, "POST", "/fapi/v1/order",
                   signed("price=29900&quantity=0.01&side=BUY&symbol=BTCUSDT&timeInForce=GTC&type=LIMIT"
                          "&newClientOrderId=quiet"))
        json.loads(await asyncio.wait_for(ws.receive_str(), 5))
        fake.venue.command({"cmd": "fill_order", "market": "usdm", "clientOrderId": "quiet", "quantity": "0.002",
                            "told": False})
        with pytest.raises(asyncio.TimeoutError):
            await asyncio.wait_for(ws.receive_str(), 0.2)
        assert fake.venue.positions["usdm"][("BTCUSDT", "BOTH")]["amount"] == Decimal("0.010")


async def test_option_depth_follows_the_snapshot_sequence(fake, session):
    topic = "btc-240628-60000-c@depth@100ms"
    async with await connect(fake, session, "/public/ws") as ws:
        await ask(ws, {"method": "SUBSCRIBE", "params": [topic], "id": 1})
        first = fake.venue.depth_push("option", "BTC-240628-60000-C", topic, False, "/public/ws")
        event = json.loads(await ws.receive_str())
        assert event["e"] == "depth" and "U" not in event
        assert (event["u"], event["pu"]) == (first["u"], first["pu"])
        _, snapshot = await call(fake, session, "GET", "/eapi/v1/depth", "symbol=BTC-240628-60000-C&limit=1000")
        assert snapshot["u"] == first["u"]
        gap = fake.venue.depth_push("option", "BTC-240628-60000-C", topic, True, "/public/ws")
        assert gap["pu"] != first["u"]


@pytest.mark.parametrize("market,prefix,path,order", [
    ("usdm", "/fapi", "/private/ws", "quantity=0.01&side=BUY&symbol=BTCUSDT&type=MARKET"),
    ("coinm", "/dapi", "/ws", "quantity=1&side=BUY&symbol=BTCUSD_PERP&type=MARKET"),
], ids=["usdm", "coinm"])
async def test_an_expired_listen_key_is_told_once_and_hears_nothing_more(fake, session, market, prefix, path, order):
    _, body = await call(fake, session, "POST", f"{prefix}/v1/listenKey")
    key = body["listenKey"]
    async with await connect(fake, session, f"{path}/{key}") as ws:
        assert fake.venue.command({"cmd": "expire_listen_key", "market": market}) == {"expired": 1}
        told = json.loads(await asyncio.wait_for(ws.receive_str(), 5))
        # USD-M documents the event in the stream/data envelope, COIN-M bare.
        event = told["data"] if market == "usdm" else told
        assert (event["e"], event["listenKey"], isinstance(event["E"], int)) == ("listenKeyExpired", key, True)
        assert ("stream" in told) == (market == "usdm")
        status, _ = await call(fake, session, "POST", f"{prefix}/v1/order", signed(order))
        assert status == 200
        with pytest.raises(asyncio.TimeoutError):
            await asyncio.wait_for(ws.receive_str(), 0.3)
    _, renewed = await call(fake, session, "PUT", f"{prefix}/v1/listenKey")
    assert renewed["code"] == -1125
    _, fresh = await call(fake, session, "POST", f"{prefix}/v1/listenKey")
    assert fresh["listenKey"] != key
    status, _ = await call(fake, session, "GET", f"{path}/{key}")
    assert status == 400


async def test_a_coinm_conditional_order_triggers_with_the_events_binance_documents(fake, session):
    _, body = await call(fake, session, "POST", "/dapi/v1/listenKey")
    async with await connect(fake, session, f"/ws/{body['listenKey']}") as ws:
        status, _ = await call(fake, session, "POST", "/dapi/v1/order",
                               signed("quantity=3&side=BUY&symbol=BTCUSD_PERP&type=MARKET"))
        assert status == 200
        for _ in range(2):  # the fill and the position's account update
            await asyncio.wait_for(ws.receive_str(), 5)
        _, placed = await call(fake, session, "POST", "/dapi/v1/algoOrder",
                               signed("algoType=CONDITIONAL&clientAlgoId=sl&quantity=3&reduceOnly=true&side=SELL"
                                      "&symbol=BTCUSD_PERP&triggerPrice=29000&type=STOP_MARKET"))
        waiting = json.loads(await asyncio.wait_for(ws.receive_str(), 5))
        assert (waiting["e"], waiting["o"]["X"], waiting["o"]["caid"]) == ("ALGO_UPDATE", "NEW", "sl")
        triggered = fake.venue.command({"cmd": "trigger_algo", "clientAlgoId": "sl"})
        assert triggered["reached"] == 1
        events = [json.loads(await asyncio.wait_for(ws.receive_str(), 5)) for _ in range(5)]
        assert [(e["e"], e["o"]["X"]) for e in events[:4]] == [
            ("ALGO_UPDATE", "TRIGGERED"), ("ORDER_TRADE_UPDATE", "NEW"), ("ORDER_TRADE_UPDATE", "FILLED"),
            ("ALGO_UPDATE", "FINISHED")]
        assert events[1]["o"]["i"] == triggered["orderId"] and events[0]["o"]["ai"] == str(triggered["orderId"])
        # COIN-M's order update names the margin asset; the fill is in contracts at the mark price.
        filled = events[2]["o"]
        assert (filled["ma"], Decimal(filled["l"]), Decimal(filled["L"])) == ("BTC", Decimal(3), Decimal(30000))
        assert (Decimal(events[3]["o"]["aq"]), events[3]["o"]["aid"]) == (Decimal(3), placed["algoId"])
        assert events[4]["e"] == "ACCOUNT_UPDATE" and Decimal(events[4]["a"]["P"][0]["pa"]) == 0
    _, queried = await call(fake, session, "GET", "/dapi/v1/algoOrder", signed("clientAlgoId=sl"))
    assert (queried["algoStatus"], queried["actualOrderId"]) == ("FINISHED", str(triggered["orderId"]))
    _, order = await call(fake, session, "GET", "/dapi/v1/order",
                          signed(f"orderId={triggered['orderId']}&symbol=BTCUSD_PERP"))
    assert (order["status"], order["type"], order["pair"]) == ("FILLED", "MARKET", "BTCUSD")


# The keys of Binance's documented USD-M pushes: the ALGO_UPDATE example of
# "Event: Algo Order Update", and ORDER_TRADE_UPDATE's "Event: Order Update"
# (whose commission "N"/"n", trailing "AP"/"cr" and "M" come only with a
# trade, a trailing stop, or not at all in this fake).
DOCUMENTED_ALGO_UPDATE_KEYS = {"caid", "aid", "at", "o", "s", "S", "ps", "f", "q", "X", "ai", "ap", "aq", "act", "tp",
                               "p", "V", "wt", "pm", "cp", "pP", "R", "tt", "gtd", "rm"}
DOCUMENTED_ORDER_UPDATE_KEYS = {"s", "c", "S", "o", "f", "q", "p", "ap", "sp", "x", "X", "i", "M", "l", "z", "L", "N",
                                "n", "T", "t", "b", "a", "m", "R", "wt", "ot", "ps", "cp", "AP", "cr", "pP", "si",
                                "ss", "rp", "V", "pm", "gtd", "er"}


async def usdm_events(ws, count: int) -> list[dict]:
    events = [json.loads(await asyncio.wait_for(ws.receive_str(), 5)) for _ in range(count)]
    return [e.get("data", e) for e in events]  # USD-M may wrap its events in the stream/data envelope


# A stop entry carries its quantity: it waits untriggered, and when it
# triggers its order in the matching engine fills at the mark and opens the
# position, told as Binance documents it.
async def test_a_usdm_stop_entry_with_its_quantity_opens_the_position_when_it_triggers(fake, session, monkeypatch):
    from tests.fakes import binance as binance_module

    _, body = await call(fake, session, "POST", "/fapi/v1/listenKey")
    async with await connect(fake, session, f"/private/ws/{body['listenKey']}") as ws:
        status, placed = await call(fake, session, "POST", "/fapi/v1/algoOrder",
                                    signed("algoType=CONDITIONAL&clientAlgoId=s1&positionSide=BOTH&quantity=0.01"
                                           "&side=BUY&symbol=BTCUSDT&triggerPrice=30500&type=STOP_MARKET"))
        assert status == 200, placed
        (waiting,) = await usdm_events(ws, 1)
        assert (waiting["e"], waiting["o"]["X"], waiting["o"]["q"], waiting["o"]["cp"]) == (
            "ALGO_UPDATE", "NEW", "0.010", False)
        monkeypatch.setitem(binance_module.BOOK_MID, "BTCUSDT", Decimal("30510"))
        triggered = fake.venue.command({"cmd": "trigger_algo", "clientAlgoId": "s1"})
        events = await usdm_events(ws, 5)
    assert [(e["e"], e.get("o", {}).get("X")) for e in events] == [
        ("ALGO_UPDATE", "TRIGGERED"), ("ORDER_TRADE_UPDATE", "NEW"), ("ORDER_TRADE_UPDATE", "FILLED"),
        ("ALGO_UPDATE", "FINISHED"), ("ACCOUNT_UPDATE", None)]
    for event in events[:4]:
        documented = DOCUMENTED_ALGO_UPDATE_KEYS if event["e"] == "ALGO_UPDATE" else DOCUMENTED_ORDER_UPDATE_KEYS
        assert set(event["o"]) <= documented, set(event["o"]) - documented
    assert set(waiting["o"]) == DOCUMENTED_ALGO_UPDATE_KEYS
    filled = events[2]["o"]
    assert (filled["i"], filled["S"], Decimal(filled["l"]), Decimal(filled["L"]), filled["ot"]) == (
        triggered["orderId"], "BUY", Decimal("0.01"), Decimal("30510"), "STOP_MARKET")
    assert (events[3]["o"]["aid"], Decimal(events[3]["o"]["aq"])) == (placed["algoId"], Decimal("0.01"))
    assert Decimal(events[4]["a"]["P"][0]["pa"]) == Decimal("0.01")
    assert fake.venue.positions["usdm"][("BTCUSDT", "BOTH")]["amount"] == Decimal("0.01")
    assert fake.venue.algo_orders == []


# Close-All closes the long for a SELL and the short for a BUY. With none to
# close, the matching engine denies the order: TRIGGERING, then REJECTED with
# its reason, and the position (the other side's, or none) stays.
@pytest.mark.parametrize(("side", "held"), [("BUY", None), ("BUY", "0.01"), ("SELL", "-0.01")],
                         ids=["buy-nothing-held", "buy-over-a-long", "sell-over-a-short"])
async def test_a_usdm_close_all_with_nothing_on_its_side_is_rejected_when_it_triggers(fake, session, side, held):
    if held is not None:
        fake.venue.command({"cmd": "set_positions", "market": "usdm", "positions": [
            {"symbol": "BTCUSDT", "positionSide": "BOTH", "positionAmt": held, "entryPrice": "30000"}]})
    trigger = "30500" if side == "BUY" else "29500"
    _, body = await call(fake, session, "POST", "/fapi/v1/listenKey")
    async with await connect(fake, session, f"/private/ws/{body['listenKey']}") as ws:
        status, placed = await call(fake, session, "POST", "/fapi/v1/algoOrder",
                                    signed(f"algoType=CONDITIONAL&clientAlgoId=c1&closePosition=true&side={side}"
                                           f"&symbol=BTCUSDT&triggerPrice={trigger}&type=STOP_MARKET"))
        assert status == 200, placed
        await usdm_events(ws, 1)
        answer = fake.venue.command({"cmd": "trigger_algo", "clientAlgoId": "c1"})
        events = await usdm_events(ws, 2)
    assert answer["rejected"] == "Reduce Only reject"
    assert [(e["e"], e["o"]["X"], e["o"]["rm"]) for e in events] == [
        ("ALGO_UPDATE", "TRIGGERING", ""), ("ALGO_UPDATE", "REJECTED", "Reduce Only reject")]
    assert all(set(e["o"]) == DOCUMENTED_ALGO_UPDATE_KEYS for e in events)
    still = fake.venue.positions["usdm"].get(("BTCUSDT", "BOTH"), {"amount": Decimal(0)})["amount"]
    assert still == Decimal(held or "0")
    _, queried = await call(fake, session, "GET", "/fapi/v1/algoOrder", signed("clientAlgoId=c1"))
    assert queried["algoStatus"] == "REJECTED" and fake.venue.algo_orders == []


# A conditional market order's value is measured at its trigger: 0.004 BTC
# is worth 120 at today's 30,000 but 96 at a trigger of 24,000, below
# BTCUSDT's minimum notional of 100.
async def test_a_usdm_stop_market_order_is_held_to_the_minimum_notional_at_its_trigger(fake, session):
    query = "algoType=CONDITIONAL&quantity=0.004&side=SELL&symbol=BTCUSDT&triggerPrice={}&type=STOP_MARKET"
    status, body = await call(fake, session, "POST", "/fapi/v1/algoOrder", signed(query.format(24000)))
    assert (status, body["code"]) == (400, -4164)
    status, body = await call(fake, session, "POST", "/fapi/v1/algoOrder", signed(query.format(25000)))
    assert status == 200 and "algoId" in body


# A waiting conditional order that ends without a fill, by itself: cancelled
# in Binance's app, expired by the system, or denied by the matching engine
# at its trigger (TRIGGERING, then REJECTED with its reason). The ALGO_UPDATE
# steps carry the documented keys; the Algo Order API answers the order in
# its last status, and nothing moved the position.
ALGO_ENDS = [(market, status, steps) for market in ("usdm", "coinm")
             for status, steps in (("CANCELED", ["CANCELED"]), ("EXPIRED", ["EXPIRED"]),
                                   ("REJECTED", ["TRIGGERING", "REJECTED"]))]


@pytest.mark.parametrize(("market", "status", "steps"), ALGO_ENDS, ids=[f"{m}-{s.lower()}" for m, s, _ in ALGO_ENDS])
async def test_a_waiting_conditional_order_ends_by_itself_as_binance_tells_it(fake, session, market, status, steps):
    prefix, path, symbol, quantity = {"usdm": ("/fapi", "/private/ws", "BTCUSDT", "0.01"),
                                      "coinm": ("/dapi", "/ws", "BTCUSD_PERP", "2")}[market]
    _, body = await call(fake, session, "POST", f"{prefix}/v1/listenKey")
    async with await connect(fake, session, f"{path}/{body['listenKey']}") as ws:
        status_code, placed = await call(fake, session, "POST", f"{prefix}/v1/algoOrder",
                                         signed(f"algoType=CONDITIONAL&clientAlgoId=s1&quantity={quantity}&side=BUY"
                                                f"&symbol={symbol}&triggerPrice=30500&type=STOP_MARKET"))
        assert status_code == 200, placed
        await usdm_events(ws, 1)
        ended = fake.venue.command({"cmd": "end_algo", "clientAlgoId": "s1", "status": status,
                                    "reason": "Margin is insufficient."})
        events = await usdm_events(ws, len(steps))
    assert ended["reached"] == 1 and ended["order"]["algoStatus"] == status
    assert [(e["e"], e["o"]["X"], e["o"]["caid"], e["o"]["aid"]) for e in events] == [
        ("ALGO_UPDATE", step, "s1", placed["algoId"]) for step in steps]
    assert all(set(e["o"]) == DOCUMENTED_ALGO_UPDATE_KEYS for e in events)
    # Nothing reached the matching engine; only a rejection says why, and it was triggered.
    assert all((e["o"]["ai"], Decimal(e["o"]["aq"])) == ("", 0) for e in events)
    assert events[-1]["o"]["rm"] == ("Margin is insufficient." if status == "REJECTED" else "")
    assert (events[-1]["o"]["tt"] > 0) == (status == "REJECTED")
    _, queried = await call(fake, session, "GET", f"{prefix}/v1/algoOrder", signed("clientAlgoId=s1"))
    assert (queried["algoStatus"], queried["actualOrderId"]) == (status, "")
    _, still_open = await call(fake, session, "GET", f"{prefix}/v1/openAlgoOrders", signed(f"symbol={symbol}"))
    assert still_open == [] and fake.venue.algo_orders == []
    assert fake.venue.positions[market] == {}
    # It is over: it neither ends again nor triggers.
    with pytest.raises(KeyError):
        fake.venue.command({"cmd": "end_algo", "clientAlgoId": "s1", "status": "CANCELED"})
    with pytest.raises(KeyError):
        fake.venue.command({"cmd": "trigger_algo", "clientAlgoId": "s1"})


async def test_a_waiting_conditional_order_ends_only_as_binance_documents(fake, session):
    _, placed = await call(fake, session, "POST", "/fapi/v1/algoOrder",
                           signed("algoType=CONDITIONAL&clientAlgoId=s1&quantity=0.01&side=BUY&symbol=BTCUSDT"
                                  "&triggerPrice=30500&type=STOP_MARKET"))
    for status in ("FINISHED", "TRIGGERED", "NEW", "canceled"):
        with pytest.raises(KeyError):
            fake.venue.command({"cmd": "end_algo", "algoId": placed["algoId"], "status": status})
    assert [o["algoStatus"] for o in fake.venue.algo_orders] == ["NEW"]
