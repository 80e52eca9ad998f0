"""The fake Binance's streams: acknowledgements and error replies matched by
request id, combined payloads, the listen-key check of user-data streams,
depth updates that follow the REST snapshot, and the account events that
REST orders cause."""

import asyncio
import json
import sys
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
    status, body = await call(fake, session, "POST", "/api/v3/userDataStream")
    assert status == 200
    again = await call(fake, session, "POST", "/api/v3/userDataStream")
    assert again[1]["listenKey"] == body["listenKey"]  # the active key is handed out again
    async with await connect(fake, session, f"/ws/{body['listenKey']}") as ws:
        status, _ = await call(fake, session, "POST", "/api/v3/order", signed(LIMIT_BUY))
        assert status == 200
        report = json.loads(await asyncio.wait_for(ws.receive_str(), 5))
        assert (report["e"], report["X"], report["s"], Decimal(report["q"])) == ("executionReport", "NEW", "ETHUSDT",
                                                                          Decimal("0.05"))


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
        # Positions set for the account reach it as an account update.
        reached = fake.venue.command({"cmd": "set_option_positions", "api_key": "test-key",
                                      "positions": [{"symbol": "BTC-240628-60000-C", "quantity": "2",
                                                     "entryPrice": "1100"}]})
        assert reached == {"reached": 1}
        account = json.loads(await asyncio.wait_for(ws.receive_str(), 5))
        assert account["e"] == "ACCOUNT_UPDATE" and account["P"][0]["s"] == "BTC-240628-60000-C"
        assert Decimal(account["P"][0]["c"]) == 2 and {"B", "G", "uid"} <= set(account)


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
