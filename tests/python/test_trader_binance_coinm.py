"""A `Trader` on Binance COIN-M futures against the fake Binance (REST and
the user-data stream over TLS on loopback), which answers as Binance
documents COIN-M today: a USD pair names its perpetual contract, quantities
are contracts held to the lot size's step, and a cancel's reply carries
neither "avgPrice" nor "cumBase" (since 2026-07-15). Each scenario runs in a
fresh interpreter that serves the fakes on its own event loop."""

from tests import scenarios

BINANCE_HOSTS = ("dapi.binance.com", "testnet.binancefuture.com", "dstream.binancefuture.com",
                 "dstream.binance.com")

PRELUDE = scenarios.LIVE_PRELUDE + """
from zorvane.trader import Trader
from tests.fakes.binance import FakeBinance

HOSTS = HOSTS_VALUE
BTC_USD = Symbol("BTC", "USD")

async def coinm_trader():
    binance, _, _ = await start_live_fakes(FakeBinance(), "binance_inverse", hosts_environment(HOSTS),
                                           history=(FakeBybit(), bybit_environment))
    trader = await Trader.connect("s", "tok", Exchange.BinanceInverse, Environment.Testnet, symbol=BTC_USD)
    return binance, trader

async def failure(awaitable):
    try:
        await awaitable
    except Exception as error:
        return str(error)
    return "no failure"
""".replace("HOSTS_VALUE", repr(BINANCE_HOSTS))


def run_scenario(body: str) -> dict:
    return scenarios.run_scenario(PRELUDE, body, scenarios.OWN_FAKES)


def test_a_coinm_trader_named_by_its_usd_pair_trades_whole_contracts_and_cancels():
    result = run_scenario("""
        async def main():
            binance, trader = await coinm_trader()
            out = {}
            await asyncio.to_thread(trader.subscribe_order_update)
            # 2.7 contracts of BTCUSD_PERP (LOT_SIZE step 1) go as 2.
            await trader.place_order(BTC_USD, OrderSide.Buy, OrderType.Limit, TimeInForce.GTC, 2.7, 20000.0,
                                     False, False, False, client_order_id="c-1")
            rested = await asyncio.wait_for(trader.listen_order_update(), 10)
            out["rested"] = [rested.client_order_id, str(rested.status).strip('"'), rested.size,
                             [rested.symbol.base, rested.symbol.quote]]
            out["sent"] = [(r.params.get("symbol"), r.params.get("quantity")) for r in binance.requests
                           if r.method == "POST" and r.path == "/dapi/v1/order"]
            out["less_than_a_step"] = await failure(trader.place_order(
                BTC_USD, OrderSide.Buy, OrderType.Limit, TimeInForce.GTC, 0.4, 20000.0, False, False, False))
            open_orders = await trader.get_open_orders(BTC_USD)
            out["open"] = [(o.client_order_id, o.quantity) for o in open_orders]
            cancelled = await trader.cancel_order(BTC_USD, client_order_id="c-1")
            out["cancelled"] = cancelled.client_order_id
            gone = await asyncio.wait_for(trader.listen_order_update(), 10)
            out["gone"] = str(gone.status).strip('"')
            out["after"] = len(await trader.get_open_orders(BTC_USD))
            report(out)
        asyncio.run(main())
    """)
    assert result["rested"] == ["c-1", "created", 2.0, ["BTC", "USD"]]
    assert result["sent"] == [["BTCUSD_PERP", "2"]]
    assert "less than one step 1.0 of BTCUSD_PERP's LOT_SIZE filter" in result["less_than_a_step"]
    assert result["open"] == [["c-1", 2.0]]
    assert result["cancelled"] == "c-1"
    assert result["gone"] == "cancelled"
    assert result["after"] == 0


def test_a_coinm_trader_on_a_hedge_mode_account_names_the_position_side_of_each_order():
    result = run_scenario("""
        async def main():
            binance, trader = await coinm_trader()
            out = {}

            def sent():
                return [(r.params.get("side"), r.params.get("positionSide"), r.params.get("reduceOnly"))
                        for r in binance.requests if r.method == "POST" and r.path == "/dapi/v1/order"]

            def resting():
                return [(o["clientOrderId"], o["positionSide"], o["reduceOnly"])
                        for o in binance.venue.futures_orders["coinm"]]

            # Hedge mode: Binance refuses an order without LONG or SHORT, or with reduceOnly.
            binance.venue.command({"cmd": "set_hedge_mode", "value": True})
            await trader.place_order(BTC_USD, OrderSide.Buy, OrderType.Limit, TimeInForce.GTC, 3.0, 20000.0,
                                     False, False, True, client_order_id="h-open")
            await trader.place_order(BTC_USD, OrderSide.Sell, OrderType.Limit, TimeInForce.GTC, 2.0, 40000.0,
                                     True, False, True, client_order_id="h-close")
            out["hedge_sent"], out["hedge_resting"] = sent(), resting()
            out["listed"] = sorted((o.client_order_id, o.quantity) for o in await trader.get_open_orders(BTC_USD))
            await trader.cancel_all_orders(BTC_USD)
            # One way, as before: Binance's default side, reduceOnly when the order reduces.
            binance.venue.command({"cmd": "set_hedge_mode", "value": False})
            binance.requests.clear()
            await trader.place_order(BTC_USD, OrderSide.Sell, OrderType.Limit, TimeInForce.GTC, 2.0, 40000.0,
                                     True, False, False, client_order_id="o-close")
            out["one_way_sent"], out["one_way_resting"] = sent(), resting()
            report(out)
        asyncio.run(main())
    """)
    assert result["hedge_sent"] == [["BUY", "LONG", None], ["SELL", "LONG", None]]
    assert result["hedge_resting"] == [["h-open", "LONG", False], ["h-close", "LONG", False]]
    assert result["listed"] == [["h-close", 2.0], ["h-open", 3.0]]
    assert result["one_way_sent"] == [["SELL", None, "true"]]
    assert result["one_way_resting"] == [["o-close", "BOTH", True]]
