"""zorvane.trader.Trader as a user drives it: the secret from the fake
management service (gRPC on loopback), the account on the fake Bybit (REST and
private stream over TLS on loopback). The scenarios run in fresh interpreters
that serve both fakes on their own event loop."""

import ast
import inspect
import pathlib
import textwrap

import pytest

from tests import scenarios
from zorvane.models import Environment, Exchange
from zorvane.trader import Trader

PRELUDE = """
import asyncio, json, logging, os, tempfile
from pathlib import Path
from zorvane.models import *
from zorvane.trader import Trader
from offline_exchange import bybit_environment
from tests.fakes.bybit import FakeBybit
from tests.fakes.harness import FakeServer
from tests.fakes.management import FakeManagement, exchange_secret
from tests.scenarios import report, wait_for

BTC = Symbol("BTC", "USDT")
ORDERS = "/v5/order/create"

async def start_fakes():
    bybit = FakeServer(FakeBybit())
    port = await bybit.start()
    ca = Path(tempfile.mkdtemp()) / "ca.pem"
    bybit.ca.cert_pem.write_to_path(str(ca))
    os.environ.update(bybit_environment(port, ca))
    management = FakeManagement()
    management.store("tok", exchange_secret("s", "bybit_linear", "testnet", "test-key", "test-secret"))
    management.start()
    os.environ["MANAGEMENT_API_URL"] = management.url
    return bybit, management

async def connected():
    bybit, management = await start_fakes()
    return bybit, await Trader.connect("s", "tok", Exchange.BybitLinear, Environment.Testnet)

def bodies(bybit, path):
    return [json.loads(r.body) for r in bybit.requests if r.path == path]

async def failure(awaitable):
    try:
        await awaitable
    except Exception as error:
        return type(error).__name__ + ": " + str(error)
    return "no failure"

def call_failure(call):
    try:
        call()
    except Exception as error:
        return type(error).__name__ + ": " + str(error)
    return "no failure"

def private_topics(bybit):
    state = bybit.venue.command({"cmd": "stream_state"})
    return [t for s in state["sessions"] if s["path"] == "/v5/private" and s["logged_in"] for t in s["topics"]]
"""


# A KuCoin spot Trader on the fake KuCoin, its order updates subscribed.
KUCOIN_SPOT_PRELUDE = scenarios.LIVE_PRELUDE + """
from tests.fakes.kucoin import FakeKucoin
from zorvane.trader import Trader

async def kucoin_spot_trader():
    kucoin, _, _ = await start_live_fakes(FakeKucoin("spot"), "kucoin_spot",
                                          hosts_environment(("api.kucoin.com", "ws-api-spot.kucoin.com")),
                                          network="mainnet", api_passphrase="test-passphrase")
    trader = await Trader.connect("s", "tok", Exchange.KucoinSpot, Environment.Mainnet)
    await asyncio.to_thread(trader.subscribe_order_update)
    return kucoin, trader
"""


def run_scenario(body: str) -> dict:
    return scenarios.run_scenario(PRELUDE, body, {"MANAGEMENT_API_URL": None, "ZORVANE_HOST_OVERRIDES": None})


def test_the_class_is_made_only_by_connect():
    with pytest.raises(Exception) as raised:
        Trader()
    assert str(raised.value) == ("call the 'connect' static method to initialise this class, the constructor is not "
                                 "meant to be used.")
    with pytest.raises(TypeError):
        Trader(1)


def test_the_stub_names_every_method_with_its_parameters():
    stub = pathlib.Path(__file__).parents[2] / "bindings" / "python" / "stubs" / "zorvane-stubs" / "trader.pyi"
    tree = ast.parse(stub.read_text())
    assert next(n for n in tree.body if isinstance(n, ast.Assign)).value.elts[0].value == "Trader"
    node = next(n for n in tree.body if isinstance(n, ast.ClassDef) and n.name == "Trader")
    stubbed = {f.name: [a.arg for a in f.args.args if a.arg not in ("self", "cls")]
               for f in node.body if isinstance(f, ast.FunctionDef) and f.name != "__new__"}
    methods = {name: [p for p in inspect.signature(getattr(Trader, name)).parameters if p != "self"]
               for name in vars(Trader) if not name.startswith("_")}
    assert stubbed == methods


async def test_connect_needs_the_management_address_in_the_environment(monkeypatch):
    monkeypatch.delenv("MANAGEMENT_API_URL", raising=False)
    with pytest.raises(Exception) as raised:
        await Trader.connect("s", "tok", Exchange.BybitLinear, Environment.Testnet, api_url="http://127.0.0.1:1")
    assert str(raised.value) == ("Failed creating a Trader: `MANAGEMENT_API_URL` must be defined in the environment "
                                 "for using Trader")


def test_connect_arguments_are_checked_at_the_call():
    with pytest.raises(TypeError, match="exchange"):
        Trader.connect("s", "tok", "BybitLinear", Environment.Testnet)
    with pytest.raises(TypeError, match="symbol"):
        Trader.connect("s", "tok", Exchange.BybitLinear, Environment.Testnet, symbol="BTCUSDT")


def test_connect_refuses_an_unknown_secret_and_a_symbol_the_exchange_does_not_list():
    result = run_scenario("""
        async def main():
            bybit, management = await start_fakes()
            unknown = await failure(Trader.connect("other", "tok", Exchange.BybitLinear, Environment.Testnet))
            mainnet = await failure(Trader.connect("s", "tok", Exchange.BybitLinear, Environment.Mainnet))
            missing = await failure(Trader.connect("s", "tok", Exchange.BybitLinear, Environment.Testnet,
                                                   symbol=Symbol("NOPE", "USDT")))
            # Another listed pair is accepted.
            eth = await Trader.connect("s", "tok", Exchange.BybitLinear, Environment.Testnet,
                                       symbol=Symbol("ETH", "USDT"))
            report({"unknown": unknown, "mainnet": mainnet, "missing": missing, "eth": type(eth).__name__})
        asyncio.run(main())
    """)
    failed = "Exception: Failed creating a Trader: "
    assert result["unknown"] == failed + "Secret for BybitLinear (Testnet) was not registered"
    assert result["mainnet"] == failed + "Secret for BybitLinear (Mainnet) was not registered"
    assert result["missing"].startswith(failed) and "NOPE" in result["missing"]
    assert result["eth"] == "Trader"


def test_orders_and_queries_reach_the_account_as_given():
    result = run_scenario("""
        async def main():
            bybit, trader = await connected()
            out = {}
            limit = await trader.place_order(BTC, OrderSide.Buy, OrderType.Limit, TimeInForce.GTC, 0.01, 29000.0,
                                             False, False, False, client_order_id="mine-1")
            second = await trader.place_order(BTC, OrderSide.Buy, OrderType.Limit, TimeInForce.GTC, 0.02, 28000.0,
                                              False, False, False, extra_params=None)
            out["limit"] = [limit.client_order_id, bool(limit.exchange_order_id)]
            out["second"] = second.client_order_id
            out["open"] = sorted((o.client_order_id, o.quantity) for o in await trader.get_open_orders(BTC))
            # With both ids the exchange's is the one used.
            by_both = await trader.cancel_order(BTC, exchange_order_id=second.exchange_order_id,
                                                client_order_id="not-this-one")
            out["by_both"] = by_both.exchange_order_id == second.exchange_order_id
            by_client = await trader.cancel_order(symbol=BTC, client_order_id="mine-1")
            out["by_client"] = by_client.client_order_id
            out["cancels"] = [{k: b.get(k) for k in ("orderId", "orderLinkId")}
                              for b in bodies(bybit, "/v5/order/cancel")]
            out["after_cancel"] = len(await trader.get_open_orders(BTC))
            await trader.place_order(BTC, OrderSide.Buy, OrderType.Limit, TimeInForce.GTC, 0.01, 27000.0,
                                     False, False, False)
            out["cancel_all"] = await trader.cancel_all_orders(BTC)
            out["after_all"] = len(await trader.get_open_orders(BTC))
            await trader.place_order(BTC, OrderSide.Sell, OrderType.Market, TimeInForce.GTC, 0.03, 30000.0,
                                     False, False, False)
            out["positions"] = [(p.symbol.base, p.quantity, str(p.position_side).strip('"'))
                                for p in await trader.get_open_positions(BTC)]
            # No account type: the market's own.
            balances = await trader.get_wallet_balance(["USDT"])
            out["balances"] = [(b.coin, b.wallet_balance, b.available_balance) for b in balances]
            out["sent"] = [(b["orderType"], b["qty"], b.get("price"), b.get("orderLinkId"))
                           for b in bodies(bybit, ORDERS)]
            # Refusals of the exchange and of the call.
            out["too_small"] = await failure(trader.place_order(BTC, OrderSide.Buy, OrderType.Limit,
                                                                TimeInForce.GTC, 0.0001, 29000.0, False, False, False))
            bybit.script(ORDERS, {"retCode": 110007, "retMsg": "ab not enough for new order"})
            out["refused"] = await failure(trader.place_order(BTC, OrderSide.Buy, OrderType.Limit, TimeInForce.GTC,
                                                              0.01, 29000.0, False, False, False))
            out["unknown_cancel"] = await failure(trader.cancel_order(BTC, exchange_order_id="nope"))
            out["no_id"] = call_failure(lambda: trader.cancel_order(BTC))
            out["int_flag"] = call_failure(lambda: trader.place_order(BTC, OrderSide.Buy, OrderType.Limit,
                                                                      TimeInForce.GTC, 0.01, 1.0, 1, False, False))
            out["coins_str"] = call_failure(lambda: trader.get_wallet_balance("USDT"))
            out["extra_int"] = call_failure(lambda: trader.get_open_orders(BTC, {"a": 1}))
            report(out)
        asyncio.run(main())
    """)
    assert result["limit"] == ["mine-1", True]
    # Placed without a client order id: it goes with one of the engine's own, which the reply carries.
    made = result["second"]
    assert made and made != "mine-1"
    assert sorted(result["open"]) == sorted([[made, 0.02], ["mine-1", 0.01]])
    assert result["by_both"] is True and result["by_client"] == "mine-1"
    assert result["cancels"][0]["orderLinkId"] is None and result["cancels"][0]["orderId"]
    assert result["cancels"][1] == {"orderId": None, "orderLinkId": "mine-1"}
    assert result["after_cancel"] == 0
    assert result["cancel_all"] is None and result["after_all"] == 0
    assert result["positions"] == [["BTC", 0.03, "one_way_short"]]
    assert result["balances"] == [["USDT", 10000.0, 9500.0]]
    # Sent unchanged but for the client order id made where none was given, the market order's price too.
    assert result["sent"][:2] == [["Limit", "0.01", "29000", "mine-1"], ["Limit", "0.02", "28000", made]]
    assert result["sent"][-1][:2] == ["Market", "0.03"] and result["sent"][-1][3]
    assert result["too_small"].startswith("Exception: ") and "quantity is invalid: 0.0001" in result["too_small"]
    assert result["refused"].startswith("Exception: ") and "ab not enough for new order" in result["refused"]
    assert result["unknown_cancel"].startswith("Exception: ") and "Order does not exist" in result["unknown_cancel"]
    assert result["no_id"] == "Exception: either one of exchange_order_id or client_order_id must be specified"
    assert result["int_flag"].startswith("TypeError: ") and "reduce_only" in result["int_flag"]
    assert result["coins_str"].startswith("TypeError: ") and "Can't extract `str` to `Vec`" in result["coins_str"]
    assert result["extra_int"].startswith("TypeError: ") and "extra_params" in result["extra_int"]


def test_prices_that_are_not_finite_and_empty_ids_are_refused_before_anything_is_sent():
    result = run_scenario("""
        async def main():
            bybit, trader = await connected()
            out = {"prices": [], "ids": []}
            for order_type, price in [(OrderType.Limit, float("nan")), (OrderType.Limit, float("inf")),
                                      (OrderType.Market, float("-inf"))]:
                out["prices"].append(await failure(trader.place_order(BTC, OrderSide.Buy, order_type,
                                                                      TimeInForce.GTC, 0.01, price,
                                                                      False, False, False)))
            def value_error(call):
                try:
                    call()
                except ValueError as error:
                    return str(error)
                return "no ValueError"
            out["ids"].append(value_error(lambda: trader.place_order(BTC, OrderSide.Buy, OrderType.Limit,
                                                                     TimeInForce.GTC, 0.01, 29000.0, False, False,
                                                                     False, client_order_id="")))
            out["ids"].append(value_error(lambda: trader.cancel_order(BTC, exchange_order_id="")))
            out["ids"].append(value_error(lambda: trader.cancel_order(BTC, client_order_id="")))
            out["sent"] = [r.path for r in bybit.requests if r.path in (ORDERS, "/v5/order/cancel")]
            # The trader is still usable: a finite price goes out.
            await trader.place_order(BTC, OrderSide.Buy, OrderType.Limit, TimeInForce.GTC, 0.01, 29000.0,
                                     False, False, False)
            out["then"] = [(b["qty"], b["price"]) for b in bodies(bybit, ORDERS)]
            report(out)
        asyncio.run(main())
    """)
    for text, shown in zip(result["prices"], ["NaN", "inf", "-inf"]):
        assert text.startswith("Exception: ")
        assert f"Invalid `price` {shown}: an order's price must be a finite number" in text
    assert result["ids"] == ["`client_order_id` must not be empty", "`exchange_order_id` must not be empty",
                             "`client_order_id` must not be empty"]
    assert result["sent"] == []
    assert result["then"] == [["0.01", "29000"]]


def test_subscriptions_keep_their_updates_for_the_listens_that_follow():
    result = run_scenario("""
        def account(total):
            coin = {"coin": "USDT", "equity": total, "usdValue": total, "walletBalance": total, "borrowAmount": "0",
                    "availableToBorrow": "", "availableToWithdraw": total, "accruedInterest": "0", "totalOrderIM": "0",
                    "totalPositionIM": "0", "totalPositionMM": "0", "unrealisedPnl": "0", "cumRealisedPnl": "0",
                    "bonus": "0"}
            return [{"accountType": "UNIFIED", "accountIMRate": "0", "accountMMRate": "0", "totalEquity": total,
                     "totalWalletBalance": total, "totalMarginBalance": total, "totalAvailableBalance": total,
                     "totalPerpUPL": "0", "totalInitialMargin": "0", "totalMaintenanceMargin": "0", "coin": [coin]}]

        def position(size):
            return [{"positionIdx": 0, "tradeMode": 0, "riskId": 1, "riskLimitValue": "2000000", "symbol": "BTCUSDT",
                     "side": "Buy", "size": size, "entryPrice": "30000", "markPrice": "30000", "leverage": "10",
                     "positionValue": "300", "positionBalance": "30", "autoAddMargin": 0, "positionIM": "30",
                     "positionMM": "1", "takeProfit": "0", "stopLoss": "0", "trailingStop": "0", "unrealisedPnl": "0",
                     "cumRealisedPnl": "0", "createdTime": "1700000000000", "updatedTime": "1700000001000",
                     "tpslMode": "Full", "liqPrice": "", "bustPrice": "", "category": "linear",
                     "positionStatus": "Normal"}]

        def push(bybit, topic, data):
            message = {"id": "p1", "topic": topic, "creationTime": 1700000000000, "data": data}
            return bybit.venue.command({"cmd": "stream_push", "path": "/v5/private", "topic": topic,
                                        "message": message})

        async def main():
            # Info records reach Python (read once, at the engine's first use).
            logging.getLogger().setLevel(logging.INFO)
            bybit, trader = await connected()
            out = {"before": [call_failure(trader.listen_order_update), call_failure(trader.listen_position_update),
                              call_failure(trader.listen_wallet_update)]}
            # subscribe blocks: off the loop's thread so the fakes keep serving.
            await asyncio.to_thread(trader.subscribe_order_update)
            placed = await trader.place_order(BTC, OrderSide.Buy, OrderType.Market, TimeInForce.GTC, 0.01, 30000.0,
                                              False, False, False, client_order_id="m1")
            await asyncio.sleep(0.3)
            # Sent before the first listen: kept, each taken once, in order,
            # and given at once (the callback waits for the loop's next turn).
            turns = []
            asyncio.get_running_loop().call_soon(turns.append, "turn")
            kept = [await trader.listen_order_update() for _ in range(3)]
            out["kept_turns"] = list(turns)
            out["kept"] = [(u.client_order_id, str(u.status).strip('"'), u.filled_size) for u in kept]
            # Two listens waiting at once each get their own update.
            both = asyncio.gather(trader.listen_order_update(), trader.listen_order_update())
            await asyncio.sleep(0.1)
            limit = await trader.place_order(BTC, OrderSide.Buy, OrderType.Limit, TimeInForce.GTC, 0.01, 20000.0,
                                             False, False, False, client_order_id="l1")
            await trader.cancel_order(BTC, client_order_id="l1")
            out["both"] = sorted(str(u.status).strip('"') for u in await both)

            await asyncio.to_thread(trader.subscribe_position_update)
            await asyncio.to_thread(trader.subscribe_wallet_update)
            await wait_for(lambda: {"position", "wallet"} <= set(private_topics(bybit)))
            for size in ("0.01", "0.02", "0.03"):
                push(bybit, "position", position(size))
            out["positions"] = [[p.quantity for p in await trader.listen_position_update()] for _ in range(3)]
            # Two listens waiting: the first to wait gets the first list.
            first = asyncio.ensure_future(trader.listen_wallet_update())
            await asyncio.sleep(0.05)
            second = asyncio.ensure_future(trader.listen_wallet_update())
            await asyncio.sleep(0.1)
            push(bybit, "wallet", account("100"))
            push(bybit, "wallet", account("200"))
            out["wallets"] = [[b.wallet_balance for b in await first], [b.wallet_balance for b in await second]]
            # A new subscription leaves a listen already waiting on the old one.
            waiting = asyncio.ensure_future(trader.listen_position_update())
            await asyncio.sleep(0.1)
            await asyncio.to_thread(trader.subscribe_position_update)
            push(bybit, "position", position("0.05"))
            out["waiting"] = [p.quantity for p in await asyncio.wait_for(waiting, 10)]

            # Engine records reach logging off the engine's threads, so a
            # handler that subscribes (and waits for the engine) finishes.
            class Probe(logging.Handler):
                outcome = None
                def emit(self, record):
                    if record.getMessage() == "Connected to management api" and self.outcome is None:
                        self.outcome = call_failure(trader.subscribe_order_update)
            probe = Probe()
            logging.getLogger().addHandler(probe)
            await Trader.connect("s", "tok", Exchange.BybitLinear, Environment.Testnet)
            out["from_a_log_handler"] = probe.outcome
            report(out)
        asyncio.run(main())
    """)
    assert result["before"] == [
        "Exception: Have not subscribed to order update yet, make sure to call `subscribe_order_update` first",
        "Exception: Have not subscribed to position update yet, make sure to call `subscribe_position_update` first",
        "Exception: Have not subscribed to wallet update yet, make sure to call `subscribe_wallet_update` first",
    ]
    assert result["kept"] == [["m1", "created", 0.0], ["m1", "partially_filled", 0.005], ["m1", "filled", 0.01]]
    assert result["kept_turns"] == [], "kept updates are given without a loop turn"
    assert result["both"] == ["cancelled", "created"]
    assert result["positions"] == [[0.01], [0.02], [0.03]]
    assert result["wallets"] == [[100.0], [200.0]]
    assert result["waiting"] == [0.05]
    assert result["from_a_log_handler"] == "no failure"


def test_order_updates_come_through_a_close_frame_and_a_refusal_for_good_ends_the_listens_with_its_text():
    result = run_scenario("""
        import zorvane
        # Reconnections after 20 ms; refusals end the stream after 300 ms of them.
        zorvane._set_stream_reconnect(20, 100, 300)

        def sessions(bybit):
            state = bybit.venue.command({"cmd": "stream_state"})
            return [s for s in state["sessions"] if s["path"] == "/v5/private"]

        async def statuses(trader, count):
            return [str((await asyncio.wait_for(trader.listen_order_update(), 10)).status).strip('"')
                    for _ in range(count)]

        async def main():
            bybit, trader = await connected()
            await asyncio.to_thread(trader.subscribe_order_update)
            first = [s["conn_id"] for s in sessions(bybit)]
            bybit.venue.command({"cmd": "stream_close", "path": "/v5/private", "code": 1001, "reason": "going away"})
            await wait_for(lambda: any(s["conn_id"] not in first and "order" in s["topics"] for s in sessions(bybit)))
            await trader.place_order(BTC, OrderSide.Buy, OrderType.Limit, TimeInForce.GTC, 0.01, 20000.0,
                                     False, False, False, client_order_id="l1")
            after_close = await statuses(trader, 1)

            bybit.venue.command({"cmd": "stream_refuse_login", "times": None, "ret_msg": "Invalid apikey"})
            bybit.venue.command({"cmd": "stream_drop", "path": "/v5/private"})
            ended = await failure(asyncio.wait_for(trader.listen_order_update(), 10))
            again = await failure(asyncio.wait_for(trader.listen_order_update(), 10))
            report({"after_close": after_close, "ended": ended, "again": again,
                    "connections": bybit.venue.streams.connections})
        asyncio.run(main())
    """)
    assert result["after_close"] == ["created"]
    prefix = "Exception: Failed to receive order update: Websocket stream '"
    for text in (result["ended"], result["again"]):
        assert text.startswith(prefix) and "-websocket-private' ended: refused " in text, text
        assert text.endswith("; last: login refused: Invalid apikey"), text
    assert result["connections"] >= 4


def test_order_position_and_wallet_updates_share_one_private_connection():
    result = run_scenario("""
        async def main():
            bybit, trader = await connected()
            await asyncio.to_thread(trader.subscribe_order_update)
            await asyncio.to_thread(trader.subscribe_position_update)
            await asyncio.to_thread(trader.subscribe_wallet_update)
            await wait_for(lambda: {"order", "position", "wallet"} <= set(private_topics(bybit)))
            state = bybit.venue.command({"cmd": "stream_state"})
            sessions = [s for s in state["sessions"] if s["path"] == "/v5/private"]
            logins = [f for f in state["received"] if '"auth"' in f["text"]]
            report({"sessions": [s["topics"] for s in sessions], "connections": state["connections"],
                    "logins": len(logins)})
        asyncio.run(main())
    """)
    assert result["sessions"] == [["order", "position", "wallet"]]
    assert result["connections"] == 1 and result["logins"] == 1


def test_a_kucoin_order_step_without_a_python_status_is_passed_over_by_the_listens():
    # KuCoin tells a resting order's fill as "match" then "filled"; the match
    # of a limit order has no Python status.
    result = scenarios.run_scenario(KUCOIN_SPOT_PRELUDE, """
        async def main():
            kucoin, trader = await kucoin_spot_trader()
            await trader.place_order(Symbol("BTC", "USDT"), OrderSide.Buy, OrderType.Limit, TimeInForce.GTC, 0.01,
                                     29900.0, False, False, False, client_order_id="k1")
            await trader.place_order(Symbol("BTC", "USDT"), OrderSide.Buy, OrderType.Limit, TimeInForce.GTC, 0.02,
                                     29800.0, False, False, False, client_order_id="k2")
            first = await trader.listen_order_update()
            # k1's match and filled wait in the buffer; k2's match comes
            # through the engine while a listen waits.
            kucoin.venue.command({"cmd": "fill_order", "clientOid": "k1"})
            await asyncio.sleep(0.3)
            kept = [await trader.listen_order_update() for _ in range(2)]
            waiting = asyncio.ensure_future(trader.listen_order_update())
            await asyncio.sleep(0.1)
            kucoin.venue.command({"cmd": "fill_order", "clientOid": "k2"})
            last = await asyncio.wait_for(waiting, 10)
            updates = [first, *kept, last]
            report([(u.client_order_id, str(u.status).strip('"'), u.filled_size) for u in updates])
        asyncio.run(main())
    """, scenarios.OWN_FAKES)
    assert result == [["k1", "created", 0.0], ["k2", "created", 0.0], ["k1", "filled", 0.01], ["k2", "filled", 0.02]]


def test_orders_the_trader_placed_or_listed_are_caught_up_after_an_outage():
    # p1 is placed through this Trader; l1 by another Trader of the account,
    # and only listed through this one. Both fill while the stream is down.
    result = run_scenario("""
        import zorvane
        zorvane._set_stream_reconnect(20, 100, 5000)

        def order_sessions(bybit):
            state = bybit.venue.command({"cmd": "stream_state"})
            return [s for s in state["sessions"] if s["path"] == "/v5/private" and "order" in s["topics"]]

        async def main():
            bybit, trader = await connected()
            other = await Trader.connect("s", "tok", Exchange.BybitLinear, Environment.Testnet)
            await other.place_order(BTC, OrderSide.Buy, OrderType.Limit, TimeInForce.GTC, 0.01, 20000.0,
                                    False, False, False, client_order_id="l1")
            await asyncio.to_thread(trader.subscribe_order_update)
            await trader.place_order(BTC, OrderSide.Buy, OrderType.Limit, TimeInForce.GTC, 0.02, 20100.0,
                                     False, False, False, client_order_id="p1")
            created = await asyncio.wait_for(trader.listen_order_update(), 10)
            listed = sorted(o.client_order_id for o in await trader.get_open_orders(BTC))
            first = [s["conn_id"] for s in order_sessions(bybit)]
            bybit.venue.command({"cmd": "stream_outage", "path": "/v5/private", "seconds": 1.0})
            await wait_for(lambda: not order_sessions(bybit))
            for cid in ("p1", "l1"):
                bybit.venue.command({"cmd": "fill_order", "orderLinkId": cid})
            await wait_for(lambda: any(s["conn_id"] not in first for s in order_sessions(bybit)), timeout=20)
            caught = [await asyncio.wait_for(trader.listen_order_update(), 10) for _ in range(2)]
            report({"created": created.client_order_id, "listed": listed,
                    "caught": sorted([u.client_order_id, str(u.status).strip('"'), u.filled_size] for u in caught)})
        asyncio.run(main())
    """)
    assert result["created"] == "p1"
    assert result["listed"] == ["l1", "p1"]
    assert result["caught"] == [["l1", "filled", 0.01], ["p1", "filled", 0.02]]


def test_a_kucoin_futures_order_placed_through_the_trader_is_caught_up_after_an_outage():
    # Placed without a client id: the trader gives it one of its own, which
    # the venue holds it under and the catch-up asks for it by. A maker's
    # partial fill comes through the stream as it happens, in the base asset.
    result = scenarios.run_scenario(scenarios.LIVE_PRELUDE, """
        from tests.fakes.kucoin import FakeKucoin
        from zorvane.trader import Trader

        def order_sessions(kucoin):
            return [s for s in sessions_on(kucoin, "/") if "/contractMarket/tradeOrders" in s["topics"]]

        async def main():
            kucoin, _, _ = await start_live_fakes(FakeKucoin("futures"), "kucoin_linear",
                                                  hosts_environment(("api-futures.kucoin.com",
                                                                     "ws-api-futures.kucoin.com")),
                                                  network="mainnet", api_passphrase="test-passphrase")
            trader = await Trader.connect("s", "tok", Exchange.KucoinLinear, Environment.Mainnet)
            await asyncio.to_thread(trader.subscribe_order_update)
            placed = await trader.place_order(Symbol("BTC", "USDT"), OrderSide.Buy, OrderType.Limit, TimeInForce.GTC,
                                              0.01, 29000.0, False, False, False, extra_params={"leverage": "5"})
            listen = lambda: asyncio.wait_for(trader.listen_order_update(), 10)
            updates = [await listen()]
            cid = kucoin.venue.command({"cmd": "open_orders"})["orders"][0]["clientOid"]
            kucoin.venue.command({"cmd": "fill_order", "clientOid": cid, "size": 4})
            updates.append(await listen())
            first = [s["conn_id"] for s in order_sessions(kucoin)]
            kucoin.venue.command({"cmd": "stream_outage", "path": "/", "seconds": 1.0})
            await wait_for(lambda: not order_sessions(kucoin))
            pushed = kucoin.venue.command({"cmd": "fill_order", "clientOid": cid})["pushed"]
            await wait_for(lambda: any(s["conn_id"] not in first for s in order_sessions(kucoin)), timeout=20)
            updates.append(await listen())
            asked = [(r.path, r.params.get("clientOid")) for r in kucoin.requests
                     if r.method == "GET" and r.path.startswith("/api/v1/orders/")]
            report({"placed": placed.exchange_order_id, "cid": placed.client_order_id, "held": cid,
                    "pushed": pushed, "asked": asked,
                    "updates": [[u.exchange_order_id, str(u.status).strip('"'), u.filled_size] for u in updates]})
        asyncio.run(main())
    """, scenarios.OWN_FAKES)
    placed = result["placed"]
    assert result["pushed"] == 0
    assert result["updates"] == [[placed, "created", 0.0], [placed, "partially_filled", 0.004],
                                 [placed, "filled", 0.01]]
    assert result["cid"] and result["cid"] == result["held"]
    assert result["asked"] == [["/api/v1/orders/byClientOid", result["cid"]]]


def test_a_kucoin_inverse_trader_reads_its_btc_as_kucoins_xbt():
    # KuCoin's futures name Bitcoin XBT: the BTC asked for is the XBT account.
    result = scenarios.run_scenario(scenarios.LIVE_PRELUDE, """
        from tests.fakes.kucoin import FakeKucoin
        from zorvane.trader import Trader

        async def main():
            kucoin, _, _ = await start_live_fakes(FakeKucoin("futures"), "kucoin_inverse",
                                                  hosts_environment(("api-futures.kucoin.com",
                                                                     "ws-api-futures.kucoin.com")),
                                                  network="mainnet", api_passphrase="test-passphrase")
            kucoin.venue.overviews["XBT"].update(marginBalance=1.5, availableBalance=1.5, accountEquity=1.5)
            trader = await Trader.connect("s", "tok", Exchange.KucoinInverse, Environment.Mainnet,
                                          symbol=Symbol("BTC", "USD"))
            balances = await trader.get_wallet_balance(["BTC"])
            asked = [r.query for r in kucoin.requests if r.path == "/api/v1/account-overview"]
            report({"balances": [(b.coin, b.wallet_balance, b.available_balance) for b in balances],
                    "asked": asked})
        asyncio.run(main())
    """, scenarios.OWN_FAKES)
    assert result["balances"] == [["BTC", 1.5, 1.5]]
    assert result["asked"] and all(query == "currency=XBT" for query in result["asked"])


def test_a_kucoin_margin_order_of_the_spot_trader_is_caught_up_on_the_margin_family():
    # Placed through KucoinSpot with the margin trade type, the order lives
    # on KuCoin's margin family, whose query alone knows it.
    result = scenarios.run_scenario(KUCOIN_SPOT_PRELUDE, """
        import json

        def order_sessions(kucoin):
            return [s for s in sessions_on(kucoin, "/") if "/spotMarket/tradeOrders" in s["topics"]]

        async def main():
            kucoin, trader = await kucoin_spot_trader()
            await trader.place_order(Symbol("BTC", "USDT"), OrderSide.Buy, OrderType.Limit, TimeInForce.GTC, 0.01,
                                     29000.0, False, False, False, client_order_id="km1",
                                     extra_params={"tradeType": "MARGIN_TRADE"})
            listen = lambda: asyncio.wait_for(trader.listen_order_update(), 10)
            updates = [await listen()]
            first = [s["conn_id"] for s in order_sessions(kucoin)]
            kucoin.venue.command({"cmd": "stream_outage", "path": "/", "seconds": 1.0})
            await wait_for(lambda: not order_sessions(kucoin))
            pushed = kucoin.venue.command({"cmd": "fill_order", "clientOid": "km1"})["pushed"]
            await wait_for(lambda: any(s["conn_id"] not in first for s in order_sessions(kucoin)), timeout=20)
            updates.append(await listen())
            placed = [(r.path, json.loads(r.body)) for r in kucoin.requests if r.method == "POST" and "order" in r.path]
            asked = [r.path for r in kucoin.requests
                     if r.method == "GET" and r.path.startswith(("/api/v1/hf/orders/", "/api/v3/hf/margin/orders/"))]
            report({"pushed": pushed, "asked": asked, "placed": placed, "id": updates[0].exchange_order_id,
                    "updates": [[u.client_order_id, str(u.status).strip('"'), u.filled_size] for u in updates]})
        asyncio.run(main())
    """, scenarios.OWN_FAKES)
    assert result["pushed"] == 0
    assert result["updates"] == [["km1", "created", 0.0], ["km1", "filled", 0.01]]
    # A client id the trader did not make may be shared by other orders: the
    # order is asked for by KuCoin's order id, on the margin family.
    assert result["asked"] == [f"/api/v3/hf/margin/orders/{result['id']}"]
    # It borrows as needed, as every spot-margin order does.
    [(path, body)] = result["placed"]
    assert path == "/api/v3/hf/margin/order" and body["autoBorrow"] is True, result["placed"]


def test_kucoin_market_orders_are_reported_filled_whole():
    # KuCoin tells a market order as a taker's "match" (status "match") and
    # then "filled" (status "done"): one Filled update of the whole size.
    result = scenarios.run_scenario(KUCOIN_SPOT_PRELUDE, """
        async def main():
            kucoin, trader = await kucoin_spot_trader()
            listen = lambda: asyncio.wait_for(trader.listen_order_update(), 10)
            updates = []
            for cid, side, quantity in (("kb1", OrderSide.Buy, 0.002), ("ks1", OrderSide.Sell, 0.001)):
                await trader.place_order(Symbol("BTC", "USDT"), side, OrderType.Market, TimeInForce.IOC, quantity,
                                         0.0, False, False, False, client_order_id=cid)
                updates.append(await listen())
            await asyncio.sleep(0.3)
            report([[u.client_order_id, str(u.status).strip('"'), u.filled_size, u.size, u.price] for u in updates])
        asyncio.run(main())
    """, scenarios.OWN_FAKES)
    # At the price the match names (the fake's book middle).
    assert result == [["kb1", "filled", 0.002, 0.002, 30000.0], ["ks1", "filled", 0.001, 0.001, 30000.0]]


def test_a_kucoin_key_of_version_3_is_sent_as_such():
    # The stored secret names the key's version; KuCoin refuses a key sent
    # under another one.
    result = scenarios.run_scenario(scenarios.LIVE_PRELUDE, """
        from tests.fakes.kucoin import FakeKucoin
        from zorvane.trader import Trader

        async def main():
            kucoin, _, _ = await start_live_fakes(FakeKucoin("futures"), "kucoin_linear",
                                                  hosts_environment(("api-futures.kucoin.com",
                                                                     "ws-api-futures.kucoin.com")),
                                                  network="mainnet", api_passphrase="test-passphrase",
                                                  api_key_version="3")
            kucoin.venue.command({"cmd": "set_accounts", "accounts": {
                "test-key": {"secret": "test-secret", "passphrase": "test-passphrase", "key_version": "3"}}})
            trader = await Trader.connect("s", "tok", Exchange.KucoinLinear, Environment.Mainnet)
            balances = await trader.get_wallet_balance()
            await asyncio.to_thread(trader.subscribe_order_update)
            versions = sorted({r.headers.get("KC-API-KEY-VERSION") for r in kucoin.requests
                               if r.headers.get("KC-API-KEY")})
            report({"coins": [b.coin for b in balances], "versions": versions,
                    "private_tokens": sum(1 for t in kucoin.venue.command({"cmd": "tokens"})["tokens"] if t["private"])})
        asyncio.run(main())
    """, scenarios.OWN_FAKES)
    assert result["coins"] == ["USDT"]
    assert result["versions"] == ["3"]
    assert result["private_tokens"] >= 1


@pytest.mark.parametrize("exchange, secret, pair, quantity, inst_id, size", [
    ("OkxSpot", "okx_spot", ("BTC", "USDT"), 0.01, "BTC-USDT", "0.01"),
    # 500 USD in contracts of 100 USD.
    ("OkxInverse", "okx_inverse", ("BTC", "USD"), 500.0, "BTC-USD-SWAP", "5"),
])
def test_an_okx_order_rests_with_its_take_profit_and_stop_loss_attached(exchange, secret, pair, quantity, inst_id,
                                                                        size):
    # OKX takes them only as the entry of "attachAlgoOrds"; the fake, as OKX
    # since 2025, refuses an order that carries them as top-level keys (54070).
    result = scenarios.run_scenario(scenarios.LIVE_PRELUDE, f"""
        import json
        from tests.fakes.okx import FakeOkx
        from zorvane.trader import Trader

        async def main():
            okx, _, _ = await start_live_fakes(FakeOkx(), "{secret}",
                                               hosts_environment(("aws.okx.com", "www.okx.com", "wsaws.okx.com",
                                                                  "wspap.okx.com")),
                                               network="mainnet", api_passphrase="test-passphrase")
            pair = Symbol(*{pair!r})
            trader = await Trader.connect("s", "tok", Exchange.{exchange}, Environment.Mainnet, symbol=pair)
            placed = await trader.place_order(pair, OrderSide.Buy, OrderType.Limit, TimeInForce.GTC, {quantity},
                                              29500.0, False, False, False, client_order_id="tpsl1",
                                              extra_params={{"stopLossPrice": "28000", "takeProfitPrice": "31000"}})
            sent = [json.loads(r.body) for r in okx.requests if r.method == "POST" and r.path == "/api/v5/trade/order"]
            listed = await trader.get_open_orders(pair)
            resting = okx.venue.command({{"cmd": "open_orders"}})
            report({{"placed": placed.client_order_id, "sent": sent, "resting": resting,
                    "listed": [o.client_order_id for o in listed]}})
        asyncio.run(main())
    """, scenarios.OWN_FAKES)
    assert result["placed"] == "tpsl1"
    (body,) = result["sent"]
    assert (body["instId"], body["sz"], body["px"]) == (inst_id, size, "29500")
    assert body["attachAlgoOrds"] == [{"slTriggerPx": "28000", "slOrdPx": "28000", "tpTriggerPx": "31000",
                                       "tpOrdPx": "31000"}]
    assert not {"slTriggerPx", "slOrdPx", "tpTriggerPx", "tpOrdPx", "slTriggerPxType", "tpTriggerPxType"} & body.keys()
    (resting,) = result["resting"]["orders"]
    assert (resting["clOrdId"], resting["state"]) == ("tpsl1", "live")
    (attached,) = resting["attachAlgoOrds"]
    assert (attached["slTriggerPx"], attached["tpTriggerPx"]) == ("28000", "31000")
    assert result["listed"] == ["tpsl1"]


# Traders on OkxLinear (BTC/USDT) and OkxInverse (BTC/USD) of one account
# of the fake OKX: `okx, traders = await okx_swap_traders()`.
OKX_SWAP_TRADERS = scenarios.LIVE_PRELUDE + textwrap.dedent("""
    from tests.fakes.management import exchange_secret
    from tests.fakes.okx import FakeOkx
    from zorvane.trader import Trader

    async def okx_swap_traders():
        okx, _, management = await start_live_fakes(FakeOkx(), "okx_linear",
                                                    hosts_environment(("aws.okx.com", "www.okx.com",
                                                                       "wsaws.okx.com", "wspap.okx.com")),
                                                    network="mainnet", api_passphrase="test-passphrase")
        management.store("tok", exchange_secret("s2", "okx_inverse", "mainnet", "test-key", "test-secret",
                                                api_passphrase="test-passphrase"))
        return okx, {"linear": await Trader.connect("s", "tok", Exchange.OkxLinear, Environment.Mainnet,
                                                    symbol=Symbol("BTC", "USDT")),
                     "inverse": await Trader.connect("s2", "tok", Exchange.OkxInverse, Environment.Mainnet,
                                                     symbol=Symbol("BTC", "USD"))}
""")


def test_okx_swap_traders_of_one_account_each_hear_only_their_own_market():
    # OKX pushes a "SWAP" subscription every swap of the account, linear and
    # inverse alike: the inverse trader would report the linear order as its
    # own under USDT/BTC, the linear one the inverse order under USD/BTC.
    result = scenarios.run_scenario(OKX_SWAP_TRADERS, """
        async def nothing_more(listen):
            try:
                got = await asyncio.wait_for(listen(), 0.3)
            except asyncio.TimeoutError:
                return None
            return repr(got)

        async def main():
            okx, traders = await okx_swap_traders()
            usdt, usd = Symbol("BTC", "USDT"), Symbol("BTC", "USD")
            for trader in traders.values():
                await asyncio.to_thread(trader.subscribe_order_update)
                await asyncio.to_thread(trader.subscribe_position_update)
            # In turns, so that an order of the other market would come
            # between a market's own. 2 contracts of 0.01 BTC; 3 of 100 USD.
            for name, pair, quantity, client_id in (("linear", usdt, 0.02, "lin1"), ("inverse", usd, 300.0, "inv1"),
                                                    ("linear", usdt, 0.02, "lin2"), ("inverse", usd, 300.0, "inv2")):
                await traders[name].place_order(pair, OrderSide.Buy, OrderType.Market, TimeInForce.GTC, quantity,
                                                30000.0, False, False, False, client_order_id=client_id)
            heard = {}
            for name, trader in traders.items():
                orders = [await asyncio.wait_for(trader.listen_order_update(), 10) for _ in range(4)]
                positions = [await asyncio.wait_for(trader.listen_position_update(), 10) for _ in range(2)]
                heard[name] = {
                    "orders": [[u.client_order_id, str(u.status).strip('"'), u.symbol.base, u.symbol.quote, u.size,
                                str(u.exchange)] for u in orders],
                    "positions": [[[p.symbol.base, p.symbol.quote, p.quantity] for p in listed]
                                  for listed in positions],
                    "more": [await nothing_more(trader.listen_order_update),
                             await nothing_more(trader.listen_position_update)]}
            report(heard)
        asyncio.run(main())
    """, scenarios.OWN_FAKES)
    linear, inverse = result["linear"], result["inverse"]
    assert [o[:2] for o in linear["orders"]] == [["lin1", "created"], ["lin1", "filled"],
                                                 ["lin2", "created"], ["lin2", "filled"]]
    assert [o[:2] for o in inverse["orders"]] == [["inv1", "created"], ["inv1", "filled"],
                                                  ["inv2", "created"], ["inv2", "filled"]]
    assert {(o[2], o[3], o[4]) for o in linear["orders"]} == {("BTC", "USDT", 0.02)}
    assert {(o[2], o[3], o[4]) for o in inverse["orders"]} == {("BTC", "USD", 300.0)}
    assert {o[5] for o in linear["orders"]} == {str(Exchange.OkxLinear)}
    assert {o[5] for o in inverse["orders"]} == {str(Exchange.OkxInverse)}
    # The position after each of the market's own fills.
    assert linear["positions"] == [[["BTC", "USDT", 0.02]], [["BTC", "USDT", 0.04]]]
    assert inverse["positions"] == [[["BTC", "USD", 300.0]], [["BTC", "USD", 600.0]]]
    assert linear["more"] == [None, None] and inverse["more"] == [None, None]


def test_okx_swap_traders_of_one_account_each_list_only_their_own_open_orders():
    # OKX lists every swap under "SWAP", linear and inverse alike: the linear
    # trader would list the inverse order as its own, the inverse one the
    # linear order, each sized by its own market's rule.
    result = scenarios.run_scenario(OKX_SWAP_TRADERS, """
        async def main():
            okx, traders = await okx_swap_traders()
            usdt, usd = Symbol("BTC", "USDT"), Symbol("BTC", "USD")
            # Resting buys below the market. 2 contracts of 0.01 BTC; 3 of 100 USD.
            for name, pair, quantity, client_id in (("linear", usdt, 0.02, "lin1"), ("inverse", usd, 300.0, "inv1"),
                                                    ("linear", usdt, 0.02, "lin2")):
                await traders[name].place_order(pair, OrderSide.Buy, OrderType.Limit, TimeInForce.GTC, quantity,
                                                29000.0, False, False, False, client_order_id=client_id)
            listed = {name: sorted([o.client_order_id, o.symbol, o.quantity, str(o.exchange)]
                                   for o in await trader.get_open_orders())
                      for name, trader in traders.items()}
            report({"listed": listed,
                    "resting": sorted(o["instId"] for o in okx.venue.command({"cmd": "open_orders"})["orders"])})
        asyncio.run(main())
    """, scenarios.OWN_FAKES)
    # The account holds all three, under one instrument type.
    assert result["resting"] == ["BTC-USD-SWAP", "BTC-USDT-SWAP", "BTC-USDT-SWAP"]
    assert result["listed"] == {
        "linear": [["lin1", "BTC-USDT-SWAP", 0.02, str(Exchange.OkxLinear)],
                   ["lin2", "BTC-USDT-SWAP", 0.02, str(Exchange.OkxLinear)]],
        "inverse": [["inv1", "BTC-USD-SWAP", 300.0, str(Exchange.OkxInverse)]]}


def test_an_order_of_unknown_outcome_the_stream_tells_is_returned_though_the_query_does_not_know_it():
    # The venue takes the order and answers 503, and its order query does not
    # know it for seconds (Bybit: "the data returned from this endpoint may
    # delay"); its stream tells it: placed. Given no client order id, the
    # order went with one of the engine's own, which it could be asked by.
    result = run_scenario("""
        async def main():
            bybit, trader = await connected()
            await asyncio.to_thread(trader.subscribe_order_update)
            bybit.venue.command({"cmd": "query_lag", "seconds": 3.0})
            bybit.script(ORDERS, {"executed": True, "status": 503, "retCode": 10016, "retMsg": "Internal server error."})
            placed = await trader.place_order(BTC, OrderSide.Buy, OrderType.Limit, TimeInForce.GTC, 0.01, 29000.0,
                                              False, False, False)
            held = bybit.venue.command({"cmd": "account_state"})["orders"]
            report({"placed": [placed.client_order_id, placed.exchange_order_id],
                    "held": [[o["orderLinkId"], o["orderId"]] for o in held],
                    "sent": [b.get("orderLinkId") for b in bodies(bybit, ORDERS)]})
        asyncio.run(main())
    """)
    cid, exchange_id = result["placed"]
    assert cid and exchange_id
    assert result["held"] == [[cid, exchange_id]]
    assert result["sent"] == [cid]
