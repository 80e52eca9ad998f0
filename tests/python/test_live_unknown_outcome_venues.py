"""Live runs whose placements get no clear answer on Bybit linear, OKX spot,
linear and inverse swaps, Binance spot, KuCoin spot and Gate.io spot and
USDT futures, end to end against their fakes: the venue carries the order
out (it fills, its pushes go out) and then answers with its own server
failure, a code it documents as of unknown outcome, nothing in time, or a
cut connection. The run asks for the order by its client order id instead
of taking it for refused, books what the venue holds and never sends it
twice; an order the venue did not take fails with the books untouched; one
the venue cannot be asked about either is kept in the books as waiting and
settled once the venue answers again. Each scenario ends by asking the fake
what it still holds and what position (on spot: what coins) it counts,
against the run's books. Each runs in a fresh interpreter that serves the
fakes on its own event loop and steers them while the run goes on."""

import textwrap

import pytest

from tests import scenarios
from tests.scenarios import assert_books_equal_the_venue

# Per market: the fake (by venue) and how the run reaches it (hosts, the
# secret's exchange and network, the run's mode and exchange), the run's
# pair, capital, fee and order quantity (in the base coin, or USD of an
# inverse swap), where the venue takes orders, stops (none where the market
# places no exit's stop loss here) and answers about one order, the private
# stream that tells the run of its orders, and the venue's own answers to a
# placement whose outcome it does not know: its body for a server failure
# (HTTP 503 or 500) and the codes it documents as "execution status unknown".
BTC_USDT = {"base": "BTC", "quote": "USDT", "capital": 1000.0, "quantity": 0.01}
OKX = {
    "venue": "okx", "hosts": ("aws.okx.com", "www.okx.com", "wsaws.okx.com", "wspap.okx.com"), "network": "mainnet",
    "mode": "Live", "orders": "/api/v5/trade/order", "stops": "/api/v5/trade/order-algo",
    "query": "/api/v5/trade/order", "stream": "/ws/v5/private",
    # docs-v5 "Error Code", REST API, Public: 50001 under HTTP 503, 50004 under HTTP 400.
    "server_failure": {"status": 503, "code": "50001", "msg": "Service temporarily unavailable. Please try again later."},
    "unknown_codes": {"50004": {"status": 400, "code": "50004",
                                "msg": "API endpoint request timeout (does not mean that the request was successful "
                                       "or failed, please check the request result)"}},
}
GATEIO = {
    # A LiveTestnet run trades on the testnet hosts and reads its pair's
    # rules from the mainnet host; a Live run trades on the main hosts.
    "hosts": ("api-testnet.gateapi.io", "ws-testnet.gate.com", "fx-api.gateio.ws", "api.gateio.ws"), "stops": None,
    # APIv4 "Error handling": label SERVER_ERROR, "Internal server error", under HTTP 500.
    "server_failure": {"status": 500, "label": "SERVER_ERROR", "message": "Internal server error"},
    "unknown_codes": {},
}
MARKETS = {
    "bybit_linear": {
        **BTC_USDT, "venue": "bybit", "hosts": None, "secret": "bybit_linear", "network": "testnet",
        "mode": "LiveTestnet", "exchange": "BybitLinear", "fee": 0.00055, "orders": "/v5/order/create",
        "stops": "/v5/order/create", "query": "/v5/order/realtime", "stream": "/v5/private",
        # docs/v5/error: 10016 "internal server error; service is restarting", 10000 "Server Timeout".
        "server_failure": {"status": 503, "retCode": 10016, "retMsg": "Internal server error."},
        "unknown_codes": {"10000": {"retCode": 10000, "retMsg": "Server Timeout"}},
    },
    "okx_linear": {**BTC_USDT, **OKX, "secret": "okx_linear", "exchange": "OkxLinear", "fee": 0.0005,
                   "inst": "BTC-USDT-SWAP", "contract": "0.01"},
    "okx_inverse": {**OKX, "secret": "okx_inverse", "exchange": "OkxInverse", "base": "BTC", "quote": "USD",
                    "capital": 0.5, "fee": 0.0005, "quantity": 100.0, "inst": "BTC-USD-SWAP", "contract": "100"},
    "okx_spot": {**BTC_USDT, **OKX, "secret": "okx_spot", "exchange": "OkxSpot", "fee": 0.001, "inst": "BTC-USDT"},
    "binance_spot": {
        **BTC_USDT, "venue": "binance",
        "hosts": ("api.binance.com", "testnet.binance.vision", "stream.binance.com", "ws-api.binance.com",
                  "ws-api.testnet.binance.vision"),
        "secret": "binance_spot", "network": "testnet", "mode": "LiveTestnet", "exchange": "BinanceSpot",
        "fee": 0.001,
        "orders": "/api/v3/order", "stops": "/api/v3/order", "query": "/api/v3/order", "stream": "/ws-api/v3",
        # "HTTP 5XX return codes are used for internal errors ... the execution status is UNKNOWN";
        # -1007 TIMEOUT "... execution status unknown".
        "server_failure": {"status": 503, "code": -1000, "msg": "An unknown error occurred while processing the request."},
        "unknown_codes": {"-1007": {"status": 400, "code": -1007,
                                    "msg": "Timeout waiting for response from backend server. Send status unknown; "
                                           "execution status unknown."}},
    },
    "kucoin_spot": {
        **BTC_USDT, "venue": "kucoin", "hosts": ("api.kucoin.com", "ws-api-spot.kucoin.com"), "secret": "kucoin_spot",
        "network": "mainnet", "mode": "Live", "exchange": "KucoinSpot", "fee": 0.001, "orders": "/api/v1/hf/orders",
        "stops": None, "query": "/api/v1/hf/orders/client-order/*", "stream": "/",
        # docs "Errors Code": HTTP 500 "Internal Server Error", and its code 500000 in the body of any status.
        "server_failure": {"status": 500, "code": "500000", "msg": "Internal Server Error"},
        "unknown_codes": {"500000": {"status": 200, "code": "500000", "msg": "Internal Server Error"}},
    },
    "gate_io_spot": {**BTC_USDT, **GATEIO, "venue": "gateio_spot", "secret": "gate_io_spot", "network": "mainnet",
                     "mode": "Live", "exchange": "GateIoSpot", "fee": 0.002, "orders": "/api/v4/spot/orders",
                     "query": "/api/v4/spot/orders/*", "stream": "/ws/v4/"},
    # Its trigger orders keep no client order id: no stop here.
    "gate_io_linear": {**BTC_USDT, **GATEIO, "venue": "gateio_futures", "secret": "gate_io_linear",
                       "network": "testnet", "mode": "LiveTestnet", "exchange": "GateIoLinear", "fee": 0.0005,
                       "orders": "/api/v4/futures/usdt/orders", "query": "/api/v4/futures/usdt/orders/*",
                       "stream": "/v4/ws/futures/usdt", "contract": "0.0001"},
}

# What each scenario's body starts with: the run on the market M's fake, what
# the fake holds (the client ids of its open orders and of the stops waiting
# for their trigger) and counts (its position in the base coin, or USD, or on
# spot the base coins it holds beyond those it held when the run started),
# and the same of the books.
PRELUDE = """
from decimal import Decimal
from tests.fakes import binance as binance_module
from tests.fakes import okx as okx_module
from tests.fakes.binance import FakeBinance
from tests.fakes.gateio import FakeGateIo
from tests.fakes.kucoin import FakeKucoin
from tests.fakes.okx import FakeOkx
from tests.scenarios import Books, books_against_venue, entry_outcome

def config():
    return RuntimeConfig(getattr(RuntimeMode, M["mode"]), DatahubConfig(), Symbol(M["base"], M["quote"]),
                         getattr(Exchange, M["exchange"]), [Interval.OneMinute], M["fee"], 1.0, M["capital"],
                         OrderSize(OrderSizeUnit.Base, M["quantity"]), candle_length=5, secret_id="s",
                         access_token="tok")

def coins(fake):
    # The base coins a spot account holds.
    if M["venue"] == "okx":
        return Decimal(fake.venue.command({"cmd": "account_state"})["balances"].get(M["base"], "0"))
    if M["venue"] == "binance":
        coin = next(c for c in fake.venue.command({"cmd": "coins"})["coins"] if c["coin"] == M["base"])
        return Decimal(coin["free"]) + Decimal(coin["locked"])
    if M["venue"] == "kucoin":
        return sum(Decimal(a["balance"]) for a in fake.venue.trade_accounts
                   if a["currency"] == M["base"] and a["type"] == "trade")
    held = fake.venue.cross_balances[M["base"]]
    return Decimal(held["available"]) + Decimal(held["freeze"])

FAKES = {"okx": FakeOkx, "binance": FakeBinance, "kucoin": lambda: FakeKucoin("spot"), "gateio_spot": FakeGateIo,
         "gateio_futures": FakeGateIo}
SPOT = M["exchange"].endswith("Spot")
HELD_AT_START = {}

async def live_run(strategy):
    # The fake, the running run and its trader.
    if M["venue"] == "bybit":
        fake, tardis, management = await start_live_fakes(FakeBybit(), M["secret"], bybit_environment)
    else:
        fake, tardis, management = await start_live_fakes(
            FAKES[M["venue"]](), M["secret"], hosts_environment(M["hosts"]), history=(FakeBybit(), bybit_environment),
            network=M["network"], api_passphrase="test-passphrase")
    if M["venue"] == "binance":
        fake.venue.command({"cmd": "set_spot_test_network", "value": True})
    if SPOT:
        HELD_AT_START["coins"] = coins(fake)
    running = await start_live_run(strategy, config(), tardis)
    return fake, running, strategy.trader

def held_orders(fake):
    if M["venue"] == "bybit":
        return sorted(o["orderLinkId"] for o in fake.venue.command({"cmd": "account_state"})["orders"])
    if M["venue"] == "okx":
        state = fake.venue.command({"cmd": "account_state"})
        return sorted([o["clOrdId"] or o["algoClOrdId"] for o in state["orders"]] +
                      [a["algoClOrdId"] for a in state["algos"] if a["state"] == "live"])
    if M["venue"] == "binance":
        return sorted(o["clientOrderId"] for o in fake.venue.command({"cmd": "open_orders"})["orders"]["spot"])
    if M["venue"] == "kucoin":
        return sorted(o["clientOid"] for o in fake.venue.command({"cmd": "open_orders"})["orders"])
    if M["venue"] == "gateio_spot":
        return sorted(o["text"] for o in fake.venue.command({"cmd": "open_orders"})["orders"])
    state = fake.venue.command({"cmd": "account_state"})
    return sorted(o["text"] for o in state["orders"])

def venue_position(fake):
    if SPOT:
        return float(coins(fake) - HELD_AT_START["coins"])
    if M["venue"] == "bybit":
        state = fake.venue.command({"cmd": "account_state"})
        return float(state["positions"].get("linear:BTCUSDT", {"size": "0"})["size"])
    if M["venue"] == "okx":
        contracts = fake.venue.command({"cmd": "account_state"})["positions"].get(M["inst"], "0")
    else:
        contracts = str(fake.venue.command({"cmd": "account_state"})["positions"].get("BTC_USDT", 0))
    return float(Decimal(contracts) * Decimal(M["contract"]))

async def books_position(trader):
    held = await trader.position()
    return held.long.quantity - held.short.quantity

def posts(fake, path):
    return len([r for r in fake.requests if r.method == "POST" and r.path == path])

def stream_sessions(fake):
    return [s for s in sessions_on(fake, M["stream"]) if s["topics"]]

def trigger(fake, client_order_id, price):
    # The market reached the stop at `price`: the venue triggers it, and its order fills there.
    if M["venue"] == "bybit":
        return fake.venue.command({"cmd": "trigger_order", "orderLinkId": client_order_id, "price": str(price)})
    if M["venue"] == "binance":
        binance_module.BOOK_MID[M["base"] + M["quote"]] = Decimal(str(price))
        return fake.venue.command({"cmd": "trigger_stop", "market": "spot", "clientOrderId": client_order_id})
    okx_module.MARK_PRICES[M["inst"]] = str(price)
    return fake.venue.command({"cmd": "trigger_algo", "algoClOrdId": client_order_id})

async def the_end(strategy, fake, running, trader):
    counts = {"order_posts": lambda: posts(fake, M["orders"])}
    if M["stops"]:
        counts["stop_posts"] = lambda: posts(fake, M["stops"])
    return await books_against_venue(strategy, trader, running, lambda: held_orders(fake),
                                     lambda: venue_position(fake), **counts)
"""


def scenario(market: str, body: str, **values) -> dict:
    prelude = scenarios.LIVE_PRELUDE + f"M = {MARKETS[market]!r}\n" + PRELUDE
    prelude += "".join(f"{name} = {value!r}\n" for name, value in values.items())
    return scenarios.run_scenario(prelude, textwrap.dedent(body), scenarios.OWN_FAKES)


def booked(trades: list) -> float:
    return sum(t["quantity"] for t in trades)


# How the fake answers a placement it carried out: the venue's server
# failure, each code it documents as of unknown outcome, no answer within the
# placement's wait, a cut connection.
def lost_answers(market: str) -> dict:
    row = MARKETS[market]
    return {"server-failure": row["server_failure"],
            **{f"code{code}": fault for code, fault in row["unknown_codes"].items()},
            "no-answer": {"hold": 30}, "reset": {"reset": True}}


LOST = [(market, answer) for market in MARKETS for answer in lost_answers(market)]


@pytest.mark.parametrize(("market", "answer"), LOST, ids=[f"{m}-{a}" for m, a in LOST])
def test_a_market_entry_the_venue_filled_but_did_not_answer_is_booked_once(market, answer):
    result = scenario(market, """
        async def main():
            strategy = Books()
            fake, running, trader = await live_run(strategy)
            fake.script(M["orders"], {"method": "POST", "executed": True, **FAULT})
            placed = await entry_outcome(trader, OrderParams("e1", OrderSide.Buy, M["quantity"]))
            books_after_entry = await books_position(trader)
            await asyncio.sleep(0.3)
            end = await the_end(strategy, fake, running, trader)
            report({**end, **placed, "books_after_entry": books_after_entry})
        asyncio.run(main())
    """, FAULT=lost_answers(market)[answer])
    assert "error" not in result, result.get("error")
    held = result["venue"]
    # Bought: all of it, less on spot where the venue took its fee from the coins bought.
    assert 0.99 * MARKETS[market]["quantity"] <= held <= MARKETS[market]["quantity"]
    # The fill is in the books when entry() returns, as for an answered order, and booked once.
    assert result["books_after_entry"] == pytest.approx(held, abs=1e-12)
    assert {t["id"] for t in result["opened"]} == {"e1"}
    assert booked(result["opened"]) == pytest.approx(held, abs=1e-12)
    assert result["order_posts"] == 1
    assert_books_equal_the_venue(result, [], held)


@pytest.mark.parametrize("market", MARKETS)
def test_an_entry_the_venue_did_not_take_fails_and_leaves_the_books_untouched(market):
    result = scenario(market, """
        async def main():
            strategy = Books()
            fake, running, trader = await live_run(strategy)
            before = await strategy.balances()
            fake.script(M["orders"], {"method": "POST", **FAULT})
            placed = await entry_outcome(trader, OrderParams("e1", OrderSide.Buy, M["quantity"]))
            after = await strategy.balances()
            # The side is free: another entry goes out and rests.
            again = await trader.entry(OrderParams("e2", OrderSide.Buy, M["quantity"], limit=29000.0))
            await wait_for(lambda: "created" in strategy.statuses(again.client_order_id))
            end = await the_end(strategy, fake, running, trader)
            report({**end, **placed, "before": before, "after": after, "e2": again.client_order_id})
        asyncio.run(main())
    """, FAULT=MARKETS[market]["server_failure"])
    assert "does not hold" in result.get("error", ""), result
    assert result["before"] == result["after"]
    assert result["opened"] == []
    assert result["order_posts"] == 2  # e1 once, then e2
    assert_books_equal_the_venue(result, [result["e2"]], 0.0)


STOPS = [market for market, row in MARKETS.items() if row["stops"]]


@pytest.mark.parametrize("market", STOPS)
def test_an_exits_stop_loss_the_venue_took_without_answering_is_booked_when_it_fires(market):
    result = scenario(market, """
        async def main():
            strategy = Books()
            fake, running, trader = await live_run(strategy)
            await trader.entry(OrderParams("e1", OrderSide.Buy, M["quantity"]))
            await wait_for(lambda: strategy.opened)
            await asyncio.sleep(0.3)
            held = await books_position(trader)
            fake.script(M["stops"], {"method": "POST", "executed": True, **FAULT})
            await trader.exit("e1", OrderSize(OrderSizeUnit.Base, held), sl=29500.0)
            stops = held_orders(fake)
            fired = trigger(fake, stops[0], 29400)
            await wait_for(lambda: strategy.booked(strategy.closed) >= held - 1e-9)
            end = await the_end(strategy, fake, running, trader)
            report({**end, "stops": stops, "held": held, "fired": fired})
        asyncio.run(main())
    """, FAULT=MARKETS[market]["server_failure"])
    assert len(result["stops"]) == 1
    # The stop sent once (where stops share the order path, after the entry).
    assert result["stop_posts"] == (2 if MARKETS[market]["stops"] == MARKETS[market]["orders"] else 1)
    # Closed whole at the mark the stop fired at.
    assert {(t["id"], t["exit"]) for t in result["closed"]} == {("e1", 29400.0)}
    assert booked(result["closed"]) == pytest.approx(result["held"], abs=1e-12)
    assert_books_equal_the_venue(result, [], 0.0)


@pytest.mark.parametrize("market", MARKETS)
def test_an_entry_the_venue_cannot_be_asked_about_is_unknown_and_settled_once_it_answers(market):
    result = scenario(market, """
        async def main():
            strategy = Books()
            fake, running, trader = await live_run(strategy)
            # The venue takes the order while nothing can tell the run (its
            # order stream is down), and then answers nothing about it for a
            # while.
            fake.venue.command({"cmd": "stream_outage", "path": M["stream"], "seconds": 3.0})
            await wait_for(lambda: not stream_sessions(fake))
            fake.script(M["orders"], {"method": "POST", "executed": True, **FAULT})
            fake.script(M["query"], {"method": "GET", **FAULT}, seconds=12)
            placed = await entry_outcome(trader, OrderParams("e1", OrderSide.Buy, M["quantity"]))
            held_then = await books_position(trader)
            await wait_for(lambda: strategy.opened, timeout=30)
            await asyncio.sleep(0.3)
            end = await the_end(strategy, fake, running, trader)
            report({**end, **placed, "held_then": held_then})
        asyncio.run(main())
    """, FAULT=MARKETS[market]["server_failure"])
    assert "outcome of order" in result.get("error", "") and "is unknown" in result["error"], result
    assert result["held_then"] == 0.0
    held = result["venue"]
    assert 0.99 * MARKETS[market]["quantity"] <= held <= MARKETS[market]["quantity"]
    assert {t["id"] for t in result["opened"]} == {"e1"}
    assert booked(result["opened"]) == pytest.approx(held, abs=1e-12)
    assert result["order_posts"] == 1
    assert_books_equal_the_venue(result, [], held)
