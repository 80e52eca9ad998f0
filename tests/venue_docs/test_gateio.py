"""Gate.io scenarios: the built module against fake_gateio.FakeGateio (Gate.io API v4 as documented today),
on the main hosts.
"""

from __future__ import annotations

import hashlib
import json
import logging
import time

import pytest

from common import clean, fake_saw, https_json

TOKEN = "outside-gate-token"


def store_secret(mgmt, gate, exchange: str) -> str:
    secret_id = f"outside-{exchange}-{time.monotonic_ns()}"
    mgmt.store_exchange(TOKEN, secret_id, exchange, "mainnet", gate.api_key, gate.api_secret)
    return secret_id


async def connect(mgmt, gate, exchange_name: str, symbol):
    from zorvane.models import Environment, Exchange
    from zorvane.trader import Trader
    exchange = {"gate_io_spot": Exchange.GateIoSpot, "gate_io_inverse": Exchange.GateIoInverse}[exchange_name]
    try:
        return await Trader.connect(store_secret(mgmt, gate, exchange_name), TOKEN, exchange, Environment.Mainnet,
                                    symbol=symbol)
    except Exception as error:
        asked = [f"{r['method']} {r['path']}" for r in gate.requests]
        raise AssertionError(f"{error}; the engine asked {asked}; the fake saw: {gate.violations} {gate.unknown}") from error


def no_credentials(text: str, gate) -> None:
    for secret in (gate.api_secret, TOKEN):
        assert secret not in text, "a credential reached an error text or a log line"


# ---------------------------------------------------------------------------------------------- the fake itself
def test_fake_checks_signatures_as_documented(fakes):
    """SIGN = hex HMAC-SHA512 of METHOD, path, query, hex SHA-512 of the body and Timestamp, one a line; the
    same request with one byte of the body changed after signing is refused INVALID_SIGNATURE (401)."""
    import hmac
    gate = fakes["gateio"]
    gate.reset("classic")

    def post(body: str, signed_body: str):
        ts = str(int(time.time()))
        text = "\n".join(["POST", "/api/v4/spot/orders", "", hashlib.sha512(signed_body.encode()).hexdigest(), ts])
        sign = hmac.new(gate.api_secret.encode(), text.encode(), hashlib.sha512).hexdigest()
        return https_json(gate.ports["mainnet"], "/api/v4/spot/orders", "POST", body.encode(),
                          {"KEY": gate.api_key, "Timestamp": ts, "SIGN": sign, "Content-Type": "application/json"})

    # The create-order page's example body (a limit buy of 0.001 BTC at 65000, as its reply shows).
    example = json.dumps({"text": "t-abc123", "currency_pair": "BTC_USDT", "type": "limit", "account": "spot",
                          "side": "buy", "amount": "0.001", "price": "65000", "time_in_force": "gtc"})
    status, reply = post(example, example)
    assert status == 201 and reply["account"] == "spot" and reply["left"] == "0.001", (status, reply)
    status, reply = post(example.replace("0.001", "0.002"), example)
    assert status == 401 and reply["label"] == "INVALID_SIGNATURE", (status, reply)
    gate.violations.clear()
    status, reply = post(example.replace('"spot"', '"unified"'), example.replace('"spot"', '"unified"'))
    assert status == 400 and gate.violations, (status, reply, "a classic account's order to the unified account")


# ---------------------------------------------------------------------------------------------- spot by account mode
@pytest.mark.parametrize("mode, account", [
    pytest.param("classic", "spot", id="classic"),
    pytest.param("single_currency", "unified", id="single-currency"),
    pytest.param("multi_currency", "unified", id="multi-currency"),
    pytest.param("portfolio", "unified", id="portfolio"),
])
async def test_spot_wallet_and_limit_buy_by_account_mode(gateio, mgmt, caplog, mode, account):
    """GET /unified/unified_mode tells the account's mode. A classic account's coins are in its spot account
    (GET /spot/accounts: available, locked) and its orders go there ("Default is `spot`, which means using
    the spot account to place orders"); a unified account's are in the unified account ("If the user has a
    `unified` account, the default is to place orders with the unified account"). 1000 USDT either way."""
    from zorvane.models import OrderSide, OrderType, Symbol, TimeInForce
    caplog.set_level(logging.DEBUG)
    gateio.reset(mode, usdt=1000.0)
    pair = Symbol("BTC", "USDT")
    trader = await connect(mgmt, gateio, "gate_io_spot", pair)

    balances = await trader.get_wallet_balance(["USDT"])
    usdt = [b for b in balances if b.coin == "USDT"]
    asked = [r["path"] for r in gateio.requests if r["path"].endswith(("/accounts", "/unified_mode"))]
    assert usdt, f"no USDT balance in a {mode} account holding 1000 USDT (the engine asked {asked})"
    assert usdt[0].wallet_balance == pytest.approx(1000.0) and usdt[0].available_balance == pytest.approx(1000.0), \
        f"{mode} account holding 1000 USDT: wallet {usdt[0].wallet_balance}, available " \
        f"{usdt[0].available_balance} (the engine asked {asked})"

    refused = None
    try:
        await trader.place_order(pair, OrderSide.Buy, OrderType.Limit, TimeInForce.GTC, 0.01, 25_000.0,
                                 False, False, False, client_order_id="t-outsidegate1")
    except Exception as error:
        refused = str(error)
        no_credentials(refused, gateio)
    placed = gateio.spot_orders_placed()
    assert placed, f"no order reached Gate.io: {refused}"
    body = placed[-1]
    assert body.get("account", account) == account, \
        f"{mode} account: the order names the {body.get('account')!r} account, documented {account!r}; " \
        f"Gate.io answered: {refused}"
    assert refused is None, refused
    assert body["currency_pair"] == "BTC_USDT" and body["side"] == "buy" and body.get("type", "limit") == "limit", body
    assert float(body["amount"]) == pytest.approx(0.01) and float(body["price"]) == pytest.approx(25_000.0), body
    no_credentials("\n".join(r.getMessage() for r in caplog.records), gateio)
    clean(gateio)


# ---------------------------------------------------------------------------------------------- BTC-settled futures
async def test_btc_settled_position_value_is_in_btc(gateio, mgmt):
    """BTC_USD: contracts of 1 USD (quanto_multiplier 0), settled in BTC. 300 contracts at 30000 are 300 USD,
    worth 0.01 BTC; Gate.io's `value` is the "Position value calculated in settlement currency" (BTC), and
    docs/exchanges/gateio.md reads BTC-settled quantities as USD, one a contract."""
    from zorvane.models import Symbol
    gateio.reset("classic")
    gateio.hold("BTC_USD", 300, 30_000.0, 30_000.0)
    pair = Symbol("BTC", "USD")
    trader = await connect(mgmt, gateio, "gate_io_inverse", pair)
    with fake_saw(gateio.violations, gateio.unknown):
        positions = await trader.get_open_positions(pair)
    mine = [p for p in positions if p.quantity]
    assert len(mine) == 1, [(p.symbol, p.quantity) for p in positions]
    position = mine[0]
    assert position.quantity == pytest.approx(300.0) and position.entry_price == pytest.approx(30_000.0), \
        (position.quantity, position.entry_price)
    assert position.value == pytest.approx(0.01), \
        f"300 contracts of 1 USD at 30000 are worth 0.01 BTC (Gate.io's value \"0.01\"); the engine says " \
        f"{position.value}"
    clean(gateio)


async def test_btc_settled_position_push_value_is_in_btc(gateio, mgmt):
    """The same position pushed on `futures.positions` (the channel's example shape, which carries no `value`):
    300 contracts at 30000 are still 300 USD, worth 0.01 BTC."""
    import asyncio
    from zorvane.models import Symbol
    from common import async_wait_until
    gateio.reset("classic")
    gateio.hold("BTC_USD", 300, 30_000.0, 30_000.0)
    pair = Symbol("BTC", "USD")
    trader = await connect(mgmt, gateio, "gate_io_inverse", pair)
    with fake_saw(gateio.violations, gateio.ws_log):
        await asyncio.to_thread(trader.subscribe_position_update)
    await async_wait_until(lambda: gateio.subscribed("futures.positions"), what="futures.positions subscribed")
    gateio.push_position("BTC_USD")
    positions = await asyncio.wait_for(trader.listen_position_update(), 10)
    mine = [p for p in positions if p.quantity]
    assert len(mine) == 1, [(p.symbol, p.quantity) for p in positions]
    assert mine[0].quantity == pytest.approx(300.0) and mine[0].entry_price == pytest.approx(30_000.0), \
        (mine[0].quantity, mine[0].entry_price)
    assert gateio.violations == [], gateio.violations
    assert mine[0].value == pytest.approx(0.01), \
        f"300 contracts of 1 USD at 30000 are worth 0.01 BTC; the engine says {mine[0].value}"
    clean(gateio)
