"""Binance COIN-M futures scenarios: the built module against fake_binance_coinm.FakeBinanceCoinm
(Exchange.BinanceInverse on the test network, as docs/exchanges/binance.md names its hosts).
"""

from __future__ import annotations

import asyncio
import logging
import time

import pytest

from common import async_wait_until, clean, fake_saw
from fake_binance_coinm import ALGO_ORDER_PARAMS, NEW_ORDER_PARAMS
from live_support import BarPlayer, ScriptedStrategy, close_long
from test_bybit import next_update, no_update, status_name
from test_bybit_live import stop_run

TOKEN = "outside-coinm-token"
ENGINE_LOGGERS = ("zorvane", "vx_core", "vx_exchanges", "market_collector")


def store_secret(mgmt, coinm, env: str = "testnet") -> str:
    secret_id = f"outside-binance-inverse-{env}-{time.monotonic_ns()}"
    mgmt.store_exchange(TOKEN, secret_id, "binance_inverse", env, coinm.api_key, coinm.api_secret)
    return secret_id


PAIR: list = []


def btcusd():
    """BTC/USD, as docs/exchanges/binance.md names BTCUSD_PERP; where the engine does not know that name
    (`test_trader_session_on_the_perpetual` fails for it), the other scenarios go on under the name it
    takes, BTC/USD_PERP, so that each still shows its own finding."""
    from zorvane.models import Symbol
    return PAIR[0] if PAIR else Symbol("BTC", "USD")


@pytest.fixture(autouse=True)
def coinm_pair(request, fakes):
    if PAIR or request.node.name.startswith(("test_trader_session_on_the_perpetual", "test_fake_")):
        yield
        return
    from zorvane.models import Environment, Exchange, Symbol
    from zorvane.trader import Trader
    coinm = fakes["coinm"]
    chosen = Symbol("BTC", "USD")
    async def probe():
        return await Trader.connect(store_secret(fakes["mgmt"], coinm), TOKEN, Exchange.BinanceInverse,
                                    Environment.Testnet, symbol=chosen)
    try:
        asyncio.run(probe())
    except Exception as error:
        if "Failed to find symbol info for 'BTC/USD'" not in str(error):
            raise
        chosen = Symbol("BTC", "USD_PERP")
    PAIR.append(chosen)
    yield


async def connect(mgmt, coinm):
    from zorvane.models import Environment, Exchange
    from zorvane.trader import Trader
    secret_id = store_secret(mgmt, coinm)
    with fake_saw(coinm.violations, coinm.unknown):
        return await Trader.connect(secret_id, TOKEN, Exchange.BinanceInverse, Environment.Testnet, symbol=btcusd())


async def subscribe(trader, coinm):
    with fake_saw(coinm.violations, coinm.unknown):
        await asyncio.to_thread(trader.subscribe_order_update)
    await async_wait_until(coinm.stream_ready, what="user-data stream open on a valid listen key")


async def limit(trader, side, qty, price, cid):
    from zorvane.models import OrderSide, OrderType, TimeInForce
    return await trader.place_order(btcusd(), getattr(OrderSide, side), OrderType.Limit, TimeInForce.GTC, qty, price,
                                    False, False, False, client_order_id=cid)


async def place(trader, side, qty, price, cid, reduce_only=False, hedge_mode=False):
    from zorvane.models import OrderSide, OrderType, TimeInForce
    return await trader.place_order(btcusd(), getattr(OrderSide, side), OrderType.Limit, TimeInForce.GTC, qty, price,
                                    reduce_only, False, hedge_mode, client_order_id=cid)


def position_terms(sent: dict, documented: frozenset, mode: str, side: str | None, reduces: bool) -> None:
    """What New Order and New Algo Order want of an order in the account's position mode: in hedge mode
    `positionSide` LONG or SHORT ("It must be sent in Hedge Mode") and no `reduceOnly` ("Cannot be sent in
    Hedge Mode"); one way BOTH or no position side, `reduceOnly` "true" when it is reduce-only."""
    assert set(sent) <= documented, f"undocumented keys {sorted(set(sent) - documented)}: {sent}"
    got = f"{sent.get('side')} {sent.get('type')} positionSide={sent.get('positionSide')} " \
          f"reduceOnly={sent.get('reduceOnly')} (all sent: {sent})"
    if mode == "hedge":
        assert sent.get("positionSide") == side and "reduceOnly" not in sent, \
            f"hedge mode wants positionSide={side} and no reduceOnly; Binance got {got}"
    else:
        wanted = "true" if reduces else "false"
        assert sent.get("positionSide", "BOTH") == "BOTH" and sent.get("reduceOnly", "false") == wanted, \
            f"one way wants no positionSide (or BOTH) and reduceOnly={wanted}; Binance got {got}"


def last(requests: list, strategy_errors) -> dict:
    assert requests, f"no order reached Binance (errors: {strategy_errors})"
    return requests[-1]


# ---------------------------------------------------------------------------------------------- Trader
async def test_trader_session_on_the_perpetual(coinm, mgmt):
    """BTC/USD names BTCUSD_PERP (docs/exchanges/binance.md); 2 contracts go out as 2; the order is
    placed, heard, listed and cancelled; balances are BTC."""
    trader = await connect(mgmt, coinm)
    signed = [r for r in coinm.requests if r["key"] != "<none>"]
    assert signed and {r["env"] for r in signed} == {"testnet"}, [(r["path"], r["env"]) for r in signed]

    balances = await trader.get_wallet_balance()
    btc = [b for b in balances if b.coin == "BTC"]
    assert len(btc) == 1 and btc[0].wallet_balance == pytest.approx(1.0), [(b.coin, b.wallet_balance) for b in balances]

    await subscribe(trader, coinm)
    placed = await limit(trader, "Buy", 2, 25_000.0, "outside-coinm-1")
    sent = last(coinm.order_requests(), strategy_errors=None)
    assert sent["symbol"] == "BTCUSD_PERP" and sent["side"] == "BUY" and sent["type"] == "LIMIT", sent
    assert sent["quantity"] == "2" and float(sent["price"]) == 25_000.0 and sent["timeInForce"] == "GTC", sent
    assert sent.get("newClientOrderId") == "outside-coinm-1", sent
    order = coinm.order_by_client("outside-coinm-1")
    assert placed.exchange_order_id == str(order.order_id)

    new = await next_update(trader)
    assert status_name(new) in ("Created", "Active") and new.exchange_order_id == str(order.order_id)

    listed = await trader.get_open_orders(btcusd())
    assert [o.exchange_order_id for o in listed] == [str(order.order_id)]
    assert listed[0].quantity == pytest.approx(2) and listed[0].price == pytest.approx(25_000.0)

    cancelled = await trader.cancel_order(btcusd(), exchange_order_id=str(order.order_id))
    assert cancelled.exchange_order_id == str(order.order_id)
    update = await next_update(trader)
    assert status_name(update) == "Cancelled" and update.exchange_order_id == str(order.order_id)
    assert await trader.get_open_orders(btcusd()) == []
    clean(coinm)


@pytest.mark.parametrize("reply", [
    pytest.param({}, id="today-without-avgPrice-cumBase"),
    pytest.param({"avgPrice": "0.0", "cumBase": "0"}, id="former-with-avgPrice-cumBase"),
])
async def test_cancel_succeeds_with_the_documented_reply(coinm, mgmt, reply):
    """Change log 2026-07-15: the cancel reply dropped avgPrice and cumBase; a cancel Binance did must
    not be reported as failed."""
    trader = await connect(mgmt, coinm)
    await limit(trader, "Sell", 3, 35_000.0, "outside-coinm-cx")
    order = coinm.order_by_client("outside-coinm-cx")
    coinm.cancel_reply_fields = reply
    try:
        answer = await trader.cancel_order(btcusd(), exchange_order_id=str(order.order_id))
    except Exception as error:
        raise AssertionError(f"Binance cancelled the order (status {order.status}) but the cancel failed: {error}")
    assert order.status == "CANCELED" and answer.exchange_order_id == str(order.order_id)
    clean(coinm)


@pytest.mark.parametrize("asked, sent", [(2.7, "2"), (3.0, "3"), (1.999, "1")])
async def test_quantity_cut_down_to_the_lot_step(coinm, mgmt, asked, sent):
    """docs/paper-and-live.md (Trader): 'the quantity is cut down (never up) to a whole number of its
    market's steps'; BTCUSD_PERP's LOT_SIZE stepSize is 1 contract."""
    trader = await connect(mgmt, coinm)
    refused = None
    try:
        await limit(trader, "Buy", asked, 25_000.0, f"outside-step-{int(asked * 1000)}")
    except Exception as error:
        refused = str(error)
    quantities = [r.get("quantity") for r in coinm.order_requests()]
    assert quantities == [sent] and refused is None, \
        f"asked {asked} contracts: Binance got quantity {quantities} (refused: {refused})"


async def test_quantity_below_one_step_is_refused(coinm, mgmt):
    trader = await connect(mgmt, coinm)
    with pytest.raises(Exception):
        await limit(trader, "Buy", 0.6, 25_000.0, "outside-step-small")
    sent = [r.get("quantity") for r in coinm.order_requests()]
    assert not coinm.orders, f"an order below one contract was placed: quantity {sent}"


async def test_listen_key_expired_then_a_fill_is_heard(coinm, mgmt, caplog):
    """The user-data stream's listenKeyExpired: 'No more user data event will be updated after this event
    received until a new valid listenKey used.' A fill after it must still reach the trader."""
    caplog.set_level(logging.DEBUG)
    trader = await connect(mgmt, coinm)
    await subscribe(trader, coinm)
    await limit(trader, "Buy", 5, 29_000.0, "outside-coinm-exp")
    order = coinm.order_by_client("outside-coinm-exp")
    assert status_name(await next_update(trader)) in ("Created", "Active")
    asked = coinm.listen_key_requests()
    old_key = coinm.active_key
    await asyncio.to_thread(coinm.expire_listen_key)
    await asyncio.sleep(1.5)
    await asyncio.to_thread(coinm.fill, order.order_id, 5, 29_000.0)
    heard = await no_update(trader, 20.0)
    assert heard is not None, (f"the fill after listenKeyExpired never arrived; listen keys asked after it: "
                               f"{coinm.listen_key_requests() - asked}, streams open on a valid key: "
                               f"{coinm.stream_ready()}")
    assert status_name(heard) == "Filled" and heard.filled_size == pytest.approx(5), \
        (status_name(heard), heard.filled_size)
    assert coinm.listen_key_requests() > asked and coinm.active_key != old_key
    engine = "\n".join(r.getMessage() for r in caplog.records if r.name.split(".")[0] in ENGINE_LOGGERS)
    for secret in [coinm.api_secret, TOKEN, *coinm.keys, *coinm.signatures]:
        assert secret not in engine, "a credential reached an engine log line"
    clean(coinm)


# ---------------------------------------------------------------------------------------------- position mode
# (mode, side, reduce_only, position held before, the position side Binance must get)
POSITION_MODE_ORDERS = [
    pytest.param("hedge", "Buy", False, None, "LONG", id="hedge-opening-buy"),
    pytest.param("hedge", "Sell", False, None, "SHORT", id="hedge-opening-sell"),
    pytest.param("hedge", "Sell", True, ("LONG", 2), "LONG", id="hedge-reduce-only-sell-closes-long"),
    pytest.param("hedge", "Buy", True, ("SHORT", -2), "SHORT", id="hedge-reduce-only-buy-closes-short"),
    pytest.param("one-way", "Buy", False, None, None, id="one-way-opening-buy"),
    pytest.param("one-way", "Sell", True, ("BOTH", 2), None, id="one-way-reduce-only-sell"),
]


@pytest.mark.parametrize("mode, side, reduce_only, held, position_side", POSITION_MODE_ORDERS)
async def test_trader_order_names_the_position_side(coinm, mgmt, mode, side, reduce_only, held, position_side):
    """docs/exchanges/binance.md: 'An order whose request sets `hedge_mode` names its position side and never
    sends `reduceOnly`'; one way, `reduceOnly` `true` goes when the request is reduce-only. The order rests
    at Binance and the trader lists it."""
    coinm.dual_side = mode == "hedge"
    if held:
        coinm.hold("BTCUSD_PERP", held[0], held[1], 30_000.0)
    trader = await connect(mgmt, coinm)
    price = 25_000.0 if side == "Buy" else 35_000.0
    cid = f"outside-ps-{mode}-{side}-{int(reduce_only)}"
    try:
        placed = await place(trader, side, 2, price, cid, reduce_only=reduce_only, hedge_mode=mode == "hedge")
    except Exception as error:
        raise AssertionError(f"{error}; Binance got {coinm.order_requests()}; violations {coinm.violations}")
    sent = last(coinm.order_requests(), strategy_errors=None)
    position_terms(sent, NEW_ORDER_PARAMS, mode, position_side, reduce_only)
    assert sent["side"] == side.upper() and sent["type"] == "LIMIT" and sent["quantity"] == "2", sent
    order = coinm.order_by_client(cid)
    assert order is not None and order.status == "NEW" and placed.exchange_order_id == str(order.order_id)
    assert order.position_side == (position_side or "BOTH")
    listed = await trader.get_open_orders(btcusd())
    assert [(o.exchange_order_id, o.quantity) for o in listed] == [(str(order.order_id), pytest.approx(2))]
    clean(coinm)


@pytest.mark.parametrize("account, hedge_mode", [pytest.param("hedge", False, id="one-way-order-on-hedge-account"),
                                                 pytest.param("one-way", True, id="hedge-order-on-one-way-account")])
async def test_trader_order_of_the_other_mode_is_refused(coinm, mgmt, account, hedge_mode):
    """docs/exchanges/binance.md: 'An order of the other mode than the account's is refused: -4061 "Order's
    position side does not match user's setting."' The caller hears Binance's text; nothing rests."""
    coinm.dual_side = account == "hedge"
    trader = await connect(mgmt, coinm)
    with pytest.raises(Exception) as refused:
        await place(trader, "Buy", 2, 25_000.0, "outside-ps-mismatch", hedge_mode=hedge_mode)
    assert "Order's position side does not match user's setting." in str(refused.value), str(refused.value)
    assert not any(o.status == "NEW" for o in coinm.orders.values())
    assert len(coinm.violations) == 1 and "positionSide" in coinm.violations[0], coinm.violations
    for secret in (coinm.api_secret, TOKEN, *coinm.signatures):
        assert secret not in str(refused.value)


async def test_trader_reads_both_sides_of_a_hedge_mode_account(coinm, mgmt):
    """Position Information: 'for Hedge Mode user, the response will show "BOTH", "LONG", and "SHORT"
    positions'. A long of 2 and a short of 3 contracts held at once are two positions, each on its side."""
    from zorvane.models import PositionSide
    coinm.dual_side = True
    coinm.hold("BTCUSD_PERP", "LONG", 2, 30_000.0)
    coinm.hold("BTCUSD_PERP", "SHORT", -3, 31_000.0)
    trader = await connect(mgmt, coinm)
    positions = await trader.get_open_positions(btcusd())
    # Only the held ones: what else is listed is test_open_positions_list_every_contract_of_the_account's matter.
    seen = sorted((str(p.position_side), abs(p.quantity), p.entry_price) for p in positions if p.quantity)
    assert seen == sorted([(str(PositionSide.HedgeLong), 2, 30_000.0), (str(PositionSide.HedgeShort), 3, 31_000.0)]), \
        seen
    clean(coinm)


@pytest.mark.parametrize("mode, rows", [("hedge", 9), ("one-way", 3)])
async def test_open_positions_list_every_contract_of_the_account(coinm, mgmt, mode, rows):
    """Position Information (`GET /dapi/v1/positionRisk`, `pair` optional) lists every contract's rows, held
    or not, one way BOTH and "for Hedge Mode user ... "BOTH", "LONG", and "SHORT" positions". trader.pyi:
    get_open_positions gives "The account's open positions, in the exchange's order"; docs/exchanges/binance.md:
    "On COIN-M, `get_open_positions` lists every row of Position Information for the account, whatever the
    symbol asked: each contract (a quarterly under the same pair as the perpetual) and, in hedge mode, each
    side, held or not (an empty row has quantity 0)." An account holding 2 BTCUSD_PERP, 1 BTCUSD_261225 and
    5 ETHUSD_PERP: every row comes back, each held amount under its pair, nothing counted twice."""
    from zorvane.models import Symbol
    coinm.dual_side = mode == "hedge"
    side = "LONG" if mode == "hedge" else "BOTH"
    for symbol, amt in (("BTCUSD_PERP", 2), ("BTCUSD_261225", 1), ("ETHUSD_PERP", 5)):
        coinm.hold(symbol, side, amt, 30_000.0 if symbol.startswith("BTC") else 2_000.0)
    trader = await connect(mgmt, coinm)
    positions = await trader.get_open_positions(btcusd())
    seen = [(str(p.symbol), p.quantity) for p in positions]
    held = sorted((s, q) for s, q in seen if q)
    assert held == sorted([(str(btcusd()), 2), (str(btcusd()), 1), (str(Symbol("ETH", "USD")), 5)]), seen
    assert len(seen) == rows, f"{len(seen)} rows for an account of {rows}: {seen}"
    clean(coinm)


# ---------------------------------------------------------------------------------------------- LiveTestnet
def live_config(secret_id: str, capital: float):
    from zorvane.models import (DatahubConfig, Exchange, Interval, OrderSize, OrderSizeUnit, RuntimeConfig,
                                RuntimeMode)
    return RuntimeConfig(mode=RuntimeMode.LiveTestnet, datahub_config=DatahubConfig(), symbol=btcusd(),
                         exchange=Exchange.BinanceInverse, intervals=[Interval.OneMinute], comission=0.0005,
                         leverage=1.0, initial_capital=capital, order_size=OrderSize(OrderSizeUnit.Base, 1.0),
                         candle_length=10, secret_id=secret_id, access_token=TOKEN)


async def run_alive(running, waiting):
    """Waits for `waiting` unless the run ends first, whose failure is then the error."""
    waiter = asyncio.ensure_future(waiting)
    done, _ = await asyncio.wait({running, waiter}, return_when=asyncio.FIRST_COMPLETED)
    if running in done:
        waiter.cancel()
        raise AssertionError(f"the run ended before trading: {running.exception() or running.result()!r}")
    return waiter.result()


async def start(coinm, mgmt, tardis, strategy, capital: float):
    """Connects and starts the run; the bars go out under the exchange and symbol the run asked Tardis for."""
    from zorvane.runtime import Runtime
    tardis.options.clear()
    with fake_saw(coinm.violations, coinm.unknown):
        runtime = await Runtime.connect(live_config(store_secret(mgmt, coinm), capital), strategy)
    running = asyncio.ensure_future(runtime.start())
    player = BarPlayer(tardis, "", "")
    try:
        await run_alive(running, player.wait_subscribed())
        await async_wait_until(lambda: tardis.options, what="Tardis Machine options")
        wanted = tardis.options[-1]["options"]
        first = wanted[0] if isinstance(wanted, list) else wanted
        player.exchange, player.symbol = first["exchange"], first["symbols"][0]
    except BaseException:
        running.cancel()
        raise
    await asyncio.sleep(0.3)
    return runtime, running, player


@pytest.fixture
def bybit_history(fakes):
    """A live run's history comes from Bybit's linear klines (docs/paper-and-live.md), and Bybit lists no
    linear BTCUSD: the fake Bybit lists it for the scenarios below, so that the rest of the run can be
    checked; `test_live_run_starts_on_btcusd` runs without it."""
    from fake_bybit import LINEAR_BTCUSDT
    bybit = fakes["bybit"]
    bybit.INSTRUMENTS = dict(type(bybit).INSTRUMENTS, linear=type(bybit).INSTRUMENTS["linear"] + [
        dict(LINEAR_BTCUSDT, symbol=name, quoteCoin="USD") for name in ("BTCUSD", "BTCUSD_PERP")])
    yield bybit
    del bybit.INSTRUMENTS


async def test_live_run_starts_on_btcusd(coinm, mgmt, tardis):
    """docs/paper-and-live.md lists Binance COIN-M among the live markets; a run on BTC/USD must start."""
    strategy = ScriptedStrategy({})
    runtime, running, player = await start(coinm, mgmt, tardis, strategy, 0.5)
    try:
        await player.play(strategy, 30_000.0)
        assert strategy.candles == 1
    finally:
        await stop_run(running)


async def test_live_stop_order_goes_to_the_algo_order_api(coinm, mgmt, tardis, bybit_history):
    """Since 2026-06-30 COIN-M conditional orders are placed on /dapi/v1/algoOrder (algoType CONDITIONAL,
    triggerPrice); /dapi/v1/order answers them -4120."""
    from zorvane.models import Direction, OrderParams, OrderSide, StopParams

    async def stop(trader):
        return await trader.order(OrderParams("outside-stop-1", OrderSide.Sell, 2.0,
                                              stop=StopParams(29_000.0, Direction.Down)))

    strategy = ScriptedStrategy({0: stop})
    runtime, running, player = await start(coinm, mgmt, tardis, strategy, 0.5)
    try:
        await player.play(strategy, 30_000.0)
        on_order = [p for p in coinm.order_requests() if p.get("type") not in ("LIMIT", "MARKET")]
        algo = coinm.order_requests("POST", "/dapi/v1/algoOrder")
        assert strategy.errors == [] and len(algo) == 1, \
            f"errors {strategy.errors}; stop types sent to /dapi/v1/order: {on_order}; algo orders: {algo}"
        sent = algo[0]
        assert sent["algoType"] == "CONDITIONAL" and sent["type"] == "STOP_MARKET", sent
        assert float(sent["triggerPrice"]) == 29_000.0 and sent["quantity"] == "2", sent
        assert sent["symbol"] == "BTCUSD_PERP" and sent["side"] == "SELL", sent
        position_terms(sent, ALGO_ORDER_PARAMS, "one-way", None, False)
        assert list(coinm.algos.values())[0].status == "NEW"
        clean(coinm)
    finally:
        await stop_run(running)


async def test_live_round_trip_books_equal_the_account_in_btc(coinm, mgmt, tardis, bybit_history):
    """0.5 BTC capital on an account of 0.5 BTC: an entry of 2 contracts filled at 29,900, closed at the
    market at 30,100. The run's books (wallet and equity, BTC) must equal the account's wallet."""
    from zorvane.models import OrderParams, OrderSide
    coinm.reset(btc=0.5)
    coinm.maker_rate = coinm.taker_rate = 0.0005

    async def enter(trader):
        return await trader.entry(OrderParams("outside-inv-1", OrderSide.Buy, 2.0, limit=29_900.0))

    async def books(trader):
        position = await trader.position()
        return (position.long.quantity, position.long.avg_price, await trader.get_current_wallet_balance(),
                await trader.get_current_equity())

    strategy = ScriptedStrategy({0: enter, 1: books, 2: close_long("outside-inv-1"), 3: books})
    runtime, running, player = await start(coinm, mgmt, tardis, strategy, 0.5)
    try:
        await player.play(strategy, 29_950.0)
        assert strategy.errors == [], strategy.errors
        entry = last(coinm.order_requests(), strategy.errors)
        assert entry["symbol"] == "BTCUSD_PERP" and entry["type"] == "LIMIT" and entry["quantity"] == "2", entry
        assert float(entry["price"]) == 29_900.0, entry
        order = list(coinm.orders.values())[-1]
        await asyncio.to_thread(coinm.fill, order.order_id, 2, 29_900.0, True)
        await async_wait_until(lambda: strategy.opened, timeout=10, what="on_opened_trade")
        await player.play(strategy, 29_950.0)
        assert 1 in strategy.results, strategy.errors
        qty, avg, wallet_open, _ = strategy.results[1]
        assert coinm.position_amt("BTCUSD_PERP") == 2
        assert qty == pytest.approx(2) and avg == pytest.approx(29_900.0), (qty, avg)
        assert wallet_open == pytest.approx(coinm.wallet["BTC"], abs=1e-9), \
            f"books {wallet_open} BTC, account {coinm.wallet['BTC']} BTC after the entry"
        coinm.mark = 30_100.0
        await player.play(strategy, 30_100.0)
        assert strategy.errors == [], strategy.errors
        close = last(coinm.order_requests(), strategy.errors)
        assert close["side"] == "SELL" and close["quantity"] == "2", close
        await async_wait_until(lambda: strategy.closed, timeout=10, what="on_closed_trade")
        await player.play(strategy, 30_100.0)
        assert 3 in strategy.results, strategy.errors
        _, _, wallet, equity = strategy.results[3]
        assert coinm.position_amt("BTCUSD_PERP") == 0
        # Binance's inverse arithmetic: fees on contracts x 100 / price, profit 200 x (1/29900 - 1/30100).
        account = 0.5 - 0.0005 * 200 / 29_900 - 0.0005 * 200 / 30_100 + 200 * (1 / 29_900 - 1 / 30_100)
        assert coinm.wallet["BTC"] == pytest.approx(account, abs=1e-12)
        assert (wallet, equity) == (pytest.approx(account, abs=1e-9), pytest.approx(account, abs=1e-9)), \
            f"books: wallet {wallet}, equity {equity} (BTC); the account holds {account} BTC"
        clean(coinm)
    finally:
        await stop_run(running)


LIVE_MODES = [pytest.param("hedge", id="hedge"), pytest.param("one-way", id="one-way")]


def enter(mode: str, cid: str):
    """An entry of 2 contracts at 29,900; in hedge mode with OrderParams(hedge=True), the run's way of saying so."""
    from zorvane.models import OrderParams, OrderSide

    async def go(trader):
        return await trader.entry(OrderParams(cid, OrderSide.Buy, 2.0, limit=29_900.0, hedge=mode == "hedge"))
    return go


async def fill_entry(coinm, strategy, player) -> tuple[dict, object]:
    """Plays the entry's bar, fills the entry at Binance and waits for the opened trade."""
    await player.play(strategy, 29_950.0)
    entry = last(coinm.order_requests(), strategy.errors)
    assert strategy.errors == [], f"{strategy.errors}; Binance got {entry}"
    order = list(coinm.orders.values())[-1]
    await asyncio.to_thread(coinm.fill, order.order_id, 2, 29_900.0, True)
    await async_wait_until(lambda: strategy.opened, timeout=10, what="on_opened_trade")
    return entry, order


@pytest.mark.parametrize("mode", LIVE_MODES)
async def test_live_close_names_the_position_side(coinm, mgmt, tardis, bybit_history, mode):
    """docs/exchanges/binance.md (position mode): the entry of a hedge-mode run opens LONG; its close, a
    reduce-only sell, closes LONG and sends no reduceOnly. One way the close is a plain sell
    (docs/strategies.md: "One way, a close is the opposite side without either flag"): no reduceOnly true."""
    from zorvane.models import OrderSize, OrderSizeUnit
    coinm.dual_side = mode == "hedge"
    side = "LONG" if mode == "hedge" else "BOTH"

    async def leave(trader):
        return await trader.close("outside-pm-close", OrderSize(OrderSizeUnit.Base, 2.0))

    strategy = ScriptedStrategy({0: enter(mode, "outside-pm-close"), 1: leave})
    runtime, running, player = await start(coinm, mgmt, tardis, strategy, 0.5)
    try:
        entry, order = await fill_entry(coinm, strategy, player)
        position_terms(entry, NEW_ORDER_PARAMS, mode, "LONG", False)
        assert order.position_side == side and coinm.position_amt("BTCUSD_PERP", side) == 2
        coinm.mark = 30_100.0
        await player.play(strategy, 30_100.0)
        requests = coinm.order_requests()
        assert len(requests) == 2, f"no close reached Binance: {requests}; errors {strategy.errors}"
        close = requests[-1]
        position_terms(close, NEW_ORDER_PARAMS, mode, "LONG", False)
        assert close["side"] == "SELL" and close["quantity"] == "2", close
        assert strategy.errors == [], strategy.errors
        await async_wait_until(lambda: strategy.closed, timeout=10, what="on_closed_trade")
        assert coinm.position_amt("BTCUSD_PERP", side) == 0
        clean(coinm)
    finally:
        await stop_run(running)


@pytest.mark.parametrize("mode", LIVE_MODES)
async def test_live_stop_loss_names_the_position_side(coinm, mgmt, tardis, bybit_history, mode):
    """An exit's stop-loss is a conditional order on /dapi/v1/algoOrder; New Algo Order holds it to the
    position mode as New Order does: the stop-loss of a hedge-mode long is a SELL on LONG without reduceOnly
    (docs/exchanges/binance.md: "a COIN-M one sends its contracts (and, one way, `reduceOnly` when the request is
    reduce-only; in hedge mode its position side, as above)"); one way a plain SELL (docs/strategies.md: "One way,
    a close is the opposite side without either flag, the take profit reduce-only and the stop loss plain").
    It rests."""
    from zorvane.models import OrderSize, OrderSizeUnit

    async def leave(trader):
        return await trader.exit("outside-pm-sl", OrderSize(OrderSizeUnit.Base, 2.0), sl=29_000.0)

    coinm.dual_side = mode == "hedge"
    strategy = ScriptedStrategy({0: enter(mode, "outside-pm-sl"), 1: leave})
    runtime, running, player = await start(coinm, mgmt, tardis, strategy, 0.5)
    try:
        entry, _ = await fill_entry(coinm, strategy, player)
        position_terms(entry, NEW_ORDER_PARAMS, mode, "LONG", False)
        await player.play(strategy, 29_950.0)
        algo = coinm.order_requests("POST", "/dapi/v1/algoOrder")
        assert len(algo) == 1, f"algo orders {algo}; orders {coinm.order_requests()}; errors {strategy.errors}"
        sent = algo[0]
        position_terms(sent, ALGO_ORDER_PARAMS, mode, "LONG", False)
        assert sent["algoType"] == "CONDITIONAL" and sent["type"] == "STOP_MARKET" and sent["side"] == "SELL", sent
        assert float(sent["triggerPrice"]) == 29_000.0 and sent["quantity"] == "2", sent
        assert strategy.errors == [], strategy.errors
        assert [(a.status, a.position_side) for a in coinm.algos.values()] == \
            [("NEW", "LONG" if mode == "hedge" else "BOTH")]
        clean(coinm)
    finally:
        await stop_run(running)


async def test_live_stop_order_in_hedge_mode(coinm, mgmt, tardis, bybit_history):
    """An opening stop sell of a hedge-mode run (OrderParams(hedge=True)) goes to the Algo Order API on SHORT,
    without reduceOnly, and rests."""
    from zorvane.models import Direction, OrderParams, OrderSide, StopParams
    coinm.dual_side = True

    async def stop(trader):
        return await trader.order(OrderParams("outside-pm-stop", OrderSide.Sell, 2.0,
                                              stop=StopParams(29_000.0, Direction.Down), hedge=True))

    strategy = ScriptedStrategy({0: stop})
    runtime, running, player = await start(coinm, mgmt, tardis, strategy, 0.5)
    try:
        await player.play(strategy, 30_000.0)
        algo = coinm.order_requests("POST", "/dapi/v1/algoOrder")
        assert len(algo) == 1, f"algo orders {algo}; orders {coinm.order_requests()}; errors {strategy.errors}"
        position_terms(algo[0], ALGO_ORDER_PARAMS, "hedge", "SHORT", False)
        assert algo[0]["type"] == "STOP_MARKET" and algo[0]["side"] == "SELL" and algo[0]["quantity"] == "2", algo[0]
        assert strategy.errors == [], strategy.errors
        assert [(a.status, a.position_side) for a in coinm.algos.values()] == [("NEW", "SHORT")]
        clean(coinm)
    finally:
        await stop_run(running)


# ---------------------------------------------------------------------------------------------- the fake itself
def signed_call(coinm, method, path, query, secret=None, ts=None):
    """A SIGNED request as Binance documents it, everything in the query."""
    from common import hmac_hex, https_json, now_ms
    query = f"{query}&timestamp={ts or now_ms()}" if query else f"timestamp={ts or now_ms()}"
    query += f"&signature={hmac_hex(secret or coinm.api_secret, query)}"
    _, reply = https_json(coinm.rest_ports["testnet"], f"{path}?{query}", method, headers={"X-MBX-APIKEY": coinm.api_key})
    return reply


def test_fake_signs_and_answers_as_documented(fakes):
    """The signature check against Binance's documented HMAC example, and the fake's refusals and reply
    shapes that the scenarios rely on."""
    from common import hmac_hex, now_ms
    assert hmac_hex("NhqPtmdSJYdKjVHjA7PZj4Mge3R5YNiP1e3UZjInClVN65XAbvqqM6A7H5fATj0j",
                    "symbol=LTCBTC&side=BUY&type=LIMIT&timeInForce=GTC&quantity=1&price=0.1&recvWindow=5000"
                    "&timestamp=1499827319559") == "c8db56825ae71d6d79447849e617115f4a920fa2acdcab2b053c4b2838bd6b71"
    coinm = fakes["coinm"]
    coinm.reset()

    def call(method, path, query, secret=None, ts=None):
        return signed_call(coinm, method, path, query, secret, ts)

    order = "symbol=BTCUSD_PERP&side=BUY&type=LIMIT&timeInForce=GTC&quantity=2&price=25000"
    assert call("POST", "/dapi/v1/order", order, secret="wrong")["code"] == -1022
    assert call("POST", "/dapi/v1/order", order, ts=now_ms() - 10_000)["code"] == -1021
    assert [v.split(": ")[1].split(" ")[0] for v in coinm.violations] == ["signature", "timestamp"]
    coinm.violations.clear()
    assert call("POST", "/dapi/v1/order", "symbol=BTCUSD_PERP&side=SELL&type=STOP_MARKET&quantity=2"
                "&stopPrice=29000")["code"] == -4120
    assert call("POST", "/dapi/v1/order", order.replace("quantity=2", "quantity=2.5"))["code"] == -1111
    placed = call("POST", "/dapi/v1/order", order)
    assert placed["status"] == "NEW" and placed["cumBase"] == "0" and placed["origQty"] == "2"
    cancelled = call("DELETE", "/dapi/v1/order", f"symbol=BTCUSD_PERP&orderId={placed['orderId']}")
    assert cancelled["status"] == "CANCELED" and "avgPrice" not in cancelled and "cumBase" not in cancelled
    algo = call("POST", "/dapi/v1/algoOrder", "algoType=CONDITIONAL&symbol=BTCUSD_PERP&side=SELL&type=STOP_MARKET"
                "&quantity=2&triggerPrice=29000")
    assert algo["algoStatus"] == "NEW" and algo["orderType"] == "STOP_MARKET"
    assert coinm.violations == []


ORDER = "symbol=BTCUSD_PERP&side=BUY&type=LIMIT&timeInForce=GTC&quantity=2&price=25000"
ALGO = "algoType=CONDITIONAL&symbol=BTCUSD_PERP&side=SELL&type=STOP_MARKET&quantity=2&triggerPrice=29000"


CLOSE_LONG = ORDER.replace("side=BUY", "side=SELL").replace("price=25000", "price=35000") + "&positionSide=LONG"


# (hedge mode, path, query, Binance's code or None for a resting order, a departure from the docs)
@pytest.mark.parametrize("dual, path, query, code, departs", [
    (True, "/dapi/v1/order", ORDER, -4061, True),
    (True, "/dapi/v1/order", ORDER + "&positionSide=BOTH", -4061, True),
    (True, "/dapi/v1/order", ORDER + "&positionSide=LONG&reduceOnly=false", -1106, True),
    (True, "/dapi/v1/order", ORDER + "&positionSide=LONG", None, False),
    (True, "/dapi/v1/order", CLOSE_LONG, -2022, False),
    (True, "/dapi/v1/algoOrder", ALGO + "&positionSide=LONG&reduceOnly=true", -1106, True),
    (True, "/dapi/v1/algoOrder", ALGO, -4061, True),
    (True, "/dapi/v1/algoOrder", ALGO + "&positionSide=SHORT", None, False),
    (False, "/dapi/v1/order", ORDER + "&positionSide=LONG", -4061, True),
    (False, "/dapi/v1/algoOrder", ALGO + "&positionSide=SHORT", -4061, True),
    (False, "/dapi/v1/order", ORDER + "&positionSide=BOTH&reduceOnly=true", None, False),
    (False, "/dapi/v1/algoOrder", ALGO + "&reduceOnly=true", None, False),
    (False, "/dapi/v1/order", ORDER + "&goodTillDate=0", -1104, True),
], ids=["hedge-no-side", "hedge-both", "hedge-reduceOnly", "hedge-long", "hedge-close-beyond-position",
        "hedge-algo-reduceOnly", "hedge-algo-no-side", "hedge-algo-short", "one-way-long", "one-way-algo-short",
        "one-way-both-reduceOnly", "one-way-algo-reduceOnly", "undocumented-key"])
def test_fake_holds_orders_to_the_position_mode(fakes, dual, path, query, code, departs):
    """New Order / New Algo Order: positionSide "must be sent in Hedge Mode", reduceOnly "Cannot be sent in Hedge
    Mode" (-1106 "Parameter '%s' sent when not required."), the other mode's side is -4061; a hedge-mode close
    beyond the side's position (none held here) is -2022; an undocumented key is -1104."""
    coinm = fakes["coinm"]
    coinm.reset()
    coinm.dual_side = dual
    answer = signed_call(coinm, "POST", path, query)
    if code is None:
        assert (answer.get("status") or answer.get("algoStatus")) == "NEW", answer
    else:
        assert answer["code"] == code, answer
    assert len(coinm.violations) == int(departs), coinm.violations


def test_fake_position_mode_setting(fakes):
    """Get/Change Position Mode: one setting for every symbol, -4059 when unchanged, -4067 with open orders,
    -4068 with a position; Position Information lists BOTH, LONG and SHORT in hedge mode."""
    coinm = fakes["coinm"]
    coinm.reset()
    dual = "/dapi/v1/positionSide/dual"
    assert signed_call(coinm, "GET", dual, "") == {"dualSidePosition": False}
    assert signed_call(coinm, "POST", dual, "dualSidePosition=false")["code"] == -4059
    assert signed_call(coinm, "POST", dual, "dualSidePosition=true") == {"code": 200, "msg": "success"}
    assert signed_call(coinm, "GET", dual, "") == {"dualSidePosition": True}
    rows = signed_call(coinm, "GET", "/dapi/v1/positionRisk", "pair=BTCUSD")
    assert sorted(r["positionSide"] for r in rows if r["symbol"] == "BTCUSD_PERP") == ["BOTH", "LONG", "SHORT"]
    placed = signed_call(coinm, "POST", "/dapi/v1/order", ORDER + "&positionSide=LONG")
    assert signed_call(coinm, "POST", dual, "dualSidePosition=false")["code"] == -4067
    signed_call(coinm, "DELETE", "/dapi/v1/order", f"symbol=BTCUSD_PERP&orderId={placed['orderId']}")
    coinm.hold("BTCUSD_PERP", "SHORT", -3, 31_000.0)
    assert signed_call(coinm, "POST", dual, "dualSidePosition=false")["code"] == -4068
    closed = signed_call(coinm, "POST", "/dapi/v1/order", ORDER + "&positionSide=SHORT")  # a BUY on SHORT closes it
    assert closed["status"] == "NEW" and closed["positionSide"] == "SHORT", closed
    signed_call(coinm, "DELETE", "/dapi/v1/order", f"symbol=BTCUSD_PERP&orderId={closed['orderId']}")
    coinm.hold("BTCUSD_PERP", "SHORT", 0, 0.0)
    assert signed_call(coinm, "POST", dual, "dualSidePosition=false")["code"] == 200
    rows = signed_call(coinm, "GET", "/dapi/v1/positionRisk", "pair=BTCUSD")
    assert [r["positionSide"] for r in rows if r["symbol"] == "BTCUSD_PERP"] == ["BOTH"]
    assert coinm.violations == []


async def _events(ws, count: int) -> list[tuple[str, str]]:
    """The next `count` order events heard, as (event type, status)."""
    import json
    heard = []
    while len(heard) < count:
        event = json.loads(await asyncio.wait_for(ws.recv(), 5))
        if event["e"] in ("ALGO_UPDATE", "ORDER_TRADE_UPDATE"):
            heard.append((event["e"], event["o"]["X"]))
    return heard


async def test_fake_algo_orders_trigger_as_documented(fakes):
    """New Algo Order refuses a trigger the market already stands past (-2021 "Order would immediately
    trigger."); the Algo Update event's statuses in turn as the market reaches the trigger: NEW, TRIGGERING,
    TRIGGERED (`ai` its order in the matching engine, whose own ORDER_TRADE_UPDATEs follow), FINISHED with
    what filled (`aq` at `ap`); a reduce-only one with nothing to reduce, triggered by command, is REJECTED."""
    import websockets
    from common import client_ssl, https_json
    coinm = fakes["coinm"]
    coinm.reset()
    _, key = https_json(coinm.rest_ports["testnet"], "/dapi/v1/listenKey", "POST", headers={"X-MBX-APIKEY": coinm.api_key})
    host = "dstream.binancefuture.com"
    async with websockets.connect(f"wss://127.0.0.1:{coinm.ws_ports['testnet']}/ws/{key['listenKey']}", ssl=client_ssl(),
                                  server_hostname=host) as ws:
        await async_wait_until(coinm.stream_ready, what="the plain client's stream")
        assert (await asyncio.to_thread(signed_call, coinm, "POST", "/dapi/v1/algoOrder",
                                        ALGO.replace("29000", "30500")))["code"] == -2021
        placed = await asyncio.to_thread(signed_call, coinm, "POST", "/dapi/v1/algoOrder", ALGO)
        take = await asyncio.to_thread(signed_call, coinm, "POST", "/dapi/v1/algoOrder",
                                       ALGO.replace("STOP_MARKET", "TAKE_PROFIT_MARKET").replace("29000", "31000")
                                       + "&reduceOnly=true")
        assert await _events(ws, 2) == [("ALGO_UPDATE", "NEW")] * 2
        await asyncio.to_thread(coinm.move_price, 28_900.0)
        assert await _events(ws, 5) == [("ALGO_UPDATE", "TRIGGERING"), ("ALGO_UPDATE", "TRIGGERED"),
                                        ("ORDER_TRADE_UPDATE", "NEW"), ("ORDER_TRADE_UPDATE", "FILLED"),
                                        ("ALGO_UPDATE", "FINISHED")]
        algo = coinm.algos[placed["algoId"]]
        assert (algo.executed, algo.avg) == (2, 28_900.0) and coinm.orders[algo.actual_order_id].status == "FILLED"
        assert coinm.position_amt("BTCUSD_PERP") == -2
        await asyncio.to_thread(coinm.trigger_algo, take["algoId"])  # a reduce-only sell while short
        assert await _events(ws, 2) == [("ALGO_UPDATE", "TRIGGERING"), ("ALGO_UPDATE", "REJECTED")]
        assert coinm.algos[take["algoId"]].status == "REJECTED" and coinm.position_amt("BTCUSD_PERP") == -2
        queried = await asyncio.to_thread(signed_call, coinm, "GET", "/dapi/v1/algoOrder", f"algoId={placed['algoId']}")
        assert queried["algoStatus"] == "FINISHED" and queried["actualOrderId"] == str(algo.actual_order_id)
    assert coinm.open_algos() == [] and coinm.violations == []
