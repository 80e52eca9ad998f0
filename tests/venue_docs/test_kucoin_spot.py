"""KuCoin spot and spot margin scenarios: the built module against the fake KuCoin of fake_kucoin.py
(KuCoin's docs-new as published in Kucoin/kucoin-universal-sdk, spec/).
"""

from __future__ import annotations

import asyncio
import logging
import time

import pytest

from common import async_wait_until, fake_saw, https_json, now_ms
from fake_kucoin import b64_hmac
from live_support import ScriptedStrategy, close_long, start_live
from test_bybit import next_update, no_update, status_name
from test_bybit_live import stop_run

TOKEN = "outside-kucoin-token"
SPOT = "/api/v1/hf/orders"
MARGIN = "/api/v3/hf/margin/order"
MARGIN_TRADE = {"tradeType": "MARGIN_TRADE"}


def store_secret(mgmt, kucoin, env: str, exchange: str = "kucoin_spot") -> str:
    secret_id = f"outside-{exchange}-{env}-{time.monotonic_ns()}"
    mgmt.store_exchange(TOKEN, secret_id, exchange, env, kucoin.api_key, kucoin.api_secret, kucoin.passphrase)
    return secret_id


async def connect(mgmt, kucoin, env="mainnet"):
    from zorvane.models import Environment, Exchange
    from zorvane.trader import Trader
    secret_id = store_secret(mgmt, kucoin, env)
    environment = {"testnet": Environment.Testnet, "mainnet": Environment.Mainnet}[env]
    with fake_saw(kucoin.violations, kucoin.unknown, kucoin.retired):
        return await Trader.connect(secret_id, TOKEN, Exchange.KucoinSpot, environment)


async def subscribe(trader, kucoin):
    with fake_saw(kucoin.violations):
        await asyncio.to_thread(trader.subscribe_order_update)
    await async_wait_until(kucoin.orders_ready, what="order topic subscribed")


def clean(kucoin):
    """Nothing the docs do not list, nothing they retired, nothing against their contract."""
    assert kucoin.violations == [], kucoin.violations
    assert kucoin.retired == [], kucoin.retired
    assert kucoin.unknown == [], kucoin.unknown


def balance(balances, coin):
    found = [b for b in balances if b.coin == coin]
    assert len(found) == 1, [(b.coin, b.wallet_balance) for b in balances]
    return found[0]


def asked(kucoin, method, path_prefix):
    return [r for r in kucoin.requests if r["method"] == method and r["path"].startswith(path_prefix)]


async def resting(trader, kucoin, client_oid, size, price, side="Buy", **kwargs):
    """A GTC limit order on BTC-USDT, placed and seen open on the stream; the fake's record of it."""
    from zorvane.models import OrderSide, OrderType, Symbol, TimeInForce
    await trader.place_order(Symbol("BTC", "USDT"), getattr(OrderSide, side), OrderType.Limit, TimeInForce.GTC,
                             size, price, False, False, False, client_order_id=client_oid, **kwargs)
    order = kucoin.by_client(client_oid)
    assert order is not None, kucoin.requests[-1]
    assert status_name(await next_update(trader)) in ("Created", "Active")
    return order


async def outage_with_silent_fill(kucoin, order, size, price):
    """The link cut without a close frame, the order filled with no push, reconnections refused for
    a second; returns once the engine holds a new token and the order topic again."""
    tokens = kucoin.bullet_count
    kucoin.refuse_ws_connect = True
    await asyncio.to_thread(kucoin.drop_private)
    await asyncio.to_thread(kucoin.fill, order.order_id, size, price, False)
    await asyncio.sleep(1.0)
    kucoin.refuse_ws_connect = False
    await async_wait_until(lambda: kucoin.bullet_count > tokens and kucoin.orders_ready(), timeout=30,
                           what="a new token and the order topic again")


# ---------------------------------------------------------------------- the fake against the docs
def _raw(kucoin, method, path, body="", sign_with=None):
    ts = str(now_ms())
    secret = sign_with or kucoin.api_secret
    headers = {"KC-API-KEY": kucoin.api_key, "KC-API-TIMESTAMP": ts, "KC-API-KEY-VERSION": "2",
               "KC-API-SIGN": b64_hmac(secret, ts + method + path + body),
               "KC-API-PASSPHRASE": b64_hmac(kucoin.api_secret, kucoin.passphrase),
               "Content-Type": "application/json"}
    return https_json(kucoin.rest_ports["mainnet"], path, method, body.encode() if body else None, headers, timeout=5)


@pytest.mark.parametrize("method,path,body,secret,status,code", [
    ("GET", "/api/v1/accounts?type=trade", "", None, 200, "200000"),
    ("POST", "/api/v1/hf/orders", '{"type":"limit","symbol":"BTC-USDT","side":"buy","price":"50000",'
     '"size":"0.00001","clientOid":"5c52e11203aa677f33e493fb"}', None, 200, "200000"),
    ("GET", "/api/v1/accounts?type=trade", "", "not-the-secret", 401, "400005"),
    ("POST", "/api/v1/orders", '{"type":"limit","symbol":"BTC-USDT","side":"buy","price":"50000","size":"1"}',
     None, 404, "404000"),
    ("POST", "/api/v1/margin/order", '{"type":"limit","symbol":"BTC-USDT","side":"buy","price":"1","size":"1"}',
     None, 404, "404000"),
])
def test_fake_signature_and_retired_paths(kucoin, method, path, body, secret, status, code):
    got_status, reply = _raw(kucoin, method, path, body, secret)
    assert (got_status, reply["code"]) == (status, code), reply


# ---------------------------------------------------------------------- Trader on KucoinSpot
async def test_testnet_goes_to_the_sandbox_hosts(kucoin, mgmt):
    """KuCoin's docs (docs-new, the universal SDK's GLOBAL_API_ENDPOINT) name api.kucoin.com only: no spot
    testnet. The engine keeps its sandbox: docs/exchanges/kucoin.md, "both `LiveTestnet` and `Demo` go to
    KuCoin's sandbox, `openapi-sandbox.kucoin.com`", and a Trader's `Testnet` with them ("Where the engine
    differs from the venue's docs"). Every request, signed or not, and the stream go there, none to the
    production host."""
    trader = await connect(mgmt, kucoin, env="testnet")
    await subscribe(trader, kucoin)
    where = [(r["path"], r["env"]) for r in kucoin.requests]
    assert {r["env"] for r in kucoin.requests} == {"sandbox"}, where
    assert any(r["key"] != "<none>" for r in kucoin.requests), where
    opened = [e["env"] for e in kucoin.ws_log if e["dir"] == "open"]
    assert opened and set(opened) == {"sandbox"}, kucoin.ws_log
    clean(kucoin)


async def test_session_spot(kucoin, mgmt):
    from zorvane.models import OrderSide, OrderType, Symbol, TimeInForce
    btc = Symbol("BTC", "USDT")
    trader = await connect(mgmt, kucoin)
    assert all(r["env"] == "mainnet" for r in kucoin.requests)
    assert asked(kucoin, "GET", "/api/v2/symbols"), [r["path"] for r in kucoin.requests]

    # The trade account trades; the main (funding) account's 5 USDT is not tradable.
    balances = await trader.get_wallet_balance()
    usdt, coin = balance(balances, "USDT"), balance(balances, "BTC")
    assert usdt.wallet_balance == pytest.approx(10_000.0) and usdt.available_balance == pytest.approx(10_000.0)
    assert coin.wallet_balance == pytest.approx(1.0)

    await subscribe(trader, kucoin)
    placed = await trader.place_order(btc, OrderSide.Buy, OrderType.Limit, TimeInForce.GTC, 0.001, 25_000.0,
                                      False, False, False, client_order_id="kc-limit-1")
    body = kucoin.creates()[-1]
    assert body["symbol"] == "BTC-USDT" and body["side"] == "buy" and body["type"] == "limit", body
    assert body["size"] == "0.001" and float(body["price"]) == 25_000.0 and body["clientOid"] == "kc-limit-1", body
    order = kucoin.by_client("kc-limit-1")
    assert order is not None and placed.exchange_order_id == order.order_id
    opened = await next_update(trader)
    assert status_name(opened) in ("Created", "Active") and opened.exchange_order_id == order.order_id

    listed = await trader.get_open_orders(btc)
    assert [(o.exchange_order_id, o.quantity, o.price) for o in listed] == \
        [(order.order_id, pytest.approx(0.001), pytest.approx(25_000.0))]
    held = balance(await trader.get_wallet_balance(), "USDT")
    assert held.wallet_balance == pytest.approx(10_000.0) and held.available_balance == pytest.approx(9_974.975)

    # Maker fills: 0.0004 leaves the rest on the book ("match", status "open"), 0.0006 completes it.
    await asyncio.to_thread(kucoin.fill, order.order_id, 0.0004, 25_000.0)
    part = await next_update(trader)
    assert status_name(part) == "PartiallyFilled" and part.filled_size == pytest.approx(0.0004)
    await asyncio.to_thread(kucoin.fill, order.order_id, 0.0006, 25_000.0)
    full = await next_update(trader)
    assert status_name(full) == "Filled" and full.filled_size == pytest.approx(0.001), status_name(full)
    assert await no_update(trader, 1.0) is None

    second = await resting(trader, kucoin, "kc-limit-2", 0.002, 24_000.0)
    await trader.cancel_order(btc, exchange_order_id=second.order_id)
    assert asked(kucoin, "DELETE", f"{SPOT}/{second.order_id}")[-1]["query"] == "symbol=BTC-USDT"
    cancelled = await next_update(trader)
    assert status_name(cancelled) == "Cancelled" and cancelled.exchange_order_id == second.order_id
    assert await trader.get_open_orders(btc) == []

    clean(kucoin)


async def test_market_buy_and_sell(kucoin, mgmt):
    """Market orders sized in BTC (Add Order: "size" of a market order is the base amount), without
    timeInForce or postOnly; KuCoin charges 0.1 % of the funds in USDT on both sides, so the BTC bought
    is whole. Pushes: "match" (status "match", taker) then "filled" (status "done")."""
    from zorvane.models import OrderSide, OrderType, Symbol, TimeInForce
    btc = Symbol("BTC", "USDT")
    trader = await connect(mgmt, kucoin)
    await subscribe(trader, kucoin)
    await trader.place_order(btc, OrderSide.Buy, OrderType.Market, TimeInForce.IOC, 0.002, 0.0,
                             False, False, False, client_order_id="kc-market-1")
    body = kucoin.creates()[-1]
    assert body["type"] == "market" and body.get("size") == "0.002" and "funds" not in body, body
    bought = await next_update(trader)
    await trader.place_order(btc, OrderSide.Sell, OrderType.Market, TimeInForce.IOC, 0.001, 0.0,
                             False, False, False, client_order_id="kc-market-2")
    sold = await next_update(trader)
    after = await trader.get_wallet_balance()
    assert balance(after, "BTC").wallet_balance == pytest.approx(1.0 + 0.002 - 0.001)
    assert balance(after, "USDT").wallet_balance == pytest.approx(10_000.0 - 60.0 * 1.001 + 30.0 * 0.999)
    clean(kucoin)
    got = [(status_name(u), u.filled_size, u.size) for u in (bought, sold)]
    assert got == [("Filled", pytest.approx(0.002), pytest.approx(0.002)),
                   ("Filled", pytest.approx(0.001), pytest.approx(0.001))], got


async def test_v1_push_as_its_documented_example(kucoin, mgmt):
    """The "Get Order(V1)" page's example message carries "topic":"/spotMarket/tradeOrdersV2" (with V1's
    fields, no "received"): a subscriber of V1 reads it as its own."""
    trader = await connect(mgmt, kucoin)
    await subscribe(trader, kucoin)
    kucoin.v1_topic_as_in_example = True
    order = await resting(trader, kucoin, "kc-v1-1", 0.001, 31_000.0, "Sell")
    await asyncio.to_thread(kucoin.fill, order.order_id, 0.001, 31_000.0)
    filled = await next_update(trader)
    assert status_name(filled) == "Filled" and filled.filled_size == pytest.approx(0.001)
    clean(kucoin)


async def test_quantity_cut_to_base_increment(kucoin, mgmt):
    """Get All Symbols: baseIncrement "The quantity for an order must be a positive integer multiple of this
    increment" (0.00000001 for BTC-USDT); docs/paper-and-live.md: cut down to the venue's documented step."""
    from zorvane.models import OrderSide, OrderType, Symbol, TimeInForce
    trader = await connect(mgmt, kucoin)
    await trader.place_order(Symbol("BTC", "USDT"), OrderSide.Buy, OrderType.Limit, TimeInForce.GTC,
                             0.00123456789, 25_000.0, False, False, False, client_order_id="kc-cut-1")
    assert kucoin.creates()[-1]["size"] == "0.00123456", kucoin.creates()[-1]


async def test_refusal_reaches_user(kucoin, mgmt):
    from zorvane.models import OrderSide, OrderType, Symbol, TimeInForce
    trader = await connect(mgmt, kucoin)
    kucoin.next_error = {"code": "200004", "msg": "Balance insufficient!"}
    with pytest.raises(Exception) as error:
        await trader.place_order(Symbol("BTC", "USDT"), OrderSide.Buy, OrderType.Limit, TimeInForce.GTC, 0.001,
                                 25_000.0, False, False, False, client_order_id="kc-poor-1")
    assert "200004" in str(error.value) and "Balance insufficient!" in str(error.value), str(error.value)


async def test_refused_key_error_names_kucoin_and_no_secret(kucoin, mgmt):
    """A wrong secret: KuCoin answers 400005 "Invalid KC-API-SIGN"; the user sees KuCoin's code and text,
    never the secret, the passphrase or its signature."""
    from zorvane.models import Environment, Exchange
    from zorvane.trader import Trader
    secret_id = f"outside-kucoin-bad-{time.monotonic_ns()}"
    wrong = "a-wrong-kucoin-secret"
    mgmt.store(TOKEN, secret_id, {}, {"type": "exchange", "data": {
        "exchange": "kucoin_spot", "environment": "mainnet", "api_key": kucoin.api_key, "api_secret": wrong,
        "api_passphrase": kucoin.passphrase}})
    with pytest.raises(Exception) as error:
        trader = await Trader.connect(secret_id, TOKEN, Exchange.KucoinSpot, Environment.Mainnet)
        await trader.get_wallet_balance()
    text = str(error.value)
    assert "400004" in text or "400005" in text, text
    for secret in (wrong, kucoin.passphrase, b64_hmac(wrong, kucoin.passphrase)):
        assert secret not in text, text
    kucoin.violations.clear()  # the fake logs the wrong signature as a departure: that was the point


async def test_outage_missed_fill_caught_up_once(kucoin, mgmt):
    trader = await connect(mgmt, kucoin)
    await subscribe(trader, kucoin)
    order = await resting(trader, kucoin, "kc-outage-1", 0.003, 25_000.0)
    await outage_with_silent_fill(kucoin, order, 0.003, 24_990.0)
    caught = await next_update(trader, timeout=20)
    assert status_name(caught) == "Filled" and caught.filled_size == pytest.approx(0.003)
    assert await no_update(trader, 2.0) is None
    queries = asked(kucoin, "GET", f"{SPOT}/")
    assert any(r["path"] in (f"{SPOT}/{order.order_id}", f"{SPOT}/client-order/kc-outage-1")
               and "symbol=BTC-USDT" in r["query"] for r in queries), [(r["path"], r["query"]) for r in queries]
    clean(kucoin)


async def test_close_1001_new_token_and_resubscription(kucoin, mgmt):
    trader = await connect(mgmt, kucoin)
    await subscribe(trader, kucoin)
    tokens = kucoin.bullet_count
    await asyncio.to_thread(kucoin.close_private, 1001, "going away")
    await async_wait_until(lambda: kucoin.bullet_count > tokens and kucoin.orders_ready(), timeout=30,
                           what="a new token and resubscription after 1001")
    order = await resting(trader, kucoin, "kc-1001-1", 0.001, 25_000.0)
    await asyncio.to_thread(kucoin.fill, order.order_id, 0.001, 25_000.0)
    assert status_name(await next_update(trader)) == "Filled"
    connects = [e for e in kucoin.ws_log if e["dir"] == "connect"]
    ids = [e["connect_id"] for e in connects]
    assert len(connects) >= 2 and all(e["has_token"] for e in connects) and None not in ids, connects
    assert len(set(ids)) == len(ids), f"a connectId used twice: {ids}"
    clean(kucoin)


# ---------------------------------------------------------------------- spot margin
def test_spot_margin_is_reached_through_kucoin_spot():
    """README, "What the system does not do": "`zorvane.models.Exchange` names 17 of the 28 markets ... the
    spot-margin and option markets ... are reached through the C++ connectors only (KuCoin margin orders also
    through `kucoin_spot` with the extra parameter `tradeType` `MARGIN_TRADE`)": KuCoin's three, no margin."""
    from zorvane.models import Exchange
    kucoin = sorted(n for n in dir(Exchange) if n.lower().startswith("kucoin"))
    assert kucoin == ["KucoinInverse", "KucoinLinear", "KucoinSpot"], kucoin


async def test_margin_session_on_hf_margin(kucoin, mgmt):
    """docs/exchanges/kucoin.md: a spot order whose extra parameters name the trade type MARGIN_TRADE goes
    out on the margin HF family (Add Order takes no tradeType); lists and cancels follow the trade type."""
    from zorvane.models import OrderSide, OrderType, Symbol, TimeInForce
    btc = Symbol("BTC", "USDT")
    trader = await connect(mgmt, kucoin)
    await subscribe(trader, kucoin)
    await trader.place_order(btc, OrderSide.Buy, OrderType.Limit, TimeInForce.GTC, 0.001, 25_000.0, False, False,
                             False, client_order_id="kc-margin-1", extra_params=MARGIN_TRADE)
    body = kucoin.creates(MARGIN)[-1]
    assert body["symbol"] == "BTC-USDT" and body["size"] == "0.001" and "tradeType" not in body, body
    assert not kucoin.creates(), "a margin order went to the spot family"
    order = kucoin.by_client("kc-margin-1")
    assert order.trade_type == "MARGIN_TRADE"
    assert status_name(await next_update(trader)) in ("Created", "Active")
    listed = await trader.get_open_orders(btc, extra_params=MARGIN_TRADE)
    assert [o.exchange_order_id for o in listed] == [order.order_id]
    assert "tradeType=MARGIN_TRADE" in asked(kucoin, "GET", "/api/v3/hf/margin/orders/active")[-1]["query"]
    await asyncio.to_thread(kucoin.fill, order.order_id, 0.0005, 25_000.0)
    part = await next_update(trader)
    assert status_name(part) == "PartiallyFilled" and part.filled_size == pytest.approx(0.0005)
    await trader.cancel_order(btc, exchange_order_id=order.order_id, extra_params=MARGIN_TRADE)
    assert asked(kucoin, "DELETE", f"/api/v3/hf/margin/orders/{order.order_id}")
    done = await next_update(trader)
    assert status_name(done) == "PartiallyFilledCancelled" and done.filled_size == pytest.approx(0.0005)
    clean(kucoin)


async def test_margin_outage_caught_up_on_margin_family(kucoin, mgmt):
    """The one-order query after a reconnection must ask where the order lives: KuCoin's spot HF query
    does not know margin orders (Get Order By OrderId, margin: /api/v3/hf/margin/orders/{orderId})."""
    trader = await connect(mgmt, kucoin)
    await subscribe(trader, kucoin)
    order = await resting(trader, kucoin, "kc-margin-out", 0.002, 25_000.0, extra_params=MARGIN_TRADE)
    await outage_with_silent_fill(kucoin, order, 0.002, 25_000.0)
    caught = await no_update(trader, 8.0)
    assert caught is not None and status_name(caught) == "Filled", \
        ("missed margin fill not caught up; asked: " +
         str([(r["method"], r["path"], r["query"]) for r in kucoin.requests if "/hf/" in r["path"]][-4:]))
    assert caught.filled_size == pytest.approx(0.002)


# ---------------------------------------------------------------------- LiveTestnet on KucoinSpot
def live_config(secret_id: str, mode: str):
    from zorvane.models import (DatahubConfig, Exchange, Interval, OrderSize, OrderSizeUnit, RuntimeConfig,
                                RuntimeMode, Symbol)
    return RuntimeConfig(mode=getattr(RuntimeMode, mode), datahub_config=DatahubConfig(),
                         symbol=Symbol("BTC", "USDT"), exchange=Exchange.KucoinSpot, intervals=[Interval.OneMinute],
                         comission=0.001, leverage=1.0, initial_capital=1_000.0,
                         order_size=OrderSize(OrderSizeUnit.Base, 0.01), candle_length=10, secret_id=secret_id,
                         access_token=TOKEN)


async def _live_round_trip(kucoin, mgmt, tardis, mode: str, env: str):
    from zorvane.models import OrderParams, OrderSide

    async def enter(trader):
        return await trader.entry(OrderParams("kc-long-1", OrderSide.Buy, 0.01))

    async def books(trader):
        position = await trader.position()
        return position.long.quantity

    strategy = ScriptedStrategy({0: enter, 1: books, 2: close_long("kc-long-1")})
    secret_id = store_secret(mgmt, kucoin, env)
    running, player = await start_live(live_config(secret_id, mode), strategy, tardis, "kucoin", "BTC-USDT")
    try:
        await player.play(strategy, 30_010.0)
        assert strategy.errors == [], strategy.errors
        entry = kucoin.creates()[-1]
        assert entry["side"] == "buy" and entry["type"] == "market" and entry.get("size") == "0.01", entry
        await async_wait_until(lambda: strategy.opened, timeout=10, what="on_opened_trade")
        await player.play(strategy, 30_020.0)
        # Books equal to the account: KuCoin took the fee in USDT, so the run holds all 0.01 BTC bought.
        assert strategy.results.get(1) == pytest.approx(0.01), strategy.results
        assert kucoin.trade["BTC"] == pytest.approx(1.01)
        await player.play(strategy, 30_030.0)
        assert strategy.errors == [], strategy.errors
        close = kucoin.creates()[-1]
        assert close["side"] == "sell" and close.get("size") == "0.01", close
        await async_wait_until(lambda: strategy.closed, timeout=10, what="on_closed_trade")
        assert [(q, p) for _, q, p in strategy.opened] == [(pytest.approx(0.01), pytest.approx(kucoin.mark))]
        assert [(q, p) for _, q, p in strategy.closed] == [(pytest.approx(0.01), pytest.approx(kucoin.mark))]
        assert kucoin.trade["BTC"] == pytest.approx(1.0)
        return strategy
    finally:
        await stop_run(running)


async def test_live_testnet_round_trip(kucoin, mgmt, tardis):
    await _live_round_trip(kucoin, mgmt, tardis, "LiveTestnet", "testnet")
    signed = {(r["path"], r["env"]) for r in kucoin.requests if r["key"] != "<none>"}
    assert {env for _, env in signed} == {"sandbox"}, signed
    clean(kucoin)


async def test_live_mainnet_round_trip_and_no_credential_in_logs(kucoin, mgmt, tardis, caplog):
    caplog.set_level(logging.DEBUG)
    await _live_round_trip(kucoin, mgmt, tardis, "Live", "mainnet")
    assert {r["env"] for r in kucoin.requests} == {"mainnet"}
    engine = [r.getMessage() for r in caplog.records
              if r.name.split(".")[0] in ("zorvane", "vx_core", "vx_exchanges", "market_collector")]
    assert engine, "no engine log record captured"
    tokens = list(kucoin.tokens)
    secrets = [kucoin.api_key, kucoin.api_secret, kucoin.passphrase, TOKEN,
               b64_hmac(kucoin.api_secret, kucoin.passphrase)] + tokens
    leaks = [m[:200] for m in engine if any(s in m for s in secrets)]
    assert leaks == [], leaks
    clean(kucoin)


async def test_live_outage_fill_booked_once(kucoin, mgmt, tardis):
    """A limit entry filled while the private stream is down: after the new token and resubscription the
    run asks KuCoin for the order and books the fill once, at the order's fill price."""
    from zorvane.models import OrderParams, OrderSide

    async def enter(trader):
        return await trader.entry(OrderParams("kc-long-2", OrderSide.Buy, 0.01, limit=29_000.0))

    async def books(trader):
        return (await trader.position()).long.quantity

    strategy = ScriptedStrategy({0: enter, 2: books})
    secret_id = store_secret(mgmt, kucoin, "testnet")
    running, player = await start_live(live_config(secret_id, "LiveTestnet"), strategy, tardis, "kucoin",
                                       "BTC-USDT")
    try:
        await player.play(strategy, 29_500.0)
        assert strategy.errors == [], strategy.errors
        order = next(o for o in kucoin.orders.values() if o.type == "limit")
        assert order.size == pytest.approx(0.01) and order.price == pytest.approx(29_000.0)
        await asyncio.sleep(0.5)
        await outage_with_silent_fill(kucoin, order, 0.01, 29_000.0)
        await async_wait_until(lambda: strategy.opened, timeout=15, what="the missed fill booked")
        await asyncio.sleep(2.0)
        await player.play(strategy, 29_600.0)
        await player.play(strategy, 29_700.0)
        assert [(q, p) for _, q, p in strategy.opened] == [(pytest.approx(0.01), pytest.approx(29_000.0))], \
            strategy.opened
        assert strategy.results.get(2) == pytest.approx(0.01), strategy.results
        assert kucoin.trade["BTC"] == pytest.approx(1.01)
    finally:
        await stop_run(running)
    clean(kucoin)
