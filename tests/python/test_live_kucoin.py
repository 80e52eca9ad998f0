"""A Live run on KuCoin spot, end to end against the fake KuCoin (REST and
the account's private stream over TLS on loopback): an entry placed, seen
created and filled, and what the run does when its private stream is down
while an order fills. Each scenario runs in a fresh interpreter that serves
the fakes on its own event loop and steers them while the run goes on."""

import json

from tests import scenarios

KUCOIN_HOSTS = ("api.kucoin.com", "ws-api-spot.kucoin.com")

PRELUDE = scenarios.LIVE_PRELUDE + """
from tests.fakes.kucoin import FakeKucoin

HOSTS = HOSTS_VALUE
ORDERS = "/spotMarket/tradeOrders"

async def live_run(strategy):
    # The run's history comes from Bybit.
    kucoin, tardis, management = await start_live_fakes(FakeKucoin("spot"), "kucoin_spot", hosts_environment(HOSTS),
                                                        history=(FakeBybit(), bybit_environment), network="mainnet",
                                                        api_passphrase="test-passphrase")
    return kucoin, await start_live_run(strategy, live_config(RuntimeMode.Live, Exchange.KucoinSpot), tardis)

def order_sessions(kucoin):
    return [s for s in sessions_on(kucoin, "/") if ORDERS in s["topics"]]

async def resting_entry_run():
    # A run whose entry rests on the book: the strategy, the fake, the run, the entry.
    strategy = Trading()
    kucoin, running = await live_run(strategy)
    return strategy, kucoin, running, await strategy.resting_entry()

""".replace("HOSTS_VALUE", repr(KUCOIN_HOSTS))


def run_scenario(body: str) -> dict:
    # The scenario serves its own fakes and points the engine at them.
    return scenarios.run_scenario(PRELUDE, body, scenarios.OWN_FAKES)


def test_an_entry_is_placed_seen_created_and_filled():
    result = run_scenario("""
        async def main():
            strategy, kucoin, running, entry = await resting_entry_run()
            trader = strategy.trader
            resting = list(kucoin.venue.command({"cmd": "open_orders"})["orders"])
            filled = kucoin.venue.command({"cmd": "fill_order", "clientOid": entry.client_order_id})
            await wait_for(lambda: strategy.booked(strategy.opened) >= 0.01 - 1e-9)
            held = (await trader.position()).long.quantity
            outcome = await interrupt(running)
            report({"outcome": repr(outcome), "pushed": filled["pushed"], "held": held,
                    "statuses": strategy.statuses(entry.client_order_id), "opened": strategy.opened,
                    "resting": [(o["symbol"], o["side"], o["type"], o["price"], o["size"]) for o in resting]})
        asyncio.run(main())
    """)
    assert result["outcome"] == "None"
    assert result["resting"] == [["BTC-USDT", "buy", "limit", "29900", "0.01"]]
    assert result["pushed"] == 1
    assert result["statuses"] == ["created", "filled"]
    assert result["opened"] == [{"id": "e1", "quantity": 0.01, "price": 29900.0}]
    assert result["held"] == 0.01


def test_a_fill_during_a_private_stream_outage_is_fetched_again_and_booked_once():
    result = run_scenario("""
        async def main():
            strategy = Trading()
            kucoin, running = await live_run(strategy)
            trader = strategy.trader
            entry = await strategy.resting_entry()
            # The order fills while nobody can tell the engine.
            filled = await strategy.fill_while_stream_down(kucoin, "/", lambda: order_sessions(kucoin),
                                                           {"clientOid": entry.client_order_id})
            held = (await trader.position()).long.quantity
            # The position the engine missed can be closed.
            await strategy.close_entry()
            after = (await trader.position()).long.quantity
            asked = [(r.method, r.path, r.query) for r in kucoin.requests
                     if r.method == "GET" and "/order" in r.path]
            sells = [r.body for r in kucoin.requests if r.method == "POST" and r.path == "/api/v1/hf/orders"][1:]
            outcome = await interrupt(running)
            report({"outcome": repr(outcome), "pushed": filled["pushed"], "held": held, "after": after,
                    "statuses": strategy.statuses(entry.client_order_id), "opened": strategy.opened,
                    "closed": strategy.closed, "asked": asked, "sells": sells, "cid": entry.client_order_id,
                    "open": kucoin.venue.command({"cmd": "open_orders"})["orders"]})
        asyncio.run(main())
    """)
    assert result["outcome"] == "None"
    assert result["pushed"] == 0  # nobody heard of the fill
    assert result["statuses"] == ["created", "filled"]
    assert result["opened"] == [{"id": "e1", "quantity": 0.01, "price": 29900.0}]
    assert result["held"] == 0.01
    # Closed by a market order, at the price its match names.
    assert result["closed"] == [{"id": "e1", "quantity": 0.01, "entry": 29900.0, "exit": 30000.0}]
    assert result["after"] == 0.0 and result["open"] == []
    # Asked after the reconnection, by the client id the engine holds, on
    # KuCoin's high-frequency family, which answers a done order too.
    assert result["asked"][0] == ["GET", f"/api/v1/hf/orders/client-order/{result['cid']}", "symbol=BTC-USDT"]
    assert all(path.startswith("/api/v1/hf/") for _, path, _ in result["asked"]), result["asked"]
    assert [json.loads(body)["type"] for body in result["sells"]] == ["market"]


def test_a_partial_fill_of_the_resting_entry_is_booked_as_it_comes():
    # KuCoin tells a maker's partial fill as a "match" push of the resting
    # order; the run books it then, not only once the order is filled.
    result = run_scenario("""
        async def main():
            strategy, kucoin, running, entry = await resting_entry_run()
            trader = strategy.trader
            kucoin.venue.command({"cmd": "fill_order", "clientOid": entry.client_order_id, "size": "0.004"})
            await wait_for(lambda: strategy.booked(strategy.opened) >= 0.004 - 1e-9)
            part = {"held": (await trader.position()).long.quantity, "opened": list(strategy.opened),
                    "updates": list(strategy.updates)}
            kucoin.venue.command({"cmd": "fill_order", "clientOid": entry.client_order_id})
            await wait_for(lambda: strategy.booked(strategy.opened) >= 0.01 - 1e-9)
            held = (await trader.position()).long.quantity
            outcome = await interrupt(running)
            report({"outcome": repr(outcome), "part": part, "held": held, "opened": strategy.opened,
                    "statuses": strategy.statuses(entry.client_order_id)})
        asyncio.run(main())
    """)
    assert result["outcome"] == "None"
    part = result["part"]
    assert [(u["status"], u["filled"]) for u in part["updates"]] == [("created", 0.0), ("partially_filled", 0.004)]
    assert part["held"] == 0.004
    assert part["opened"] == [{"id": "e1", "quantity": 0.004, "price": 29900.0}]
    assert result["statuses"] == ["created", "partially_filled", "filled"]
    assert abs(result["held"] - 0.01) < 1e-12
    assert abs(sum(t["quantity"] for t in result["opened"]) - 0.01) < 1e-12


def test_an_entry_cancelled_after_a_partial_fill_keeps_the_fill_and_lets_a_second_entry_in():
    # KuCoin tells the cancel of a partly filled order as one "canceled"
    # change naming what filled. The run books that part, ends the entry
    # there, and gives the rest back: the filled part can be closed, not
    # refused as a second entry on a pending one, and a new entry goes out.
    result = run_scenario("""
        async def main():
            from zorvane.models import OrderParams, OrderSide

            strategy, kucoin, running, entry = await resting_entry_run()
            trader = strategy.trader
            kucoin.venue.command({"cmd": "fill_order", "clientOid": entry.client_order_id, "size": "0.004"})
            await wait_for(lambda: strategy.booked(strategy.opened) >= 0.004 - 1e-9)
            await trader.cancel("e1")
            await wait_for(lambda: "partially_filled_cancelled" in strategy.statuses(entry.client_order_id))
            held = (await trader.position()).long.quantity
            refused = None
            second = None
            try:
                await strategy.close_entry(0.004)
                second = await trader.entry(OrderParams("e2", OrderSide.Buy, 0.01, limit=29900.0))
                await wait_for(lambda: "created" in strategy.statuses(second.client_order_id))
            except Exception as error:
                refused = str(error)
            after = (await trader.position()).long.quantity
            resting = [(o["clientOid"], o["size"]) for o in kucoin.venue.command({"cmd": "open_orders"})["orders"]]
            outcome = await interrupt(running)
            report({"outcome": repr(outcome), "held": held, "after": after, "refused": refused,
                    "statuses": strategy.statuses(entry.client_order_id), "opened": strategy.opened,
                    "closed": strategy.closed, "resting": resting,
                    "second": second.client_order_id if second else None})
        asyncio.run(main())
    """)
    assert result["refused"] is None, result["refused"]
    assert result["outcome"] == "None"
    assert result["statuses"] == ["created", "partially_filled", "partially_filled_cancelled"]
    assert result["opened"] == [{"id": "e1", "quantity": 0.004, "price": 29900.0}]
    assert result["held"] == 0.004
    assert [(t["id"], t["quantity"]) for t in result["closed"]] == [("e1", 0.004)]
    assert result["after"] == 0.0
    # The second entry rests on the venue in place of the cancelled one.
    assert result["resting"] == [[result["second"], "0.01"]]
