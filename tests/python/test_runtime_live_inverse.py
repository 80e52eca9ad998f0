"""Live runs on coin-margined markets, end to end against the fake venues
(REST and private streams over TLS on loopback): the books count in the
margin coin, as the venue's account does. A round trip (an entry filled
while the private stream is down and caught up once, a stop-loss that
triggers, the rest closed) ends with the run's wallet balance equal to the
coin balance the fake's account holds. Each scenario runs in a fresh
interpreter that serves the fakes on its own event loop and steers them
while the run goes on."""

from tests import scenarios

OKX_PRELUDE = """
import asyncio
from zorvane.models import *
from offline_exchange import bybit_environment
from tests.fakes import okx as okx_module
from tests.fakes.bybit import FakeBybit
from tests.fakes.okx import FakeOkx
from tests.scenarios import Books, hosts_environment, interrupt, report, sessions_on, start_live_fakes, start_live_run, wait_for

import zorvane
zorvane._set_stream_reconnect(20, 100, 5000)

OKX_HOSTS = ("aws.okx.com", "www.okx.com", "wsaws.okx.com", "wspap.okx.com")
PRIVATE = "/ws/v5/private"

# BTC-USD-SWAP: contracts of 100 USD, settled in BTC; the run's quantities
# are USD. The account holds 0.5 BTC, all of it the run's capital.
def config():
    return RuntimeConfig(RuntimeMode.Live, DatahubConfig(), Symbol("BTC", "USD"), Exchange.OkxInverse,
                         [Interval.OneMinute], 0.0005, 1.0, 0.5, OrderSize(OrderSizeUnit.Base, 100.0),
                         candle_length=5, secret_id="s", access_token="tok")

async def live_run(strategy):
    okx, tardis, management = await start_live_fakes(
        FakeOkx(), "okx_inverse", hosts_environment(OKX_HOSTS), history=(FakeBybit(), bybit_environment),
        network="mainnet", api_passphrase="test-passphrase")
    return okx, tardis, await start_live_run(strategy, config(), tardis)

def private_sessions(okx):
    return [s for s in sessions_on(okx, PRIVATE) if s["logged_in"] and s["topics"]]
"""


def okx_scenario(body: str) -> dict:
    return scenarios.run_scenario(OKX_PRELUDE, body, scenarios.OWN_FAKES)


def coins(usd: float, price: float) -> float:
    return usd / price


def test_an_okx_inverse_round_trip_ends_with_the_books_equal_to_the_account():
    result = okx_scenario("""
        async def main():
            strategy = Books()
            okx, tardis, running = await live_run(strategy)
            trader = strategy.trader
            # 300 USD at 29,900: 300 / 29,900 BTC of margin, not 300 x 29,900.
            entry = await trader.entry(OrderParams("e1", OrderSide.Buy, 300.0, limit=29900.0))
            await wait_for(lambda: "created" in strategy.statuses(entry.client_order_id))
            reserved = await trader.get_current_available_balance()
            filled = await strategy.fill_while_stream_down(okx, PRIVATE, lambda: private_sessions(okx),
                                                           {"clOrdId": entry.client_order_id}, held=300.0)
            # A bar at 30,500 while the position is open.
            await strategy.mark(tardis, 30500.0)
            marked = strategy.marks[-1]
            # A stop-loss for 200 of it triggers as the price falls through 29,000.
            await trader.exit("e1", OrderSize(OrderSizeUnit.Base, 200.0), sl=29000.0)
            await wait_for(lambda: okx.venue.command({"cmd": "account_state"})["algos"])
            algo = okx.venue.command({"cmd": "account_state"})["algos"][0]
            okx_module.MARK_PRICES["BTC-USD-SWAP"] = "28990"
            okx.venue.command({"cmd": "trigger_algo", "algoId": algo["algoId"]})
            await wait_for(lambda: strategy.booked(strategy.closed) >= 200.0)
            # The rest is closed at the market.
            await strategy.close_entry(100.0)
            state = okx.venue.command({"cmd": "account_state"})
            books = await strategy.balances()
            outcome = await interrupt(running)
            report({"outcome": repr(outcome), "pushed": filled["pushed"], "reserved": reserved, "marked": marked,
                    "books": books, "account": state["balances"]["BTC"], "positions": state["positions"],
                    "closed": strategy.closed, "opened": strategy.opened,
                    "asked": [r.query for r in okx.requests if r.path == "/api/v5/trade/order" and r.method == "GET"],
                    "fees": [o["fee"] for o in state["ended"]], "pnls": [o["pnl"] for o in state["ended"]]})
        asyncio.run(main())
    """)
    assert result["outcome"] == "None"
    assert result["pushed"] == 0
    assert result["opened"] == [{"id": "e1", "quantity": 300.0, "price": 29900.0}]
    # Caught up once, by the client id the run holds.
    assert len(result["asked"]) == 1 and "clOrdId=" in result["asked"][0]
    fee = 0.0005
    entry_fee = fee * coins(300, 29900)
    assert abs(result["reserved"] - (0.5 - coins(300, 29900) - entry_fee)) < 1e-12
    # What on_market_update is told: equity and available balance in BTC.
    open_equity = 0.5 - entry_fee + 300 * (1 / 29900 - 1 / 30500)
    assert abs(result["marked"]["equity"] - open_equity) < 1e-12
    assert abs(result["marked"]["available"] - (0.5 - entry_fee - coins(300, 29900))) < 1e-12
    assert [(t["quantity"], t["exit"]) for t in result["closed"]] == [(200.0, 28990.0), (100.0, 28990.0)]
    assert result["positions"] == {}
    # The venue's account after the round trip, in its own terms: fees of
    # each fill in BTC, the closes' profits in BTC.
    assert [float(f) for f in result["fees"]] == [
        -entry_fee, -fee * coins(200, 28990), -fee * coins(100, 28990)]
    assert abs(float(result["pnls"][1]) - 200 * (1 / 29900 - 1 / 28990)) < 1e-15
    flat = 0.5 - entry_fee - fee * coins(300, 28990) + 300 * (1 / 29900 - 1 / 28990)
    assert abs(float(result["account"]) - flat) < 1e-12
    books = result["books"]
    assert abs(books["wallet"] - float(result["account"])) < 1e-12
    # Flat, nothing is held back (the equity moves with the next bar).
    assert abs(books["available"] - books["wallet"]) < 1e-12
    # The performance's profit is in BTC too (the fee counted on the selling leg).
    assert abs(books["net_profit"] - (coins(300, 29900) - coins(300, 28990) * (1 + fee))) < 1e-12


BINANCE_PRELUDE = """
import asyncio
from decimal import Decimal
from zorvane.models import *
from offline_exchange import bybit_environment
from tests.fakes import binance as binance_module
from tests.fakes.binance import FakeBinance
from tests.fakes.bybit import FakeBybit
from tests.scenarios import Books, hosts_environment, interrupt, report, start_live_fakes, start_live_run, wait_for

HOSTS = ("dapi.binance.com", "testnet.binancefuture.com", "dstream.binancefuture.com", "dstream.binance.com",
         "fapi.binance.com", "fstream.binancefuture.com", "api.binance.com")

# BTCUSD_PERP: contracts of 100 USD, margined in BTC. The account has 0.5 BTC
# available, all of it the run's capital.
def config():
    return RuntimeConfig(RuntimeMode.LiveTestnet, DatahubConfig(), Symbol("BTC", "USD"), Exchange.BinanceInverse,
                         [Interval.OneMinute], 0.0005, 1.0, 0.5, OrderSize(OrderSizeUnit.Base, 1.0),
                         candle_length=5, secret_id="s", access_token="tok")

async def live_run(strategy):
    binance, tardis, management = await start_live_fakes(FakeBinance(), "binance_inverse", hosts_environment(HOSTS),
                                                         history=(FakeBybit(), bybit_environment))
    return binance, tardis, await start_live_run(strategy, config(), tardis)

def user_sessions(binance):
    state = binance.venue.command({"cmd": "stream_state"})
    return [s for s in state["sessions"] if s["path"].startswith("/ws/")]

def btc(binance):
    return next(c for c in binance.venue.command({"cmd": "coins"})["coins"] if c["coin"] == "BTC")["free"]

def position(binance):
    held = binance.venue.positions["coinm"].get(("BTCUSD_PERP", "BOTH"))
    return float(held["amount"]) if held else 0.0
"""


def binance_scenario(body: str) -> dict:
    return scenarios.run_scenario(BINANCE_PRELUDE, body, scenarios.OWN_FAKES)


def test_a_binance_coin_m_round_trip_ends_with_the_books_equal_to_the_account():
    result = binance_scenario("""
        async def main():
            strategy = Books()
            binance, tardis, running = await live_run(strategy)
            trader = strategy.trader
            # 2 contracts at 29,900 need 2 x 100 / 29,900 BTC, not 2 x 29,900.
            entry = await trader.entry(OrderParams("e1", OrderSide.Buy, 2.0, limit=29900.0))
            await wait_for(lambda: "created" in strategy.statuses(entry.client_order_id))
            reserved = await trader.get_current_available_balance()
            # It fills while the user-data stream is down.
            filled = await strategy.fill_while_stream_down(
                binance, user_sessions(binance)[0]["path"], lambda: user_sessions(binance),
                {"market": "coinm", "clientOrderId": entry.client_order_id}, held=2.0)
            await strategy.mark(tardis, 30500.0)
            marked = strategy.marks[-1]
            # A stop-loss for one of them in the Algo Order API, triggered at a mark of 28,990.
            await trader.exit("e1", OrderSize(OrderSizeUnit.Base, 1.0), sl=29000.0)
            await wait_for(lambda: binance.venue.algo_orders)
            stop = binance.venue.algo_orders[0]
            binance_module.BOOK_MID["BTCUSD_PERP"] = Decimal("28990")
            binance.venue.command({"cmd": "trigger_algo", "clientAlgoId": stop["clientAlgoId"]})
            await wait_for(lambda: strategy.booked(strategy.closed) >= 1.0)
            # The other at the market.
            await strategy.close_entry(1.0)
            books = await strategy.balances()
            outcome = await interrupt(running)
            report({"outcome": repr(outcome), "reached": filled["reached"], "reserved": reserved, "marked": marked,
                    "stop": {k: stop[k] for k in ("orderType", "side", "triggerPrice", "quantity")},
                    "closed": strategy.closed, "books": books, "account": btc(binance),
                    "exchange_position": position(binance), "opened": strategy.opened,
                    "queried": len([r for r in binance.requests if r.method == "GET" and r.path == "/dapi/v1/order"])})
        asyncio.run(main())
    """)
    assert result["outcome"] == "None"
    assert result["reached"] == 0  # nobody heard of the fill
    # Caught up once, over REST, after the reconnection.
    assert result["queried"] == 1
    assert result["opened"] == [{"id": "e1", "quantity": 2.0, "price": 29900.0}]
    fee = 0.0005
    assert abs(result["reserved"] - (0.5 - coins(200, 29900) * (1 + fee))) < 1e-12
    entry_fee = fee * coins(200, 29900)
    assert abs(result["marked"]["equity"] - (0.5 - entry_fee + 200 * (1 / 29900 - 1 / 30500))) < 1e-12
    assert result["stop"]["orderType"] == "STOP_MARKET" and result["stop"]["side"] == "SELL"
    assert float(result["stop"]["quantity"]) == 1
    assert [(t["quantity"], t["exit"]) for t in result["closed"]] == [(1.0, 28990.0), (1.0, 28990.0)]
    assert result["exchange_position"] == 0.0
    # Binance keeps balances in whole satoshis (8 decimals), one rounding a fill.
    flat = 0.5 - entry_fee - fee * coins(200, 28990) + 200 * (1 / 29900 - 1 / 28990)
    assert abs(float(result["account"]) - flat) < 3e-8
    assert abs(result["books"]["wallet"] - float(result["account"])) < 3e-8
    assert abs(result["books"]["available"] - result["books"]["wallet"]) < 1e-12
