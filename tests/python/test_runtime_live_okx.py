"""A Live run on OKX's linear swaps through Runtime.connect and Runtime.start,
end to end: the secret (with its passphrase) from the fake management service,
orders through the fake OKX's REST interface and their updates back through
its private stream (both over TLS on loopback), trade bars from the fake Tardis
Machine. Each scenario runs in a fresh interpreter that serves the fakes on its
own event loop and steers them while the run goes on."""

import re
from decimal import Decimal

import pytest

from tests import scenarios

PRELUDE = """
import asyncio, json, os, signal, tempfile
from pathlib import Path
from zorvane.models import *
from tests.fakes import okx as okx_module
from tests.fakes.okx import FakeOkx
from tests.fakes.bybit import FakeBybit
from offline_exchange import BYBIT_HOSTS
from tests.fakes.harness import FakeServer
from tests.fakes.management import FakeManagement, exchange_secret
from tests.fakes.tardis_machine import FakeTardisMachine
from tests.scenarios import Base, Trading, interrupt, report, sessions_on, start_live_run, wait_for

import zorvane
# Reconnections after 20 ms (doubling up to 100 ms).
zorvane._set_stream_reconnect(20, 100, 5000)

OKX_HOSTS = ("aws.okx.com", "www.okx.com", "wsaws.okx.com", "wspap.okx.com")
PRIVATE = "/ws/v5/private"

async def start_fakes():
    okx = FakeServer(FakeOkx())
    port = await okx.start()
    # The run's market data (the bars' symbol information) comes from Bybit.
    bybit = FakeServer(FakeBybit(), ca=okx.ca)
    bybit_port = await bybit.start()
    tardis = FakeTardisMachine()
    await tardis.start()
    bundle = Path(tempfile.mkdtemp()) / "ca.pem"
    bundle.write_bytes(okx.ca.cert_pem.bytes() + tardis.ca.cert_pem.bytes())
    os.environ["ZORVANE_HOST_OVERRIDES"] = ",".join(
        [f"{host}=127.0.0.1:{port}" for host in OKX_HOSTS] + [f"{host}=127.0.0.1:{bybit_port}" for host in BYBIT_HOSTS])
    os.environ["SSL_CERT_FILE"] = str(bundle)
    os.environ["TARDIS_MACHINE_WS_URL"] = tardis.base_url
    management = FakeManagement()
    management.store("tok", exchange_secret("s", "okx_linear", "mainnet", "test-key", "test-secret",
                                            api_passphrase="test-passphrase"))
    management.start()
    os.environ["MANAGEMENT_API_URL"] = management.url
    okx.keep = bybit
    return okx, tardis, management

def config(capital=1000.0):
    return RuntimeConfig(RuntimeMode.Live, DatahubConfig(), Symbol("BTC", "USDT"), Exchange.OkxLinear,
                         [Interval.OneMinute], 0.0005, 1.0, capital, OrderSize(OrderSizeUnit.Base, 0.01),
                         candle_length=5, secret_id="s", access_token="tok")

async def live_run(strategy):
    okx, tardis, management = await start_fakes()
    return okx, await start_live_run(strategy, config(), tardis)

def private_sessions(okx):
    return sessions_on(okx, PRIVATE)

async def positions(trader):
    position = await trader.position()
    return {"long": position.long.quantity, "short": position.short.quantity}

"""


def run_scenario(body: str) -> dict:
    return scenarios.run_scenario(PRELUDE, body, scenarios.OWN_FAKES)


def test_a_fill_during_a_stream_outage_is_fetched_again_and_booked_once():
    result = run_scenario("""
        async def main():
            strategy = Trading()
            okx, running = await live_run(strategy)
            trader = strategy.trader
            entry = await strategy.resting_entry()
            # The order fills while nobody can tell the engine.
            filled = await strategy.fill_while_stream_down(
                okx, PRIVATE, lambda: [s for s in private_sessions(okx) if s["logged_in"] and s["topics"]],
                {"clOrdId": entry.client_order_id})
            held = await positions(trader)
            # The position the engine missed can be closed.
            await strategy.close_entry()
            after = await positions(trader)
            state = okx.venue.command({"cmd": "account_state"})
            outcome = await interrupt(running)
            report({"outcome": repr(outcome), "pushed": filled["pushed"], "held": held, "after": after,
                    "statuses": strategy.statuses(entry.client_order_id), "opened": strategy.opened,
                    "positions": state["positions"], "open": state["orders"],
                    "asked": [r.query for r in okx.requests if r.path == "/api/v5/trade/order"
                              and r.method == "GET"]})
        asyncio.run(main())
    """)
    assert result["outcome"] == "None"
    assert result["pushed"] == 0
    assert result["statuses"] == ["created", "filled"]
    assert result["opened"] == [{"id": "e1", "quantity": 0.01, "price": 29900.0}]
    assert result["held"]["long"] == 0.01
    assert result["positions"] == {} and result["open"] == [] and result["after"]["long"] == 0.0
    # Asked once, by the client id the engine holds, after the reconnection.
    assert len(result["asked"]) == 1 and "clOrdId=" in result["asked"][0]


def test_an_exits_stop_loss_is_an_algo_order_the_run_follows_when_it_triggers():
    result = run_scenario("""
        async def main():
            strategy = Trading()
            okx, running = await live_run(strategy)
            trader = strategy.trader
            await trader.entry(OrderParams("e1", OrderSide.Buy, 0.01))
            await wait_for(lambda: sum(t["quantity"] for t in strategy.opened) >= 0.01 - 1e-9)
            await trader.exit("e1", OrderSize(OrderSizeUnit.Base, 0.01), sl=29000.0)
            await wait_for(lambda: okx.venue.command({"cmd": "account_state"})["algos"])
            algo = okx.venue.command({"cmd": "account_state"})["algos"][0]
            # The price falls through the trigger: OKX places the stop's market order.
            okx_module.MARK_PRICES["BTC-USDT-SWAP"] = "28990"
            okx.venue.command({"cmd": "trigger_algo", "algoId": algo["algoId"]})
            await wait_for(lambda: sum(t["quantity"] for t in strategy.closed) >= 0.01 - 1e-9)
            await asyncio.sleep(0.3)
            after = await positions(trader)
            state = okx.venue.command({"cmd": "account_state"})
            outcome = await interrupt(running)
            report({"outcome": repr(outcome), "algo": algo, "closed": strategy.closed, "after": after,
                    "positions": state["positions"], "stop_updates": strategy.statuses(algo["algoClOrdId"]),
                    "order_types": [json.loads(r.body).get("ordType") for r in okx.requests
                                    if r.path == "/api/v5/trade/order" and r.method == "POST"]})
        asyncio.run(main())
    """)
    assert result["outcome"] == "None"
    algo = result["algo"]
    assert (algo["ordType"], algo["side"], algo["slTriggerPx"], algo["slOrdPx"]) == ("conditional", "sell", "29000",
                                                                                     "-1")
    assert algo["algoClOrdId"]
    # Only the entry went to the order endpoint.
    assert result["order_types"] == ["market"]
    assert result["stop_updates"][-1] == "filled"
    assert [(t["id"], t["exit"]) for t in result["closed"]] == [("e1", 28990.0)]
    assert result["positions"] == {} and result["after"]["long"] == 0.0


@pytest.mark.parametrize("level, trade_mode", [("1", "cash"), ("3", "cross")])
def test_a_spot_round_trip_in_the_accounts_mode_leaves_the_books_equal_to_the_account(level, trade_mode):
    # A Spot-mode account (1) takes spot orders only in "cash"; a
    # multi-currency margin account (3) only in "cross", and OKX types such
    # an order "MARGIN". The fee of a buy is taken from the coins bought.
    result = run_scenario(f"""
        async def main():
            from decimal import Decimal
            okx, tardis, management = await start_fakes()
            management.store("tok", exchange_secret("spot", "okx_spot", "mainnet", "test-key", "test-secret",
                                                    api_passphrase="test-passphrase"))
            okx.venue.command({{"cmd": "set_account_mode", "acctLv": "{level}"}})
            okx.venue.command({{"cmd": "set_balance", "ccy": "BTC", "cashBal": "0"}})
            okx.venue.command({{"cmd": "set_fee_rate", "value": "0.001"}})
            def coin(ccy):
                return next(Decimal(b["cashBal"]) for b in okx.venue.balances if b["ccy"] == ccy)
            usdt_before = coin("USDT")
            spot = RuntimeConfig(RuntimeMode.Live, DatahubConfig(), Symbol("BTC", "USDT"), Exchange.OkxSpot,
                                 [Interval.OneMinute], 0.001, 1.0, 1000.0, OrderSize(OrderSizeUnit.Base, 0.01),
                                 candle_length=5, secret_id="spot", access_token="tok")
            strategy = Trading()
            running = await start_live_run(strategy, spot, tardis)
            wallet_before = await strategy.trader.get_current_wallet_balance()
            await strategy.trader.entry(OrderParams("e1", OrderSide.Buy, 0.01))
            await wait_for(lambda: any(u["status"] == "filled" for u in strategy.updates))
            await asyncio.sleep(0.3)
            held = (await strategy.trader.position()).long.quantity
            btc_after_entry = str(coin("BTC"))
            okx_module.MARK_PRICES["BTC-USDT"] = "30150"
            await strategy.trader.close("e1", OrderSize(OrderSizeUnit.Base, held))
            await wait_for(lambda: strategy.closed)
            await asyncio.sleep(0.3)
            after = (await strategy.trader.position()).long.quantity
            wallet_after = await strategy.trader.get_current_wallet_balance()
            sent = [json.loads(r.body) for r in okx.requests if r.path == "/api/v5/trade/order" and r.method == "POST"]
            asked = [r for r in okx.requests if r.path == "/api/v5/account/config"]
            state = okx.venue.command({{"cmd": "account_state"}})
            outcome = await interrupt(running)
            report({{"outcome": repr(outcome), "updates": strategy.updates, "opened": strategy.opened,
                    "closed": strategy.closed, "held": held, "after": after, "btc_after_entry": btc_after_entry,
                    "btc_after_close": str(coin("BTC")), "usdt_change": str(coin("USDT") - usdt_before),
                    "wallet_change": wallet_after - wallet_before, "sent": sent, "asked": len(asked),
                    "types": [o["instType"] for o in state["ended"]]}})
        asyncio.run(main())
    """)
    assert result["outcome"] == "None"
    assert [(s["side"], s["tdMode"], s["sz"]) for s in result["sent"]] == [("buy", trade_mode, "0.01"),
                                                                           ("sell", trade_mode, "0.00999")]
    assert result["asked"] == 1
    assert result["types"] == ["SPOT" if level == "1" else "MARGIN"] * 2
    # Bought 0.01 at 30000, 0.00001 of it the fee: the books hold what the account holds.
    assert Decimal(result["btc_after_entry"]) == Decimal("0.00999")
    assert result["held"] == pytest.approx(0.00999, abs=1e-12)
    assert sum(t["quantity"] for t in result["opened"]) == pytest.approx(0.00999, abs=1e-12)
    assert sum(t["quantity"] for t in result["closed"]) == pytest.approx(0.00999, abs=1e-12)
    assert result["after"] == 0.0 and Decimal(result["btc_after_close"]) == 0
    # 300 paid, 0.00999 x 30150 received less its 0.1 % fee in USDT.
    usdt_change = Decimal(result["usdt_change"])
    assert usdt_change == Decimal("-300") + Decimal("0.00999") * 30150 * Decimal("0.999")
    assert result["wallet_change"] == pytest.approx(float(usdt_change), abs=1e-9)


# A flip of e1, long with a take profit (an order) and a stop loss (an algo
# order): the fake holds each cancel's answer until both cancels have
# arrived. The stop loss's cancel goes to cancel-algos alone (no "does not
# exist" from cancel-order first, nothing warned about), the take profit's to
# cancel-order, and the close follows their answers. The venue then holds
# nothing and counts the books' short (a contract is 0.01 BTC).
def test_a_flips_cancels_go_out_together_and_the_stop_loss_straight_to_cancel_algos():
    result = run_scenario("""
        import logging

        # What the run warns about, from the start: the logging bridge keeps a target's level from its first record.
        warned = []
        class Keep(logging.Handler):
            def emit(self, record):
                warned.append(f"{record.levelname} {record.name}: {record.getMessage()}")
        logging.getLogger().addHandler(Keep(logging.WARNING))

        CANCELS = ("/api/v5/trade/cancel-order", "/api/v5/trade/cancel-algos")

        async def main():
            strategy = Trading()
            okx, running = await live_run(strategy)
            trader = strategy.trader
            await trader.entry(OrderParams("e1", OrderSide.Buy, 0.01))
            await wait_for(lambda: sum(t["quantity"] for t in strategy.opened) >= 0.01 - 1e-9)
            await trader.exit("e1", OrderSize(OrderSizeUnit.Base, 0.01), tp=31000.0, sl=29000.0)
            state = lambda: okx.venue.command({"cmd": "account_state"})
            await wait_for(lambda: state()["orders"] and state()["algos"])
            out = {"tp": [o["clOrdId"] for o in state()["orders"]], "sl": [a["algoClOrdId"] for a in state()["algos"]]}
            for path in CANCELS:
                okx.script(path, {"gather": "cancels", "count": 2, "timeout": 3, "method": "POST"})
            first = len(okx.requests)
            await trader.entry(OrderParams("e2", OrderSide.Sell, 0.01))
            await wait_for(lambda: sum(t["quantity"] for t in strategy.opened) >= 0.02 - 1e-9)
            await asyncio.sleep(1.0)  # the close's clean-up settles
            out["sent"] = [{"index": i, "path": r.path, "body": json.loads(r.body or "null"),
                            "answered_after": r.answered_after}
                           for i, r in enumerate(okx.requests)
                           if i >= first and r.method == "POST" and (r.path in CANCELS or r.path == "/api/v5/trade/order")]
            out["gathered"] = okx.gathered("cancels")
            out["warned"] = [w for w in warned if "Response has an error" in w or "Failed to cancel" in w]
            end = state()
            out["end"] = {"venue_orders": [o["clOrdId"] for o in end["orders"]] +
                                          [a["algoClOrdId"] for a in end["algos"] if a["state"] == "live"],
                          "books_orders": strategy.open_orders(), "venue": end["positions"],
                          "books": await positions(trader)}
            out["outcome"] = repr(await interrupt(running))
            report(out)
        asyncio.run(main())
    """)
    assert result["outcome"] == "None"
    (tp,), (sl,) = result["tp"], result["sl"]
    sent = result["sent"]
    cancels = [r for r in sent if r["path"] != "/api/v5/trade/order"]
    # One cancel each: the take profit's at cancel-order, the stop loss's at cancel-algos only.
    assert len(cancels) == 2, sent
    assert {r["path"]: r["body"] for r in cancels} == {
        "/api/v5/trade/cancel-order": {"instId": "BTC-USDT-SWAP", "clOrdId": tp},
        "/api/v5/trade/cancel-algos": [{"instId": "BTC-USDT-SWAP", "algoClOrdId": sl}]}, sent
    # Both arrived before either was answered.
    assert result["gathered"] == {"count": 2, "arrived": [r["index"] for r in cancels], "timed_out": False}
    assert all(r["answered_after"] > max(c["index"] for c in cancels) for r in cancels)
    # Then the close at market, and the new entry: after both answers.
    placed = [r for r in sent if r["path"] == "/api/v5/trade/order"]
    assert [(r["body"]["side"], r["body"]["ordType"]) for r in placed] == [("sell", "market"), ("sell", "market")], sent
    assert placed[0]["index"] >= max(c["answered_after"] for c in cancels)
    assert result["warned"] == []
    end = result["end"]
    assert end["venue_orders"] == end["books_orders"] == []
    assert {k: float(v) * 0.01 for k, v in end["venue"].items()} == {"BTC-USDT-SWAP": -0.01}
    assert end["books"] == {"long": 0.0, "short": 0.01}


# The order listener opens OKX's private stream and, for stops, its business
# stream beside it. A network that lets one through and not the other must
# be told which: the error names the stream, the host and path it was asked
# for (and where the host override sent it) and what the server answered.
@pytest.mark.parametrize("refused, other", [("/ws/v5/business", "/ws/v5/private"),
                                            ("/ws/v5/private", "/ws/v5/business")])
def test_a_stream_okx_refuses_at_start_fails_connect_naming_its_host_path_and_status(refused, other):
    result = run_scenario(f"""
        async def main():
            from zorvane.runtime import Runtime
            okx, tardis, management = await start_fakes()
            okx.venue.command({{"cmd": "stream_refuse_handshake", "path": "{refused}", "status": 403,
                                "body": "blocked {{}} here"}})
            try:
                await Runtime.connect(config(), Trading())
                outcome = "connected"
            except Exception as error:
                outcome = f"{{type(error).__name__}}: {{error}}"
            refused = okx.venue.command({{"cmd": "stream_refused_handshakes"}})["refused"]
            # Nothing of the failed start stays connected.
            await wait_for(lambda: not okx.venue.command({{"cmd": "stream_state"}})["sessions"])
            state = okx.venue.command({{"cmd": "account_state"}})
            report({{"outcome": outcome, "refused": [r["path"] for r in refused], "orders": state["orders"],
                    "positions": state["positions"]}})
        asyncio.run(main())
    """)
    outcome = result["outcome"]
    assert outcome.startswith("Exception: Failed to create a runtime: "), outcome
    # The refused stream, by the venue's client name, its host and path.
    assert re.search(r"okx-\S+ at wss://wsaws\.okx\.com:8443" + re.escape(refused) + r" via 127\.0\.0\.1:\d+: ",
                     outcome), outcome
    assert other not in outcome
    assert outcome.endswith("The WebSocket handshake was declined by the remote peer: HTTP 403 Forbidden: "
                            "blocked {} here")
    assert result["refused"] and set(result["refused"]) == {refused}
    assert "test-secret" not in outcome and "test-passphrase" not in outcome
    assert result["orders"] == [] and result["positions"] == {}
