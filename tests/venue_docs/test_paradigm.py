"""Paradigm future spreads (FSPD): the fake of fake_paradigm.py against Paradigm's own published
material, then the built module against the fake.
"""

from __future__ import annotations

import asyncio
import base64
import hashlib
import hmac
import json
import logging
import time

import pytest
import websockets

from common import async_wait_until, clean, client_ssl, fake_saw, https_json, now_ms
from fake_paradigm import PUBLISHED

TOKEN = "outside-paradigm-token"
ACCOUNT = "outside-dbt-account"


# ---------------------------------------------------------------------- the fake against Paradigm's material
def signed_headers(key: str, secret_b64: str, method: str, path: str, body: bytes, ts: str | None = None) -> dict:
    """Written after code-samples python/api/signature.py, line by line."""
    timestamp = (ts or str(int(time.time() * 1000))).encode()
    message = b"\n".join([timestamp, method.upper().encode(), path.encode(), body])
    signature = base64.b64encode(hmac.digest(base64.b64decode(secret_b64), message, "sha256"))
    return {"Authorization": f"Bearer {key}", "Paradigm-API-Timestamp": timestamp.decode(),
            "Paradigm-API-Signature": signature.decode(), "Content-Type": "application/json"}


def raw(paradigm, method: str, path: str, body: dict | None = None, host: str = "api.fs.prod.paradigm.co",
        **sign) -> tuple[int, dict | None]:
    data = json.dumps(body).encode() if body is not None else b""
    key = sign.pop("key", paradigm.api_key)
    secret = sign.pop("secret", paradigm.api_secret)
    signed_path = sign.pop("signed_path", path)
    headers = signed_headers(key, secret, method, signed_path, data, **sign)
    return https_json(paradigm.port_of[host], path, method, data or None, headers, timeout=5)


OTHER_SECRET = base64.b64encode(b"not-the-account-signing-key-xxxx").decode()


@pytest.mark.parametrize("case,sign,status", [
    ("as signature.py signs", {}, 200),
    ("another secret", {"secret": OTHER_SECRET}, 401),
    ("another key", {"key": "someone-else"}, 401),
    ("timestamp 31 s old", {"ts": str(now_ms() - 31_000)}, 401),
    ("query left out of the signed path", {"signed_path": "/v1/fs/strategies"}, 401),
])
def test_fake_checks_the_published_signature(paradigm, case, sign, status):
    got, body = raw(paradigm, "GET", "/v1/fs/strategies?page_size=100", **sign)
    assert got == status, (case, body)
    if status != 200:
        assert body["message"] and paradigm.violations, case


def test_fake_pages_the_catalogue_as_paradigm_lists_do(paradigm):
    """Followed as code-samples' DRFQv2 rest.py does: '&cursor=<next>' until next is null."""
    seen, path = [], "/v1/fs/strategies?page_size=100"
    status, page = raw(paradigm, "GET", path)
    pages = 1
    while True:
        assert status == 200, page
        seen += [row["id"] for row in page["results"]]
        if page["next"] is None:
            break
        status, page = raw(paradigm, "GET", f"{path}&cursor={page['next']}")
        pages += 1
    assert seen == [s["id"] for s in paradigm.catalogue] and pages > 1
    assert all({"id", "name", "min_order_size", "min_tick_size", "min_block_size"} <= row.keys()
               for row in paradigm.catalogue)


def test_fake_order_lifecycle_and_documented_refusal(paradigm):
    order = {"side": "BUY", "strategy_id": "s_0001", "price": "-12.5", "amount": 110, "type": "LIMIT",
             "label": "outside-1", "time_in_force": "GOOD_TILL_CANCELED", "account_name": ACCOUNT}
    status, placed = raw(paradigm, "POST", "/v1/fs/orders", order)
    assert status == 201 and placed["state"] == "OPEN", placed
    replace = {k: order[k] for k in ("price", "amount", "type", "label", "time_in_force", "account_name")}
    status, replaced = raw(paradigm, "POST", f"/v1/fs/orders/{placed['id']}/replace",
                           {**replace, "price": "-12", "order_id": placed["id"]})
    assert status == 201 and replaced["id"] != placed["id"] and replaced["price"] == "-12", replaced
    paradigm.take(replaced["id"])
    # auto_maker.py: a replace after a taker took the order answers 403 with code 4003.
    status, refused = raw(paradigm, "POST", f"/v1/fs/orders/{replaced['id']}/replace", replace)
    assert (status, refused["code"]) == (403, 4003) and refused["message"], refused
    status, placed2 = raw(paradigm, "POST", "/v1/fs/orders", {**order, "label": "outside-2"})
    assert raw(paradigm, "DELETE", f"/v1/fs/orders/{placed2['id']}") == (204, None)
    assert paradigm.violations == [] and paradigm.unknown == []
    raw(paradigm, "POST", "/v1/fs/orders", {**order, "client_order_id": "x"})
    assert any("client_order_id" in v for v in paradigm.violations), paradigm.violations


@pytest.mark.parametrize("host,env", [("api.fs.prod.paradigm.co", "mainnet"),
                                      ("api.fs.testnet.paradigm.co", "testnet")])
def test_fake_tells_which_published_host_was_dialled(paradigm, host, env):
    """Only the names Paradigm publishes are served, each on its own port: a request on another
    name reaches nothing, and the scenarios read which published name the engine dialled."""
    assert set(paradigm.hosts()) == set(PUBLISHED)
    status, _ = raw(paradigm, "GET", "/v1/fs/strategies?page_size=100", host=host)
    assert status == 200
    assert [(r["host"], r["env"]) for r in paradigm.requests] == [(host, env)]


async def test_fake_stream_speaks_json_rpc_and_closes_1001(paradigm):
    context = client_ssl()
    port = paradigm.port_of["ws.api.fs.prod.paradigm.co"]
    with pytest.raises(websockets.InvalidStatus):
        async with websockets.connect(f"wss://127.0.0.1:{port}/v1/fs?api-key=wrong", ssl=context):
            pass
    async with websockets.connect(f"wss://127.0.0.1:{port}/v1/fs?api-key={paradigm.api_key}", ssl=context) as ws:
        await ws.send(json.dumps({"id": 1, "jsonrpc": "2.0", "method": "heartbeat"}))
        assert json.loads(await ws.recv())["id"] == 1
        await ws.send(json.dumps({"id": 3, "jsonrpc": "2.0", "method": "subscribe",
                                  "params": {"channel": "orders.ALL.ALL.ALL"}}))
        assert json.loads(await ws.recv()) == {"id": 3, "jsonrpc": "2.0", "result": {"channel": "orders.ALL.ALL.ALL"}}
        await ws.send(json.dumps({"id": 4, "jsonrpc": "2.0", "method": "subscribe", "params": {"channel": "nope"}}))
        assert json.loads(await ws.recv())["error"]["message"]
        await asyncio.to_thread(raw, paradigm, "POST", "/v1/fs/orders", {
            "side": "SELL", "strategy_id": "s_0000", "price": "3", "amount": 100, "type": "LIMIT", "label": "p",
            "time_in_force": "GOOD_TILL_CANCELED", "account_name": ACCOUNT})
        push = json.loads(await asyncio.wait_for(ws.recv(), 5))
        assert push["params"]["channel"] == "orders.ALL.ALL.ALL" and push["params"]["data"]["label"] == "p"
        await asyncio.to_thread(paradigm.close_streams, 1001)
        with pytest.raises(websockets.ConnectionClosed) as closed:
            await asyncio.wait_for(ws.recv(), 5)
        assert closed.value.rcvd.code == 1001


# ---------------------------------------------------------------------- the module on Paradigm
def paradigm_exchange():
    """What the docs call paradigm_future_spread_dashboard, as Python sees it."""
    from zorvane.models import Exchange
    return getattr(Exchange, "ParadigmFutureSpreadDashboard", None)


needs_paradigm = pytest.mark.skipif(
    "paradigm_exchange() is None",
    reason="zorvane.models.Exchange offers no Paradigm value: Trader and MarketCollector cannot reach it")


def test_exchange_names_seventeen_markets_and_no_paradigm(fakes):
    """README, "What the system does not do": "From Python, `zorvane.models.Exchange` names 17 of the 28
    markets (spot, linear and inverse of Binance, Bybit, OKX, KuCoin and Gate.io, and Zoomex's two): the
    spot-margin and option markets, Bybit copy trading and Paradigm are reached through the C++ connectors
    only". The module scenarios below skip while it is so."""
    from zorvane.models import Exchange
    named = sorted(n for n in dir(Exchange) if not n.startswith("_") and n[0].isupper())
    documented = [f"{venue}{market}" for venue in ("Binance", "Bybit", "Okx", "Kucoin", "GateIo")
                  for market in ("Spot", "Linear", "Inverse")] + ["ZoomexLinear", "ZoomexInverse"]
    assert named == sorted(documented), named
    assert paradigm_exchange() is None


def store_secret(mgmt, paradigm, env: str) -> str:
    secret_id = f"outside-paradigm-{env}-{time.monotonic_ns()}"
    mgmt.store(TOKEN, secret_id, {}, {"type": "exchange", "data": {
        "exchange": "paradigm_future_spread_dashboard", "environment": env,
        "api_key": paradigm.api_key, "api_secret": paradigm.api_secret}}, name=f"paradigm {env}")
    return secret_id


async def connect(mgmt, paradigm, env: str = "mainnet"):
    from zorvane.models import Environment
    from zorvane.trader import Trader
    environment = {"testnet": Environment.Testnet, "mainnet": Environment.Mainnet}[env]
    with fake_saw(paradigm.violations, paradigm.unknown):
        return await Trader.connect(store_secret(mgmt, paradigm, env), TOKEN, paradigm_exchange(), environment)


STRATEGY = "DBT-BTC-FS-26JUN26_25SEP26"  # s_0001 of the fake's catalogue


async def place(trader, price=-12.5, amount=110.0, side="Buy"):
    from zorvane.models import OrderSide, OrderType, Symbol, TimeInForce
    return await trader.place_order(Symbol("BTC", "USD"), getattr(OrderSide, side), OrderType.Limit,
                                    TimeInForce.GTC, amount, price, False, False, False,
                                    extra_params={"strategy_name": STRATEGY, "account_name": ACCOUNT})


@needs_paradigm
@pytest.mark.parametrize("env,host", [("mainnet", "api.fs.prod.paradigm.co"),
                                      ("testnet", "api.fs.testnet.paradigm.co")])
async def test_catalogue_is_paged_and_every_request_signed(paradigm, mgmt, env, host):
    trader = await connect(mgmt, paradigm, env)
    pages = paradigm.sent("GET", "/v1/fs/strategies")
    cursors = [r["query"] for r in pages]
    assert len(pages) == 3 and "cursor=2" in cursors[1] and "cursor=4" in cursors[2], cursors
    assert {r["host"] for r in paradigm.requests} == {host}
    clean(paradigm)
    del trader


@needs_paradigm
async def test_order_placed_and_cancelled_with_paradigms_fields(paradigm, mgmt):
    trader = await connect(mgmt, paradigm)
    await asyncio.to_thread(trader.subscribe_order_update)
    await async_wait_until(paradigm.subscribed, what="orders.ALL.ALL.ALL subscribed")
    response = await place(trader)
    body = paradigm.sent("POST", "/v1/fs/orders")[-1]["json"]
    assert body["strategy_id"] == "s_0001" and body["side"] == "BUY" and body["type"] == "LIMIT"
    assert body["account_name"] == ACCOUNT and body["time_in_force"] == "GOOD_TILL_CANCELED"
    # Paradigm's own units: the amount as given, the spread price may be negative.
    assert float(body.get("amount_decimal", body.get("amount"))) == 110 and float(body["price"]) == -12.5
    assert response.exchange_order_id in paradigm.orders
    update = await asyncio.wait_for(trader.listen_order_update(), 10)
    assert update.exchange_order_id == response.exchange_order_id
    await trader.cancel_order(exchange_order_id=response.exchange_order_id)
    assert paradigm.sent("DELETE", f"/v1/fs/orders/{response.exchange_order_id}")
    assert paradigm.orders[response.exchange_order_id]["state"] == "CLOSED"
    clean(paradigm)


@needs_paradigm
async def test_refusal_carries_paradigms_code_and_message(paradigm, mgmt):
    trader = await connect(mgmt, paradigm)
    order = await place(trader)
    await asyncio.to_thread(paradigm.take, order.exchange_order_id)
    with pytest.raises(Exception) as refused:
        await trader.cancel_order(exchange_order_id=order.exchange_order_id)
    assert "not found" in str(refused.value) and "404" in str(refused.value), str(refused.value)


@needs_paradigm
async def test_no_credential_in_any_log_line(paradigm, mgmt, caplog):
    caplog.set_level(logging.DEBUG)
    trader = await connect(mgmt, paradigm)
    await asyncio.to_thread(trader.subscribe_order_update)
    await place(trader)
    text = "\n".join(r.getMessage() for r in caplog.records)
    assert paradigm.signatures, "no signed request seen"
    for secret in [paradigm.api_key, paradigm.api_secret, *paradigm.signatures]:
        assert secret not in text


@needs_paradigm
async def test_close_1001_reconnects_and_resubscribes(paradigm, mgmt):
    trader = await connect(mgmt, paradigm)
    await asyncio.to_thread(trader.subscribe_order_update)
    await async_wait_until(paradigm.subscribed, what="orders channel")
    before = len(paradigm.stream_connects())
    await asyncio.to_thread(paradigm.close_streams, 1001)
    await async_wait_until(lambda: len(paradigm.stream_connects()) > before and paradigm.subscribed(),
                           timeout=30, what="a new stream with the orders channel")
    order = await place(trader)
    update = await asyncio.wait_for(trader.listen_order_update(), 10)
    assert update.exchange_order_id == order.exchange_order_id
    assert all(c["host"] == "ws.api.fs.prod.paradigm.co" and c["path"] == "/v1/fs" and c["has_key"]
               for c in paradigm.stream_connects())
    clean(paradigm)


@needs_paradigm
async def test_book_snapshot_then_only_newer_sequence_numbers(paradigm):
    from zorvane.market_collector import MarketCollector
    from zorvane.models import Environment, ExchangeConfig, OrderBookSubscriptionParams, Symbol
    collector = await MarketCollector.connect([ExchangeConfig(paradigm_exchange(), Environment.Mainnet)])
    await collector.subscribe_aggregated_order_book(Symbol("NOT", "REQUIRED"), 10, [
        (paradigm_exchange(), OrderBookSubscriptionParams(10, extra_params={"strategy_name": STRATEGY}))])
    await async_wait_until(paradigm.book_channels, what="a book channel")
    snapshot = paradigm.sent("GET", "/v1/fs/instruments/s_0001/order-book")
    assert snapshot, [r["path"] for r in paradigm.requests]
    first = await asyncio.wait_for(collector.listen_aggregated_order_book(), 10)
    assert first and first[0].bids, first
    channel = paradigm.book_channels()[0]
    paradigm.push_book(channel, {"seq_num": 99, "bids": [["-20", "1"]], "asks": []})
    paradigm.push_book(channel, {"seq_num": 101, "bids": [["-12.5", "0"]], "asks": []})
    update = await asyncio.wait_for(collector.listen_aggregated_order_book(), 10)
    prices = [level.price for level in update[0].bids]
    assert -20 not in prices and -12.5 not in prices, prices
    clean(paradigm)
