"""Zoomex scenarios: the built module against the fake Zoomex of fake_zoomex.py.
"""

from __future__ import annotations

import asyncio
import json
import time

import pytest

from common import async_wait_until, clean, fake_saw
from test_bybit import no_update, next_update, status_name

TOKEN = "outside-zoomex-token"
P = "/cloud/trade/v3"


async def connect(mgmt, zoomex, exchange_name="zoomex_linear", env="testnet", symbol=None):
    from zorvane.models import Environment, Exchange
    from zorvane.trader import Trader
    secret_id = f"outside-{exchange_name}-{env}-{time.monotonic_ns()}"
    mgmt.store_exchange(TOKEN, secret_id, exchange_name, env, zoomex.api_key, zoomex.api_secret)
    exchange = {"zoomex_linear": Exchange.ZoomexLinear, "zoomex_inverse": Exchange.ZoomexInverse}[exchange_name]
    environment = {"testnet": Environment.Testnet, "mainnet": Environment.Mainnet}[env]
    kwargs = {"symbol": symbol} if symbol is not None else {}
    with fake_saw(zoomex.violations, zoomex.unknown):
        return await Trader.connect(secret_id, TOKEN, exchange, environment, **kwargs)


async def subscribe(trader, zoomex):
    with fake_saw(zoomex.violations):
        trader.subscribe_order_update()
    await async_wait_until(zoomex.private_ready, what="private stream subscribed")


def create_bodies(zoomex):
    return [json.loads(r["body"]) for r in zoomex.creates()]


async def test_trader_session_linear(zoomex, mgmt):
    from zorvane.models import OrderSide, OrderType, Symbol, TimeInForce
    trader = await connect(mgmt, zoomex)
    btc = Symbol("BTC", "USDT")
    private = [r for r in zoomex.requests if r["path"].startswith((P + "/account", P + "/order", P + "/position"))]
    assert all(r["env"] == "testnet" for r in private), [(r["path"], r["env"]) for r in private]

    balances = await trader.get_wallet_balance()
    usdt = next((b for b in balances if b.coin == "USDT"), None)
    assert usdt is not None and usdt.wallet_balance == pytest.approx(10_000.0), \
        (balances, [(r["path"], r["query"]) for r in zoomex.requests if "wallet" in r["path"]])
    assert usdt.available_balance == pytest.approx(10_000.0)

    await subscribe(trader, zoomex)
    opened = [e for e in zoomex.ws_log if e["dir"] == "open"]
    assert opened and opened[-1]["path"].startswith("/v3/private") and opened[-1]["env"] == "testnet", opened

    placed = await trader.place_order(btc, OrderSide.Buy, OrderType.Limit, TimeInForce.GTC, 0.002, 25_000.0,
                                      False, False, False, client_order_id="zoomex-limit-1")
    body = create_bodies(zoomex)[-1]
    assert body["category"] == "linear" and body["symbol"] == "BTCUSDT" and body["qty"] == "0.002", body
    assert float(body["price"]) == 25_000.0 and body["orderType"] == "Limit" and body["side"] == "Buy", body
    order = zoomex.order_by_link("zoomex-limit-1")
    assert order is not None and placed.exchange_order_id == order.order_id
    assert status_name(await next_update(trader)) in ("Created", "Active")

    # "Get Open Orders (real-time)" answers with upper-case keys (docs/v3/intro.mdx, open-order.mdx).
    open_orders = await trader.get_open_orders(btc)
    assert [o.exchange_order_id for o in open_orders] == [order.order_id], open_orders
    assert open_orders[0].quantity == pytest.approx(0.002) and open_orders[0].price == pytest.approx(25_000.0)

    await asyncio.to_thread(zoomex.fill, order.order_id, 0.0008, 25_000.0)
    part = await next_update(trader)
    assert status_name(part) == "PartiallyFilled" and part.filled_size == pytest.approx(0.0008)
    await asyncio.to_thread(zoomex.fill, order.order_id, 0.0012, 25_000.0)
    full = await next_update(trader)
    assert status_name(full) == "Filled" and full.filled_size == pytest.approx(0.002)

    positions = await trader.get_open_positions(btc)
    assert len(positions) == 1 and positions[0].quantity == pytest.approx(0.002)

    await trader.place_order(btc, OrderSide.Sell, OrderType.Market, TimeInForce.IOC, 0.001, 0.0,
                             True, False, False, client_order_id="zoomex-market-1")
    assert create_bodies(zoomex)[-1]["orderType"] == "Market"
    assert status_name(await next_update(trader)) == "Filled"

    await trader.place_order(btc, OrderSide.Buy, OrderType.Limit, TimeInForce.GTC, 0.001, 24_000.0,
                             False, False, False, client_order_id="zoomex-limit-2")
    second = zoomex.order_by_link("zoomex-limit-2")
    assert status_name(await next_update(trader)) in ("Created", "Active")
    await trader.cancel_order(btc, exchange_order_id=second.order_id)
    assert status_name(await next_update(trader)) == "Cancelled"
    assert await trader.get_open_orders(btc) == []
    clean(zoomex)


async def test_error_reply_reaches_user(zoomex, mgmt):
    from zorvane.models import OrderSide, OrderType, Symbol, TimeInForce
    trader = await connect(mgmt, zoomex)
    zoomex.next_error = {"code": 110007, "msg": "Available balance is insufficient"}
    with pytest.raises(Exception) as error:
        await trader.place_order(Symbol("BTC", "USDT"), OrderSide.Buy, OrderType.Limit, TimeInForce.GTC, 1.0,
                                 25_000.0, False, False, False, client_order_id="zoomex-poor-1")
    assert "110007" in str(error.value) and "Available balance is insufficient" in str(error.value), str(error.value)


async def test_outage_missed_fill_learned_once(zoomex, mgmt):
    from zorvane.models import OrderSide, OrderType, Symbol, TimeInForce
    trader = await connect(mgmt, zoomex)
    await subscribe(trader, zoomex)
    await trader.place_order(Symbol("BTC", "USDT"), OrderSide.Buy, OrderType.Limit, TimeInForce.GTC, 0.003,
                             25_000.0, False, False, False, client_order_id="zoomex-outage-1")
    order = zoomex.order_by_link("zoomex-outage-1")
    assert status_name(await next_update(trader)) in ("Created", "Active")
    auths = zoomex.auth_count
    zoomex.refuse_ws_connect = True
    await asyncio.to_thread(zoomex.drop_private)
    await asyncio.to_thread(zoomex.fill, order.order_id, 0.003, 24_990.0, False)
    await asyncio.sleep(1.0)
    zoomex.refuse_ws_connect = False
    await async_wait_until(lambda: zoomex.auth_count > auths and zoomex.private_ready(), timeout=30,
                           what="re-login and resubscription")
    await async_wait_until(lambda: any(r["path"] == P + "/order/realtime" for r in zoomex.requests), timeout=10,
                           what="GET /cloud/trade/v3/order/realtime after the reconnection (nothing asked)")
    caught = await next_update(trader, timeout=20)
    assert status_name(caught) == "Filled" and caught.filled_size == pytest.approx(0.003)
    assert await no_update(trader, 2.0) is None


async def test_close_1001_reconnects(zoomex, mgmt):
    from zorvane.models import OrderSide, OrderType, Symbol, TimeInForce
    trader = await connect(mgmt, zoomex)
    await subscribe(trader, zoomex)
    auths = zoomex.auth_count
    await asyncio.to_thread(zoomex.close_private, 1001, "going away")
    await async_wait_until(lambda: zoomex.auth_count > auths and zoomex.private_ready(), timeout=30,
                           what="re-login and resubscription after 1001")
    await trader.place_order(Symbol("BTC", "USDT"), OrderSide.Buy, OrderType.Limit, TimeInForce.GTC, 0.001,
                             25_000.0, False, False, False, client_order_id="zoomex-1001-1")
    order = zoomex.order_by_link("zoomex-1001-1")
    assert status_name(await next_update(trader)) in ("Created", "Active")
    await asyncio.to_thread(zoomex.fill, order.order_id, 0.001, 25_000.0)
    assert status_name(await next_update(trader)) == "Filled"
    clean(zoomex)


async def test_inverse_contracts(zoomex, mgmt):
    """BTCUSD inverse on Zoomex: qty in 1-USD contracts (qtyStep 1), signed with the user's key."""
    from zorvane.models import OrderSide, OrderType, Symbol, TimeInForce
    usd = Symbol("BTC", "USD")
    trader = await connect(mgmt, zoomex, "zoomex_inverse", symbol=usd)
    await subscribe(trader, zoomex)
    await trader.place_order(usd, OrderSide.Buy, OrderType.Limit, TimeInForce.GTC, 100.0, 25_000.0,
                             False, False, False, client_order_id="zoomex-inverse-1")
    body = create_bodies(zoomex)[-1]
    assert body["category"] == "inverse" and body["symbol"] == "BTCUSD" and body["qty"] == "100", body
    order = zoomex.order_by_link("zoomex-inverse-1")
    assert status_name(await next_update(trader)) in ("Created", "Active")
    await asyncio.to_thread(zoomex.fill, order.order_id, 40.0, 25_000.0)
    part = await next_update(trader)
    assert status_name(part) == "PartiallyFilled" and part.filled_size == pytest.approx(40.0), part.filled_size
    positions = await trader.get_open_positions(usd)
    assert positions and positions[0].quantity == pytest.approx(40.0), [p.quantity for p in positions]
    clean(zoomex)


async def test_live_run_on_zoomex_is_refused_as_documented(zoomex, mgmt):
    """docs/paper-and-live.md: a live run on a market outside the listed ones 'fails at start with
    "Not supported yet"' (Zoomex is not listed)."""
    from zorvane.models import (DatahubConfig, Exchange, Interval, OrderSize, OrderSizeUnit, RuntimeConfig,
                                RuntimeMode, Symbol)
    from zorvane.runtime import Runtime
    from live_support import ScriptedStrategy
    secret_id = f"outside-zoomex-live-{time.monotonic_ns()}"
    mgmt.store_exchange(TOKEN, secret_id, "zoomex_linear", "testnet", zoomex.api_key, zoomex.api_secret)
    config = RuntimeConfig(mode=RuntimeMode.LiveTestnet, datahub_config=DatahubConfig(), symbol=Symbol("BTC", "USDT"),
                           exchange=Exchange.ZoomexLinear, intervals=[Interval.OneMinute], comission=0.00055,
                           leverage=1.0, initial_capital=1_000.0, order_size=OrderSize(OrderSizeUnit.Base, 0.01),
                           candle_length=10, secret_id=secret_id, access_token=TOKEN)
    with pytest.raises(Exception) as error:
        runtime = await Runtime.connect(config, ScriptedStrategy({}))
        await asyncio.wait_for(runtime.start(), 10)
    assert "Not supported yet" in str(error.value), str(error.value)
