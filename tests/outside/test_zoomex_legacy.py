"""Zoomex, exploring past today's API: the engine's Zoomex connectors ask the legacy V1 endpoints
(/public/v1/symbols, /private/v1/asset/wallet/balance, /private/v1/order/create/usdt) that only
zoomexglobal/docs-legacy (2023-07-05) documents. LegacyZoomex answers the connect-time ones in the
legacy documented shapes, so these checks show what the engine does beyond connect.

Run by hand, in a process of its own:
    cd tests/outside && OUTSIDE_ZOOMEX_LEGACY=1 python -m pytest -q test_zoomex_legacy.py
"""

from __future__ import annotations

import json

import pytest

from test_zoomex import connect, subscribe


@pytest.fixture
def legacy(zoomex):
    from fake_zoomex import LegacyZoomex
    if not isinstance(zoomex, LegacyZoomex):
        pytest.fail("run this file with OUTSIDE_ZOOMEX_LEGACY=1 (in its own process)")
    return zoomex


async def test_linear_connect_on_the_documented_legacy_symbols_example(legacy, mgmt):
    """docs-legacy futuresV2/inverse_perpetual/_market_data.md 'Query Symbol': the reply example has
    ret_code, ret_msg, ext_code, ext_info, result, time_now (no rate_limit_* on this public endpoint)."""
    legacy.legacy_rate_fields = False
    trader = await connect(mgmt, legacy)
    assert trader is not None


async def test_linear_order_stream(legacy, mgmt):
    trader = await connect(mgmt, legacy)
    await subscribe(trader, legacy)


async def test_inverse_connect(legacy, mgmt):
    from zorvane.models import Symbol
    trader = await connect(mgmt, legacy, "zoomex_inverse", symbol=Symbol("BTC", "USD"))
    assert trader is not None


async def test_legacy_error_reply_reaches_user(legacy, mgmt):
    from zorvane.models import OrderSide, OrderType, Symbol, TimeInForce
    trader = await connect(mgmt, legacy)
    legacy.legacy_create_error = (130021, "order cost not available")
    with pytest.raises(Exception) as error:
        await trader.place_order(Symbol("BTC", "USDT"), OrderSide.Buy, OrderType.Limit, TimeInForce.GTC, 0.002,
                                 25_000.0, False, False, False, client_order_id="zoomex-poor-2")
    assert "130021" in str(error.value) and "order cost not available" in str(error.value), str(error.value)
    body = json.loads(next(r["body"] for r in legacy.requests if r["path"] == "/private/v1/order/create/usdt"))
    assert body["qty"] == 0.002 and body["symbol"] == "BTCUSDT" and body["order_link_id"] == "zoomex-poor-2", body


async def test_live_run_refused_as_documented(legacy, mgmt):
    from test_zoomex import test_live_run_on_zoomex_is_refused_as_documented
    await test_live_run_on_zoomex_is_refused_as_documented(legacy, mgmt)
