"""Bybit scenarios: the built module against the fake Bybit V5 of fake_bybit.py.
"""

from __future__ import annotations

import asyncio
import json
import time

import pytest

from common import async_wait_until, clean, fake_saw

TOKEN = "outside-token"


async def connect(mgmt, bybit, exchange_name="bybit_linear", env="testnet", symbol=None, secret_id=None):
    from zorvane.models import Environment, Exchange
    from zorvane.trader import Trader
    secret_id = secret_id or f"outside-{exchange_name}-{env}-{time.monotonic_ns()}"
    mgmt.store_exchange(TOKEN, secret_id, exchange_name, env, bybit.api_key, bybit.api_secret)
    exchange = {"bybit_linear": Exchange.BybitLinear, "bybit_inverse": Exchange.BybitInverse}[exchange_name]
    environment = {"testnet": Environment.Testnet, "mainnet": Environment.Mainnet, "demo": Environment.Demo}[env]
    kwargs = {"symbol": symbol} if symbol is not None else {}
    return await Trader.connect(secret_id, TOKEN, exchange, environment, **kwargs)


async def next_update(trader, timeout=10.0):
    return await asyncio.wait_for(trader.listen_order_update(), timeout)


async def no_update(trader, wait=1.5):
    """Nothing more arrives within `wait` seconds (a pending listen is abandoned)."""
    task = asyncio.ensure_future(trader.listen_order_update())
    done, _ = await asyncio.wait({task}, timeout=wait)
    if done:
        return task.result()
    task.cancel()
    return None


async def subscribe(trader, venue):
    with fake_saw(venue.violations):
        trader.subscribe_order_update()
    await async_wait_until(venue.private_ready, what="private stream subscribed")


def status_name(update) -> str:
    from zorvane.models import OrderStatus
    for name in dir(OrderStatus):
        if not name.startswith("_") and getattr(OrderStatus, name) == update.status:
            return name
    return str(update.status)


def create_bodies(bybit) -> list[dict]:
    return [json.loads(r["body"]) for r in bybit.creates()]


# ---------------------------------------------------------------------------------------------- Trader session
async def test_trader_session_linear(bybit, mgmt):
    from zorvane.models import OrderSide, OrderType, Symbol, TimeInForce
    trader = await connect(mgmt, bybit)
    btc = Symbol("BTC", "USDT")
    # Testnet must be asked on the testnet host (api-testnet.bybit.com: its own port on the fake).
    private = [r for r in bybit.requests if r["path"].startswith(("/v5/account", "/v5/order", "/v5/position"))]
    assert private and all(r["env"] == "testnet" for r in private), [(r["path"], r["env"]) for r in private]

    balances = await trader.get_wallet_balance()
    usdt = next(b for b in balances if b.coin == "USDT")
    assert usdt.wallet_balance == pytest.approx(10_000.0)
    assert usdt.available_balance == pytest.approx(10_000.0), "availableToWithdraw is \"\" since 2025-01-09"

    await subscribe(trader, bybit)
    stream_open = [e for e in bybit.ws_log if e["dir"] == "open"]
    assert stream_open and stream_open[-1]["env"] == "testnet", stream_open

    # A limit order goes out exactly as given, in Bybit's documented types.
    placed = await trader.place_order(btc, OrderSide.Buy, OrderType.Limit, TimeInForce.GTC, 0.002, 25_000.0,
                                      False, False, False, client_order_id="outside-limit-1")
    body = create_bodies(bybit)[-1]
    assert body["category"] == "linear" and body["symbol"] == "BTCUSDT" and body["side"] == "Buy"
    assert body["orderType"] == "Limit" and body["timeInForce"] == "GTC"
    assert body["qty"] == "0.002" and float(body["price"]) == 25_000.0, body
    assert body.get("orderLinkId") == "outside-limit-1", body
    order = bybit.order_by_link("outside-limit-1")
    assert placed.exchange_order_id == order.order_id

    new = await next_update(trader)
    assert status_name(new) in ("Created", "Active") and new.exchange_order_id == order.order_id

    # Balance with an order resting: Bybit holds its initial margin (totalOrderIM, totalAvailableBalance).
    balances = await trader.get_wallet_balance()
    usdt = next(b for b in balances if b.coin == "USDT")
    assert usdt.available_balance == pytest.approx(10_000.0 - 0.002 * 25_000 / 10), \
        f"available {usdt.available_balance} ignores totalOrderIM/totalAvailableBalance"

    open_orders = await trader.get_open_orders(btc)
    assert [o.exchange_order_id for o in open_orders] == [order.order_id]
    assert open_orders[0].quantity == pytest.approx(0.002) and open_orders[0].price == pytest.approx(25_000.0)

    # Partial fill, then the rest, through the documented order pushes.
    await asyncio.to_thread(bybit.fill, order.order_id, 0.0008, 25_000.0)
    part = await next_update(trader)
    assert status_name(part) == "PartiallyFilled" and part.filled_size == pytest.approx(0.0008), \
        (status_name(part), part.filled_size)
    assert part.remain_size == pytest.approx(0.0012)
    await asyncio.to_thread(bybit.fill, order.order_id, 0.0012, 25_000.0)
    full = await next_update(trader)
    assert status_name(full) == "Filled" and full.filled_size == pytest.approx(0.002)

    positions = await trader.get_open_positions(btc)
    assert len(positions) == 1 and positions[0].quantity == pytest.approx(0.002)
    assert positions[0].entry_price == pytest.approx(25_000.0)

    # A market order: Bybit takes no price and fills at once.
    await trader.place_order(btc, OrderSide.Sell, OrderType.Market, TimeInForce.IOC, 0.001, 0.0,
                             True, False, False, client_order_id="outside-market-1")
    body = create_bodies(bybit)[-1]
    assert body["orderType"] == "Market" and body["qty"] == "0.001" and body.get("reduceOnly") is True, body
    filled = await next_update(trader)
    assert status_name(filled) == "Filled" and filled.price == pytest.approx(bybit.mark)

    # Cancel by exchange order id.
    await trader.place_order(btc, OrderSide.Buy, OrderType.Limit, TimeInForce.GTC, 0.001, 24_000.0,
                             False, False, False, client_order_id="outside-limit-2")
    second = bybit.order_by_link("outside-limit-2")
    assert status_name(await next_update(trader)) in ("Created", "Active")
    await trader.cancel_order(btc, exchange_order_id=second.order_id)
    cancelled = await next_update(trader)
    assert status_name(cancelled) == "Cancelled" and cancelled.exchange_order_id == second.order_id
    assert await trader.get_open_orders(btc) == []
    clean(bybit)


async def test_symbol_on_second_instruments_page(bybit, mgmt):
    """Bybit lists ~650 linear instruments; without `symbol` a reply holds 500 and a nextPageCursor."""
    from zorvane.models import Symbol
    trader = await connect(mgmt, bybit, symbol=Symbol("XRP", "USDT"))
    assert trader is not None
    clean(bybit)


# ---------------------------------------------------------------------------------------------- error reply
async def test_error_reply_reaches_user(bybit, mgmt):
    from zorvane.models import OrderSide, OrderType, Symbol, TimeInForce
    trader = await connect(mgmt, bybit)
    bybit.next_error = {"code": 110007, "msg": "ab not enough for new order"}
    with pytest.raises(Exception) as error:
        await trader.place_order(Symbol("BTC", "USDT"), OrderSide.Buy, OrderType.Limit, TimeInForce.GTC, 1.0,
                                 25_000.0, False, False, False, client_order_id="outside-poor-1")
    text = str(error.value)
    assert "110007" in text and "ab not enough for new order" in text, text
    assert "outside-secret" not in text and "outside-key" not in text


@pytest.mark.parametrize("asked, sent", [(0.0015, "0.001"), (0.0137, "0.013"), (0.002, "0.002"), (0.0005, None)])
async def test_quantity_is_cut_to_the_step(bybit, mgmt, asked, sent):
    """docs/paper-and-live.md, Trader: "Orders go out as given, with one exception: the quantity is cut down
    (never up) to a whole number of its market's steps, the step the venue documents ... A quantity that is
    less than one step, or below the market's minimum, is refused"; docs/exchanges/bybit.md: "cut down, never
    up, to a whole number of the instrument's `lotSizeFilter.qtyStep` ... below `minOrderQty` once cut, is
    refused before anything is sent". BTCUSDT's instruments-info: qtyStep 0.001, minOrderQty 0.001."""
    from zorvane.models import OrderSide, OrderType, Symbol, TimeInForce
    trader = await connect(mgmt, bybit)
    place = trader.place_order(Symbol("BTC", "USDT"), OrderSide.Buy, OrderType.Limit, TimeInForce.GTC, asked,
                               25_000.0, False, False, False, client_order_id="outside-step-1")
    if sent is None:
        with pytest.raises(Exception) as refused:
            await place
        assert "outside-secret" not in str(refused.value) and "outside-key" not in str(refused.value)
        creates = [r["body"] for r in bybit.requests if r["path"] == bybit.PREFIX + "/order/create"]
        assert creates == [], f"{asked} is below one step, yet Bybit got {creates}"
        return
    await place
    assert [b["qty"] for b in create_bodies(bybit)] == [sent], f"asked {asked}, Bybit got {create_bodies(bybit)}"
    assert bybit.order_by_link("outside-step-1").qty == pytest.approx(float(sent))
    clean(bybit)


# ---------------------------------------------------------------------------------------------- outage, 1001
async def test_outage_missed_fill_learned_once(bybit, mgmt):
    from zorvane.models import OrderSide, OrderType, Symbol, TimeInForce
    trader = await connect(mgmt, bybit)
    btc = Symbol("BTC", "USDT")
    await subscribe(trader, bybit)
    await trader.place_order(btc, OrderSide.Buy, OrderType.Limit, TimeInForce.GTC, 0.003, 25_000.0,
                             False, False, False, client_order_id="outside-outage-1")
    order = bybit.order_by_link("outside-outage-1")
    assert status_name(await next_update(trader)) in ("Created", "Active")
    auths = bybit.auth_count
    bybit.refuse_ws_connect = True
    await asyncio.to_thread(bybit.drop_private)
    await asyncio.to_thread(bybit.fill, order.order_id, 0.003, 24_990.0, False)  # filled while the stream is down
    await asyncio.sleep(1.0)
    bybit.refuse_ws_connect = False
    await async_wait_until(lambda: bybit.auth_count > auths and bybit.private_ready(), timeout=30,
                           what="re-login and resubscription")
    await async_wait_until(lambda: any(r["path"] == "/v5/order/realtime" for r in bybit.requests), timeout=10,
                           what="GET /v5/order/realtime after the reconnection (the Trader asked nothing)")
    caught = await next_update(trader, timeout=20)
    assert status_name(caught) == "Filled" and caught.exchange_order_id == order.order_id
    assert caught.filled_size == pytest.approx(0.003)
    assert caught.price == pytest.approx(24_990.0) or caught.price == pytest.approx(25_000.0)
    asked = [r for r in bybit.requests if r["path"] == "/v5/order/realtime"]
    assert asked, "the engine did not ask Bybit for the order after the reconnection"
    again = await no_update(trader, 2.0)
    assert again is None, f"the missed fill was told twice: {status_name(again)}"
    clean(bybit)


async def test_close_1001_reconnects(bybit, mgmt):
    from zorvane.models import OrderSide, OrderType, Symbol, TimeInForce
    trader = await connect(mgmt, bybit)
    btc = Symbol("BTC", "USDT")
    await subscribe(trader, bybit)
    auths = bybit.auth_count
    await asyncio.to_thread(bybit.close_private, 1001, "going away")
    await async_wait_until(lambda: bybit.auth_count > auths and bybit.private_ready(), timeout=30,
                           what="re-login and resubscription after 1001")
    await trader.place_order(btc, OrderSide.Buy, OrderType.Limit, TimeInForce.GTC, 0.001, 25_000.0,
                             False, False, False, client_order_id="outside-1001-1")
    order = bybit.order_by_link("outside-1001-1")
    assert status_name(await next_update(trader)) in ("Created", "Active")
    await asyncio.to_thread(bybit.fill, order.order_id, 0.001, 25_000.0)
    assert status_name(await next_update(trader)) == "Filled"
    clean(bybit)


# ---------------------------------------------------------------------------------------------- today's pushes
FOREIGN_VARIANTS = {
    "plain": {"timeInForce": "GTC", "createType": "CreateByUser", "smpType": "None",
              "slippageToleranceType": "UNKNOWN"},
    "tif-RPI": {"timeInForce": "RPI", "createType": "CreateByUser", "smpType": "None",
                "slippageToleranceType": "UNKNOWN"},
    "createType-BBO": {"timeInForce": "GTC", "createType": "CreateByBboOrder", "smpType": "None",
                       "slippageToleranceType": "UNKNOWN"},
    "slippage-Percent": {"timeInForce": "GTC", "createType": "CreateByUser", "smpType": "None",
                         "slippageToleranceType": "Percent"},
    # The engine subscribes the all-in-one `order` topic, which carries spot orders too (order.mdx).
    "spot-BidirectionalTpsl": {"category": "spot", "symbol": "BTCUSDT", "timeInForce": "GTC",
                               "stopOrderType": "BidirectionalTpslOrder", "orderStatus": "Untriggered"},
    "option-row": {"category": "option", "symbol": "BTC-26DEC26-40000-C", "timeInForce": "GTC",
                   "placeType": "price", "orderIv": "0.5"},
}


@pytest.mark.parametrize("variant", list(FOREIGN_VARIANTS))
async def test_new_enum_values_do_not_hide_an_update(bybit, mgmt, variant):
    """One order push holding an order placed by hand and our order's fill: our fill must still be told,
    also when the other order carries today's enum values (timeInForce RPI: docs/v5/enum.mdx; createType
    CreateByBboOrder: changelog 2025-10; slippageToleranceType Percent: changelog 2025-10-09)."""
    from zorvane.models import OrderSide, OrderType, Symbol, TimeInForce
    trader = await connect(mgmt, bybit)
    await subscribe(trader, bybit)
    await trader.place_order(Symbol("BTC", "USDT"), OrderSide.Buy, OrderType.Limit, TimeInForce.GTC, 0.001,
                             25_000.0, False, False, False, client_order_id="outside-enum-1")
    order = bybit.order_by_link("outside-enum-1")
    assert status_name(await next_update(trader)) in ("Created", "Active")
    await asyncio.to_thread(bybit.fill, order.order_id, 0.001, 25_000.0, False)
    await asyncio.to_thread(bybit.push_order_as, order.order_id, [bybit.foreign_order_row(**FOREIGN_VARIANTS[variant])])
    seen = []
    for _ in range(2):
        update = await no_update(trader, 3.0)
        if update is None:
            break
        seen.append((update.exchange_order_id, status_name(update)))
        if update.exchange_order_id == order.order_id:
            break
    assert (order.order_id, "Filled") in seen, f"our fill was not told; updates seen: {seen}"


async def test_position_and_wallet_pushes(bybit, mgmt):
    """Position pushes carry `entryPrice` (the REST list has `avgPrice`); wallet pushes have
    availableToWithdraw "" for UNIFIED since 2025-01-09."""
    from zorvane.models import OrderSide, OrderType, Symbol, TimeInForce
    trader = await connect(mgmt, bybit)
    await subscribe(trader, bybit)
    trader.subscribe_position_update()
    trader.subscribe_wallet_update()
    await async_wait_until(lambda: bybit.private_ready("position") and bybit.private_ready("wallet"),
                           what="position and wallet topics")
    await trader.place_order(Symbol("BTC", "USDT"), OrderSide.Buy, OrderType.Limit, TimeInForce.GTC, 0.002,
                             25_000.0, False, False, False, client_order_id="outside-pos-1")
    order = bybit.order_by_link("outside-pos-1")
    await asyncio.to_thread(bybit.fill, order.order_id, 0.002, 25_000.0)
    positions = await asyncio.wait_for(trader.listen_position_update(), 10)
    position = positions[0] if isinstance(positions, list) else positions
    assert position.quantity == pytest.approx(0.002) and position.entry_price == pytest.approx(25_000.0), \
        (position.quantity, position.entry_price)
    wallet = await asyncio.wait_for(trader.listen_wallet_update(), 10)
    balances = wallet if isinstance(wallet, list) else [wallet]
    usdt = next(b for b in balances if b.coin == "USDT")
    assert usdt.wallet_balance == pytest.approx(bybit.wallet["USDT"])
    assert usdt.available_balance > 0, f"available {usdt.available_balance} from availableToWithdraw \"\""


async def test_cancel_of_unknown_order_tells_venue_text(bybit, mgmt):
    from zorvane.models import Symbol
    trader = await connect(mgmt, bybit)
    with pytest.raises(Exception) as error:
        await trader.cancel_order(Symbol("BTC", "USDT"), exchange_order_id="00000000-0000-0000-0000-000000000001")
    assert "110001" in str(error.value) and "Order does not exist" in str(error.value), str(error.value)


# ---------------------------------------------------------------------------------------------- units
async def test_inverse_contracts(bybit, mgmt):
    """BTCUSD inverse: qty is a count of 1-USD contracts (qtyStep 1); fees and balance in BTC."""
    from zorvane.models import OrderSide, OrderType, Symbol, TimeInForce
    trader = await connect(mgmt, bybit, "bybit_inverse", symbol=Symbol("BTC", "USD"))
    usd = Symbol("BTC", "USD")
    await subscribe(trader, bybit)
    await trader.place_order(usd, OrderSide.Buy, OrderType.Limit, TimeInForce.GTC, 100.0, 25_000.0,
                             False, False, False, client_order_id="outside-inverse-1")
    body = create_bodies(bybit)[-1]
    assert body["category"] == "inverse" and body["symbol"] == "BTCUSD" and body["qty"] == "100", body
    order = bybit.order_by_link("outside-inverse-1")
    assert status_name(await next_update(trader)) in ("Created", "Active")
    await asyncio.to_thread(bybit.fill, order.order_id, 40.0, 25_000.0)
    part = await next_update(trader)
    assert status_name(part) == "PartiallyFilled" and part.filled_size == pytest.approx(40.0), part.filled_size
    assert part.size == pytest.approx(100.0)
    positions = await trader.get_open_positions(usd)
    assert positions and positions[0].quantity == pytest.approx(40.0), [p.quantity for p in positions]
    balances = await trader.get_wallet_balance()
    assert any(b.coin == "BTC" for b in balances)
    clean(bybit)


# ---------------------------------------------------------------------------------------------- spot
async def _spot_trader(bybit, mgmt):
    from zorvane.models import Environment, Exchange
    from zorvane.trader import Trader
    secret_id = f"outside-spot-{time.monotonic_ns()}"
    mgmt.store_exchange(TOKEN, secret_id, "bybit_spot", "testnet", bybit.api_key, bybit.api_secret)
    trader = await Trader.connect(secret_id, TOKEN, Exchange.BybitSpot, Environment.Testnet)
    await subscribe(trader, bybit)
    return trader


async def test_spot_market_buy_with_a_price_hint(bybit, mgmt):
    """A spot market Buy of 0.01 BTC with price 30,000 goes out as Bybit's default quote amount ("300");
    docs/v5/order/create-order.mdx, qty: "Spot: Market Buy order by value by default". Bybit fills 0.01 BTC."""
    from zorvane.models import OrderSide, OrderType, Symbol, TimeInForce
    trader = await _spot_trader(bybit, mgmt)
    await trader.place_order(Symbol("BTC", "USDT"), OrderSide.Buy, OrderType.Market, TimeInForce.IOC, 0.01,
                             30_000.0, False, False, False, client_order_id="outside-spot-1")
    body = create_bodies(bybit)[-1]
    assert body["category"] == "spot" and body["qty"] == "300" and body.get("marketUnit") in (None, "quoteCoin"), body
    filled = await next_update(trader)
    assert status_name(filled) == "Filled" and filled.filled_size == pytest.approx(0.01), \
        (status_name(filled), filled.filled_size, filled.size)
    usdt = next(b for b in await trader.get_wallet_balance() if b.coin == "USDT")
    assert usdt.wallet_balance == pytest.approx(10_000.0 - 300.0)
    clean(bybit)


async def test_spot_market_buy_without_a_price(bybit, mgmt):
    """A market order carries no price on Bybit ("Market order will ignore this field"); a market Buy of
    0.01 BTC given with price 0 must either go out (marketUnit=baseCoin) or be refused with a text that names
    the missing price, not the quantity."""
    from zorvane.models import OrderSide, OrderType, Symbol, TimeInForce
    trader = await _spot_trader(bybit, mgmt)
    try:
        await trader.place_order(Symbol("BTC", "USDT"), OrderSide.Buy, OrderType.Market, TimeInForce.IOC, 0.01,
                                 0.0, False, False, False, client_order_id="outside-spot-2")
    except Exception as error:
        assert "price" in str(error).lower() and "quantity is invalid" not in str(error), str(error)
        return
    body = create_bodies(bybit)[-1]
    assert body.get("marketUnit") == "baseCoin" and body["qty"] == "0.01", body


# ---------------------------------------------------------------------------------------------- paging and scope
async def test_open_orders_beyond_the_first_page(bybit, mgmt):
    """docs/v5/order/open-order.mdx: limit "[1, 50]. Default: 20"; "Use the `nextPageCursor` token from the
    response to retrieve the next page". 25 resting orders must all be listed."""
    from zorvane.models import OrderSide, OrderType, Symbol, TimeInForce
    trader = await connect(mgmt, bybit)
    btc = Symbol("BTC", "USDT")
    for i in range(25):
        await trader.place_order(btc, OrderSide.Buy, OrderType.Limit, TimeInForce.GTC, 0.001, 20_000.0 + i,
                                 False, False, False, client_order_id=f"outside-page-{i}")
    listed = await trader.get_open_orders(btc)
    asked = [r["query"] for r in bybit.requests if r["path"] == "/v5/order/realtime"]
    assert len(listed) == 25, f"{len(listed)} of 25 open orders listed; asked: {asked}"


async def test_open_orders_and_positions_without_a_symbol(bybit, mgmt):
    """docs/v5/order/open-order.mdx and docs/v5/position/position.mdx: for linear "either `symbol`,
    `baseCoin` or `settleCoin` is **required**"."""
    from zorvane.models import OrderSide, OrderType, Symbol, TimeInForce
    trader = await connect(mgmt, bybit)
    await trader.place_order(Symbol("BTC", "USDT"), OrderSide.Buy, OrderType.Limit, TimeInForce.GTC, 0.001,
                             20_000.0, False, False, False, client_order_id="outside-nosym-1")
    errors = []
    try:
        orders = await trader.get_open_orders()
        assert len(orders) == 1, orders
    except Exception as error:
        errors.append(f"get_open_orders(): {error}")
    try:
        await trader.get_open_positions()
    except Exception as error:
        errors.append(f"get_open_positions(): {error}")
    asked = [(r["path"], r["query"]) for r in bybit.requests if r["path"] in ("/v5/order/realtime", "/v5/position/list")]
    assert errors == [], (errors, asked)


async def test_hedge_mode_position_index(bybit, mgmt):
    """docs/v5/order/create-order.mdx, positionIdx: "Under hedge-mode, this param is **required**
    `1`: hedge-mode Buy side, `2`: hedge-mode Sell side"."""
    from zorvane.models import OrderSide, OrderType, Symbol, TimeInForce
    trader = await connect(mgmt, bybit)
    btc = Symbol("BTC", "USDT")
    await trader.place_order(btc, OrderSide.Buy, OrderType.Limit, TimeInForce.GTC, 0.001, 20_000.0,
                             False, False, True, client_order_id="outside-hedge-1")
    await trader.place_order(btc, OrderSide.Sell, OrderType.Limit, TimeInForce.GTC, 0.001, 40_000.0,
                             False, False, True, client_order_id="outside-hedge-2")
    await trader.place_order(btc, OrderSide.Sell, OrderType.Limit, TimeInForce.GTC, 0.001, 41_000.0,
                             True, False, True, client_order_id="outside-hedge-3")
    sent = {b["orderLinkId"]: b.get("positionIdx") for b in create_bodies(bybit)}
    assert sent == {"outside-hedge-1": 1, "outside-hedge-2": 2, "outside-hedge-3": 1}, sent


async def test_login_refused_for_a_minute_ends_with_the_venue_text(bybit, mgmt):
    """docs/paper-and-live.md: a stream the exchange keeps refusing for 60 s ends, and every listen fails
    with the exchange's last refusal. Bybit answers a refused login with success false and its ret_msg
    (docs/v5/ws/connect.mdx shape); the fake says "Invalid apikey". Takes about 65 s."""
    trader = await connect(mgmt, bybit)
    await subscribe(trader, bybit)
    bybit.refuse_auth = True
    try:
        await asyncio.to_thread(bybit.drop_private)
        with pytest.raises(Exception) as error:
            await asyncio.wait_for(trader.listen_order_update(), 120)
        text = str(error.value)
        assert "Invalid apikey" in text and "refused" in text, text
        assert bybit.api_key not in text and bybit.api_secret not in text
    finally:
        bybit.refuse_auth = False


async def test_open_orders_with_an_rpi_order_on_the_account(bybit, mgmt):
    """Change log 2025-04-01: "Get Open & Closed Orders [UPDATE] Response field "timeInForce" supports
    `RPI`". An RPI order placed by hand rests beside ours: listing the open orders must still work."""
    from zorvane.models import OrderSide, OrderType, Symbol, TimeInForce
    trader = await connect(mgmt, bybit)
    btc = Symbol("BTC", "USDT")
    await trader.place_order(btc, OrderSide.Buy, OrderType.Limit, TimeInForce.GTC, 0.001, 20_000.0,
                             False, False, False, client_order_id="outside-beside-rpi")
    bybit.add_foreign_order("RPI")
    listed = await trader.get_open_orders(btc)
    assert "outside-beside-rpi" in [o.client_order_id for o in listed], listed


async def test_demo_environment_is_refused_before_anything_is_sent(bybit, mgmt):
    """Bybit serves demo trading (docs/v5/demo.mdx: "Rest API: `https://api-demo.bybit.com` Websocket:
    `wss://stream-demo.bybit.com`"), which the engine does not: docs/exchanges/bybit.md, "`Demo` is refused
    by Bybit's connector before anything connects". The refusal names Demo; nothing reaches any host."""
    with pytest.raises(Exception) as refused:
        await connect(mgmt, bybit, env="demo")
    text = str(refused.value)
    assert "Demo" in text and "not supported" in text, text
    assert bybit.api_secret not in text and bybit.api_key not in text, text
    assert bybit.requests == [] and bybit.ws_log == [], (bybit.requests, bybit.ws_log)


# ---------------------------------------------------------------------------------------------- documented examples verbatim
WALLET_PUSH_EXAMPLE = {  # docs/v5/websocket/private/wallet.mdx, Stream Example, data[0], verbatim
    "accountIMRate": "0", "accountIMRateByMp": "0", "accountMMRate": "0", "accountMMRateByMp": "0",
    "totalEquity": "10262.91335023", "totalWalletBalance": "9684.46297164", "totalMarginBalance": "9684.46297164",
    "totalAvailableBalance": "9556.6056555", "totalPerpUPL": "0", "totalInitialMargin": "0",
    "totalInitialMarginByMp": "0", "totalMaintenanceMargin": "0", "totalMaintenanceMarginByMp": "0",
    "coin": [{"coin": "BTC", "equity": "0.00102964", "usdValue": "36.70759517", "walletBalance": "0.00102964",
              "availableToWithdraw": "0.00102964", "availableToBorrow": "", "borrowAmount": "0",
              "accruedInterest": "0", "totalOrderIM": "", "totalPositionIM": "", "totalPositionMM": "",
              "unrealisedPnl": "0", "cumRealisedPnl": "-0.00000973", "bonus": "0", "collateralSwitch": True,
              "marginCollateral": True, "locked": "0", "spotHedgingQty": "0.01592413", "spotBorrow": "0"}],
    "accountLTV": "0", "accountType": "UNIFIED",
}

POSITION_PUSH_EXAMPLE = {  # docs/v5/websocket/private/position.mdx, Stream Example, data[0], verbatim (an empty position)
    "positionIdx": 2, "tradeMode": 0, "riskId": 1, "riskLimitValue": "2000000", "symbol": "BTCUSDT", "side": "",
    "size": "0", "entryPrice": "0", "leverage": "10", "breakEvenPrice": "93556.73034991", "positionValue": "0",
    "positionBalance": "0", "markPrice": "28184.5", "positionIM": "0", "positionIMByMp": "0", "positionMM": "0",
    "positionMMByMp": "0", "takeProfit": "0", "stopLoss": "0", "trailingStop": "0", "unrealisedPnl": "0",
    "curRealisedPnl": "1.26", "cumRealisedPnl": "-25.06579337", "sessionAvgPrice": "0",
    "createdTime": "1694402496913", "updatedTime": "1697682317038", "tpslMode": "Full", "liqPrice": "0",
    "bustPrice": "", "category": "linear", "positionStatus": "Normal", "adlRankIndicator": 0, "autoAddMargin": 0,
    "leverageSysUpdatedTime": "", "mmrSysUpdatedTime": "", "seq": 8327597863, "isReduceOnly": False,
}


async def test_documented_wallet_and_position_pushes_verbatim(bybit, mgmt):
    trader = await connect(mgmt, bybit)
    trader.subscribe_wallet_update()
    trader.subscribe_position_update()
    await async_wait_until(lambda: bybit.private_ready("wallet") and bybit.private_ready("position"),
                           what="wallet and position topics")
    await asyncio.to_thread(bybit.push_raw, "wallet", [WALLET_PUSH_EXAMPLE])
    wallet = await asyncio.wait_for(trader.listen_wallet_update(), 10)
    balances = wallet if isinstance(wallet, list) else [wallet]
    btc = next(b for b in balances if b.coin == "BTC")
    assert btc.wallet_balance == pytest.approx(0.00102964), btc.wallet_balance
    await asyncio.to_thread(bybit.push_raw, "position", [POSITION_PUSH_EXAMPLE])
    positions = await asyncio.wait_for(trader.listen_position_update(), 10)
    position = positions[0] if isinstance(positions, list) else positions
    assert position.quantity == pytest.approx(0.0), position.quantity


async def test_cancel_all_orders(bybit, mgmt):
    """docs/v5/order/cancel-all.mdx: POST /v5/order/cancel-all with category and symbol."""
    from zorvane.models import OrderSide, OrderType, Symbol, TimeInForce
    trader = await connect(mgmt, bybit)
    btc = Symbol("BTC", "USDT")
    for i in range(2):
        await trader.place_order(btc, OrderSide.Buy, OrderType.Limit, TimeInForce.GTC, 0.001, 20_000.0 + i,
                                 False, False, False, client_order_id=f"outside-all-{i}")
    await trader.cancel_all_orders(btc)
    assert all(o.status == "Cancelled" for o in bybit.orders.values()), [o.status for o in bybit.orders.values()]
    body = json.loads(next(r["body"] for r in bybit.requests if r["path"] == "/v5/order/cancel-all"))
    assert body.get("category") == "linear" and body.get("symbol") == "BTCUSDT", body
    clean(bybit)


async def test_positions_of_a_fresh_account(bybit, mgmt):
    """docs/v5/position/position.mdx: side "return an empty string `""` for an empty position"."""
    from zorvane.models import Symbol
    trader = await connect(mgmt, bybit)
    positions = await trader.get_open_positions(Symbol("BTC", "USDT"))
    assert all(p.quantity == 0 for p in positions), [p.quantity for p in positions]


async def test_stream_login_expires_is_a_number(bybit, mgmt):
    """docs/v5/ws/connect.mdx: {"op": "auth", "args": ["api_key", 1662350400000, "signature"]}: expires is
    a number (the fake takes a numeric string too, and notes it)."""
    trader = await connect(mgmt, bybit)
    await subscribe(trader, bybit)
    assert not any("expires sent as a string" in note for note in bybit.tolerated), bybit.tolerated[:1]
