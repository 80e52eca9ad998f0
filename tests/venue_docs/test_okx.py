"""OKX scenarios: the built module against fake_okx.FakeOkx (OKX V5 as documented today), on the main
hosts (docs/exchanges/okx.md: OKX has no test environment).
"""

from __future__ import annotations

import asyncio
import json
import logging
import time

import pytest

from common import async_wait_until, clean, fake_saw
from fake_okx import FORMER_TPSL_KEYS, TPSL_REFUSED
from live_support import close_long
from test_bybit import next_update, status_name

TOKEN = "outside-okx-token"
ENGINE_LOGGERS = ("zorvane", "vx_core", "vx_exchanges", "market_collector")


def store_secret(mgmt, okx, exchange: str, env: str = "mainnet") -> str:
    secret_id = f"outside-{exchange}-{env}-{time.monotonic_ns()}"
    mgmt.store_exchange(TOKEN, secret_id, exchange, env, okx.api_key, okx.api_secret, okx.passphrase)
    return secret_id


async def connect(mgmt, okx, exchange_name: str, symbol):
    from zorvane.models import Environment, Exchange
    from zorvane.trader import Trader
    exchange = {"okx_spot": Exchange.OkxSpot, "okx_linear": Exchange.OkxLinear,
                "okx_inverse": Exchange.OkxInverse}[exchange_name]
    with fake_saw(okx.violations, okx.unknown):
        return await Trader.connect(store_secret(mgmt, okx, exchange_name), TOKEN, exchange, Environment.Mainnet,
                                    symbol=symbol)


async def subscribe(trader, okx, kind: str = "order"):
    with fake_saw(okx.violations, okx.unknown):
        await asyncio.to_thread(getattr(trader, f"subscribe_{kind}_update"))
    channel = {"order": "orders", "position": "positions"}[kind]
    await async_wait_until(lambda: okx.subscribed(channel), what=f"{channel} channel subscribed after login")


async def place(trader, symbol, side, qty, price, cid, extra=None):
    from zorvane.models import OrderSide, OrderType, TimeInForce
    return await trader.place_order(symbol, getattr(OrderSide, side), OrderType.Limit, TimeInForce.GTC, qty, price,
                                    False, False, False, client_order_id=cid, extra_params=extra)


def signed_post(okx, path: str, body: dict) -> dict:
    """A request signed as "REST Authentication" says, from a plain client: for checking the fake itself."""
    import datetime as dt
    from common import https_json
    from fake_okx import b64_hmac
    text = json.dumps(body)
    ts = dt.datetime.now(dt.timezone.utc).strftime("%Y-%m-%dT%H:%M:%S.%f")[:-3] + "Z"
    status, reply = https_json(okx.rest_port, path, "POST", text.encode(),
                               {"Content-Type": "application/json", "OK-ACCESS-KEY": okx.api_key,
                                "OK-ACCESS-TIMESTAMP": ts, "OK-ACCESS-PASSPHRASE": okx.passphrase,
                                "OK-ACCESS-SIGN": b64_hmac(okx.api_secret, ts + "POST" + path + text)})
    assert status == 200, (status, reply)
    return reply


# ---------------------------------------------------------------------------------------------- spot by account mode
@pytest.mark.parametrize("acct_lv, td_mode, pushed_as", [
    pytest.param("1", "cash", "SPOT", id="spot-mode"),
    pytest.param("2", "cash", "SPOT", id="futures-mode"),
    pytest.param("3", "cross", "SPOT", id="multi-currency"),
    pytest.param("3", "cross", "MARGIN", id="multi-currency-pushed-as-margin"),
    pytest.param("4", "cross", "SPOT", id="portfolio-margin"),
])
async def test_spot_limit_buy_fill_and_cancel_by_account_mode(okx, mgmt, acct_lv, td_mode, pushed_as):
    """Place order, tdMode: 'Spot mode: SPOT and OPTION buyer: cash'; 'Futures mode: ... Cross MARGIN: cross,
    SPOT: cash'; 'Multi-currency margin mode: Cross SPOT: cross'. The account's mode is acctLv of
    GET /api/v5/account/config. Which instType the orders channel gives a cross spot order of a
    multi-currency account is not documented: both rows must be heard."""
    from zorvane.models import Symbol
    okx.reset(acct_lv=acct_lv)
    okx.mcm_cross_spot_type = pushed_as
    pair = Symbol("BTC", "USDT")
    trader = await connect(mgmt, okx, "okx_spot", pair)
    await subscribe(trader, okx)

    refused = None
    try:
        await place(trader, pair, "Buy", 0.002, 25_000.0, "outsidespot1")
    except Exception as error:
        refused = str(error)
    assert okx.placed(), f"no order reached OKX: {refused}"
    body = okx.placed()[-1]
    assert body.get("tdMode") == td_mode, \
        (f"{okx.acct_lv} ({'config asked' if any(r['path'] == '/api/v5/account/config' for r in okx.requests) else 'config never asked'}): "
         f"tdMode {body.get('tdMode')!r} sent, the docs want {td_mode!r}; OKX answered: {refused}")
    assert refused is None, refused
    assert body["instId"] == "BTC-USDT" and body["side"] == "buy" and body["ordType"] == "limit", body
    assert body["sz"] == "0.002" and float(body["px"]) == 25_000.0 and body.get("clOrdId") == "outsidespot1", body
    order = okx.order_by_cl("outsidespot1")
    assert order.inst_type == pushed_as

    try:
        new = await next_update(trader)
    except asyncio.TimeoutError:
        raise AssertionError(f"the order's push under instType {pushed_as} was never heard; the engine subscribed "
                             f"{okx.subscribed()}") from None
    assert status_name(new) in ("Created", "Active") and new.exchange_order_id == order.ord_id
    await asyncio.to_thread(okx.fill, order.ord_id, 0.002, 25_000.0)
    filled = await next_update(trader)
    assert status_name(filled) == "Filled" and filled.filled_size == pytest.approx(0.002), \
        (status_name(filled), filled.filled_size)

    await place(trader, pair, "Buy", 0.001, 24_000.0, "outsidespot2")
    second = okx.order_by_cl("outsidespot2")
    assert status_name(await next_update(trader)) in ("Created", "Active")
    await trader.cancel_order(pair, exchange_order_id=second.ord_id)
    cancel = [r["params"] for r in okx.requests if r["path"] == "/api/v5/trade/cancel-order"][-1]
    assert cancel == {"instId": "BTC-USDT", "ordId": second.ord_id}, cancel
    gone = await next_update(trader)
    assert status_name(gone) == "Cancelled" and gone.exchange_order_id == second.ord_id
    clean(okx)


async def test_spot_mode_refusal_reaches_the_user(okx, mgmt):
    """A refusal under HTTP 200 (code 1) carries OKX's sCode and sMsg; no credential in the text or a log line."""
    from zorvane.models import Symbol
    okx.reset(acct_lv="3", usdt=10.0)
    pair = Symbol("BTC", "USDT")
    trader = await connect(mgmt, okx, "okx_spot", pair)
    with pytest.raises(Exception) as error:
        await place(trader, pair, "Buy", 0.002, 25_000.0, "outsidepoor1")
    text = str(error.value)
    assert "51008" in text and "Insufficient USDT balance" in text, text
    for secret in (okx.api_secret, okx.passphrase, TOKEN):
        assert secret not in text


# ---------------------------------------------------------------------------------------------- inverse swap
@pytest.mark.parametrize("asked_usd, contracts", [(300.0, "3"), (250.0, "2")])
async def test_inverse_swap_units_and_position_value(okx, mgmt, caplog, asked_usd, contracts):
    """BTC-USD-SWAP: ctVal 100 (USD), lotSz 1. docs/exchanges/okx.md: quantities of inverse swaps are USD,
    '3 contracts of BTC-USD-SWAP (ctVal 100) as 300 (USD)', cut down to whole steps. The position's value
    is what its contracts are worth in BTC, the margin coin: 300 USD / 30,000 = 0.01 BTC."""
    from zorvane.models import Symbol
    caplog.set_level(logging.DEBUG)
    okx.reset(acct_lv="2")
    pair = Symbol("BTC", "USD")
    trader = await connect(mgmt, okx, "okx_inverse", pair)
    await subscribe(trader, okx)
    await subscribe(trader, okx, "position")

    await place(trader, pair, "Buy", asked_usd, 30_000.0, "outsideinv1")
    assert okx.placed(), "no order reached OKX"
    body = okx.placed()[-1]
    assert body["instId"] == "BTC-USD-SWAP" and body["sz"] == contracts, body
    assert body["tdMode"] in ("cross", "isolated") and float(body["px"]) == 30_000.0, body
    order = okx.order_by_cl("outsideinv1")
    usd = int(contracts) * 100
    assert status_name(await next_update(trader)) in ("Created", "Active")

    await asyncio.to_thread(okx.fill, order.ord_id, float(contracts), 30_000.0)
    filled = await next_update(trader)
    assert status_name(filled) == "Filled" and filled.filled_size == pytest.approx(usd), \
        f"{contracts} contracts filled read as {filled.filled_size} (USD expected {usd})"

    positions = await asyncio.wait_for(trader.listen_position_update(), 10)
    mine = [p for p in positions if p.quantity]
    assert len(mine) == 1, [(p.symbol, p.quantity) for p in positions]
    position = mine[0]
    assert position.quantity == pytest.approx(usd) and position.entry_price == pytest.approx(30_000.0), \
        (position.quantity, position.entry_price)
    assert position.value == pytest.approx(usd / 30_000.0), \
        f"a position of {usd} USD at 30,000 is worth {usd / 30_000.0} BTC; the engine says {position.value}"
    engine = "\n".join(r.getMessage() for r in caplog.records if r.name.split(".")[0] in ENGINE_LOGGERS)
    for secret in (okx.api_secret, okx.passphrase, TOKEN):
        assert secret not in engine, "a credential reached an engine log line"
    clean(okx)


def test_fake_answers_tdmode_as_documented(fakes):
    """The fake's account-mode rules, checked against the documented table with the documented example body."""
    okx = fakes["okx"]

    def post(body: dict):
        return signed_post(okx, "/api/v5/trade/order", body)

    example = {"instId": "BTC-USDT", "tdMode": "cash", "clOrdId": "b15", "side": "buy", "ordType": "limit",
               "px": "2.15", "sz": "2"}
    for lv, td, code in [("1", "cash", "0"), ("1", "cross", "51010"), ("2", "cash", "0"), ("2", "cross", "0"),
                         ("3", "cross", "0"), ("3", "cash", "51000")]:
        okx.reset(acct_lv=lv)
        # The page's example body with a price on BTC-USDT's tick and a size the account can pay for.
        answer = post(dict(example, tdMode=td, px="25000", sz="0.2"))
        assert answer["data"][0]["sCode"] == code, (lv, td, answer)
    okx.reset(acct_lv="2")
    post(dict(example, tdMode="cross", ccy="USDT", px="25000", sz="0.2"))
    assert list(okx.orders.values())[0].inst_type == "MARGIN"
    assert okx.violations == []


# ---------------------------------------------------------------------------------------------- attached TP/SL
# Place order (docs-v5 #order-book-trading-trade-post-place-order): take profit and stop loss ride in
# `attachAlgoOrds`, every key a String; the former top-level keys are refused with 54070. docs/exchanges/okx.md:
# the extra parameters stopLossPrice and takeProfitPrice go as the one entry, each price as its trigger and its
# order price.
TPSL = {"stopLossPrice": "28000", "takeProfitPrice": "31000"}
# One TP/SL pair: no split-TP size, ratio or trailing-stop key.
ONE_PAIR_KEYS = {"attachAlgoClOrdId", "tpTriggerPx", "tpOrdPx", "tpOrdKind", "slTriggerPx", "slOrdPx",
                 "tpTriggerPxType", "slTriggerPxType"}

# exchange, pair, account mode, quantity asked, the `sz` OKX must see, the quantity read back
MARKETS = {
    "spot": ("okx_spot", ("BTC", "USDT"), "1", 0.002, "0.002", 0.002),
    "linear": ("okx_linear", ("BTC", "USDT"), "2", 0.02, "2", 0.02),
    "inverse": ("okx_inverse", ("BTC", "USD"), "2", 300.0, "3", 300.0),
}


async def tpsl_trader(okx, mgmt, market: str):
    from zorvane.models import Symbol
    exchange, pair, acct_lv, *_ = MARKETS[market]
    okx.reset(acct_lv=acct_lv)
    pair = Symbol(*pair)
    return await connect(mgmt, okx, exchange, pair), pair


@pytest.mark.parametrize("market, extra, tp_type, sl_type", [
    pytest.param("spot", TPSL, "last", "last", id="spot"),
    pytest.param("linear", TPSL, "last", "last", id="linear"),
    pytest.param("inverse", TPSL, "last", "last", id="inverse"),
    pytest.param("linear", dict(TPSL, takeProfitTriggerType="mark", stopLossTriggerType="index"), "mark", "index",
                 id="linear-trigger-types"),
    pytest.param("inverse", dict(TPSL, takeProfitTriggerType="mark", stopLossTriggerType="mark"), "mark", "mark",
                 id="inverse-trigger-types"),
])
async def test_limit_buy_with_tp_and_sl_rests_with_attach_algo_ords(okx, mgmt, market, extra, tp_type, sl_type):
    """A limit buy at 29,500 with a stop loss at 28,000 and a take profit at 31,000 rests on OKX with one
    attachAlgoOrds entry of documented String keys and no top-level TP/SL key; the module then hears the order
    (the push carries the entry back), lists it and cancels it."""
    _, _, _, qty, sz, read_qty = MARKETS[market]
    trader, pair = await tpsl_trader(okx, mgmt, market)
    await subscribe(trader, okx)

    refused = None
    try:
        response = await place(trader, pair, "Buy", qty, 29_500.0, "outsidetpsl1", extra)
    except Exception as error:
        refused = str(error)
    assert okx.placed(), f"no order reached OKX: {refused}"
    body = okx.placed()[-1]
    top = sorted(set(body) & set(FORMER_TPSL_KEYS))
    assert not top, f"top-level {top} sent (OKX: 54070); OKX answered: {refused}; body {body}"
    assert refused is None, f"{refused}; body {body}; the fake saw {okx.violations}"
    assert body["instId"] == {"spot": "BTC-USDT", "linear": "BTC-USDT-SWAP", "inverse": "BTC-USD-SWAP"}[market], body
    assert body["side"] == "buy" and body["ordType"] == "limit" and body["sz"] == sz, body
    assert float(body["px"]) == 29_500.0, body
    attached = body.get("attachAlgoOrds")
    assert isinstance(attached, list) and len(attached) == 1, f"attachAlgoOrds {attached!r}"
    entry = attached[0]
    assert set(entry) <= ONE_PAIR_KEYS, f"undocumented or split-TP keys {sorted(set(entry) - ONE_PAIR_KEYS)}"
    assert all(isinstance(v, str) for v in entry.values()), f"documented as String: {entry}"
    assert float(entry["slTriggerPx"]) == 28_000.0 and float(entry["tpTriggerPx"]) == 31_000.0, entry
    # docs/exchanges/okx.md: triggered, each places a limit order at its trigger.
    assert float(entry["slOrdPx"]) == 28_000.0 and float(entry["tpOrdPx"]) == 31_000.0, entry
    assert entry.get("tpTriggerPxType", "last") == tp_type and entry.get("slTriggerPxType", "last") == sl_type, entry
    assert entry.get("tpOrdKind", "condition") == "condition", entry

    order = okx.order_by_cl("outsidetpsl1")
    assert order.state == "live" and len(order.attach) == 1
    assert response.exchange_order_id == order.ord_id, (response.exchange_order_id, order.ord_id)

    new = await next_update(trader)
    assert status_name(new) in ("Created", "Active") and new.exchange_order_id == order.ord_id, status_name(new)
    assert new.price == pytest.approx(29_500.0) and new.size == pytest.approx(read_qty), (new.price, new.size)
    listed = [o for o in await trader.get_open_orders(pair) if o.exchange_order_id == order.ord_id]
    assert len(listed) == 1, "the resting order is not among the open orders"
    assert listed[0].price == pytest.approx(29_500.0) and listed[0].quantity == pytest.approx(read_qty), \
        (listed[0].price, listed[0].quantity)

    await trader.cancel_order(pair, exchange_order_id=order.ord_id)
    gone = await next_update(trader)
    assert status_name(gone) == "Cancelled" and gone.exchange_order_id == order.ord_id
    clean(okx)


@pytest.mark.parametrize("market, extra, okx_answer", [
    # docs/exchanges/okx.md: on the swaps each price is checked against the order's before anything is sent.
    pytest.param("linear", {"stopLossPrice": "30000", "takeProfitPrice": "31000"}, None, id="linear-sl-above-buy"),
    pytest.param("inverse", {"stopLossPrice": "28000", "takeProfitPrice": "29000"}, None, id="inverse-tp-below-buy"),
    # Spot sends them as given: OKX's own refusal reaches the caller.
    pytest.param("spot", {"stopLossPrice": "30000", "takeProfitPrice": "31000"},
                 ("51047", "The stop loss trigger price must be lower than the order price"), id="spot-sl-above-buy"),
    pytest.param("spot", {"stopLossPrice": "28000", "takeProfitPrice": "29000"},
                 ("51046", "The take profit trigger price must be higher than the order price"), id="spot-tp-below-buy"),
])
async def test_tp_or_sl_on_the_wrong_side_of_a_buy(okx, mgmt, market, extra, okx_answer):
    """Nothing rests, and the caller is told which price is wrong (OKX's code and text where OKX judged it)."""
    _, _, _, qty, *_ = MARKETS[market]
    trader, pair = await tpsl_trader(okx, mgmt, market)
    with pytest.raises(Exception) as error:
        await place(trader, pair, "Buy", qty, 29_500.0, "outsidetpsl2", extra)
    text = str(error.value)
    assert not any(o.state == "live" for o in okx.orders.values()), "an order rests"
    if okx_answer is None:
        assert okx.placed() == [], f"sent although refused before sending: {okx.placed()}"
        wrong = "stopLossPrice" if extra["stopLossPrice"] == "30000" else "takeProfitPrice"
        assert extra[wrong] in text, f"the refusal does not name the wrong price {extra[wrong]}: {text}"
    else:
        assert okx.placed(), f"spot sends them as given, nothing reached OKX: {text}"
        code, msg = okx_answer
        assert code in text and msg in text, text
    for secret in (okx.api_secret, okx.passphrase, TOKEN):
        assert secret not in text
    clean(okx)


@pytest.mark.parametrize("market", ["spot", "linear", "inverse"])
async def test_fill_missed_in_an_outage_is_read_back_from_order_details(okx, mgmt, market):
    """The order with its attachAlgoOrds entry fills while the private stream is down: after the reconnection
    the module reads it from GET /api/v5/trade/order (the record carries the entry, failCode and failReason
    with it) and reports the fill once, in the market's units."""
    from test_bybit import no_update
    _, _, _, qty, _, read_qty = MARKETS[market]
    trader, pair = await tpsl_trader(okx, mgmt, market)
    await subscribe(trader, okx)
    await place(trader, pair, "Buy", qty, 29_500.0, "outsidetpsl3", TPSL)
    order = okx.order_by_cl("outsidetpsl3")
    assert len(order.attach) == 1, "the order rests without its TP/SL"
    assert status_name(await next_update(trader)) in ("Created", "Active")
    logins = okx.logins
    await asyncio.to_thread(okx.drop_streams)
    await asyncio.to_thread(okx.fill, order.ord_id, order.sz, 29_500.0, False)
    await async_wait_until(lambda: okx.logins > logins and okx.subscribed(), timeout=15,
                           what="the private stream logged in and subscribed again")
    filled = await next_update(trader, 15)
    asked = [r for r in okx.requests if r["path"] == "/api/v5/trade/order" and r["method"] == "GET"]
    assert asked and asked[-1]["params"].get("ordId") == order.ord_id, [r["params"] for r in asked]
    assert status_name(filled) == "Filled" and filled.exchange_order_id == order.ord_id, status_name(filled)
    assert filled.filled_size == pytest.approx(read_qty) and filled.price == pytest.approx(29_500.0), \
        (filled.filled_size, filled.price)
    again = await no_update(trader)
    assert again is None, f"the fill was reported twice: {status_name(again)} {again.filled_size}"
    clean(okx)


@pytest.mark.parametrize("listener, other", [("inverse", "linear"), ("linear", "inverse")])
async def test_swap_trader_reports_only_its_own_swaps(okx, mgmt, listener, other):
    """The order channel takes `instFamily` and `instId` as optional: a subscription of instType SWAP alone is
    pushed every swap order of the account. One account trading both swaps: the trader of one market reports
    its own order (TP/SL attached) and not the other market's, which it would read in the wrong units and pair
    (a BTC-USDT-SWAP order as an inverse one of USDT/BTC)."""
    from test_bybit import no_update
    from zorvane.models import Symbol
    trader, pair = await tpsl_trader(okx, mgmt, listener)
    await subscribe(trader, okx)
    exchange, other_pair, _, other_qty, *_ = MARKETS[other]
    other_pair = Symbol(*other_pair)
    other_trader = await connect(mgmt, okx, exchange, other_pair)
    await place(other_trader, other_pair, "Buy", other_qty, 29_500.0, "outsideother1", TPSL)
    foreign = okx.order_by_cl("outsideother1")
    await asyncio.sleep(0.3)
    await place(trader, pair, "Buy", MARKETS[listener][3], 29_500.0, "outsideown1", TPSL)
    own = okx.order_by_cl("outsideown1")
    heard = [await next_update(trader)]
    while (more := await no_update(trader, 1.0)) is not None:
        heard.append(more)
    strays = [u for u in heard if u.exchange_order_id != own.ord_id]
    assert not strays, (f"the {listener} trader reported the {other} order {foreign.inst_id} "
                        f"({foreign.ord_id}): {strays[0]}")
    assert status_name(heard[0]) in ("Created", "Active") and heard[0].size == pytest.approx(MARKETS[listener][5])
    clean(okx)


@pytest.mark.parametrize("change, code, msg", [
    ({}, "0", "Order placed"),
    ({"tpTriggerPx": "31000", "tpOrdPx": "-1", "attachAlgoOrds": None}, *TPSL_REFUSED),
    ({"slTriggerPx": "28000"}, *TPSL_REFUSED),
    ({"attachAlgoOrds": [{"tpTriggerPx": "29000", "tpOrdPx": "-1"}]}, "51046",
     "The take profit trigger price must be higher than the order price"),
    ({"attachAlgoOrds": [{"slTriggerPx": "30000", "slOrdPx": "-1"}]}, "51047",
     "The stop loss trigger price must be lower than the order price"),
    ({"side": "sell", "attachAlgoOrds": [{"tpTriggerPx": "30000", "tpOrdPx": "-1"}]}, "51048",
     "The take profit trigger price must be lower than the order price"),
    ({"side": "sell", "attachAlgoOrds": [{"slTriggerPx": "29000", "slOrdPx": "-1"}]}, "51049",
     "The stop loss trigger price must be higher than the order price"),
    ({"attachAlgoOrds": [{"tpTriggerPx": "31000"}]}, "51000", "Parameter tpOrdPx error"),
    ({"attachAlgoOrds": [{"slTriggerRatio": "0.1", "slOrdPx": "-1"}]}, "51000", "Parameter slTriggerRatio error"),
    ({"attachAlgoOrds": [{"tpTriggerPx": 31000, "tpOrdPx": "-1"}]}, "51000", "Parameter tpTriggerPx error"),
], ids=["attached", "top-level-tp", "top-level-sl", "tp-below-buy", "sl-above-buy", "tp-above-sell",
        "sl-below-sell", "trigger-without-price", "ratio-on-spot", "number-not-string"])
def test_fake_answers_attached_tp_sl_as_documented(fakes, change, code, msg):
    """The fake's TP/SL rules with the place-order page's example body (price on BTC-USDT's tick, a size the
    account pays for) and a documented attachAlgoOrds entry; records carry the entry back."""
    okx = fakes["okx"]
    okx.reset(acct_lv="1")
    body = {"instId": "BTC-USDT", "tdMode": "cash", "clOrdId": "b15", "side": "buy", "ordType": "limit",
            "px": "29500", "sz": "0.2", "attachAlgoOrds": [{"attachAlgoClOrdId": "b15tpsl", "tpTriggerPx": "31000",
                                                            "tpOrdPx": "-1", "slTriggerPx": "28000",
                                                            "slOrdPx": "-1"}]}
    body.update(change)
    body = {k: v for k, v in body.items() if v is not None}
    answer = signed_post(okx, "/api/v5/trade/order", body)
    assert answer["data"][0]["sCode"] == code and answer["data"][0]["sMsg"] == msg, answer
    if code != "0":
        assert answer["code"] == "1" and answer["msg"] == "All operations failed" and okx.orders == {}, answer
        return
    assert okx.violations == [], okx.violations
    (order,) = okx.orders.values()
    rest, push = okx.lt.run(okx._order_json, order, False), okx.lt.run(okx._order_json, order, True)
    for record in (rest, push):
        (entry,) = record["attachAlgoOrds"]
        assert entry["attachAlgoId"] and entry["attachAlgoClOrdId"] == "b15tpsl" == record["attachAlgoClOrdId"]
        assert (entry["tpTriggerPx"], entry["tpOrdPx"], entry["slTriggerPx"], entry["slOrdPx"]) == \
            ("31000", "-1", "28000", "-1")
        assert entry["tpOrdKind"] == "condition" and entry["tpTriggerPxType"] == "last" == entry["slTriggerPxType"]
        assert record["tpTriggerPx"] == record["slTriggerPx"] == "", record
    assert rest["attachAlgoOrds"][0]["failCode"] == "" and "failCode" not in push["attachAlgoOrds"][0]


# ---------------------------------------------------------------------------------------------- live spot runs
def live_config(secret_id: str):
    from zorvane.models import (DatahubConfig, Exchange, Interval, OrderSize, OrderSizeUnit, RuntimeConfig,
                                RuntimeMode, Symbol)
    return RuntimeConfig(mode=RuntimeMode.Live, datahub_config=DatahubConfig(), symbol=Symbol("BTC", "USDT"),
                         exchange=Exchange.OkxSpot, intervals=[Interval.OneMinute], comission=0.001, leverage=1.0,
                         initial_capital=1_000.0, order_size=OrderSize(OrderSizeUnit.Base, 0.01), candle_length=10,
                         secret_id=secret_id, access_token=TOKEN)


@pytest.mark.parametrize("acct_lv, td_mode", [pytest.param("1", "cash", id="spot-mode"),
                                               pytest.param("3", "cross", id="multi-currency")])
async def test_live_spot_round_trip_by_account_mode(okx, mgmt, tardis, acct_lv, td_mode):
    """OKX has no test network (docs/exchanges/okx.md refuses LiveTestnet), so the round trip runs Live on the
    fake's main hosts: a market entry of 0.01 BTC, OKX's fee of 0.1 % taken in BTC, the close of what the
    books hold; the books must hold what the account holds."""
    from zorvane.models import OrderParams, OrderSide
    from test_binance_coinm import BarPlayer, ScriptedStrategy, run_alive
    from test_bybit_live import stop_run
    from zorvane.runtime import Runtime
    okx.reset(acct_lv=acct_lv)

    async def enter(trader):
        return await trader.entry(OrderParams("okx-long-1", OrderSide.Buy, 0.01))

    async def held(trader):
        return (await trader.position()).long.quantity

    strategy = ScriptedStrategy({0: enter, 1: held, 2: close_long("okx-long-1")})
    tardis.options.clear()
    with fake_saw(okx.violations, okx.unknown):
        runtime = await Runtime.connect(live_config(store_secret(mgmt, okx, "okx_spot")), strategy)
    running = asyncio.ensure_future(runtime.start())
    try:
        player = BarPlayer(tardis, "", "")
        await run_alive(running, player.wait_subscribed())
        await async_wait_until(lambda: tardis.options, what="Tardis Machine options")
        wanted = tardis.options[-1]["options"]
        first = wanted[0] if isinstance(wanted, list) else wanted
        player.exchange, player.symbol = first["exchange"], first["symbols"][0]
        await asyncio.sleep(0.3)
        await player.play(strategy, 30_000.0)
        assert okx.placed(), f"no order reached OKX: {strategy.errors}"
        entry = okx.placed()[-1]
        assert entry.get("tdMode") == td_mode and entry["side"] == "buy" and entry["ordType"] == "market", \
            (entry, strategy.errors)
        assert strategy.errors == [], strategy.errors
        await async_wait_until(lambda: strategy.opened, timeout=10, what="on_opened_trade")
        bought = okx.wallet["BTC"] - 1.0
        assert bought == pytest.approx(0.00999)
        await player.play(strategy, 30_000.0)
        assert 1 in strategy.results, strategy.errors
        assert strategy.results.get(1) == pytest.approx(bought, abs=1e-9), \
            f"books hold {strategy.results.get(1)} BTC, the account got {bought}"
        await player.play(strategy, 30_000.0)
        assert strategy.errors == [], strategy.errors
        close = okx.placed()[-1]
        assert close["side"] == "sell" and close.get("tdMode") == td_mode, close
        await async_wait_until(lambda: strategy.closed, timeout=10, what="on_closed_trade")
        assert okx.wallet["BTC"] == pytest.approx(1.0, abs=1e-9)
        clean(okx)
    finally:
        await stop_run(running)
