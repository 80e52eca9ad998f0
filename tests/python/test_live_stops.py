"""Stops in live runs on OKX's linear swaps, Gate.io and KuCoin, end to end
against their fakes: a stop entry that the venue triggers is booked like any
entry where the order its trigger places can be followed, and refused before
anything is sent where it cannot; a flip withdraws the old entry's stop loss
at the venue, so that the venue ends holding what the books hold. Each
scenario runs in a fresh interpreter that serves the fakes on its own event
loop and steers them while the run goes on."""

import pytest

from tests import scenarios

PRELUDE = scenarios.LIVE_PRELUDE + """
import json
from decimal import Decimal
from tests.fakes import okx as okx_module
from tests.fakes.gateio import FakeGateIo
from tests.fakes.kucoin import FakeKucoin
from tests.fakes.okx import FakeOkx

OKX_HOSTS = ("aws.okx.com", "www.okx.com", "wsaws.okx.com", "wspap.okx.com")
# A LiveTestnet run on Gate.io trades on the testnet hosts and reads its
# pair's rules from the mainnet host; a Live one trades on the main hosts.
GATEIO_HOSTS = ("api-testnet.gateapi.io", "ws-testnet.gate.com", "fx-api.gateio.ws", "api.gateio.ws")
KUCOIN_HOSTS = ("api.kucoin.com", "ws-api-spot.kucoin.com")

# Per market: the fake, its hosts, the secret's exchange and network, the
# run's mode and exchange, and what one contract of the venue holds in BTC.
MARKETS = {
    "okx_linear": (FakeOkx, OKX_HOSTS, "okx_linear", "mainnet", RuntimeMode.Live, Exchange.OkxLinear, "0.01"),
    "gate_io_linear": (FakeGateIo, GATEIO_HOSTS, "gate_io_linear", "testnet", RuntimeMode.LiveTestnet,
                       Exchange.GateIoLinear, "0.0001"),
    "gate_io_spot": (FakeGateIo, GATEIO_HOSTS, "gate_io_spot", "mainnet", RuntimeMode.Live, Exchange.GateIoSpot,
                     "1"),
    "kucoin_spot": (lambda: FakeKucoin("spot"), KUCOIN_HOSTS, "kucoin_spot", "mainnet", RuntimeMode.Live,
                    Exchange.KucoinSpot, "1"),
}

async def live_run(market, strategy):
    make, hosts, secret, network, mode, exchange, _ = MARKETS[market]
    fake, tardis, management = await start_live_fakes(make(), secret, hosts_environment(hosts),
                                                      history=(FakeBybit(), bybit_environment), network=network,
                                                      api_passphrase="test-passphrase")
    return fake, await start_live_run(strategy, live_config(mode, exchange), tardis)

def held(market, fake):
    # What the venue holds: its open orders, its conditional orders waiting
    # for their trigger (by the client id the venue keeps on them, else its
    # own id), and its position in BTC.
    contract = Decimal(MARKETS[market][6])
    if market == "okx_linear":
        state = fake.venue.command({"cmd": "account_state"})
        return {"orders": [o["clOrdId"] or o["algoClOrdId"] for o in state["orders"]],
                "conditional": [a["algoClOrdId"] or a["algoId"] for a in state["algos"] if a["state"] == "live"],
                "position": float(Decimal(state["positions"].get("BTC-USDT-SWAP", "0")) * contract)}
    if market == "gate_io_linear":
        state = fake.venue.command({"cmd": "account_state"})
        return {"orders": [o["text"] for o in state["orders"]],
                "conditional": [str(o["id"]) for o in state["price_orders"]],
                "position": float(Decimal(str(state["positions"].get("BTC_USDT", 0))) * contract)}
    if market == "gate_io_spot":
        return {"orders": [o["text"] for o in fake.venue.command({"cmd": "open_orders"})["orders"]],
                "conditional": [], "position": 0.0}
    return {"orders": [o["clientOid"] for o in fake.venue.command({"cmd": "open_orders"})["orders"]],
            "conditional": [], "position": 0.0}

def trigger_waiting(market, fake, price):
    # The price moves through every conditional order the venue holds: it
    # triggers them, the venue placing (and at the market filling) their orders.
    if market == "okx_linear":
        okx_module.MARK_PRICES["BTC-USDT-SWAP"] = price
        for algo in fake.venue.command({"cmd": "account_state"})["algos"]:
            if algo["state"] == "live":
                fake.venue.command({"cmd": "trigger_algo", "algoId": algo["algoId"]})
    else:
        for order in fake.venue.command({"cmd": "account_state"})["price_orders"]:
            fake.venue.command({"cmd": "trigger_price_order", "id": order["id"]})

async def refusal_of(trader, params):
    # What the entry raised (the run's refusal), None when it was placed.
    try:
        await trader.entry(params)
        return None
    except Exception as error:
        return str(error)

async def books(trader):
    position = await trader.position()
    return {"position": position.long.quantity - position.short.quantity,
            "available": await trader.get_current_available_balance(),
            "wallet": await trader.get_current_wallet_balance()}

"""


def run_scenario(body: str) -> dict:
    return scenarios.run_scenario(PRELUDE, body, scenarios.OWN_FAKES)


def test_a_stop_entry_the_venue_triggers_is_booked_like_any_entry_on_okx_swaps():
    # OKX's algo order waits untriggered; triggered, it places an order that
    # carries the stop's algoClOrdId, filled at the mark price.
    result = run_scenario("""
        async def main():
            strategy = Trading()
            okx, running = await live_run("okx_linear", strategy)
            trader = strategy.trader
            out = {}
            for name, side, trigger, direction, mark in (("up", OrderSide.Buy, 30500.0, Direction.Up, "30520"),
                                                         ("down", OrderSide.Sell, 29500.0, Direction.Down, "29480")):
                before = await books(trader)
                entry = await trader.entry(OrderParams(name, side, 0.01, stop=StopParams(trigger, direction)))
                cid = entry.client_order_id
                await wait_for(lambda: cid in held("okx_linear", okx)["conditional"])
                waiting = (await books(trader), held("okx_linear", okx))
                trigger_waiting("okx_linear", okx, mark)
                await wait_for(lambda: any(t["id"] == name for t in strategy.opened))
                await asyncio.sleep(0.2)
                out[name] = {"cid": cid, "statuses": strategy.statuses(cid), "before": before,
                             "waiting": waiting[0], "venue_waiting": waiting[1],
                             "opened": [t for t in strategy.opened if t["id"] == name],
                             "held": await books(trader), "venue_held": held("okx_linear", okx)}
                await trader.close(name, OrderSize(OrderSizeUnit.Base, 0.01))
                await wait_for(lambda: any(t["id"] == name for t in strategy.closed))
                await asyncio.sleep(0.2)
            sent = [json.loads(r.body) for r in okx.requests
                    if r.method == "POST" and r.path in ("/api/v5/trade/order", "/api/v5/trade/order-algo")]
            out["end"] = {"books": await books(trader), "venue": held("okx_linear", okx)}
            outcome = await interrupt(running)
            report({"outcome": repr(outcome), "sent": sent, **out})
        asyncio.run(main())
    """)
    assert result["outcome"] == "None"
    # Each stop once to the algo endpoint, a conditional market order of 1 contract; each close at the market.
    assert [(s["side"], s["ordType"], s["sz"], s.get("slTriggerPx")) for s in result["sent"]] == [
        ("buy", "conditional", "1", "30500"), ("sell", "market", "1", None),
        ("sell", "conditional", "1", "29500"), ("buy", "market", "1", None)]
    for name, price, position in (("up", 30520.0, 0.01), ("down", 29480.0, -0.01)):
        booked = result[name]
        # Untriggered: the venue holds the stop alone; the books hold and reserve nothing.
        assert booked["venue_waiting"] == {"orders": [], "conditional": [booked["cid"]], "position": 0.0}, name
        assert booked["waiting"] == booked["before"], name
        assert booked["statuses"][-1] == "filled", name
        assert booked["opened"] == [{"id": name, "quantity": 0.01, "price": price}], name
        # Triggered and filled: the position on both sides, its margin held back.
        assert booked["held"]["position"] == booked["venue_held"]["position"] == position, name
        assert booked["venue_held"]["orders"] == booked["venue_held"]["conditional"] == [], name
        assert booked["held"]["available"] < booked["held"]["wallet"] - 290.0, name
    end = result["end"]
    assert end["venue"] == {"orders": [], "conditional": [], "position": 0.0}
    assert end["books"]["position"] == 0.0
    assert abs(end["books"]["available"] - end["books"]["wallet"]) < 1e-9


@pytest.mark.parametrize("market, refusal", [
    ("gate_io_spot", "Stop entries are refused on gate_io_spot"),
    ("kucoin_spot", "KucoinSpot takes no stop orders"),
])
def test_a_stop_entry_whose_trigger_cannot_be_followed_is_refused_before_anything_is_sent(market, refusal):
    # Gate.io spot places no stop through its order endpoint, and KuCoin spot
    # takes none there.
    result = run_scenario(f"""
        async def main():
            strategy = Trading()
            fake, running = await live_run("{market}", strategy)
            trader = strategy.trader
            before = await books(trader)
            refused = []
            for name, side, trigger, direction in (("up", OrderSide.Buy, 30500.0, Direction.Up),
                                                   ("down", OrderSide.Sell, 29500.0, Direction.Down)):
                refused.append(await refusal_of(trader, OrderParams(name, side, 0.01,
                                                                    stop=StopParams(trigger, direction))))
            await asyncio.sleep(0.3)
            sent = [(r.method, r.path) for r in fake.requests if r.method in ("POST", "DELETE")
                    and "bullet" not in r.path]
            after = await books(trader)
            # The id is free: a plain entry under it goes out.
            entry = await trader.entry(OrderParams("up", OrderSide.Buy, 0.01, limit=29000.0))
            await asyncio.sleep(0.3)
            outcome = await interrupt(running)
            report({{"outcome": repr(outcome), "refused": refused, "sent": sent, "before": before, "after": after,
                    "venue": held("{market}", fake), "entry": entry.client_order_id}})
        asyncio.run(main())
    """)
    assert result["outcome"] == "None"
    assert len(result["refused"]) == 2
    for text in result["refused"]:
        assert text is not None and refusal in text, result["refused"]
    # Nothing reached the venue before the plain entry; the books are as they were.
    assert result["sent"] == [], result["sent"]
    assert result["after"] == result["before"]
    assert result["venue"] == {"orders": [result["entry"]], "conditional": [], "position": 0.0}


@pytest.mark.parametrize("market", ["okx_linear", "gate_io_linear"])
@pytest.mark.parametrize("take_profit", [False, True], ids=["stop_loss", "stop_loss_and_take_profit"])
def test_a_flip_withdraws_the_old_entrys_exits_at_the_venue(market, take_profit):
    # e1 long with a stop loss (and a take profit); e2 short flips it. The
    # venue must be left holding nothing of e1: a stop loss left there is not
    # reduce-only one way and, once the price falls through it, sells again.
    result = run_scenario(f"""
        async def main():
            strategy = Trading()
            fake, running = await live_run("{market}", strategy)
            trader = strategy.trader
            await trader.entry(OrderParams("e1", OrderSide.Buy, 0.01))
            await wait_for(lambda: strategy.booked(strategy.opened) >= 0.01 - 1e-9)
            await trader.exit("e1", OrderSize(OrderSizeUnit.Base, 0.01), sl=29500.0,
                              tp=30500.0 if {take_profit} else None)
            await wait_for(lambda: len(held("{market}", fake)["conditional"]) == 1 and
                           len(held("{market}", fake)["orders"]) == (1 if {take_profit} else 0))
            exits = held("{market}", fake)
            await trader.entry(OrderParams("e2", OrderSide.Sell, 0.01))
            await wait_for(lambda: any(t["id"] == "e1" for t in strategy.closed) and
                           any(t["id"] == "e2" for t in strategy.opened))
            await asyncio.sleep(0.5)
            settled = held("{market}", fake)
            trigger_waiting("{market}", fake, "29400")
            await asyncio.sleep(0.5)
            after = {{"venue": held("{market}", fake), "books": await books(trader)}}
            outcome = await interrupt(running)
            report({{"outcome": repr(outcome), "exits": exits, "settled": settled, "after": after["venue"],
                    "books": after["books"], "opened": strategy.opened, "closed": strategy.closed}})
        asyncio.run(main())
    """)
    assert result["outcome"] == "None"
    assert result["exits"]["position"] == 0.01
    # The flip: e1 closed whole, e2 opened short.
    assert [(t["id"], t["quantity"]) for t in result["closed"]] == [("e1", 0.01)]
    assert [(t["id"], t["quantity"]) for t in result["opened"]] == [("e1", 0.01), ("e2", 0.01)]
    # Nothing of e1 is left at the venue once the books settled ...
    assert result["settled"]["orders"] == [] and result["settled"]["conditional"] == [], \
        {"settled": result["settled"], "after the price fell through the old stop": result["after"]}
    # ... so the price through the old stop sells nothing more: the venue holds the books' short.
    assert result["books"]["position"] == -0.01
    assert result["after"] == {"orders": [], "conditional": [], "position": -0.01}, result["after"]


@pytest.mark.parametrize("market", ["okx_linear", "gate_io_linear"])
def test_a_close_withdraws_the_exits_stop_loss_at_the_venue(market):
    # The clean-up after a close cancels the exit's stop loss by its client
    # id; Gate.io keeps no client id on a trigger order, so its client finds
    # the trigger order by the id it was placed under.
    result = run_scenario(f"""
        async def main():
            strategy = Trading()
            fake, running = await live_run("{market}", strategy)
            trader = strategy.trader
            await trader.entry(OrderParams("e1", OrderSide.Buy, 0.01))
            await wait_for(lambda: strategy.booked(strategy.opened) >= 0.01 - 1e-9)
            await trader.exit("e1", OrderSize(OrderSizeUnit.Base, 0.01), sl=29500.0)
            await wait_for(lambda: len(held("{market}", fake)["conditional"]) == 1)
            await strategy.close_entry()
            await asyncio.sleep(0.3)
            settled = held("{market}", fake)
            trigger_waiting("{market}", fake, "29400")
            await asyncio.sleep(0.5)
            after = {{"venue": held("{market}", fake), "books": await books(trader)}}
            outcome = await interrupt(running)
            report({{"outcome": repr(outcome), "settled": settled, **after}})
        asyncio.run(main())
    """)
    assert result["outcome"] == "None"
    assert result["settled"] == {"orders": [], "conditional": [], "position": 0.0}, result
    assert result["books"]["position"] == 0.0
    assert result["venue"] == {"orders": [], "conditional": [], "position": 0.0}, result["venue"]


GATEIO_PRELUDE = """
FUTURES = "/v4/ws/futures/usdt"

def trigger_orders(fake):
    # The venue's price-triggered orders still waiting, by Gate.io's id.
    return [o["id"] for o in fake.venue.command({"cmd": "account_state"})["price_orders"]]

def trigger_sessions(fake):
    return [s for s in sessions_on(fake, FUTURES) if any(t.startswith("futures.autoorders.") for t in s["topics"])]

async def long_with_stop_loss(strategy, fake, before_exit=lambda: None):
    # e1 long 0.01 (100 contracts), its stop loss waiting at the venue: the
    # trigger order's id (None when it fired at once).
    trader = strategy.trader
    await trader.entry(OrderParams("e1", OrderSide.Buy, 0.01))
    await wait_for(lambda: strategy.booked(strategy.opened) >= 0.01 - 1e-9)
    before_exit()
    await trader.exit("e1", OrderSize(OrderSizeUnit.Base, 0.01), sl=29500.0)
    await wait_for(lambda: len(trigger_orders(fake)) == 1 or any(
        o["finish_as"] == "succeeded" for o in fake.venue.price_orders_finished["usdt"]))
    waiting = trigger_orders(fake)
    return waiting[0] if waiting else None

def reply_after_pushes(fake, fire=False, first="autoorders"):
    # The next trigger order's placement is answered 300 ms after what
    # Gate.io pushes of it; fired, it triggers and fills before the reply.
    fake.script("/api/v4/futures/usdt/price_orders",
                {"method": "POST", "reply_after_s": 0.3, **({"fire": True, "first": first} if fire else {})})

def of_nobody(strategy):
    # The updates that reached on_order_update with no client order id.
    return [u for u in strategy.updates if u["cid"] == ""]

def told_untriggered(strategy):
    return sorted({u["cid"] for u in strategy.updates if u["status"] == "untriggered"})

# A stop of each kind as a scenario places it, triggers it and reads what
# it booked: the stop entry "up" at 30500 (filled at 30520) opens a long,
# the exit's stop loss of the long e1 at 29500 (filled at 29400) closes it.
STOP_KINDS = {
    "stop_entry": {"mark": "30520", "booked": "opened", "position": 0.01, "trade": "up"},
    "stop_loss": {"mark": "29400", "booked": "closed", "position": 0.0, "trade": "e1"},
}

async def place_stop(kind, strategy, fake, before=lambda: None):
    # Places the stop of `kind` (`before` just ahead of its placement).
    trader = strategy.trader
    if kind == "stop_entry":
        before()
        await trader.entry(OrderParams("up", OrderSide.Buy, 0.01, stop=StopParams(30500.0, Direction.Up)))
        await wait_for(lambda: len(trigger_orders(fake)) == 1 or held("gate_io_linear", fake)["position"] != 0.0)
    else:
        await long_with_stop_loss(strategy, fake, before)
"""


def run_gateio(body: str) -> dict:
    return scenarios.run_scenario(PRELUDE + GATEIO_PRELUDE, body, scenarios.OWN_FAKES)


@pytest.mark.parametrize("first", ["autoorders", "orders"])
def test_a_gateio_stop_loss_that_fires_is_booked_as_the_exits_close(first):
    # Gate.io finishes the trigger order "succeeded" naming in trade_id the
    # order it placed (its own id, source text "api"), which fills at the
    # mark price: whichever of the two pushes comes first, the books close e1
    # once, at that price, and end flat as the venue.
    result = run_gateio(f"""
        async def main():
            strategy = Trading()
            fake, running = await live_run("gate_io_linear", strategy)
            trader = strategy.trader
            trigger = await long_with_stop_loss(strategy, fake)
            fake.venue.command({{"cmd": "set_mark_price", "contract": "BTC_USDT", "price": "29400"}})
            fired = fake.venue.command({{"cmd": "trigger_price_order", "id": trigger, "first": "{first}"}})
            await wait_for(lambda: strategy.booked(strategy.closed) >= 0.01 - 1e-9)
            await asyncio.sleep(0.5)
            outcome_books = await books(trader)
            outcome = await interrupt(running)
            report({{"outcome": repr(outcome), "fired": fired, "closed": strategy.closed,
                    "books": outcome_books, "venue": held("gate_io_linear", fake)}})
        asyncio.run(main())
    """)
    assert result["outcome"] == "None"
    assert result["fired"]["pushed"] >= 1
    # One closed trade, at the fill price of the placed order (the mark price it fell to).
    assert [(t["id"], t["quantity"], t["entry"], t["exit"]) for t in result["closed"]] == [("e1", 0.01, 30000.0,
                                                                                            29400.0)]
    assert result["books"]["position"] == 0.0
    assert abs(result["books"]["available"] - result["books"]["wallet"]) < 1e-9
    assert result["venue"] == {"orders": [], "conditional": [], "position": 0.0}


def test_a_gateio_stop_entry_is_booked_when_gateio_triggers_it():
    # The trigger order waits; triggered, the order it places fills at the
    # mark price and is booked as the entry, as on the other venues.
    result = run_gateio("""
        async def main():
            strategy = Trading()
            fake, running = await live_run("gate_io_linear", strategy)
            trader = strategy.trader
            out = {}
            for name, side, trigger, direction, mark in (("up", OrderSide.Buy, 30500.0, Direction.Up, "30520"),
                                                         ("down", OrderSide.Sell, 29500.0, Direction.Down, "29480")):
                entry = await trader.entry(OrderParams(name, side, 0.01, stop=StopParams(trigger, direction)))
                await wait_for(lambda: len(trigger_orders(fake)) == 1)
                waiting = held("gate_io_linear", fake)
                fake.venue.command({"cmd": "set_mark_price", "contract": "BTC_USDT", "price": mark})
                fake.venue.command({"cmd": "trigger_price_order", "id": trigger_orders(fake)[0]})
                await wait_for(lambda: any(t["id"] == name for t in strategy.opened))
                await asyncio.sleep(0.2)
                out[name] = {"waiting": waiting, "statuses": strategy.statuses(entry.client_order_id),
                             "opened": [t for t in strategy.opened if t["id"] == name],
                             "books": await books(trader), "venue": held("gate_io_linear", fake)}
                await trader.close(name, OrderSize(OrderSizeUnit.Base, 0.01))
                await wait_for(lambda: any(t["id"] == name for t in strategy.closed))
                await asyncio.sleep(0.2)
            out["end"] = {"books": await books(trader), "venue": held("gate_io_linear", fake)}
            outcome = await interrupt(running)
            report({"outcome": repr(outcome), **out})
        asyncio.run(main())
    """)
    assert result["outcome"] == "None"
    for name, price, position in (("up", 30520.0, 0.01), ("down", 29480.0, -0.01)):
        booked = result[name]
        assert booked["waiting"]["position"] == 0.0 and len(booked["waiting"]["conditional"]) == 1, name
        assert booked["statuses"][-2:] == ["triggered", "filled"], booked["statuses"]
        assert booked["opened"] == [{"id": name, "quantity": 0.01, "price": price}], name
        assert booked["books"]["position"] == booked["venue"]["position"] == position, name
        assert booked["venue"]["orders"] == booked["venue"]["conditional"] == [], name
    assert result["end"]["venue"] == {"orders": [], "conditional": [], "position": 0.0}
    assert result["end"]["books"]["position"] == 0.0
    assert abs(result["end"]["books"]["available"] - result["end"]["books"]["wallet"]) < 1e-9


@pytest.mark.parametrize("finish_as, status", [("cancelled", "cancelled"), ("failed", "rejected")])
def test_a_gateio_stop_entry_that_gateio_ends_unfilled_leaves_the_books(finish_as, status):
    # Cancelled in Gate.io's app, or failed at its trigger: only
    # futures.autoorders tells it. The strategy is told, the waiting entry
    # leaves the books with what it reserved, and the buy side takes a new entry.
    result = run_gateio(f"""
        async def main():
            strategy = Trading()
            fake, running = await live_run("gate_io_linear", strategy)
            trader = strategy.trader
            before = await books(trader)
            entry = await trader.entry(OrderParams("s1", OrderSide.Buy, 0.01, stop=StopParams(30500.0, Direction.Up)))
            await wait_for(lambda: len(trigger_orders(fake)) == 1)
            ended = fake.venue.command({{"cmd": "end_price_order", "id": trigger_orders(fake)[0],
                                        "finish_as": "{finish_as}", "reason": "ended at the venue"}})
            await wait_for(lambda: "{status}" in strategy.statuses(entry.client_order_id))
            await asyncio.sleep(0.2)
            after = await books(trader)
            again = await trader.entry(OrderParams("s2", OrderSide.Buy, 0.01, stop=StopParams(30500.0, Direction.Up)))
            await wait_for(lambda: len(trigger_orders(fake)) == 1)
            outcome = await interrupt(running)
            report({{"outcome": repr(outcome), "ended": ended, "statuses": strategy.statuses(entry.client_order_id),
                    "before": before, "after": after, "again": again.client_order_id,
                    "venue": held("gate_io_linear", fake)}})
        asyncio.run(main())
    """)
    assert result["outcome"] == "None"
    assert result["ended"]["pushed"] == 1
    assert result["statuses"][-1] == status
    assert result["after"] == result["before"]
    # The venue holds the new stop entry alone, as the books do.
    assert result["venue"]["orders"] == [] and len(result["venue"]["conditional"]) == 1
    assert result["venue"]["position"] == 0.0


@pytest.mark.parametrize("finish_as", ["cancelled", "failed"])
def test_a_gateio_stop_loss_that_gateio_ends_unfilled_leaves_the_exits(finish_as):
    # The exit's stop loss ended at the venue: the books drop it, so the
    # close that follows withdraws nothing more at the venue.
    result = run_gateio(f"""
        async def main():
            strategy = Trading()
            fake, running = await live_run("gate_io_linear", strategy)
            trader = strategy.trader
            trigger = await long_with_stop_loss(strategy, fake)
            fake.venue.command({{"cmd": "end_price_order", "id": trigger, "finish_as": "{finish_as}"}})
            await asyncio.sleep(0.5)
            mark = len(fake.requests)
            await strategy.close_entry()
            withdrawn = [(r.method, r.path) for r in fake.requests[mark:] if r.method == "DELETE"]
            outcome = await interrupt(running)
            report({{"outcome": repr(outcome), "withdrawn": withdrawn, "closed": strategy.closed,
                    "books": await books(trader), "venue": held("gate_io_linear", fake)}})
        asyncio.run(main())
    """)
    assert result["outcome"] == "None"
    assert result["withdrawn"] == []
    assert [(t["id"], t["quantity"]) for t in result["closed"]] == [("e1", 0.01)]
    assert result["books"]["position"] == 0.0
    assert result["venue"] == {"orders": [], "conditional": [], "position": 0.0}


def test_a_gateio_stop_loss_that_fires_while_the_stream_is_down_is_asked_for_after_it_reconnects():
    # The stream misses both pushes; once back, the engine asks the trigger
    # order (price_orders/{id}) and the order of its trade_id, and books the close.
    result = run_gateio("""
        async def main():
            strategy = Trading()
            fake, running = await live_run("gate_io_linear", strategy)
            trader = strategy.trader
            trigger = await long_with_stop_loss(strategy, fake)
            first = [s["conn_id"] for s in trigger_sessions(fake)]
            fake.venue.command({"cmd": "stream_outage", "path": FUTURES, "seconds": 1.0})
            await wait_for(lambda: not sessions_on(fake, FUTURES))
            fake.venue.command({"cmd": "set_mark_price", "contract": "BTC_USDT", "price": "29400"})
            fired = fake.venue.command({"cmd": "trigger_price_order", "id": trigger})
            await wait_for(lambda: any(s["conn_id"] not in first for s in trigger_sessions(fake)))
            await wait_for(lambda: strategy.booked(strategy.closed) >= 0.01 - 1e-9)
            await asyncio.sleep(0.3)
            asked = [r.path for r in fake.requests if r.method == "GET" and "orders/" in r.path]
            outcome = await interrupt(running)
            report({"outcome": repr(outcome), "fired": fired, "trigger": trigger, "asked": asked,
                    "closed": strategy.closed, "books": await books(trader), "venue": held("gate_io_linear", fake)})
        asyncio.run(main())
    """)
    assert result["outcome"] == "None"
    assert result["fired"]["pushed"] == 0
    assert f"/api/v4/futures/usdt/price_orders/{result['trigger']}" in result["asked"]
    assert f"/api/v4/futures/usdt/orders/{result['fired']['trade_id']}" in result["asked"]
    assert [(t["id"], t["quantity"], t["exit"]) for t in result["closed"]] == [("e1", 0.01, 29400.0)]
    assert result["books"]["position"] == 0.0
    assert result["venue"] == {"orders": [], "conditional": [], "position": 0.0}


# What each stop of STOP_KINDS leaves once booked: the position, and the trades of that kind.
BOOKED = {"stop_entry": (0.01, [{"id": "up", "quantity": 0.01, "price": 30520.0}]),
          "stop_loss": (0.0, [{"id": "e1", "quantity": 0.01, "entry": 30000.0, "exit": 29400.0}])}


# Gate.io's answer to a placement it may have carried out (HTTP 503 with its
# SERVER_ERROR body): of unknown outcome.
LOST_REPLY = {"method": "POST", "status": 503, "label": "SERVER_ERROR", "message": "Internal server error"}
PRICE_ORDERS = "/api/v4/futures/usdt/price_orders"

# How a stop's placement is answered after Gate.io pushed its trigger order:
# 300 ms late, or HTTP 503 (the reply lost, the trigger order made).
REPLIES = {"late": "lambda: reply_after_pushes(fake)",
           "lost_503": f"lambda: fake.script({PRICE_ORDERS!r}, {{'executed': True, **{LOST_REPLY!r}}})"}


@pytest.mark.parametrize("reply", REPLIES)
@pytest.mark.parametrize("kind", ["stop_entry", "stop_loss"])
def test_a_gateio_stop_pushed_before_its_reply_is_told_waiting_under_its_own_id(kind, reply):
    # Gate.io pushes the new trigger order before the placement's reply names
    # it: the stop is still told untriggered under its client order id, no
    # update of nobody reaches the strategy, and once triggered it is booked
    # once, at the fill price. A lost reply names nothing: the run asks
    # Gate.io's waiting trigger orders for the one the placement made (no
    # client id is kept on it) and books the stop as placed, never sending it again.
    result = run_gateio(f"""
        async def main():
            strategy = Trading()
            fake, running = await live_run("gate_io_linear", strategy)
            trader = strategy.trader
            kind = STOP_KINDS["{kind}"]
            await place_stop("{kind}", strategy, fake, {REPLIES[reply]})
            await wait_for(lambda: told_untriggered(strategy))
            await asyncio.sleep(0.5)
            waiting = {{"told": told_untriggered(strategy), "venue": held("gate_io_linear", fake),
                       "nobody": of_nobody(strategy)}}
            stop = waiting["told"][0]
            fake.venue.command({{"cmd": "set_mark_price", "contract": "BTC_USDT", "price": kind["mark"]}})
            trigger_waiting("gate_io_linear", fake, kind["mark"])
            await wait_for(lambda: any(t["id"] == kind["trade"] for t in getattr(strategy, kind["booked"])))
            await asyncio.sleep(0.5)
            asked = [[r.method, r.params.get("status")] for r in fake.requests if r.path == {PRICE_ORDERS!r}]
            outcome_books = await books(trader)
            outcome = await interrupt(running)
            report({{"outcome": repr(outcome), "waiting": waiting, "statuses": strategy.statuses(stop),
                    "booked": getattr(strategy, kind["booked"]), "nobody": of_nobody(strategy), "asked": asked,
                    "books": outcome_books, "open": strategy.open_orders(), "venue": held("gate_io_linear", fake)}})
        asyncio.run(main())
    """)
    position, booked = BOOKED[kind]
    assert result["outcome"] == "None"
    waiting = result["waiting"]
    # Waiting: told under its own id alone; the venue holds it, nothing of it reached the strategy as nobody's.
    assert len(waiting["told"]) == 1 and waiting["told"][0].startswith("t-"), waiting
    assert waiting["nobody"] == [] and len(waiting["venue"]["conditional"]) == 1
    assert result["asked"] == [["POST", None]] + ([["GET", "open"]] if reply == "lost_503" else []), result["asked"]
    assert result["statuses"][0] == "untriggered" and result["statuses"][-2:] == ["triggered", "filled"], \
        result["statuses"]
    assert result["statuses"].count("filled") == 1
    assert result["booked"] == booked
    assert result["nobody"] == []
    assert result["books"]["position"] == result["venue"]["position"] == position
    assert result["open"] == result["venue"]["orders"] == result["venue"]["conditional"] == []


@pytest.mark.parametrize("first", ["autoorders", "orders"])
@pytest.mark.parametrize("kind", ["stop_entry", "stop_loss"])
def test_a_gateio_stop_that_fires_before_its_reply_is_booked_once(kind, first):
    # The price is past the trigger already: Gate.io triggers the new trigger
    # order and fills the order it places before the placement's reply goes
    # (300 ms after the pushes). The stop is booked once, at the fill price,
    # and the books end holding what the venue holds.
    result = run_gateio(f"""
        async def main():
            strategy = Trading()
            fake, running = await live_run("gate_io_linear", strategy)
            trader = strategy.trader
            kind = STOP_KINDS["{kind}"]
            def fire_at_once():
                fake.venue.command({{"cmd": "set_mark_price", "contract": "BTC_USDT", "price": kind["mark"]}})
                reply_after_pushes(fake, fire=True, first="{first}")
            await place_stop("{kind}", strategy, fake, fire_at_once)
            await wait_for(lambda: any(t["id"] == kind["trade"] for t in getattr(strategy, kind["booked"])))
            await asyncio.sleep(1.0)
            stop = told_untriggered(strategy)
            fired = {{"booked": getattr(strategy, kind["booked"]), "books": await books(trader),
                     "venue": held("gate_io_linear", fake), "told": stop,
                     "statuses": strategy.statuses(stop[0]) if stop else [], "nobody": of_nobody(strategy)}}
            if kind["position"]:
                await trader.close(kind["trade"], OrderSize(OrderSizeUnit.Base, 0.01))
            await asyncio.sleep(0.5)
            end = {{"books": await books(trader), "venue": held("gate_io_linear", fake)}}
            outcome = await interrupt(running)
            report({{"outcome": repr(outcome), "fired": fired, "end": end}})
        asyncio.run(main())
    """)
    position, booked = BOOKED[kind]
    assert result["outcome"] == "None"
    fired = result["fired"]
    assert fired["booked"] == booked
    assert fired["books"]["position"] == fired["venue"]["position"] == position
    assert fired["venue"]["orders"] == fired["venue"]["conditional"] == []
    # Told under its own id, in order, once each; nothing as nobody's.
    assert len(fired["told"]) == 1, fired
    assert fired["statuses"] == ["untriggered", "triggered", "filled"], fired["statuses"]
    assert fired["nobody"] == []
    end = result["end"]
    assert end["venue"] == {"orders": [], "conditional": [], "position": 0.0}
    assert end["books"]["position"] == 0.0
    assert abs(end["books"]["available"] - end["books"]["wallet"]) < 1e-9


@pytest.mark.parametrize("kind", ["stop_entry", "stop_loss"])
def test_the_order_a_gateio_stop_placed_pushed_first_reaches_the_strategy_once(kind):
    # The placed order's push comes before the trigger order's: it is told
    # once, as the stop, and never as an order of nobody.
    result = run_gateio(f"""
        async def main():
            strategy = Trading()
            fake, running = await live_run("gate_io_linear", strategy)
            trader = strategy.trader
            kind = STOP_KINDS["{kind}"]
            await place_stop("{kind}", strategy, fake)
            await wait_for(lambda: told_untriggered(strategy))
            stop = told_untriggered(strategy)[0]
            fake.venue.command({{"cmd": "set_mark_price", "contract": "BTC_USDT", "price": kind["mark"]}})
            fired = fake.venue.command({{"cmd": "trigger_price_order", "id": trigger_orders(fake)[0],
                                        "first": "orders"}})
            await wait_for(lambda: any(t["id"] == kind["trade"] for t in getattr(strategy, kind["booked"])))
            await asyncio.sleep(4.0)  # past any wait for a trigger order to name it
            outcome_books = await books(trader)
            outcome = await interrupt(running)
            report({{"outcome": repr(outcome), "fired": fired, "statuses": strategy.statuses(stop),
                    "filled": [u for u in strategy.updates if u["status"] == "filled"],
                    "nobody": of_nobody(strategy), "booked": getattr(strategy, kind["booked"]),
                    "books": outcome_books, "venue": held("gate_io_linear", fake)}})
        asyncio.run(main())
    """)
    position = BOOKED[kind][0]
    assert result["outcome"] == "None"
    assert result["fired"]["pushed"] >= 1
    assert result["nobody"] == []
    assert result["statuses"][-2:] == ["triggered", "filled"] and result["statuses"].count("filled") == 1
    # The market entry e1 of the stop loss's scenario filled too, under its own id.
    assert len(result["filled"]) == (1 if kind == "stop_entry" else 2), result["filled"]
    assert len(result["booked"]) == 1
    assert result["books"]["position"] == result["venue"]["position"] == position
    assert result["venue"]["orders"] == result["venue"]["conditional"] == []


def test_a_gateio_stop_entry_answered_503_that_gateio_did_not_take_fails_and_leaves_the_books():
    # Gate.io answers 503 without having made the trigger order: neither of
    # its lists holds it, so the entry raises, and nothing is held on either side.
    result = run_gateio(f"""
        async def main():
            strategy = Trading()
            fake, running = await live_run("gate_io_linear", strategy)
            trader = strategy.trader
            before = await books(trader)
            fake.script({PRICE_ORDERS!r}, {LOST_REPLY!r})
            raised = await refusal_of(trader, OrderParams("up", OrderSide.Buy, 0.01,
                                                          stop=StopParams(30500.0, Direction.Up)))
            await asyncio.sleep(0.3)
            asked = [[r.method, r.params.get("status")] for r in fake.requests if r.path == {PRICE_ORDERS!r}]
            after = await books(trader)
            outcome = await interrupt(running)
            report({{"outcome": repr(outcome), "raised": raised, "asked": asked, "before": before, "after": after,
                    "open": strategy.open_orders(), "venue": held("gate_io_linear", fake)}})
        asyncio.run(main())
    """)
    assert result["outcome"] == "None"
    assert result["raised"] is not None and "does not hold" in result["raised"], result["raised"]
    # Sent once; both lists asked, twice.
    assert result["asked"] == [["POST", None]] + [["GET", "open"], ["GET", "finished"]] * 2, result["asked"]
    assert result["after"] == result["before"]
    assert result["open"] == []
    assert result["after"]["position"] == result["venue"]["position"] == 0.0
    assert result["venue"] == {"orders": [], "conditional": [], "position": 0.0}
