"""A LiveTestnet run on Binance USD-M futures, end to end against the fake
Binance (REST and the account's user-data stream over TLS on loopback):
what the run does when its user-data stream is down (or its listen key
expires) while an order fills, and when a stop-loss in the Algo Order API
triggers and fills.
Each scenario runs in a fresh interpreter that serves the fakes on its own
event loop and steers them while the run goes on."""


import pytest

from tests import scenarios

BINANCE_HOSTS = ("api.binance.com", "testnet.binance.vision", "fapi.binance.com", "dapi.binance.com",
                 "testnet.binancefuture.com", "eapi.binance.com", "fstream.binancefuture.com",
                 "dstream.binancefuture.com", "fstream.binance.com", "dstream.binance.com", "nbstream.binance.com")

PRELUDE = """
import asyncio
from zorvane.models import *
from offline_exchange import bybit_environment
from tests.fakes.binance import FakeBinance
from tests.fakes.bybit import FakeBybit
from tests.scenarios import Trading, hosts_environment, interrupt, report, start_live_fakes, start_live_run, wait_for

HOSTS = HOSTS_VALUE

def config():
    return RuntimeConfig(RuntimeMode.LiveTestnet, DatahubConfig(), Symbol("BTC", "USDT"), Exchange.BinanceLinear,
                         [Interval.OneMinute], 0.0005, 1.0, 1000.0, OrderSize(OrderSizeUnit.Base, 0.01),
                         candle_length=5, secret_id="s", access_token="tok")

async def live_run(strategy):
    # The run's history (and its rules for the bars) come from Bybit.
    binance, tardis, management = await start_live_fakes(FakeBinance(), "binance_linear", hosts_environment(HOSTS),
                                                         history=(FakeBybit(), bybit_environment))
    return binance, await start_live_run(strategy, config(), tardis)

# A run whose entry "e1" rests on the fake: the strategy, the fake, the
# running run and the entry.
async def run_with_entry():
    strategy = Trading()
    binance, running = await live_run(strategy)
    return strategy, binance, running, await strategy.resting_entry()

def user_sessions(binance):
    state = binance.venue.command({"cmd": "stream_state"})
    return [s for s in state["sessions"] if s["path"].startswith("/private/ws/")]

def position(binance):
    held = binance.venue.positions["usdm"].get(("BTCUSDT", "BOTH"))
    return float(held["amount"]) if held else 0.0

""".replace("HOSTS_VALUE", repr(BINANCE_HOSTS))


def run_scenario(body: str) -> dict:
    # The scenario serves its own fakes and points the engine at them.
    return scenarios.run_scenario(PRELUDE, body, scenarios.OWN_FAKES)


def test_a_fill_during_a_user_data_stream_outage_is_fetched_again_and_booked_once():
    result = run_scenario("""
        async def main():
            strategy, binance, running, entry = await run_with_entry()
            trader = strategy.trader
            # The order fills while nobody can tell the engine.
            filled = await strategy.fill_while_stream_down(
                binance, user_sessions(binance)[0]["path"], lambda: user_sessions(binance),
                {"market": "usdm", "clientOrderId": entry.client_order_id})
            held = (await trader.position()).long.quantity
            # The position the engine missed can be closed.
            await strategy.close_entry()
            after = (await trader.position()).long.quantity
            queried = [r for r in binance.requests if r.method == "GET" and r.path == "/fapi/v1/order"]
            outcome = await interrupt(running)
            report({"outcome": repr(outcome), "reached": filled["reached"], "held": held, "after": after,
                    "statuses": strategy.statuses(entry.client_order_id), "opened": strategy.opened,
                    "exchange_position": position(binance), "queried": len(queried)})
        asyncio.run(main())
    """)
    assert result["outcome"] == "None"
    assert result["reached"] == 0  # nobody heard of the fill
    assert result["statuses"] == ["created", "filled"]
    assert result["opened"] == [{"id": "e1", "quantity": 0.01, "price": 29900.0}]
    assert result["held"] == 0.01
    assert result["queried"] >= 1
    assert result["after"] == 0.0 and result["exchange_position"] == 0.0


# After Binance's "listenKeyExpired" nothing more comes on that connection:
# the run asks for a new key and connects again. The entry fills after the
# expiry and before the new connection (nobody is told), and is caught up
# once, as after any reconnection; the close fills later and is heard on the
# new connection.
def test_a_fill_missed_while_the_listen_key_expired_is_caught_up_once():
    result = run_scenario("""
        async def main():
            strategy, binance, running, entry = await run_with_entry()
            trader = strategy.trader
            old_key = user_sessions(binance)[0]["path"]
            expired = binance.venue.command({"cmd": "expire_listen_key", "market": "usdm"})
            # No await in between: the run cannot have its new key yet.
            filled = binance.venue.command({"cmd": "fill_order", "market": "usdm",
                                            "clientOrderId": entry.client_order_id})
            await wait_for(lambda: any(s["path"] != old_key and s["topics"] for s in user_sessions(binance)),
                           timeout=20)
            await wait_for(lambda: strategy.booked(strategy.opened) >= 0.01 - 1e-9, timeout=20)
            held = (await trader.position()).long.quantity
            await strategy.close_entry()
            await asyncio.sleep(0.5)  # a second telling of either fill would be booked by now
            after = (await trader.position()).long.quantity
            outcome = await interrupt(running)
            report({"outcome": repr(outcome), "expired": expired["expired"], "reached": filled["reached"],
                    "held": held, "after": after, "statuses": strategy.statuses(entry.client_order_id),
                    "opened": strategy.opened, "closed": len(strategy.closed),
                    "exchange_position": position(binance)})
        asyncio.run(main())
    """)
    assert result["outcome"] == "None"
    assert result["expired"] == 1
    assert result["reached"] == 0  # nobody heard of the fill
    assert result["statuses"] == ["created", "filled"]
    assert result["opened"] == [{"id": "e1", "quantity": 0.01, "price": 29900.0}]
    assert result["held"] == 0.01
    assert result["closed"] == 1
    assert result["after"] == 0.0 and result["exchange_position"] == 0.0


# What Binance tells of a USD-M stop that triggers: ALGO_UPDATE TRIGGERED
# naming its order in the matching engine, that order's own updates under its
# own ids, ALGO_UPDATE FINISHED with what it filled, the position's
# ACCOUNT_UPDATE. The close is booked once, from whichever of them comes.
@pytest.mark.parametrize("told", [
    {"order_updates": True, "finished": True},
    {"order_updates": False, "finished": True},
    {"order_updates": True, "finished": False},
], ids=["both", "finished-only", "order-updates-only"])
def test_a_stop_loss_that_fills_is_booked_once_from_the_events_binance_documents(told):
    result = run_scenario("""
        async def main():
            strategy, binance, running, entry = await run_with_entry()
            trader = strategy.trader
            binance.venue.command({"cmd": "fill_order", "market": "usdm", "clientOrderId": entry.client_order_id})
            await wait_for(lambda: strategy.booked(strategy.opened) >= 0.01 - 1e-9)
            await trader.exit("e1", OrderSize(OrderSizeUnit.Base, 0.01), sl=29000.0)
            await wait_for(lambda: binance.venue.algo_orders)
            stop = binance.venue.algo_orders[0]
            binance.venue.command({"cmd": "trigger_algo", "clientAlgoId": stop["clientAlgoId"], **TOLD})
            await wait_for(lambda: strategy.booked(strategy.closed) >= 0.01 - 1e-9)
            await asyncio.sleep(0.5)  # a second telling of the fill would be booked by now
            after = (await trader.position()).long.quantity
            outcome = await interrupt(running)
            report({"outcome": repr(outcome), "closed": strategy.closed, "after": after,
                    "stop": {k: stop[k] for k in ("orderType", "side", "triggerPrice")},
                    "statuses": strategy.statuses(stop["clientAlgoId"]),
                    "exchange_position": position(binance)})
        asyncio.run(main())
    """.replace("TOLD", repr(told)))
    assert result["outcome"] == "None"
    assert result["stop"]["orderType"] == "STOP_MARKET" and result["stop"]["side"] == "SELL"
    assert float(result["stop"]["triggerPrice"]) == 29000.0
    # Filled at the mark price, 30000 in the fake, not at the trigger.
    assert result["closed"] == [{"id": "e1", "quantity": 0.01, "entry": 29900.0, "exit": 30000.0}]
    assert result["statuses"][-1] == "filled" and result["statuses"].count("filled") == 1
    assert result["after"] == 0.0 and result["exchange_position"] == 0.0


# An entry partly filled, then ended with the rest unfilled: cancelled by the
# strategy, or expired by the venue (USD-M's "X": "EXPIRED"). Told of the
# partial fill or not (its update lost), the run books what filled, once, at
# what it traded at, and its books equal the venue's position; what filled
# can be closed.
@pytest.mark.parametrize("end", ["cancelled", "expired"])
@pytest.mark.parametrize("told", [True, False], ids=["fill-told", "fill-untold"])
def test_an_entry_partly_filled_then_ended_is_booked_as_far_as_it_filled(end, told):
    result = run_scenario("""
        async def main():
            strategy, binance, running, entry = await run_with_entry()
            trader = strategy.trader
            cid = entry.client_order_id
            binance.venue.command({"cmd": "fill_order", "market": "usdm", "clientOrderId": cid, "quantity": "0.004",
                                   "price": "29850", "told": TOLD})
            if TOLD:
                await wait_for(lambda: strategy.booked(strategy.opened) >= 0.004 - 1e-9)
            if END == "cancelled":
                await trader.cancel("e1")
            else:
                binance.venue.command({"cmd": "expire_order", "market": "usdm", "clientOrderId": cid})
            await wait_for(lambda: "partially_filled_cancelled" in strategy.statuses(cid))
            await asyncio.sleep(0.5)  # a second booking of the fill would be there by now
            held = (await trader.position()).long.quantity
            exchange_held = position(binance)
            await strategy.close_entry(0.004)
            after = (await trader.position()).long.quantity
            outcome = await interrupt(running)
            report({"outcome": repr(outcome), "held": held, "exchange_held": exchange_held, "after": after,
                    "opened": strategy.opened, "closed": strategy.closed, "statuses": strategy.statuses(cid),
                    "exchange_position": position(binance)})
        asyncio.run(main())
    """.replace("TOLD", repr(told)).replace("END", repr(end)))
    assert result["outcome"] == "None"
    assert result["exchange_held"] == 0.004
    assert result["held"] == result["exchange_held"]
    assert result["opened"] == [{"id": "e1", "quantity": 0.004, "price": 29850.0}]
    # Ended after part of it filled: told so, as in a backtest.
    assert result["statuses"][-1] == "partially_filled_cancelled"
    assert [t["quantity"] for t in result["closed"]] == [0.004]
    assert result["after"] == 0.0 and result["exchange_position"] == 0.0
