"""Bybit live runs (RuntimeMode.LiveTestnet on Bybit linear, which docs/paper-and-live.md lists as
tested end to end): the fake management service holds the secret, the fake Tardis Machine plays bars,
the fake Bybit takes the orders and pushes the fills.
"""

from __future__ import annotations

import asyncio
import json
import logging
import time

import pytest

from common import async_wait_until
from live_support import BarPlayer, ScriptedStrategy, close_long

TOKEN = "outside-live-token"


def live_config(secret_id: str, mode_name: str = "LiveTestnet"):
    from zorvane.models import (DatahubConfig, Exchange, Interval, OrderSize, OrderSizeUnit, RuntimeConfig,
                                RuntimeMode, Symbol)
    return RuntimeConfig(mode=getattr(RuntimeMode, mode_name), datahub_config=DatahubConfig(),
                         symbol=Symbol("BTC", "USDT"), exchange=Exchange.BybitLinear,
                         intervals=[Interval.OneMinute], comission=0.00055, leverage=1.0, initial_capital=1_000.0,
                         order_size=OrderSize(OrderSizeUnit.Base, 0.01), candle_length=10, secret_id=secret_id,
                         access_token=TOKEN)


async def start_run(bybit, mgmt, tardis, strategy, env="testnet"):
    from zorvane.runtime import Runtime
    secret_id = f"outside-live-{time.monotonic_ns()}"
    mgmt.store_exchange(TOKEN, secret_id, "bybit_linear", env, bybit.api_key, bybit.api_secret)
    runtime = await Runtime.connect(live_config(secret_id, "LiveTestnet" if env == "testnet" else "Live"), strategy)
    running = asyncio.ensure_future(runtime.start())
    player = BarPlayer(tardis, "bybit", "BTCUSDT")
    await player.wait_subscribed()
    await asyncio.sleep(0.3)
    return runtime, running, player


async def stop_run(running):
    running.cancel()
    try:
        await asyncio.wait_for(running, 10)
    except (asyncio.CancelledError, Exception):
        pass


def bodies(bybit):
    return [json.loads(r["body"]) for r in bybit.creates()]


async def test_live_round_trip_and_quantity_step(bybit, mgmt, tardis):
    """An entry of 0.0137 BTC goes out cut to Bybit's qtyStep 0.001 ("0.013"), fills at the venue's price,
    becomes one opened trade; the close, a plain market sell of what is held (docs/strategies.md: "One way, a
    close is the opposite side without either flag"), becomes one closed trade."""
    from zorvane.models import OrderParams, OrderSide

    async def enter(trader):
        return await trader.entry(OrderParams("outside-long-1", OrderSide.Buy, 0.0137))

    strategy = ScriptedStrategy({0: enter, 2: close_long("outside-long-1")})
    runtime, running, player = await start_run(bybit, mgmt, tardis, strategy)
    try:
        assert tardis.options, "no Tardis Machine subscription"
        await player.play(strategy, 30_010.0)
        assert strategy.errors == [], strategy.errors
        entry = bodies(bybit)[-1]
        assert entry["qty"] == "0.013" and entry["side"] == "Buy" and entry["orderType"] == "Market", entry
        assert len(entry.get("orderLinkId", "")) <= 36, entry
        await async_wait_until(lambda: strategy.opened, timeout=10, what="on_opened_trade")
        await player.play(strategy, 30_020.0)
        await player.play(strategy, 30_030.0)
        assert strategy.errors == [], strategy.errors
        close = bodies(bybit)[-1]
        assert close["side"] == "Sell" and close["qty"] == "0.013", close
        await async_wait_until(lambda: strategy.closed, timeout=10, what="on_closed_trade")
        assert [(q, p) for _, q, p in strategy.opened] == [(pytest.approx(0.013), pytest.approx(bybit.mark))]
        assert [(q, p) for _, q, p in strategy.closed] == [(pytest.approx(0.013), pytest.approx(bybit.mark))]
        assert bybit.positions[("linear", "BTCUSDT")]["size"] == pytest.approx(0.0)
        assert bybit.violations == [] and bybit.unknown == [], (bybit.violations, bybit.unknown)
        # Bybit's create-order page wants reduceOnly true on a close; the engine's one-way close is plain
        # (docs/exchanges/bybit.md, "Where the engine differs from the venue's docs").
        assert close.get("reduceOnly") in (None, False) and close.get("positionIdx") in (None, 0), close
    finally:
        await stop_run(running)


async def _outage(bybit, mgmt, tardis, forget_closed: bool):
    from zorvane.models import OrderParams, OrderSide

    async def enter(trader):
        return await trader.entry(OrderParams("outside-long-2", OrderSide.Buy, 0.01, limit=29_000.0))

    strategy = ScriptedStrategy({0: enter})
    runtime, running, player = await start_run(bybit, mgmt, tardis, strategy)
    try:
        await player.play(strategy, 29_500.0)
        assert strategy.errors == [], strategy.errors
        order = next(o for o in bybit.orders.values() if o.order_type == "Limit")
        await asyncio.sleep(0.5)
        auths = bybit.auth_count
        bybit.refuse_ws_connect = True
        await asyncio.to_thread(bybit.drop_private)
        await asyncio.to_thread(bybit.fill, order.order_id, 0.01, 29_000.0, False)
        bybit.forget_closed_orders = forget_closed
        await asyncio.sleep(1.0)
        bybit.refuse_ws_connect = False
        await async_wait_until(lambda: bybit.auth_count > auths and bybit.private_ready(), timeout=30,
                               what="re-login and resubscription")
        await async_wait_until(lambda: strategy.opened, timeout=15, what="the missed fill booked (on_opened_trade)")
        await asyncio.sleep(2.0)
        await player.play(strategy, 29_600.0)
        assert [(q, p) for _, q, p in strategy.opened] == [(pytest.approx(0.01), pytest.approx(29_000.0))], \
            strategy.opened
        return strategy
    finally:
        await stop_run(running)


async def test_live_outage_missed_fill_booked_once(bybit, mgmt, tardis):
    await _outage(bybit, mgmt, tardis, forget_closed=False)
    asked = [r for r in bybit.requests if r["path"] == "/v5/order/realtime"]
    assert asked and all("orderLinkId=" in r["query"] or "orderId=" in r["query"] for r in asked), asked


async def test_live_outage_after_bybit_restart(bybit, mgmt, tardis):
    """docs/v5/order/open-order.mdx: 'After a server release or restart, filled, cancelled, and rejected
    orders of Unified account should only be queried through order history' (GET /v5/order/history)."""
    await _outage(bybit, mgmt, tardis, forget_closed=True)


async def test_live_mainnet_uses_mainnet_hosts(bybit, mgmt, tardis):
    strategy = ScriptedStrategy({})
    runtime, running, player = await start_run(bybit, mgmt, tardis, strategy, env="mainnet")
    try:
        private = [r for r in bybit.requests if r["path"].startswith(("/v5/account", "/v5/order", "/v5/position"))]
        assert private and all(r["env"] == "mainnet" for r in private), [(r["path"], r["env"]) for r in private]
    finally:
        await stop_run(running)


async def test_no_credential_in_engine_logs(bybit, mgmt, tardis, caplog):
    """docs/paper-and-live.md: 'No key, secret or token appears in a log line or an error text'."""
    caplog.set_level(logging.DEBUG)  # the engine's loggers are at DEBUG from the start (conftest.py)
    from zorvane.models import OrderParams, OrderSide

    async def enter(trader):
        return await trader.entry(OrderParams("outside-long-3", OrderSide.Buy, 0.01))

    strategy = ScriptedStrategy({0: enter})
    runtime, running, player = await start_run(bybit, mgmt, tardis, strategy)
    try:
        await player.play(strategy, 30_000.0)
        await async_wait_until(lambda: strategy.opened, timeout=10, what="on_opened_trade")
    finally:
        await stop_run(running)
    engine = [r for r in caplog.records if r.name.split(".")[0] in ("zorvane", "vx_core", "vx_exchanges",
                                                                     "market_collector")]
    assert engine, "no engine log record captured"
    secrets = {bybit.api_key: "<API KEY>", bybit.api_secret: "<API SECRET>", TOKEN: "<ACCESS TOKEN>"}
    leaks = []
    for record in engine:
        message = record.getMessage()
        if any(secret in message for secret in secrets):
            for secret, name in secrets.items():
                message = message.replace(secret, name)
            leaks.append(f"{record.levelname} {record.name}: {message[:300]}")
    assert leaks == [], leaks


async def _limit_entry_run(bybit, mgmt, tardis, script_more=None, qty=0.01):
    from zorvane.models import OrderParams, OrderSide

    async def enter(trader):
        return await trader.entry(OrderParams("outside-long-4", OrderSide.Buy, qty, limit=29_000.0))

    script = {0: enter}
    script.update(script_more or {})
    strategy = ScriptedStrategy(script)
    runtime, running, player = await start_run(bybit, mgmt, tardis, strategy)
    await player.play(strategy, 29_500.0)
    assert strategy.errors == [], strategy.errors
    order = next(o for o in bybit.orders.values() if o.order_type == "Limit")
    await asyncio.sleep(0.3)
    return strategy, running, player, order


async def test_live_partial_fill_then_cancel_keeps_the_filled_part(bybit, mgmt, tardis):
    """docs/v5/enum.mdx orderStatus: "`Cancelled` In derivatives, orders with this status may have an
    executed qty". 0.004 of a 0.01 entry fills, the rest is cancelled: the run holds 0.004."""
    async def cancel(trader):
        return await trader.cancel("outside-long-4")

    async def look(trader):
        position = await trader.position()
        return position.long.quantity

    strategy, running, player, order = await _limit_entry_run(bybit, mgmt, tardis, {1: cancel, 2: look})
    try:
        await asyncio.to_thread(bybit.fill, order.order_id, 0.004, 29_000.0)
        await async_wait_until(lambda: strategy.opened, timeout=10, what="on_opened_trade of the partial fill")
        await player.play(strategy, 29_400.0)
        assert strategy.errors == [], strategy.errors
        assert bybit.orders[order.order_id].status == "Cancelled"
        await asyncio.sleep(1.0)
        await player.play(strategy, 29_300.0)
        assert strategy.results.get(2) == pytest.approx(0.004), \
            f"position after the cancel: {strategy.results.get(2)}; opened {strategy.opened}"
        assert sum(q for _, q, _ in strategy.opened) == pytest.approx(0.004), strategy.opened
    finally:
        await stop_run(running)


async def test_live_second_filled_of_a_cancel_race_is_not_booked_twice(bybit, mgmt, tardis):
    """docs/v5/websocket/private/order.mdx: 'You may receive two orderStatus=Filled messages when the cancel
    request is accepted but the order is executed at the same time ... another message contains
    "orderStatus=Filled, cancelType=CancelByUser, rejectReason=EC_OrigClOrdIDDoesNotExist"'."""
    strategy, running, player, order = await _limit_entry_run(bybit, mgmt, tardis)
    try:
        await asyncio.to_thread(bybit.fill, order.order_id, 0.01, 29_000.0)
        await async_wait_until(lambda: strategy.opened, timeout=10, what="on_opened_trade")
        await asyncio.to_thread(bybit.push_order_as, order.order_id, None, cancelType="CancelByUser",
                                rejectReason="EC_OrigClOrdIDDoesNotExist")
        await asyncio.sleep(1.5)
        await player.play(strategy, 29_400.0)
        assert [(q, p) for _, q, p in strategy.opened] == [(pytest.approx(0.01), pytest.approx(29_000.0))], \
            strategy.opened
    finally:
        await stop_run(running)


async def test_live_fill_beside_an_rpi_order_is_booked(bybit, mgmt, tardis):
    """An order push that also carries an order placed by hand with timeInForce RPI (docs/v5/enum.mdx
    timeInForce: `RPI`): the run's own fill in the same push must be booked."""
    strategy, running, player, order = await _limit_entry_run(bybit, mgmt, tardis)
    try:
        await asyncio.to_thread(bybit.fill, order.order_id, 0.01, 29_000.0, False)
        await asyncio.to_thread(bybit.push_order_as, order.order_id, [bybit.foreign_order_row(timeInForce="RPI")])
        await asyncio.sleep(2.0)
        await player.play(strategy, 29_400.0)
        assert [(q, p) for _, q, p in strategy.opened] == [(pytest.approx(0.01), pytest.approx(29_000.0))], \
            f"opened trades: {strategy.opened}"
    finally:
        await stop_run(running)


async def start_spot_run(bybit, mgmt, tardis, strategy):
    """A LiveTestnet run on Bybit spot BTC/USDT (listed in docs/paper-and-live.md), its bars playing."""
    from zorvane.models import (DatahubConfig, Exchange, Interval, OrderSize, OrderSizeUnit, RuntimeConfig,
                                RuntimeMode, Symbol)
    from zorvane.runtime import Runtime
    secret_id = f"outside-live-spot-{time.monotonic_ns()}"
    mgmt.store_exchange(TOKEN, secret_id, "bybit_spot", "testnet", bybit.api_key, bybit.api_secret)
    config = RuntimeConfig(mode=RuntimeMode.LiveTestnet, datahub_config=DatahubConfig(), symbol=Symbol("BTC", "USDT"),
                           exchange=Exchange.BybitSpot, intervals=[Interval.OneMinute], comission=0.001, leverage=1.0,
                           initial_capital=1_000.0, order_size=OrderSize(OrderSizeUnit.Base, 0.01), candle_length=10,
                           secret_id=secret_id, access_token=TOKEN)
    runtime = await Runtime.connect(config, strategy)
    running = asyncio.ensure_future(runtime.start())
    player = BarPlayer(tardis, "bybit-spot", "BTCUSDT")
    try:
        await player.wait_subscribed()
    except BaseException:
        await stop_run(running)
        raise
    await asyncio.sleep(0.3)
    return running, player


async def test_live_spot_market_entry_holds_what_the_account_holds(bybit, mgmt, tardis):
    """An entry of 0.01 BTC at market on Bybit spot. docs/v5/order/create-order.mdx: "Spot: Market Buy order
    by value by default, you can set `marketUnit` field to choose order by value or qty for market orders";
    docs/v5/enum.mdx "Spot Fee Currency Instruction": a Buy's fee is taken in the base coin. The opened trade
    is what the account holds, docs/paper-and-live.md: "the books hold what the account holds, the filled size
    less that fee. The trade's price is what its coins cost, the quote paid per coin held"."""
    from zorvane.models import OrderParams, OrderSide

    async def enter(trader):
        return await trader.entry(OrderParams("outside-spot-long-1", OrderSide.Buy, 0.01))

    strategy = ScriptedStrategy({0: enter})
    btc_before = bybit.wallet.get("BTC", 0.0)
    running, player = await start_spot_run(bybit, mgmt, tardis, strategy)
    try:
        await player.play(strategy, 30_000.0)
        body = bodies(bybit)[-1] if bybit.creates() else None
        assert body is not None, f"no order reached Bybit; strategy errors: {strategy.errors}"
        assert body["category"] == "spot", body
        base_unit = body.get("marketUnit") == "baseCoin" and body["qty"] == "0.01"
        quote_unit = body.get("marketUnit") in (None, "quoteCoin") and float(body["qty"]) == pytest.approx(300.0)
        assert base_unit or quote_unit, f"sent {body}; strategy errors: {strategy.errors}"
        await async_wait_until(lambda: strategy.opened, timeout=10, what="on_opened_trade")
        order = next(o for o in bybit.orders.values() if o.category == "spot")
        held = order.cum_qty - order.cum_fee
        assert order.cum_fee > 0 and bybit.wallet["BTC"] == pytest.approx(btc_before + held)
        [(_, quantity, price)] = strategy.opened
        assert (quantity, price) == (pytest.approx(held), pytest.approx(order.cum_value / held)), \
            f"opened {quantity} at {price}; the account gained {held} BTC for {order.cum_value} USDT"
    finally:
        await stop_run(running)


async def test_live_spot_round_trip_with_the_fee_in_base_coin(bybit, mgmt, tardis):
    """docs/v5/enum.mdx "Spot Fee Currency Instruction": a taker Buy of BTCUSDT pays its fee in BTC, so a
    0.01 BTC market buy leaves 0.00999 BTC (taker fee 0.1%). The run's close must sell what is there; Bybit
    refuses a sell beyond the balance (170131 "Balance insufficient")."""
    from zorvane.models import OrderParams, OrderSide
    bybit.reset(usdt=10_000.0, btc=0.0)

    async def enter(trader):
        return await trader.entry(OrderParams("outside-spot-long-2", OrderSide.Buy, 0.01))

    strategy = ScriptedStrategy({0: enter, 2: close_long("outside-spot-long-2")})
    running, player = await start_spot_run(bybit, mgmt, tardis, strategy)
    try:
        await player.play(strategy, 30_000.0)
        await async_wait_until(lambda: strategy.opened, timeout=10, what="on_opened_trade")
        assert bybit.wallet["BTC"] == pytest.approx(0.00999)
        await player.play(strategy, 30_000.0)
        await player.play(strategy, 30_000.0)
        sells = [b for b in bodies(bybit) if b["side"] == "Sell"]
        assert sells, f"no close reached Bybit; strategy errors: {strategy.errors}"
        assert strategy.errors == [], f"close sent {sells[-1]} with 0.00999 BTC held: {strategy.errors}"
        await async_wait_until(lambda: strategy.closed, timeout=10, what="on_closed_trade")
    finally:
        await stop_run(running)


async def test_live_refused_when_the_balance_is_short(bybit, mgmt, tardis):
    """docs/paper-and-live.md: "Insufficient balance: specified initial capital of ... but only has ... on
    bybit_linear"; the balance is read from the UNIFIED account, availableToWithdraw being "" today."""
    from zorvane.runtime import Runtime
    bybit.reset(usdt=400.0, btc=0.0)
    secret_id = f"outside-live-poor-{time.monotonic_ns()}"
    mgmt.store_exchange(TOKEN, secret_id, "bybit_linear", "testnet", bybit.api_key, bybit.api_secret)
    with pytest.raises(Exception) as error:
        await Runtime.connect(live_config(secret_id), ScriptedStrategy({}))
    text = str(error.value)
    assert "Insufficient balance" in text and "400" in text and "1000" in text.replace(",", ""), text


async def test_live_market_fill_later_than_eight_seconds_is_booked_once(bybit, mgmt, tardis):
    """docs/paper-and-live.md: "A market order waits up to 8 s for its fill on the stream ... A fill not seen
    by then is not an error ... the fill is booked when its update arrives." Bybit acknowledges at once
    and confirms over the stream (docs/v5/order/create-order.mdx: "This request is asynchronous")."""
    from zorvane.models import OrderParams, OrderSide

    async def enter(trader):
        return await trader.entry(OrderParams("outside-late-1", OrderSide.Buy, 0.01))

    bybit.hold_market_fills = True
    strategy = ScriptedStrategy({0: enter})
    runtime, running, player = await start_run(bybit, mgmt, tardis, strategy)
    try:
        await player.play(strategy, 30_000.0, timeout=20)
        assert strategy.errors == [], strategy.errors
        order = next(o for o in bybit.orders.values() if o.order_type == "Market")
        await asyncio.to_thread(bybit.fill, order.order_id, 0.01, 30_050.0)
        await async_wait_until(lambda: strategy.opened, timeout=10, what="the late fill booked")
        await asyncio.sleep(1.0)
        await player.play(strategy, 30_000.0)
        assert [(q, p) for _, q, p in strategy.opened] == [(pytest.approx(0.01), pytest.approx(30_050.0))]
        assert len(bybit.creates()) == 1, "the order was sent twice"
    finally:
        await stop_run(running)


async def test_live_1001_during_a_run(bybit, mgmt, tardis):
    """A 1001 close frame from Bybit in a live run: login, resubscription, and the next fill is booked."""
    strategy, running, player, order = await _limit_entry_run(bybit, mgmt, tardis)
    try:
        auths = bybit.auth_count
        await asyncio.to_thread(bybit.close_private, 1001, "going away")
        await async_wait_until(lambda: bybit.auth_count > auths and bybit.private_ready(), timeout=30,
                               what="re-login and resubscription after 1001")
        await asyncio.sleep(0.5)
        await asyncio.to_thread(bybit.fill, order.order_id, 0.01, 29_000.0)
        await async_wait_until(lambda: strategy.opened, timeout=10, what="on_opened_trade after 1001")
        assert [(q, p) for _, q, p in strategy.opened] == [(pytest.approx(0.01), pytest.approx(29_000.0))]
    finally:
        await stop_run(running)


async def _drop_and_do(bybit, action):
    auths = bybit.auth_count
    bybit.refuse_ws_connect = True
    await asyncio.to_thread(bybit.drop_private)
    await asyncio.to_thread(action)
    await asyncio.sleep(1.0)
    bybit.refuse_ws_connect = False
    await async_wait_until(lambda: bybit.auth_count > auths and bybit.private_ready(), timeout=30,
                           what="re-login and resubscription")


async def test_live_partial_fill_missed_then_rest_pushed(bybit, mgmt, tardis):
    """0.004 of a 0.01 entry fills while the stream is down (caught up over REST), the remaining 0.006
    fills after the reconnection (pushed): the run holds 0.01, each part booked once."""
    async def look(trader):
        return (await trader.position()).long.quantity

    strategy, running, player, order = await _limit_entry_run(bybit, mgmt, tardis, {1: look})
    try:
        await _drop_and_do(bybit, lambda: bybit.fill(order.order_id, 0.004, 29_000.0, False))
        await async_wait_until(lambda: strategy.opened, timeout=15, what="the missed partial fill booked")
        await asyncio.sleep(1.0)
        await asyncio.to_thread(bybit.fill, order.order_id, 0.006, 29_000.0)
        await asyncio.sleep(1.5)
        await player.play(strategy, 29_400.0)
        assert sum(q for _, q, _ in strategy.opened) == pytest.approx(0.01), strategy.opened
        assert strategy.results.get(1) == pytest.approx(0.01), strategy.results
    finally:
        await stop_run(running)


async def test_live_cancel_missed_during_an_outage(bybit, mgmt, tardis):
    """The entry is cancelled on the exchange while the stream is down: after the catch-up the run no
    longer holds it (its Cancelled reaches on_order_update) and a new entry under the same id is placed."""
    from zorvane.models import OrderParams, OrderSide

    async def again(trader):
        return await trader.entry(OrderParams("outside-long-4", OrderSide.Buy, 0.01, limit=28_000.0))

    strategy, running, player, order = await _limit_entry_run(bybit, mgmt, tardis, {1: again})

    def cancel_by_hand():
        async def go():
            o = bybit.orders[order.order_id]
            o.status, o.cancel_type = "Cancelled", "CancelByUser"
        bybit.lt.call(go())
    try:
        await _drop_and_do(bybit, cancel_by_hand)
        await asyncio.sleep(2.0)
        names = [str(u.status) for u in strategy.updates if u.exchange_order_id == order.order_id]
        assert any("ancel" in n for n in names), f"updates of the entry: {names}"
        await player.play(strategy, 29_400.0)
        assert strategy.errors == [], strategy.errors
        limits = [o for o in bybit.orders.values() if o.order_type == "Limit"]
        assert len(limits) == 2, [(o.link_id, o.status) for o in limits]
    finally:
        await stop_run(running)
