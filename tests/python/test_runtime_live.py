"""LiveTestnet runs through Runtime.connect and Runtime.start, end to end: the
secret from the fake management service (gRPC on loopback), orders through
the fake Bybit's REST interface and their updates back through its private
stream (both over TLS on loopback), trade bars from the fake Tardis Machine.
Each scenario runs in a fresh interpreter that serves the fakes on its own
event loop and steers them while the run goes on."""

import textwrap
from decimal import Decimal

import pytest

from tests import scenarios

PRELUDE = """
import asyncio, datetime, json, os, signal, tempfile
from pathlib import Path
from zorvane.models import *
from zorvane.runtime import Runtime
from offline_exchange import bybit_environment
from tests.fakes import bybit as bybit_module
from tests.fakes.bybit import FakeBybit
from tests.fakes.harness import FakeServer
from tests.fakes.management import FakeManagement, exchange_secret
from tests.fakes.tardis_machine import FakeTardisMachine
from tests.scenarios import (Base, Trading, interrupt, report, sessions_on, start_live_run,
                             wait_for)

UTC = datetime.timezone.utc
ORDERS = "/v5/order/create"

async def start_fakes():
    # The engine reads its settings at its first use: all set before connect.
    bybit = FakeServer(FakeBybit())
    port = await bybit.start()
    tardis = FakeTardisMachine()
    await tardis.start()
    bundle = Path(tempfile.mkdtemp()) / "ca.pem"
    bundle.write_bytes(bybit.ca.cert_pem.bytes() + tardis.ca.cert_pem.bytes())
    os.environ.update(bybit_environment(port, bundle))
    os.environ["TARDIS_MACHINE_WS_URL"] = tardis.base_url
    management = FakeManagement()
    management.store("tok", exchange_secret("s", "bybit_linear", "testnet", "test-key", "test-secret"))
    management.start()
    os.environ["MANAGEMENT_API_URL"] = management.url
    return bybit, tardis, management

def config(mode=RuntimeMode.LiveTestnet, capital=1000.0):
    return RuntimeConfig(mode, DatahubConfig(), Symbol("BTC", "USDT"), Exchange.BybitLinear, [Interval.OneMinute],
                         0.00055, 1.0, capital, OrderSize(OrderSizeUnit.Base, 0.01), candle_length=5,
                         secret_id="s", access_token="tok")

async def live_run(strategy):
    # The fakes, and a run started on them with a first price from a bar.
    bybit, tardis, management = await start_fakes()
    return bybit, await start_live_run(strategy, config(), tardis)

def private_sessions(bybit):
    return sessions_on(bybit, "/v5/private")

"""


def run_scenario(body: str) -> dict:
    # The scenario serves its own fakes and points the engine at them.
    return scenarios.run_scenario(PRELUDE, body, {"TARDIS_MACHINE_WS_URL": None, "MANAGEMENT_API_URL": None,
                                                  "ZORVANE_HOST_OVERRIDES": None})


def test_a_market_entry_and_its_close_make_a_round_trip_through_the_exchange():
    result = run_scenario("""
        async def main():
            strategy = Trading()
            bybit, running = await live_run(strategy)
            entry = await strategy.trader.entry(OrderParams("e1", OrderSide.Buy, 0.01))
            cid = entry.client_order_id
            await wait_for(lambda: sum(t["quantity"] for t in strategy.opened) >= 0.01 - 1e-9)
            position = await strategy.trader.position()
            # The exit fills at the exchange's price of that moment.
            bybit_module.MARK_PRICES["BTCUSDT"] = "30150"
            await strategy.trader.close("e1", OrderSize(OrderSizeUnit.Base, 0.01))
            await wait_for(lambda: sum(t["quantity"] for t in strategy.closed) >= 0.01 - 1e-9)
            # Order updates reach the handler on a channel of their own: the
            # trades may come first on a loaded machine.
            await wait_for(lambda: "filled" in strategy.statuses(cid))
            after = await strategy.trader.position()
            created = [json.loads(r.body) for r in bybit.requests if r.path == ORDERS]
            outcome = await interrupt(running)
            report({"outcome": repr(outcome), "cid": cid, "updates": strategy.updates, "opened": strategy.opened,
                    "closed": strategy.closed, "long": position.long.quantity, "after": after.long.quantity,
                    "created": created})
        asyncio.run(main())
    """)
    assert result["outcome"] == "None"
    cid = result["cid"]
    entry_updates = [u for u in result["updates"] if u["cid"] == cid]
    assert [u["status"] for u in entry_updates] == ["created", "partially_filled", "filled"]
    assert result["opened"] == [{"id": "e1", "quantity": 0.005, "price": 30000.0},
                                {"id": "e1", "quantity": 0.005, "price": 30000.0}]
    assert result["long"] == 0.01
    assert [(t["id"], t["entry"], t["exit"]) for t in result["closed"]] == [("e1", 30000.0, 30150.0)] * 2
    assert sum(t["quantity"] for t in result["closed"]) == 0.01
    assert result["after"] == 0.0
    # One order each way on the exchange, the exit reduce-side.
    assert [(c["side"], c["orderType"], c["qty"]) for c in result["created"]] == [("Buy", "Market", "0.01"),
                                                                                 ("Sell", "Market", "0.01")]


def test_a_cancelled_limit_entry_gives_its_margin_back_and_another_bots_orders_change_nothing():
    result = run_scenario("""
        async def main():
            strategy = Trading()
            bybit, running = await live_run(strategy)
            trader = strategy.trader
            entry = await trader.entry(OrderParams("e1", OrderSide.Buy, 0.01, limit=29000.0))
            await wait_for(lambda: "created" in strategy.statuses(entry.client_order_id))
            reserved = await trader.get_current_available_balance()
            # An order of another bot on the same account, filled.
            other = bybit.venue.new_order("linear", "BTCUSDT", "Buy", "Market", "0.02", "0", "GTC", False,
                                          "someone-else-1", 0)
            bybit.venue.emit_orders("test-key", "linear", other, ["New", "Filled"])
            await wait_for(lambda: strategy.statuses("someone-else-1") == ["created", "filled"])
            cancelled = await trader.cancel("e1")
            await wait_for(lambda: "cancelled" in strategy.statuses(entry.client_order_id))
            await asyncio.sleep(0.2)
            returned = await trader.get_current_available_balance()
            position = await trader.position()
            # The entry is gone: a new one under the same id is accepted.
            again = await trader.entry(OrderParams("e1", OrderSide.Buy, 0.01, limit=29500.0))
            outcome = await interrupt(running)
            report({"outcome": repr(outcome), "reserved": reserved, "returned": returned,
                    "cancelled": cancelled.exchange_order_id == entry.exchange_order_id,
                    "statuses": strategy.statuses(entry.client_order_id), "opened": strategy.opened,
                    "long": position.long.quantity, "again": bool(again.exchange_order_id),
                    "cancels": [json.loads(r.body)["orderLinkId"] for r in bybit.requests
                                if r.path == "/v5/order/cancel"], "cid": entry.client_order_id})
        asyncio.run(main())
    """)
    assert result["outcome"] == "None"
    # 290 of margin (0.01 at 29,000, leverage 1) and its fee reserved, then given back.
    assert 1000.0 - 290.0 - 1.0 < result["reserved"] < 1000.0 - 290.0
    assert abs(result["returned"] - 1000.0) < 1e-9
    assert result["cancelled"] is True and result["cancels"] == [result["cid"]]
    assert result["statuses"] == ["created", "cancelled"]
    assert result["opened"] == [] and result["long"] == 0.0
    assert result["again"] is True


def test_with_busy_polling_the_idle_lane_rehearses_orders_that_never_reach_the_venue():
    # The lane rehearses the last order placed while it waits for the next:
    # the venue sees only the real orders and the books only them.
    result = scenarios.run_scenario(PRELUDE, """
        import zorvane

        async def main():
            strategy = Trading()
            bybit, running = await live_run(strategy)
            trader = strategy.trader
            before = zorvane._rehearsals()
            first = await trader.entry(OrderParams("e1", OrderSide.Buy, 0.01, limit=29000.0))
            await wait_for(lambda: "created" in strategy.statuses(first.client_order_id))
            await asyncio.sleep(0.1)
            rehearsed = zorvane._rehearsals() - before
            await trader.cancel("e1")
            await wait_for(lambda: "cancelled" in strategy.statuses(first.client_order_id))
            await asyncio.sleep(0.1)
            second = await trader.entry(OrderParams("e2", OrderSide.Sell, 0.01, limit=31000.0))
            await wait_for(lambda: "created" in strategy.statuses(second.client_order_id))
            await asyncio.sleep(0.1)
            available = await trader.get_current_available_balance()
            outcome = await interrupt(running)
            report({"outcome": repr(outcome), "rehearsed": rehearsed,
                    "later": zorvane._rehearsals() - before - rehearsed,
                    "created": [json.loads(r.body)["orderLinkId"] for r in bybit.requests if r.path == ORDERS],
                    "cids": [first.client_order_id, second.client_order_id],
                    "cancels": [json.loads(r.body)["orderLinkId"] for r in bybit.requests
                                if r.path == "/v5/order/cancel"],
                    "resting": sorted(o["orderLinkId"] for o in bybit.venue.orders), "available": available})
        asyncio.run(main())
    """, {"TARDIS_MACHINE_WS_URL": None, "MANAGEMENT_API_URL": None, "ZORVANE_HOST_OVERRIDES": None,
          "ZORVANE_BUSY_POLL_US": "1000000"})
    assert result["outcome"] == "None"
    assert result["rehearsed"] > 0 and result["later"] > 0
    assert result["created"] == result["cids"]
    assert result["cancels"] == [result["cids"][0]]
    assert result["resting"] == [result["cids"][1]]
    # Only the second entry's margin (0.01 at 31,000, leverage 1) and fee stay reserved.
    assert 1000.0 - 310.0 - 1.0 < result["available"] < 1000.0 - 310.0


def test_with_busy_polling_the_idle_event_loop_rehearses_a_handler_call_and_leaves_nothing_behind():
    # While idle, the loop makes again what the last handler call made (the
    # update's object, the call's trader, an order's parameters as entry()
    # takes them), never the handler: the handler and the venue see only what
    # happened, the loop's exception handler hears of nothing, and hundreds
    # of rehearsals or more leave no Python memory behind.
    result = scenarios.run_scenario(PRELUDE, """
        import gc, time, tracemalloc
        import zorvane

        async def main():
            asyncio.get_running_loop().set_exception_handler(lambda loop, context: heard.append(repr(context)))
            strategy = Trading()
            bybit, running = await live_run(strategy)
            before = zorvane._loop_rehearsals()
            await asyncio.sleep(0.2)
            # The bars' handler calls rehearse as well: counted, then the order's.
            after_bars = zorvane._loop_rehearsals()
            entry = await strategy.trader.entry(OrderParams("e1", OrderSide.Buy, 0.01, limit=29000.0))
            await wait_for(lambda: "created" in strategy.statuses(entry.client_order_id))
            updates = len(strategy.updates)
            tracemalloc.start()
            await asyncio.sleep(0.3)  # warm: the rehearsals' first objects, the allocator's pools
            gc.collect()
            first, counted, started = tracemalloc.get_traced_memory()[0], zorvane._loop_rehearsals(), time.monotonic()
            await asyncio.sleep(1.0)
            gc.collect()
            grown, rehearsed = tracemalloc.get_traced_memory()[0] - first, zorvane._loop_rehearsals() - counted
            elapsed = time.monotonic() - started
            tracemalloc.stop()
            outcome = await interrupt(running)
            report({"outcome": repr(outcome), "bars": after_bars - before, "rehearsed": rehearsed, "grown": grown,
                    "elapsed": elapsed,
                    "updates": strategy.updates[updates:], "heard": heard,
                    "created": [json.loads(r.body)["orderLinkId"] for r in bybit.requests if r.path == ORDERS],
                    "cid": entry.client_order_id})

        heard = []
        asyncio.run(main())
    """, {"TARDIS_MACHINE_WS_URL": None, "MANAGEMENT_API_URL": None, "ZORVANE_HOST_OVERRIDES": None,
          "ZORVANE_BUSY_POLL_US": "5000000"})
    assert result["outcome"] == "None"
    assert result["bars"] > 0
    # The bars' and the order's, each at most once per 200 µs of the time idle
    # (fewer on a slow or busy host).
    assert 100 < result["rehearsed"] <= 2 * result["elapsed"] / 200e-6 + 2, result
    # One update's object left behind per rehearsal would be well over 100 bytes each.
    assert result["grown"] < 40 * result["rehearsed"], result
    assert result["updates"] == []
    assert result["heard"] == []
    assert result["created"] == [result["cid"]]


def test_without_busy_polling_the_event_loop_rehearses_nothing():
    result = scenarios.run_scenario(PRELUDE, """
        import zorvane

        async def main():
            strategy = Trading()
            before = zorvane._loop_rehearsals()
            bybit, running = await live_run(strategy)
            await strategy.resting_entry()
            await asyncio.sleep(0.3)
            outcome = await interrupt(running)
            report({"outcome": repr(outcome), "rehearsed": zorvane._loop_rehearsals() - before,
                    "candles": strategy.candles, "updates": len(strategy.updates)})
        asyncio.run(main())
    """, {"TARDIS_MACHINE_WS_URL": None, "MANAGEMENT_API_URL": None, "ZORVANE_HOST_OVERRIDES": None,
          "ZORVANE_BUSY_POLL_US": None})
    assert result["outcome"] == "None"
    assert result["candles"] > 0 and result["updates"] > 0
    assert result["rehearsed"] == 0


def test_the_run_goes_on_after_a_stream_drop_with_a_new_login():
    result = run_scenario("""
        async def main():
            strategy = Trading()
            bybit, running = await live_run(strategy)
            await strategy.trader.entry(OrderParams("e1", OrderSide.Buy, 0.01))
            await wait_for(lambda: sum(t["quantity"] for t in strategy.opened) >= 0.01 - 1e-9)
            logins_before = [f for f in bybit.venue.streams.received if '"auth"' in f["text"]]
            first = [s["conn_id"] for s in private_sessions(bybit)]
            dropped = bybit.venue.command({"cmd": "stream_drop", "path": "/v5/private"})["dropped"]
            # Back: a new connection, logged in and subscribed to the orders again.
            await wait_for(lambda: any(s["conn_id"] not in first and s["logged_in"] and "order" in s["topics"]
                                       for s in private_sessions(bybit)))
            logins = [f for f in bybit.venue.streams.received if '"auth"' in f["text"]]
            await strategy.trader.close("e1", OrderSize(OrderSizeUnit.Base, 0.01))
            await wait_for(lambda: sum(t["quantity"] for t in strategy.closed) >= 0.01 - 1e-9)
            outcome = await interrupt(running)
            report({"outcome": repr(outcome), "dropped": dropped, "logins_before": len(logins_before),
                    "logins": len(logins), "connections": bybit.venue.streams.connections,
                    "closed": sum(t["quantity"] for t in strategy.closed),
                    "secret_seen": any("test-secret" in f["text"] for f in bybit.venue.streams.received)})
        asyncio.run(main())
    """)
    assert result["outcome"] == "None"
    assert result["dropped"] == 1
    assert result["logins_before"] == 1 and result["logins"] == 2
    assert result["connections"] == 2
    assert abs(result["closed"] - 0.01) < 1e-9
    assert result["secret_seen"] is False


@pytest.mark.parametrize("stop", ["ctrl_c", "cancel"])
def test_a_stopped_run_ends_at_once_and_dropping_it_closes_its_stream(stop):
    result = run_scenario("""
        import gc

        async def main():
            bybit, tardis, management = await start_fakes()
            run = await Runtime.connect(config(), Base())
            before = len(private_sessions(bybit))
            running = asyncio.ensure_future(run.start())
            await tardis.wait_open(timeout=20)
            started = asyncio.get_running_loop().time()
            if STOP == "ctrl_c":
                outcome = repr(await interrupt(running))
            else:
                running.cancel()
                outcome = type((await asyncio.gather(running, return_exceptions=True))[0]).__name__
            took = asyncio.get_running_loop().time() - started
            await wait_for(lambda: not tardis.open_connections())
            del run, running
            gc.collect()
            await wait_for(lambda: not private_sessions(bybit))
            report({"outcome": outcome, "before": before, "took": took})
        asyncio.run(main())
    """.replace("STOP", repr(stop)))
    assert result["outcome"] == {"ctrl_c": "None", "cancel": "CancelledError"}[stop]
    # The order stream is open once connect returns.
    assert result["before"] == 1
    assert result["took"] < 5


FAST_RECONNECT = """
import zorvane
# Reconnections after 20 ms (doubling up to 100 ms); refusals end the stream after LIMIT ms.
zorvane._set_stream_reconnect(20, 100, LIMIT)
"""


def fault_scenario(body: str, refusal_limit_ms: int = 5000) -> dict:
    return run_scenario(FAST_RECONNECT.replace("LIMIT", str(refusal_limit_ms)) + textwrap.dedent(body))


@pytest.mark.parametrize("fault", [
    {"cmd": "stream_close", "path": "/v5/private", "code": 1001, "reason": "going away"},
    {"cmd": "stream_oversized", "path": "/v5/private", "size": 5 * 1024 * 1024},
    "refused_logins",
    "refused_resubscriptions",
], ids=["close_frame_1001", "oversized_frame", "refused_logins_then_accepted",
        "refused_resubscriptions_then_accepted"])
def test_the_run_reconnects_through_a_stream_fault_and_books_the_exit(fault):
    result = fault_scenario("""
        FAULT = FAULT_VALUE

        async def main():
            strategy = Trading()
            bybit, running = await live_run(strategy)
            await strategy.trader.entry(OrderParams("e1", OrderSide.Buy, 0.01))
            await wait_for(lambda: sum(t["quantity"] for t in strategy.opened) >= 0.01 - 1e-9)
            first = [s["conn_id"] for s in private_sessions(bybit)]
            if FAULT == "refused_logins":
                bybit.venue.command({"cmd": "stream_refuse_login", "times": 3, "ret_msg": "Invalid apikey"})
                bybit.venue.command({"cmd": "stream_drop", "path": "/v5/private"})
            elif FAULT == "refused_resubscriptions":
                bybit.venue.command({"cmd": "stream_refuse", "topic": "order", "times": 3,
                                     "ret_msg": "error:handler not found,topic:order"})
                bybit.venue.command({"cmd": "stream_drop", "path": "/v5/private"})
            else:
                bybit.venue.command(FAULT)
            # Back: a new connection, logged in and subscribed to the orders again.
            await wait_for(lambda: any(s["conn_id"] not in first and s["logged_in"] and "order" in s["topics"]
                                       for s in private_sessions(bybit)))
            await strategy.trader.close("e1", OrderSize(OrderSizeUnit.Base, 0.01))
            await wait_for(lambda: sum(t["quantity"] for t in strategy.closed) >= 0.01 - 1e-9)
            after = await strategy.trader.position()
            outcome = await interrupt(running)
            report({"outcome": repr(outcome), "connections": bybit.venue.streams.connections,
                    "closed": sum(t["quantity"] for t in strategy.closed), "after": after.long.quantity})
        asyncio.run(main())
    """.replace("FAULT_VALUE", repr(fault)))
    assert result["outcome"] == "None"
    refused = fault in ("refused_logins", "refused_resubscriptions")
    # The first connection, then three refused ones and the one let in.
    assert result["connections"] == (5 if refused else 2)
    assert abs(result["closed"] - 0.01) < 1e-9
    assert result["after"] == 0.0


@pytest.mark.parametrize("refusal", ["login", "resubscription"])
def test_a_refusal_that_persists_after_a_reconnection_ends_the_run_with_the_venues_text(refusal):
    result = fault_scenario("""
        async def main():
            strategy = Trading()
            bybit, running = await live_run(strategy)
            if REFUSAL == "login":
                bybit.venue.command({"cmd": "stream_refuse_login", "times": None, "ret_msg": "Invalid apikey"})
            else:
                bybit.venue.command({"cmd": "stream_refuse", "topic": "order",
                                     "ret_msg": "error:handler not found,topic:order"})
            bybit.venue.command({"cmd": "stream_close", "path": "/v5/private", "code": 1001, "reason": "going away"})
            try:
                outcome = "ended: " + repr(await asyncio.wait_for(running, 10))
            except Exception as error:
                outcome = type(error).__name__ + ": " + str(error)
            report({"outcome": outcome, "sessions": private_sessions(bybit)})
        asyncio.run(main())
    """.replace("REFUSAL", repr(refusal)), refusal_limit_ms=300)
    outcome = result["outcome"]
    assert outcome.startswith("Exception: ")
    # The run's error names the venue stream and carries the venue's text.
    assert "Websocket stream '" in outcome and "-websocket-private' ended: refused " in outcome
    if refusal == "login":
        assert outcome.endswith("; last: login refused: Invalid apikey")
    else:
        assert outcome.endswith("; last: re-subscription to 'order' refused: error:handler not found,topic:order")
    # Nothing keeps the link open once the run ended.
    assert result["sessions"] == [] or all(not s["logged_in"] for s in result["sessions"])
# --- the books through the exchange's routine events --------------------------

BOOKS = """
def account(bybit):
    return bybit.venue.command({"cmd": "account_state"})

async def books(trader):
    # The engine's books as the strategy sees them.
    position = await trader.position()
    return {"long": position.long.quantity, "short": position.short.quantity,
            "wallet": await trader.get_current_wallet_balance(),
            "available": await trader.get_current_available_balance()}
"""


def run_books_scenario(body: str) -> dict:
    return scenarios.run_scenario(PRELUDE + BOOKS, body, {"TARDIS_MACHINE_WS_URL": None, "MANAGEMENT_API_URL": None,
                                                           "ZORVANE_HOST_OVERRIDES": None})


def test_a_limit_entry_can_be_cancelled_before_the_streams_new_arrives():
    result = run_books_scenario("""
        async def main():
            strategy = Trading()
            bybit, running = await live_run(strategy)
            trader = strategy.trader
            # Reads of the idle strategy come without a loop turn (a few
            # tries: the run's own first requests may keep it busy a moment).
            for _ in range(20):
                await asyncio.sleep(0.05)
                turns = []
                asyncio.get_running_loop().call_soon(turns.append, "turn")
                before = await books(trader)
                turns = list(turns)
                if not turns:
                    break
            # The exchange accepts the order but tells nothing of it yet.
            bybit.venue.command({"cmd": "order_pushes", "statuses": []})
            entry = await trader.entry(OrderParams("e1", OrderSide.Buy, 0.01, limit=29000.0))
            reserved = await trader.get_current_available_balance()
            try:
                await trader.cancel("e1")
                cancel = "ok"
            except Exception as error:
                cancel = str(error)
            await wait_for(lambda: "cancelled" in strategy.statuses(entry.client_order_id))
            await asyncio.sleep(0.2)
            after = await books(trader)
            state = account(bybit)
            outcome = await interrupt(running)
            report({"outcome": repr(outcome), "cancel": cancel, "reserved": reserved, "after": after,
                    "turns": turns, "before": before, "open": state["orders"],
                    "ended": [(o["orderLinkId"], o["orderStatus"]) for o in state["ended"]],
                    "cid": entry.client_order_id})
        asyncio.run(main())
    """)
    assert result["outcome"] == "None"
    assert result["cancel"] == "ok"
    # In the books at once: its margin was reserved before any update came.
    assert result["reserved"] < 1000.0 - 290.0
    assert result["open"] == [] and result["ended"] == [[result["cid"], "Cancelled"]]
    assert abs(result["after"]["available"] - 1000.0) < 1e-9 and result["after"]["long"] == 0.0
    assert result["turns"] == [], "reads of the idle strategy are given without a loop turn"
    assert result["before"] == {"long": 0.0, "short": 0.0, "wallet": 1000.0, "available": 1000.0}


def test_a_fill_told_before_new_is_not_undone_by_the_late_new():
    result = run_books_scenario("""
        async def main():
            strategy = Trading()
            bybit, running = await live_run(strategy)
            bybit.venue.command({"cmd": "order_pushes", "statuses": ["Filled", "New"]})
            entry = await strategy.trader.entry(OrderParams("e1", OrderSide.Buy, 0.01))
            await wait_for(lambda: sum(t["quantity"] for t in strategy.opened) >= 0.01 - 1e-9)
            await asyncio.sleep(0.3)
            after = await books(strategy.trader)
            outcome = await interrupt(running)
            report({"outcome": repr(outcome), "statuses": strategy.statuses(entry.client_order_id), "after": after,
                    "opened": strategy.opened})
        asyncio.run(main())
    """)
    assert result["outcome"] == "None"
    assert result["statuses"] == ["filled"]
    assert result["opened"] == [{"id": "e1", "quantity": 0.01, "price": 30000.0}]
    assert result["after"]["long"] == 0.01


def test_after_an_entry_and_its_close_the_books_equal_the_exchanges():
    result = run_books_scenario("""
        async def main():
            strategy = Trading()
            bybit, running = await live_run(strategy)
            # The exchange charges the run's commission.
            bybit.venue.command({"cmd": "set_fee_rate", "value": "0.00055"})
            wallet_before = float(account(bybit)["wallet"])
            await strategy.trader.entry(OrderParams("e1", OrderSide.Buy, 0.01))
            await wait_for(lambda: sum(t["quantity"] for t in strategy.opened) >= 0.01 - 1e-9)
            bybit_module.MARK_PRICES["BTCUSDT"] = "30150"
            await strategy.trader.close("e1", OrderSize(OrderSizeUnit.Base, 0.01))
            await wait_for(lambda: sum(t["quantity"] for t in strategy.closed) >= 0.01 - 1e-9)
            await asyncio.sleep(0.3)
            after = await books(strategy.trader)
            state = account(bybit)
            outcome = await interrupt(running)
            report({"outcome": repr(outcome), "after": after, "positions": state["positions"],
                    "exchange_change": float(state["wallet"]) - wallet_before})
        asyncio.run(main())
    """)
    assert result["outcome"] == "None"
    after = result["after"]
    assert result["positions"] == {} and after["long"] == 0.0 and after["short"] == 0.0
    # Flat: nothing is held as margin any more.
    assert abs(after["available"] - after["wallet"]) < 1e-9
    # 1.5 of profit less the fees at the fill prices: what the exchange booked.
    assert abs((after["wallet"] - 1000.0) - result["exchange_change"]) < 1e-6
    assert abs(result["exchange_change"] - (1.5 - 0.01 * (30000 + 30150) * 0.00055)) < 1e-6


def test_the_handler_of_each_order_update_sees_the_books_as_that_update_left_them():
    # The next update waits for the handler of this one: what it reads is
    # this update's books, neither the one before nor the one after. (A
    # market order's placement books its own updates as they come: their
    # handlers see the books as the placement left them.)
    result = run_books_scenario("""
        class Reading(Trading):
            def __init__(self):
                super().__init__()
                self.seen = []

            async def on_order_update(self, trader, update):
                await super().on_order_update(trader, update)
                position = await trader.position()
                self.seen.append([str(update.status).strip('"'), update.filled_size, position.long.quantity])

        async def main():
            strategy = Reading()
            bybit, running = await live_run(strategy)
            entry = await strategy.trader.entry(OrderParams("e1", OrderSide.Buy, 0.01, limit=29900.0))
            await wait_for(lambda: len(strategy.seen) >= 1)
            bybit.venue.command({"cmd": "fill_order", "orderLinkId": entry.client_order_id, "qty": "0.005"})
            await wait_for(lambda: len(strategy.seen) >= 2)
            bybit.venue.command({"cmd": "fill_order", "orderLinkId": entry.client_order_id})
            await wait_for(lambda: len(strategy.seen) >= 3)
            outcome = await interrupt(running)
            report({"outcome": repr(outcome), "seen": strategy.seen})
        asyncio.run(main())
    """)
    assert result["outcome"] == "None"
    assert result["seen"] == [["created", 0.0, 0.0], ["partially_filled", 0.005, 0.005], ["filled", 0.01, 0.01]]


def test_a_fill_during_a_stream_outage_is_fetched_again_and_booked_once():
    result = run_books_scenario("""
        async def main():
            strategy = Trading()
            bybit, running = await live_run(strategy)
            trader = strategy.trader
            bybit.venue.command({"cmd": "set_fee_rate", "value": "0.00055"})
            wallet_before = float(account(bybit)["wallet"])
            entry = await strategy.resting_entry()
            # The order fills while nobody can tell the engine.
            filled = await strategy.fill_while_stream_down(
                bybit, "/v5/private", lambda: [s for s in private_sessions(bybit) if "order" in s["topics"]],
                {"orderLinkId": entry.client_order_id})
            held = await books(trader)
            # The position the engine missed can be closed.
            await strategy.close_entry()
            after = await books(trader)
            state = account(bybit)
            outcome = await interrupt(running)
            report({"outcome": repr(outcome), "pushed": filled["pushed"], "held": held, "after": after,
                    "statuses": strategy.statuses(entry.client_order_id), "opened": strategy.opened,
                    "positions": state["positions"], "open": state["orders"],
                    "exchange_change": float(state["wallet"]) - wallet_before})
        asyncio.run(main())
    """)
    assert result["outcome"] == "None"
    assert result["pushed"] == 0
    assert result["statuses"] == ["created", "filled"]
    assert result["opened"] == [{"id": "e1", "quantity": 0.01, "price": 29900.0}]
    assert result["held"]["long"] == 0.01
    after = result["after"]
    assert result["positions"] == {} and result["open"] == [] and after["long"] == 0.0
    assert abs(after["available"] - after["wallet"]) < 1e-9
    assert abs((after["wallet"] - 1000.0) - result["exchange_change"]) < 1e-6


def test_a_spot_buy_whose_fee_is_taken_in_the_base_coin_is_held_and_closed_net_of_it():
    # Bybit takes a spot buy's fee from the coins bought: the books hold what
    # the account holds, and the close sells exactly that.
    result = run_scenario("""
        async def main():
            from decimal import Decimal
            bybit, tardis, management = await start_fakes()
            management.store("tok", exchange_secret("spot", "bybit_spot", "testnet", "test-key", "test-secret"))
            bybit.venue.fee_rate = Decimal("0.001")
            bybit.venue.coin("BTC").update(walletBalance="0", equity="0")
            spot = RuntimeConfig(RuntimeMode.LiveTestnet, DatahubConfig(), Symbol("BTC", "USDT"), Exchange.BybitSpot,
                                 [Interval.OneMinute], 0.001, 1.0, 1000.0, OrderSize(OrderSizeUnit.Base, 0.01),
                                 candle_length=5, secret_id="spot", access_token="tok")
            strategy = Trading()
            running = await start_live_run(strategy, spot, tardis)
            await strategy.trader.entry(OrderParams("e1", OrderSide.Buy, 0.01))
            await wait_for(lambda: any(u["status"] == "filled" for u in strategy.updates))
            await asyncio.sleep(0.3)
            held = (await strategy.trader.position()).long.quantity
            btc_after_entry = bybit.venue.coin("BTC")["walletBalance"]
            await strategy.trader.close("e1", OrderSize(OrderSizeUnit.Base, held))
            await wait_for(lambda: strategy.closed)
            await asyncio.sleep(0.3)
            after = (await strategy.trader.position()).long.quantity
            created = [json.loads(r.body) for r in bybit.requests if r.path == ORDERS]
            outcome = await interrupt(running)
            report({"outcome": repr(outcome), "updates": strategy.updates, "opened": strategy.opened,
                    "closed": strategy.closed, "held": held, "btc_after_entry": btc_after_entry, "after": after,
                    "btc_after_close": bybit.venue.coin("BTC")["walletBalance"], "created": created})
        asyncio.run(main())
    """)
    assert result["outcome"] == "None"
    # What the venue filled reaches the strategy as the venue told it.
    assert [u["filled"] for u in result["updates"] if u["status"] == "filled"][0] == 0.01
    assert Decimal(result["btc_after_entry"]) == Decimal("0.00999")
    assert result["held"] == pytest.approx(0.00999, abs=1e-12)
    assert sum(t["quantity"] for t in result["opened"]) == pytest.approx(0.00999, abs=1e-12)
    assert [(c["side"], c["qty"]) for c in result["created"]] == [("Buy", "300"), ("Sell", "0.00999")]
    assert sum(t["quantity"] for t in result["closed"]) == pytest.approx(0.00999, abs=1e-12)
    assert result["after"] == 0.0
    assert Decimal(result["btc_after_close"]) == 0


def test_a_stop_entry_the_venue_triggers_is_booked_like_any_entry():
    result = run_scenario("""
        async def main():
            strategy = Trading()
            bybit, running = await live_run(strategy)
            trader = strategy.trader
            out = {}
            for name, side, trigger, direction, mark in (("up", OrderSide.Buy, 30500.0, Direction.Up, "30520"),
                                                         ("down", OrderSide.Sell, 29500.0, Direction.Down, "29480")):
                before = await trader.get_current_available_balance()
                entry = await trader.entry(OrderParams(name, side, 0.01, stop=StopParams(trigger, direction)))
                cid = entry.client_order_id
                await wait_for(lambda: any(o["orderLinkId"] == cid for o in bybit.venue.orders))
                waiting = (await trader.position(), await trader.get_current_available_balance())
                bybit_module.MARK_PRICES["BTCUSDT"] = mark
                bybit.venue.command({"cmd": "trigger_order", "orderLinkId": cid, "price": mark})
                await wait_for(lambda: any(t["id"] == name for t in strategy.opened))
                await asyncio.sleep(0.1)
                position = await trader.position()
                out[name] = {"statuses": strategy.statuses(cid), "opened": [t for t in strategy.opened if t["id"] == name],
                             "waiting": [waiting[0].long.quantity, waiting[0].short.quantity,
                                         waiting[1] - before],
                             "held": [position.long.quantity, position.short.quantity],
                             "available": await trader.get_current_available_balance(),
                             "wallet": await trader.get_current_wallet_balance()}
                await trader.close(name, OrderSize(OrderSizeUnit.Base, 0.01))
                await wait_for(lambda: any(t["id"] == name for t in strategy.closed))
            created = [json.loads(r.body) for r in bybit.requests if r.path == ORDERS]
            outcome = await interrupt(running)
            report({"outcome": repr(outcome), "created": created, **out})
        asyncio.run(main())
    """)
    assert result["outcome"] == "None"
    # Each sent once as a conditional market order in its direction, then closed at the market.
    sent = [(c["side"], c["orderType"], c.get("triggerPrice"), c.get("triggerDirection")) for c in result["created"]]
    assert sent == [("Buy", "Market", "30500", 1), ("Sell", "Market", None, None),
                    ("Sell", "Market", "29500", 2), ("Buy", "Market", None, None)]
    for name, price, held in (("up", 30520.0, [0.01, 0.0]), ("down", 29480.0, [0.0, 0.01])):
        booked = result[name]
        assert booked["waiting"] == [0.0, 0.0, 0.0], name  # nothing held or reserved before the trigger
        assert booked["statuses"][-2:] == ["triggered", "filled"], name
        assert booked["opened"] == [{"id": name, "quantity": 0.01, "price": price}], name
        assert booked["held"] == held, name
        # The margin (0.01 at about 30,000, leverage 1) is held back until the close.
        assert booked["available"] < booked["wallet"] - 290.0, name


def test_the_cancel_of_a_partly_filled_entry_is_told_as_partially_filled_cancelled():
    result = run_scenario("""
        async def main():
            strategy = Trading()
            bybit, running = await live_run(strategy)
            trader = strategy.trader
            entry = await strategy.resting_entry(29900.0)
            bybit.venue.command({"cmd": "fill_order", "orderLinkId": entry.client_order_id, "qty": "0.004"})
            await wait_for(lambda: strategy.booked(strategy.opened) >= 0.004 - 1e-9)
            await trader.cancel("e1")
            await wait_for(lambda: strategy.statuses(entry.client_order_id)[-1] in ("cancelled",
                                                                                   "partially_filled_cancelled"))
            await asyncio.sleep(0.2)
            position = await trader.position()
            ended = [u for u in strategy.updates if u["cid"] == entry.client_order_id][-1]
            outcome = await interrupt(running)
            report({"outcome": repr(outcome), "statuses": strategy.statuses(entry.client_order_id), "ended": ended,
                    "long": position.long.quantity})
        asyncio.run(main())
    """)
    assert result["outcome"] == "None"
    assert result["statuses"] == ["created", "partially_filled", "partially_filled_cancelled"]
    assert result["ended"]["filled"] == 0.004 and result["ended"]["price"] == 29900.0
    assert result["long"] == 0.004


def test_a_market_entry_and_its_exit_in_one_handler_place_both_exits():
    # The fill is booked by the time entry() returns: the handler reads it and
    # exits on it, as in a backtest.
    result = run_books_scenario("""
        class EnterAndExit(Trading):
            def __init__(self):
                super().__init__()
                self.done = None

            async def on_candle_closed(self, trader, candle, candles):
                await super().on_candle_closed(trader, candle, candles)
                if self.done is not None:
                    return
                self.done = {}
                try:
                    await trader.entry(OrderParams("e1", OrderSide.Buy, 0.01))
                    self.done["between"] = (await trader.position()).long.quantity
                    self.done["available"] = await trader.get_current_available_balance()
                    await trader.exit("e1", OrderSize(OrderSizeUnit.Base, 0.01), tp=30500.0, sl=29500.0)
                    self.done["exited"] = True
                except Exception as error:
                    self.done["error"] = str(error)

        async def main():
            strategy = EnterAndExit()
            bybit, running = await live_run(strategy)
            await wait_for(lambda: strategy.done and ("exited" in strategy.done or "error" in strategy.done))
            await asyncio.sleep(0.3)
            held = await books(strategy.trader)
            state = account(bybit)
            outcome = await interrupt(running)
            report({"outcome": repr(outcome), "done": strategy.done, "held": held, "positions": state["positions"],
                    "resting": sorted((o["side"], o["orderType"], o["orderStatus"], o["qty"], o.get("price"),
                                       o.get("triggerPrice")) for o in state["orders"]),
                    "statuses": [u["status"] for u in strategy.updates]})
        asyncio.run(main())
    """)
    assert result["outcome"] == "None"
    assert result["done"].get("error") is None and result["done"]["exited"] is True
    assert result["done"]["between"] == 0.01
    # Leverage 1: the margin of 0.01 at about 30,000 is held from the entry's return on.
    assert result["done"]["available"] < 1000.0 - 290.0
    assert result["held"]["long"] == 0.01 and result["positions"] == {"linear:BTCUSDT": {"size": "0.01",
                                                                                         "avg": "30000"}}
    # Both exits rest at the venue: the take profit as a limit, the stop loss waiting for its trigger.
    assert [(side, kind, status, qty) for side, kind, status, qty, _, _ in result["resting"]] == [
        ("Sell", "Limit", "New", "0.01"), ("Sell", "Market", "Untriggered", "0.01")]
    # Each of the entry's updates reaches on_order_update once.
    assert result["statuses"][:3] == ["created", "partially_filled", "filled"]


@pytest.mark.parametrize("take_profit", [None, 30500.0], ids=["stop loss", "take profit and stop loss"])
def test_a_flip_leaves_no_order_of_the_old_entry_at_the_venue(take_profit):
    result = run_books_scenario(f"""
        async def main():
            strategy = Trading()
            bybit, running = await live_run(strategy)
            trader = strategy.trader
            await trader.entry(OrderParams("e1", OrderSide.Buy, 0.01))
            await trader.exit("e1", OrderSize(OrderSizeUnit.Base, 0.01), tp={take_profit}, sl=29500.0)
            old = [o["orderLinkId"] for o in account(bybit)["orders"]]
            cancels_before = sum(1 for r in bybit.requests if r.path == "/v5/order/cancel")
            await trader.entry(OrderParams("e2", OrderSide.Sell, 0.01))
            flipped = await books(trader)
            await wait_for(lambda: not [o for o in account(bybit)["orders"] if o["orderLinkId"] in old])
            await asyncio.sleep(0.3)
            # The price falls through the old stop: nothing of it is left to trigger.
            bybit_module.MARK_PRICES["BTCUSDT"] = "29400"
            left = []
            for cid in old:
                try:
                    bybit.venue.command({{"cmd": "trigger_order", "orderLinkId": cid, "price": "29400"}})
                    left.append(cid)
                except KeyError:
                    pass
            await asyncio.sleep(0.3)
            after = await books(trader)
            state = account(bybit)
            cancelled = [json.loads(r.body)["orderLinkId"] for r in bybit.requests if r.path == "/v5/order/cancel"]
            outcome = await interrupt(running)
            report({{"outcome": repr(outcome), "old": old, "left": left, "flipped": flipped, "after": after,
                    "positions": state["positions"], "orders": state["orders"], "cancelled": cancelled,
                    "cancels_before": cancels_before}})
        asyncio.run(main())
    """)
    assert result["outcome"] == "None"
    assert len(result["old"]) == (2 if take_profit else 1)
    assert result["left"] == []
    assert result["orders"] == []
    # Each old exit cancelled once, by the flip.
    assert result["cancels_before"] == 0 and sorted(result["cancelled"]) == sorted(result["old"])
    for books in (result["flipped"], result["after"]):
        assert books["long"] == 0.0 and books["short"] == 0.01
    assert result["positions"] == {"linear:BTCUSDT": {"size": "-0.01", "avg": "30000"}}
