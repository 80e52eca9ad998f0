"""Live runs on Binance USD-M and COIN-M futures in either position mode, end
to end against the fake Binance (REST and the user-data stream over TLS on
loopback). Binance closes a hedge-mode long with a SELL that names LONG and
refuses reduceOnly in hedge mode: an entry placed with `hedge=True` is
closed that way, its stop-loss rests in the Algo Order API naming LONG, and
a short another holder keeps on the account stays as it was. One way the
same run sends its close and stop without a position side of its own
(USD-M names BOTH) and without reduceOnly, as before.
Each scenario runs in a fresh interpreter that serves the fakes on its own
event loop and steers them while the run goes on."""

import pytest

from tests import scenarios

HOSTS = ("fapi.binance.com", "dapi.binance.com", "testnet.binancefuture.com", "fstream.binancefuture.com",
         "dstream.binancefuture.com", "fstream.binance.com", "dstream.binance.com", "api.binance.com")

# Per market: the run's exchange and pair, the fake's market and contract,
# the order path, the run's capital (in the margin coin) and its entry's
# quantity, and the short another holder keeps (in the venue's units).
MARKETS = {
    "usdm": {"exchange": "BinanceLinear", "secret": "binance_linear", "base": "BTC", "quote": "USDT",
             "contract": "BTCUSDT", "orders": "/fapi/v1/order", "capital": 1000.0, "quantity": 0.01,
             "other_short": "-0.03"},
    "coinm": {"exchange": "BinanceInverse", "secret": "binance_inverse", "base": "BTC", "quote": "USD",
              "contract": "BTCUSD_PERP", "orders": "/dapi/v1/order", "capital": 0.5, "quantity": 2.0,
              "other_short": "-3"},
}

# The start of a scenario on one of MARKETS: MARKET, its row M, the run's
# config() and the fake's positions() of its contract by position side.
MARKET_PRELUDE = """
import asyncio
from zorvane.models import *
from offline_exchange import bybit_environment
from tests.fakes.binance import FakeBinance
from tests.fakes.bybit import FakeBybit
from tests.scenarios import (Books, Trading, hosts_environment, interrupt, report, start_live_fakes, start_live_run,
                             wait_for)

HOSTS = HOSTS_VALUE
MARKET, M = MARKET_VALUE, M_VALUE

def config():
    return RuntimeConfig(RuntimeMode.LiveTestnet, DatahubConfig(), Symbol(M["base"], M["quote"]),
                         getattr(Exchange, M["exchange"]), [Interval.OneMinute], 0.0005, 1.0, M["capital"],
                         OrderSize(OrderSizeUnit.Base, M["quantity"]), candle_length=5, secret_id="s",
                         access_token="tok")

def positions(binance):
    return {side: float(held["amount"]) for (symbol, side), held in binance.venue.positions[MARKET].items()
            if symbol == M["contract"]}
"""


def market_scenario(market: str, body: str, **values) -> dict:
    """Runs MARKET_PRELUDE for `market`, a line NAME = value for each of
    `values`, then `body`: the value it reported."""
    prelude = (MARKET_PRELUDE.replace("HOSTS_VALUE", repr(HOSTS)).replace("MARKET_VALUE", repr(market))
               .replace("M_VALUE", repr(MARKETS[market])))
    prelude += "".join(f"{name} = {value!r}\n" for name, value in values.items())
    return scenarios.run_scenario(prelude, body, scenarios.OWN_FAKES)


def run_scenario(market: str, hedge: bool, stop: bool, body: str) -> dict:
    return market_scenario(market, body, HEDGE=hedge, STOP=stop)


# (market, hedge mode, a stop-loss placed before the close): the position
# side the orders are sent with (None: none sent), and the one the fake
# holds them to.
CASES = [
    ("usdm", True, False, "LONG", "LONG"),
    ("coinm", True, False, "LONG", "LONG"),
    ("usdm", True, True, "LONG", "LONG"),
    ("coinm", True, True, "LONG", "LONG"),
    ("usdm", False, True, "BOTH", "BOTH"),
    ("coinm", False, True, None, "BOTH"),
]


@pytest.mark.parametrize(("market", "hedge", "stop", "sent_side", "held_side"), CASES,
                         ids=[f"{m}-{'hedge' if h else 'one_way'}{'-stop' if s else ''}" for m, h, s, _, _ in CASES])
def test_a_long_is_stopped_and_closed_on_its_own_position_side(market, hedge, stop, sent_side, held_side):
    result = run_scenario(market, hedge, stop, """
        async def main():
            strategy = Trading()
            binance, tardis, management = await start_live_fakes(
                FakeBinance(), M["secret"], hosts_environment(HOSTS), history=(FakeBybit(), bybit_environment))
            binance.venue.command({"cmd": "set_hedge_mode", "value": HEDGE})
            if HEDGE:
                binance.venue.command({"cmd": "set_positions", "market": MARKET, "positions": [
                    {"symbol": M["contract"], "positionSide": "SHORT", "positionAmt": M["other_short"],
                     "entryPrice": "30000"}]})
            running = await start_live_run(strategy, config(), tardis)
            trader = strategy.trader
            quantity = M["quantity"]
            await trader.entry(OrderParams("e1", OrderSide.Buy, quantity, hedge=HEDGE))
            await wait_for(lambda: strategy.booked(strategy.opened) >= quantity - 1e-9)
            out = {"held": positions(binance)}
            if STOP:
                # A stop-loss for all of it rests in the Algo Order API.
                await trader.exit("e1", OrderSize(OrderSizeUnit.Base, quantity), sl=29000.0)
                await wait_for(lambda: binance.venue.algo_orders)
                out["stop"] = {k: binance.venue.algo_orders[0][k]
                               for k in ("side", "positionSide", "orderType", "algoStatus")}
                out["stop_sent"] = [(r.params.get("side"), r.params.get("positionSide"), r.params.get("reduceOnly"))
                                    for r in binance.requests if r.method == "POST" and r.path.endswith("/algoOrder")]
            await strategy.close_entry(quantity)
            out["sent"] = [(r.params.get("side"), r.params.get("type"), r.params.get("positionSide"),
                            r.params.get("reduceOnly")) for r in binance.requests
                           if r.method == "POST" and r.path == M["orders"]]
            out["after"] = positions(binance)
            out["long_after"] = (await trader.position()).long.quantity
            out["closed"] = strategy.closed
            out["algos_left"] = len(binance.venue.algo_orders)
            out["outcome"] = repr(await interrupt(running))
            report(out)
        asyncio.run(main())
    """)
    quantity = MARKETS[market]["quantity"]
    assert result["outcome"] == "None"
    others = {"SHORT": float(MARKETS[market]["other_short"])} if hedge else {}
    assert result["held"] == {held_side: quantity, **others}
    if stop:
        assert result["stop_sent"] == [["SELL", sent_side, None]]
        assert result["stop"] == {"side": "SELL", "positionSide": held_side, "orderType": "STOP_MARKET",
                                  "algoStatus": "NEW"}
    entry_side = "LONG" if hedge else sent_side
    assert result["sent"] == [["BUY", "MARKET", entry_side, None], ["SELL", "MARKET", sent_side, None]]
    # Closed on the venue and in the books; the other holder's short is as it was.
    assert result["after"] == {held_side: 0.0, **others}
    assert [t["quantity"] for t in result["closed"]] == [quantity]
    assert result["long_after"] == 0.0
    # The stop of the closed position is withdrawn.
    assert result["algos_left"] == 0
