"""Gate.io spot end to end against the fake Gate.io (REST and the spot
stream over TLS on loopback), which trades as Gate.io documents its spot
orders: a market buy states its amount in the quote coin and reports what
it bought in the base coin ("filled_amount") and what it paid in the quote
coin ("filled_total"), its fee taken from the coins bought; the account's
coins move with every fill, and an order it cannot cover is refused.
These runs trade on the main hosts, served by the fake. Each scenario runs in a fresh interpreter
that serves the fakes on its own event loop."""

from decimal import Decimal

import pytest

from tests import scenarios

GATEIO_HOSTS = ("api.gateio.ws",)

PRELUDE = scenarios.LIVE_PRELUDE + """
import json
from decimal import Decimal
from zorvane.trader import Trader
from tests.fakes.gateio import FakeGateIo

HOSTS = HOSTS_VALUE
BTC = Symbol("BTC", "USDT")
SPOT = "/ws/v4/"

async def spot_fakes():
    # The run's history comes from Bybit.
    return await start_live_fakes(FakeGateIo(), "gate_io_spot", hosts_environment(HOSTS),
                                  history=(FakeBybit(), bybit_environment), network="mainnet")

def spot_config():
    # Gate.io's BTC_USDT fee (the fake's pair: 0.2 %), a capital that covers 0.05 BTC.
    return RuntimeConfig(RuntimeMode.Live, DatahubConfig(), BTC, Exchange.GateIoSpot, [Interval.OneMinute], 0.002,
                         1.0, 5000.0, OrderSize(OrderSizeUnit.Base, 0.05), candle_length=5, secret_id="s",
                         access_token="tok")

def coins(gateio):
    balances = gateio.venue.cross_balances
    return {c: str(Decimal(b["available"]) + Decimal(b["freeze"])) for c, b in balances.items()}

def order_sessions(gateio):
    return [s for s in sessions_on(gateio, SPOT) if any(t.startswith("spot.orders") for t in s["topics"])]

async def market_round_trip(book_mid=None, mode=None):
    # A run's entry, a market buy of 0.05 BTC, closed whole once booked, the
    # book's middle at `book_mid` (30000 unless given), the account in Gate.io's
    # `mode` (multi_currency unless given): what the run and the exchange tell.
    gateio, tardis, _ = await spot_fakes()
    if mode is not None:
        gateio.venue.command({"cmd": "set_unified_mode", "key": "test-key", "mode": mode})
    before = coins(gateio)
    strategy = Trading()
    running = await start_live_run(strategy, spot_config(), tardis)
    trader = strategy.trader
    if book_mid is not None:
        gateio.venue.command({"cmd": "set_book_mid", "pair": "BTC_USDT", "price": book_mid})
    await trader.entry(OrderParams("e1", OrderSide.Buy, 0.05))
    await wait_for(lambda: strategy.booked(strategy.opened) > 0)
    await asyncio.sleep(0.3)
    held = (await trader.position()).long.quantity
    bought = coins(gateio)
    await trader.close("e1", OrderSize(OrderSizeUnit.Percentage, 1.0))
    await wait_for(lambda: strategy.booked(strategy.closed) > 0)
    await asyncio.sleep(0.3)
    out = {"held": held, "opened": strategy.opened, "closed": strategy.closed,
           "long": (await trader.position()).long.quantity,
           "wallet": await trader.get_current_wallet_balance(),
           "available": await trader.get_current_available_balance(),
           "sent": sent_orders(gateio), "fills": [u for u in strategy.updates if u["status"] == "filled"],
           "coins": [before, bought, coins(gateio)], "resting": gateio.venue.orders,
           "accounts": account_requests(gateio)}
    out["outcome"] = repr(await interrupt(running))
    return out

def account_requests(gateio):
    # Where the run read its coins and which account its orders named.
    read = sorted({r.path for r in gateio.requests if r.method == "GET" and r.path in
                   ("/api/v4/spot/accounts", "/api/v4/unified/accounts", "/api/v4/unified/unified_mode")})
    named = sorted({json.loads(r.body).get("account", "") for r in gateio.requests
                    if r.method == "POST" and r.path == "/api/v4/spot/orders"} |
                   {dict(p.split("=", 1) for p in r.query.split("&") if "=" in p).get("account", "")
                    for r in gateio.requests if r.path.startswith("/api/v4/spot/orders") and r.method != "POST"})
    modes = sum(1 for r in gateio.requests if r.path == "/api/v4/unified/unified_mode")
    return {"read": read, "named": named, "modes": modes}

async def market_buy_heard(trader, client_order_id):
    # A market buy of 0.01 BTC at 30000 by hand, and its updates up to the first that is no "created".
    await asyncio.to_thread(trader.subscribe_order_update)
    await trader.place_order(BTC, OrderSide.Buy, OrderType.Market, TimeInForce.GTC, 0.01, 30000.0,
                             False, False, False, client_order_id=client_order_id)
    updates = []
    while not updates or str(updates[-1].status).strip('"') == "created":
        updates.append(await asyncio.wait_for(trader.listen_order_update(), 10))
    return updates

def sent_orders(gateio):
    bodies = [json.loads(r.body) for r in gateio.requests if r.method == "POST" and r.path == "/api/v4/spot/orders"]
    return [(b["side"], b["type"], b["amount"], b["time_in_force"]) for b in bodies]
""".replace("HOSTS_VALUE", repr(GATEIO_HOSTS))


def run_scenario(body: str) -> dict:
    return scenarios.run_scenario(PRELUDE, body, scenarios.OWN_FAKES)


def test_a_trader_market_buy_spends_quote_and_hears_its_fill_in_bitcoin():
    result = run_scenario("""
        async def main():
            gateio, _, _ = await spot_fakes()
            trader = await Trader.connect("s", "tok", Exchange.GateIoSpot, Environment.Mainnet)
            before = coins(gateio)
            updates = await market_buy_heard(trader, "t-market-1")
            out = {"updates": [(u.client_order_id, str(u.status).strip('"'), u.size, u.filled_size, u.price)
                               for u in updates],
                   "sent": sent_orders(gateio), "before": before, "after": coins(gateio)}
            # More than the account holds is Gate.io's refusal, before anything trades.
            try:
                await trader.place_order(BTC, OrderSide.Buy, OrderType.Market, TimeInForce.GTC, 1.0, 30000.0,
                                         False, False, False, client_order_id="t-market-2")
                out["too_much"] = "placed"
            except Exception as error:
                out["too_much"] = str(error)
            out["after_refusal"] = coins(gateio)
            report(out)
        asyncio.run(main())
    """)
    # 0.01 BTC at 30000: 300 USDT spent, immediate or cancel.
    assert result["sent"] == [["buy", "market", "300", "ioc"]]
    # Gate.io's put tells only the quote; the fill is read in BTC, at the price it traded at.
    assert result["updates"][0][:2] == ["t-market-1", "created"]
    assert result["updates"][-1] == ["t-market-1", "filled", 0.01, 0.01, 30000.0]
    before = {c: Decimal(v) for c, v in result["before"].items()}
    after = {c: Decimal(v) for c, v in result["after"].items()}
    # The 0.2 % fee came out of the coins bought.
    assert after["BTC"] - before["BTC"] == Decimal("0.00998")
    assert after["USDT"] - before["USDT"] == Decimal("-300")
    assert "BALANCE_NOT_ENOUGH" in result["too_much"]
    assert result["after_refusal"] == result["after"]


def test_a_spot_round_trip_whose_buy_pays_its_fee_in_bitcoin_ends_flat_on_the_exchange_and_in_the_books():
    # The entry is a market buy of 0.05 BTC (1500 USDT); Gate.io takes 0.2 %
    # of the coins bought, so the account holds 0.0499; the close sells all
    # of it, and the books' wallet moves as the exchange's USDT does.
    result = run_scenario("""
        async def main():
            report(await market_round_trip())
        asyncio.run(main())
    """)
    assert_round_trip_ends_flat(result)
    assert result["opened"][0]["price"] == pytest.approx(30000.0 * 0.05 / 0.0499)
    assert sum(t["quantity"] for t in result["closed"]) == pytest.approx(0.0499, abs=1e-12)


def assert_round_trip_ends_flat(result):
    # A market buy of 0.05 BTC at 30000 closed whole: entry, exit and fees as
    # Gate.io tells them, the books' wallet moving as the exchange's USDT does.
    assert result["outcome"] == "None"
    assert result["sent"] == [["buy", "market", "1500", "ioc"], ["sell", "market", "0.0499", "ioc"]]
    # Filled as Gate.io tells it: 0.05 bought, 0.0499 sold, both at 30000.
    assert [(u["filled"], u["price"]) for u in result["fills"]] == [(0.05, 30000.0), (0.0499, 30000.0)]
    assert result["held"] == pytest.approx(0.0499, abs=1e-12)
    assert result["long"] == 0.0 and result["resting"] == []
    before, bought, after = ({c: Decimal(v) for c, v in side.items()} for side in result["coins"])
    assert bought["BTC"] - before["BTC"] == Decimal("0.0499") and after["BTC"] == before["BTC"]
    # -1500 for the BTC, +1497 for what was left of it, less the sell's 2.994 fee in USDT.
    usdt_change = after["USDT"] - before["USDT"]
    assert usdt_change == Decimal("-5.994")
    assert result["wallet"] - 5000.0 == pytest.approx(float(usdt_change), abs=1e-9)
    assert result["available"] == pytest.approx(result["wallet"], abs=1e-9)


def test_a_fill_missed_in_a_stream_outage_is_caught_up_once_and_its_market_exit_sells_all_that_is_held():
    result = run_scenario("""
        async def main():
            gateio, tardis, _ = await spot_fakes()
            strategy = Trading()
            running = await start_live_run(strategy, spot_config(), tardis)
            trader = strategy.trader
            entry = await trader.entry(OrderParams("e1", OrderSide.Buy, 0.05, limit=29900.0))
            await wait_for(lambda: "created" in strategy.statuses(entry.client_order_id))
            # The entry fills while the stream is down: caught up over REST once it is back,
            # 0.0499 of it held (Gate.io took 0.0001 BTC of fee from the coins bought).
            filled = await strategy.fill_while_stream_down(gateio, SPOT, lambda: order_sessions(gateio),
                                                           {"text": entry.client_order_id}, held=0.0499)
            await trader.close("e1", OrderSize(OrderSizeUnit.Percentage, 1.0))
            await wait_for(lambda: strategy.booked(strategy.closed) > 0)
            await asyncio.sleep(0.3)
            asked = [(r.path, r.query) for r in gateio.requests
                     if r.method == "GET" and r.path.startswith("/api/v4/spot/orders")]
            out = {"pushed": filled["pushed"], "statuses": strategy.statuses(entry.client_order_id),
                   "opened": strategy.opened, "closed": strategy.closed,
                   "long": (await trader.position()).long.quantity, "sent": sent_orders(gateio),
                   "asked": asked, "cid": entry.client_order_id,
                   "subscribes": sum(1 for f in gateio.venue.command({"cmd": "stream_state"})["received"]
                                     if '"spot.orders"' in f["text"] and '"subscribe"' in f["text"])}
            out["outcome"] = repr(await interrupt(running))
            report(out)
        asyncio.run(main())
    """)
    assert result["outcome"] == "None"
    assert result["pushed"] == 0  # nobody heard of the fill
    assert result["statuses"] == ["created", "filled"]
    # Booked once, at the quote paid per coin held.
    assert [(t["id"], t["quantity"]) for t in result["opened"]] == [("e1", pytest.approx(0.0499, abs=1e-12))]
    assert result["opened"][0]["price"] == pytest.approx(29900.0 * 0.05 / 0.0499)
    assert [(t["quantity"], t["exit"]) for t in result["closed"]] == [(pytest.approx(0.0499, abs=1e-12), 30000.0)]
    assert result["long"] == 0.0
    assert result["sent"] == [["buy", "limit", "0.05", "gtc"], ["sell", "market", "0.0499", "ioc"]]
    # Asked by the client text the run holds; Gate.io answers a text only while
    # the order rests, so the ended order is found among the finished ones.
    cid = result["cid"]
    assert [p for p, _ in result["asked"]].count(f"/api/v4/spot/orders/{cid}") == 1
    assert any("status=finished" in q for p, q in result["asked"] if p == "/api/v4/spot/orders")
    assert result["subscribes"] >= 2  # subscribed again after the outage


def test_a_market_buy_that_meets_another_price_is_booked_by_what_it_bought_and_can_be_closed():
    # 0.05 BTC at the last price (30000) is 1500 USDT; the book has moved to
    # 30100, where 1500 USDT buys 0.0498 BTC in whole steps (1.02 USDT left
    # unspent). The entry is filled with that, less Gate.io's fee; the close
    # sells all of it the step allows, and what is below a step stays held,
    # on the exchange and in the books.
    result = run_scenario("""
        async def main():
            report(await market_round_trip(book_mid="30100"))
        asyncio.run(main())
    """)
    assert result["outcome"] == "None"
    assert result["sent"] == [["buy", "market", "1500", "ioc"], ["sell", "market", "0.0497", "ioc"]]
    assert [(u["filled"], u["price"]) for u in result["fills"]] == [(0.0498, 30100.0), (0.0497, 30100.0)]
    # 0.0498 bought, 0.0000996 of it Gate.io's fee.
    assert result["held"] == pytest.approx(0.0497004, abs=1e-12)
    assert result["opened"][0]["price"] == pytest.approx(0.0498 * 30100.0 / 0.0497004)
    assert sum(t["quantity"] for t in result["closed"]) == pytest.approx(0.0497, abs=1e-12)
    before, _, after = ({c: Decimal(v) for c, v in side.items()} for side in result["coins"])
    assert after["BTC"] - before["BTC"] == Decimal("0.0000004")
    assert result["long"] == pytest.approx(0.0000004, abs=1e-12)
    assert result["resting"] == []


@pytest.mark.parametrize("mode, coins_from, account", [
    ("classic", "/api/v4/spot/accounts", "spot"),
    ("single_currency", "/api/v4/unified/accounts", "unified"),
    ("multi_currency", "/api/v4/unified/accounts", "unified"),
    ("portfolio", "/api/v4/unified/accounts", "unified"),
])
def test_a_spot_round_trip_in_each_account_mode_reads_and_trades_the_account_that_holds_the_coins(
        mode, coins_from, account):
    # Gate.io's unified balances are valid only in its unified modes: a
    # classic account's coins are in its spot account, where its orders go
    # (Gate.io's default), and its unified account shows nothing. The run asks
    # the mode once, reads the account that holds the coins, and its entry,
    # exit and fees end with the books where the exchange's coins are.
    result = run_scenario(f"""
        async def main():
            report(await market_round_trip(mode={mode!r}))
        asyncio.run(main())
    """)
    assert result["accounts"]["read"] == sorted({coins_from, "/api/v4/unified/unified_mode"})
    assert result["accounts"]["modes"] == 1
    assert result["accounts"]["named"] == [account]
    assert_round_trip_ends_flat(result)


def test_on_the_test_network_spot_orders_are_heard_on_gate_ios_test_spot_stream():
    # Gate.io lists a spot stream on its test network
    # (wss://ws-testnet.gate.com/v4/ws/spot): a trader on Testnet places its
    # order on the test host and hears it fill there.
    result = run_scenario("""
        async def main():
            gateio, _, _ = await start_live_fakes(
                FakeGateIo(), "gate_io_spot", hosts_environment(("api-testnet.gateapi.io", "ws-testnet.gate.com")))
            trader = await Trader.connect("s", "tok", Exchange.GateIoSpot, Environment.Testnet)
            updates = await market_buy_heard(trader, "t-testnet-1")
            report({"updates": [(u.client_order_id, str(u.status).strip('"'), u.filled_size) for u in updates],
                    "paths": sorted({s["path"] for s in gateio.venue.command({"cmd": "stream_state"})["sessions"]}),
                    "sent": sent_orders(gateio)})
        asyncio.run(main())
    """)
    assert result["paths"] == ["/v4/ws/spot"]
    assert result["sent"] == [["buy", "market", "300", "ioc"]]
    assert result["updates"][-1] == ["t-testnet-1", "filled", 0.01]
