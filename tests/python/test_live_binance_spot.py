"""Binance spot as Binance runs it today, end to end against the fake Binance
(REST and the WebSocket API over TLS on loopback) behaving as the Spot Test
Network does: no listen keys (retired 2026-02-20), the account's events by
a signed userDataStream.subscribe.signature, only the /api endpoints served,
every symbol filter kind listed, MARKET fills reported with "p" 0. A
`Trader` and a LiveTestnet run connect, trade and book their fills at the
prices they executed at. Each scenario runs in a fresh interpreter that
serves the fakes on its own event loop."""

from tests import scenarios

BINANCE_HOSTS = ("api.binance.com", "testnet.binance.vision", "stream.binance.com", "ws-api.binance.com",
                 "ws-api.testnet.binance.vision")

PRELUDE = scenarios.LIVE_PRELUDE + """
from zorvane.trader import Trader
from tests.fakes.binance import FakeBinance

HOSTS = HOSTS_VALUE
BTC = Symbol("BTC", "USDT")

async def spot_fakes():
    binance, tardis, management = await start_live_fakes(FakeBinance(), "binance_spot", hosts_environment(HOSTS),
                                                         history=(FakeBybit(), bybit_environment))
    # The Spot Test Network serves only the /api endpoints.
    binance.venue.command({"cmd": "set_spot_test_network", "value": True})
    return binance, tardis, management

def paths(binance):
    return sorted({(r.method, r.path) for r in binance.requests})

async def failure(awaitable):
    try:
        await awaitable
    except Exception as error:
        return type(error).__name__ + ": " + str(error)
    return "no failure"
""".replace("HOSTS_VALUE", repr(BINANCE_HOSTS))


def run_scenario(body: str) -> dict:
    return scenarios.run_scenario(PRELUDE, body, scenarios.OWN_FAKES)


def test_a_spot_trader_on_the_test_network_connects_trades_and_hears_its_fills_at_their_prices():
    result = run_scenario("""
        async def main():
            binance, _, _ = await spot_fakes()
            trader = await Trader.connect("s", "tok", Exchange.BinanceSpot, Environment.Testnet)
            out = {}
            balances = await trader.get_wallet_balance()
            out["balances"] = [(b.coin, b.wallet_balance, b.available_balance) for b in balances]
            await asyncio.to_thread(trader.subscribe_order_update)
            # A post-only order is Binance's LIMIT_MAKER.
            await trader.place_order(BTC, OrderSide.Buy, OrderType.Limit, TimeInForce.PostOnly, 0.01, 29000.0,
                                     False, True, False, client_order_id="maker-1")
            maker = await asyncio.wait_for(trader.listen_order_update(), 10)
            out["maker"] = [maker.client_order_id, str(maker.order_type).strip('"'), str(maker.status).strip('"'),
                            maker.price]
            await trader.place_order(BTC, OrderSide.Sell, OrderType.Market, TimeInForce.GTC, 0.01, 29500.0,
                                     False, False, False, client_order_id="market-1")
            sold = await asyncio.wait_for(trader.listen_order_update(), 10)
            out["market"] = [sold.client_order_id, str(sold.status).strip('"'), sold.filled_size, sold.price]
            out["sent_types"] = [r.params.get("type") for r in binance.requests
                                 if r.method == "POST" and r.path == "/api/v3/order"]
            out["too_small"] = await failure(trader.place_order(BTC, OrderSide.Buy, OrderType.Limit, TimeInForce.GTC,
                                                                0.0001, 20000.0, False, False, False))
            out["paths"] = paths(binance)
            out["subscribed"] = [s["topics"] for s in sessions_on(binance, "/ws-api/v3")]
            report(out)
        asyncio.run(main())
    """)
    assert result["balances"][:2] == [["USDT", 10000.0, 10000.0], ["BTC", 0.6, 0.5]]
    assert result["maker"] == ["maker-1", "limit", "created", 29000.0]
    # The fill's price, not the MARKET order's "p" of 0.
    assert result["market"] == ["market-1", "filled", 0.01, 30000.0]
    assert result["sent_types"] == ["LIMIT_MAKER", "MARKET"]
    assert "NOTIONAL" in result["too_small"] and "quantity must be within" not in result["too_small"]
    assert ["GET", "/api/v3/account"] in result["paths"]
    assert not [p for p in result["paths"] if p[1].startswith("/sapi") or "userDataStream" in p[1]]
    assert result["subscribed"] == [["balanceUpdate", "executionReport", "outboundAccountPosition"]]


def test_a_spot_live_testnet_run_books_a_fill_missed_in_an_outage_once_and_its_market_exit_at_its_price():
    result = run_scenario("""
        async def main():
            binance, tardis, _ = await spot_fakes()
            strategy = Trading()
            running = await start_live_run(strategy, live_config(RuntimeMode.LiveTestnet, Exchange.BinanceSpot),
                                           tardis)
            entry = await strategy.resting_entry()
            # The entry fills while the WebSocket API is down: caught up over REST once it is back.
            filled = await strategy.fill_while_stream_down(
                binance, "/ws-api/v3", lambda: sessions_on(binance, "/ws-api/v3"),
                {"market": "spot", "clientOrderId": entry.client_order_id})
            # The exit is a MARKET sell, filled at the book's 30000.
            await strategy.close_entry()
            outcome = await interrupt(running)
            report({"outcome": repr(outcome), "reached": filled["reached"], "opened": strategy.opened,
                    "closed": strategy.closed, "statuses": strategy.statuses(entry.client_order_id),
                    "subscribes": sum(1 for f in binance.venue.command({"cmd": "stream_state"})["received"]
                                      if "userDataStream.subscribe.signature" in f["text"]),
                    "paths": paths(binance)})
        asyncio.run(main())
    """)
    assert result["outcome"] == "None"
    assert result["reached"] == 0  # nobody heard of the fill
    assert result["statuses"] == ["created", "filled"]
    assert result["opened"] == [{"id": "e1", "quantity": 0.01, "price": 29900.0}]
    assert result["closed"] == [{"id": "e1", "quantity": 0.01, "entry": 29900.0, "exit": 30000.0}]
    assert result["subscribes"] >= 2  # subscribed again after the outage
    assert not [p for p in result["paths"] if p[1].startswith("/sapi") or "userDataStream" in p[1]]
