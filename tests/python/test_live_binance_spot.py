"""Binance spot as Binance runs it today, end to end against the fake Binance
(REST and the WebSocket API over TLS on loopback) behaving as the Spot Test
Network does: no listen keys (retired 2026-02-20), the account's events by
a signed userDataStream.subscribe.signature, only the /api endpoints served,
every symbol filter kind listed, MARKET fills reported with "p" 0. A
`Trader` and a LiveTestnet run connect, trade and book their fills at the
prices they executed at. Each scenario runs in a fresh interpreter that
serves the fakes on its own event loop."""

import textwrap
from decimal import Decimal

import pytest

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

def coins_of(binance):
    return {c["coin"]: c["free"] for c in binance.venue.command({"cmd": "coins"})["coins"]}

# A LiveTestnet run that bought 0.01 BTC for e1 and booked it: the fake, the
# run, its strategy, the venue's coins (as a call) and what they were before.
async def long_of_a_hundredth():
    binance, tardis, _ = await spot_fakes()
    before = coins_of(binance)
    strategy = Trading()
    config = RuntimeConfig(RuntimeMode.LiveTestnet, DatahubConfig(), BTC, Exchange.BinanceSpot,
                           [Interval.OneMinute], 0.001, 1.0, 1000.0, OrderSize(OrderSizeUnit.Base, 0.01),
                           candle_length=5, secret_id="s", access_token="tok")
    running = await start_live_run(strategy, config, tardis)
    await strategy.trader.entry(OrderParams("e1", OrderSide.Buy, 0.01))
    await wait_for(lambda: strategy.booked(strategy.opened) > 0)
    return binance, running, strategy, lambda: coins_of(binance), before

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
            # Binance takes the 0.1 % fee of the buy from the BTC bought:
            # the order query does not tell it, the order's trades do.
            filled = await strategy.fill_while_stream_down(
                binance, "/ws-api/v3", lambda: sessions_on(binance, "/ws-api/v3"),
                {"market": "spot", "clientOrderId": entry.client_order_id}, held=0.00999)
            # The exit is a MARKET sell, filled at the book's 30000.
            await strategy.close_entry(0.00999)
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
    # What the account holds, at what its coins cost.
    assert [(t["id"], t["quantity"]) for t in result["opened"]] == [("e1", pytest.approx(0.00999, abs=1e-12))]
    assert result["opened"][0]["price"] == pytest.approx(29900.0 / 0.999)
    assert [(t["quantity"], t["exit"]) for t in result["closed"]] == [(pytest.approx(0.00999, abs=1e-12), 30000.0)]
    assert ["GET", "/api/v3/myTrades"] in result["paths"]
    assert result["subscribes"] >= 2  # subscribed again after the outage
    assert not [p for p in result["paths"] if p[1].startswith("/sapi") or "userDataStream" in p[1]]


def test_a_spot_round_trip_whose_buy_pays_its_fee_in_bitcoin_ends_flat_on_the_exchange_and_in_the_books():
    # Binance takes a buy's fee from the coins bought: the books hold what the
    # account holds, a close of all of it sells exactly that, and the fee is
    # counted once: the books' wallet moves as the exchange's USDT does.
    result = run_scenario("""
        async def main():
            binance, running, strategy, coins, before = await long_of_a_hundredth()
            trader = strategy.trader
            await asyncio.sleep(0.3)
            held = (await trader.position()).long.quantity
            bought = coins()
            # All of it: what the account holds.
            await trader.close("e1", OrderSize(OrderSizeUnit.Percentage, 1.0))
            await wait_for(lambda: strategy.booked(strategy.closed) > 0)
            await asyncio.sleep(0.3)
            after = coins()
            out = {"held": held, "opened": strategy.opened, "closed": strategy.closed,
                   "long": (await trader.position()).long.quantity,
                   "wallet": await trader.get_current_wallet_balance(),
                   "available": await trader.get_current_available_balance(),
                   "sent": [(r.params.get("side"), r.params.get("quantity")) for r in binance.requests
                            if r.method == "POST" and r.path == "/api/v3/order"],
                   "fills": [u for u in strategy.updates if u["status"] == "filled"],
                   "btc": [before["BTC"], bought["BTC"], after["BTC"]],
                   "usdt": [before["USDT"], after["USDT"]]}
            out["outcome"] = repr(await interrupt(running))
            report(out)
        asyncio.run(main())
    """)
    from decimal import Decimal
    assert result["outcome"] == "None"
    # The exchange filled 0.01 and tells it so; 0.00001 BTC went to the fee.
    assert [u["filled"] for u in result["fills"]] == [0.01, 0.00999]
    btc = [Decimal(b) for b in result["btc"]]
    assert btc[1] - btc[0] == Decimal("0.00999") and btc[2] == btc[0]
    assert result["held"] == pytest.approx(0.00999, abs=1e-12)
    assert result["sent"] == [["BUY", "0.01"], ["SELL", "0.00999"]]
    assert result["opened"][0]["price"] == pytest.approx(30000.0 / 0.999)
    assert sum(t["quantity"] for t in result["closed"]) == pytest.approx(0.00999, abs=1e-12)
    assert result["long"] == 0.0
    # -300 for the BTC, +299.7 for what was left of it, less the sell's 0.2997 fee in USDT.
    usdt_change = float(Decimal(result["usdt"][1]) - Decimal(result["usdt"][0]))
    assert usdt_change == pytest.approx(-0.5997, abs=1e-9)
    assert result["wallet"] - 1000.0 == pytest.approx(usdt_change, abs=1e-9)
    assert result["available"] == pytest.approx(result["wallet"], abs=1e-9)


# A long of 0.01 (0.00999 held once Binance took its fee in BTC) with an
# exit's stop loss at 29,500: Binance holds it as a STOP_LOSS sell. What the
# venue holds and what the books hold, as each scenario ends.
STOP_EXIT = """
from decimal import Decimal
from tests.fakes import binance as binance_module

async def long_with_stop_loss():
    binance, running, strategy, coins, before = await long_of_a_hundredth()
    trader = strategy.trader
    held = (await trader.position()).long.quantity
    await trader.exit("e1", OrderSize(OrderSizeUnit.Base, held), sl=29500.0)
    await wait_for(lambda: binance.venue.orders["spot"])
    (stop,) = binance.venue.orders["spot"]
    await asyncio.sleep(0.3)  # its NEW is heard
    sent = {k: stop[k] for k in ("type", "side", "stopPrice", "origQty")}
    return binance, running, strategy, coins, before, stop, sent

async def ends(binance, running, strategy, coins, before):
    trader = strategy.trader
    return {"venue_orders": sorted(o["clientOrderId"] for o in binance.venue.orders["spot"]),
            "books_orders": strategy.open_orders(),
            "venue_btc": str(Decimal(coins()["BTC"]) - Decimal(before["BTC"])),
            "books_long": (await trader.position()).long.quantity,
            "closed": strategy.closed, "outcome": repr(await interrupt(running))}
"""


@pytest.mark.parametrize("told_trigger", [True, False], ids=["trigger-told", "only-its-fill-told"])
def test_a_spot_exits_stop_loss_that_fires_books_one_closed_trade_at_its_fill_price(told_trigger):
    # Binance tells the trigger by a second NEW that is on the book ("w"),
    # or, a STOP_LOSS filling at once, perhaps only by its fill; either way
    # with the stop's own type.
    result = run_scenario(STOP_EXIT + textwrap.dedent("""
        async def main():
            binance, running, strategy, coins, before, stop, sent = await long_with_stop_loss()
            binance_module.BOOK_MID["BTCUSDT"] = Decimal("29400")
            binance.venue.command({"cmd": "trigger_stop", "market": "spot", "clientOrderId": stop["clientOrderId"],
                                   "told_trigger": TOLD})
            await wait_for(lambda: strategy.booked(strategy.closed) > 0)
            await asyncio.sleep(0.5)  # a second booking of the fill would be here by now
            out = {"sent": sent, "statuses": strategy.statuses(stop["clientOrderId"])}
            out.update(await ends(binance, running, strategy, coins, before))
            report(out)
        asyncio.run(main())
    """).replace("TOLD", repr(told_trigger)))
    assert result["outcome"] == "None"
    sent = result["sent"]
    assert (sent["type"], sent["side"], Decimal(sent["stopPrice"]), Decimal(sent["origQty"])) == (
        "STOP_LOSS", "SELL", Decimal("29500"), Decimal("0.00999"))
    statuses = result["statuses"]
    assert statuses[0] == "untriggered" and statuses[-1] == "filled" and statuses.count("filled") == 1, statuses
    # One closed trade, of what was held, at the price it sold at.
    assert [(t["id"], t["exit"]) for t in result["closed"]] == [("e1", 29400.0)]
    assert result["closed"][0]["quantity"] == pytest.approx(0.00999, abs=1e-12)
    # The venue sold what it bought: it holds no more BTC and no order, as the books.
    assert Decimal(result["venue_btc"]) == 0
    assert result["books_long"] == 0.0
    assert result["venue_orders"] == result["books_orders"] == []


def test_a_spot_stop_loss_withdrawn_by_the_strategys_close_leaves_nothing_at_the_venue():
    result = run_scenario(STOP_EXIT + textwrap.dedent("""
        async def main():
            binance, running, strategy, coins, before, stop, sent = await long_with_stop_loss()
            await strategy.close_entry(0.00999)
            await asyncio.sleep(0.5)  # the close's clean-up and its cancel settle
            out = {"sent": sent, "statuses": strategy.statuses(stop["clientOrderId"]), "cid": stop["clientOrderId"],
                   "cancels": [r.params.get("origClientOrderId") for r in binance.requests
                               if r.method == "DELETE" and r.path == "/api/v3/order"]}
            out.update(await ends(binance, running, strategy, coins, before))
            report(out)
        asyncio.run(main())
    """))
    assert result["outcome"] == "None"
    assert result["sent"]["type"] == "STOP_LOSS"
    assert result["cancels"] == [result["cid"]]
    assert result["statuses"][0] == "untriggered" and result["statuses"][-1] == "cancelled", result["statuses"]
    assert [(t["id"], t["exit"]) for t in result["closed"]] == [("e1", 30000.0)]
    assert Decimal(result["venue_btc"]) == 0
    assert result["books_long"] == 0.0
    assert result["venue_orders"] == result["books_orders"] == []
