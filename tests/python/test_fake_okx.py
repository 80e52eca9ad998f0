"""The fake OKX exchange itself: its signature, passphrase and environment
checks, its envelope and refusals, and its order state. The C++ connector
tests rely on all of these."""

import base64
import hashlib
import hmac
import json
import sys
from datetime import datetime, timedelta, timezone
from pathlib import Path

import pytest

REPO = Path(__file__).resolve().parents[2]
if str(REPO) not in sys.path:
    sys.path.insert(0, str(REPO))

from tests.fakes.okx import make_server  # noqa: E402
from tests.python.fake_fixtures import serving, session  # noqa: E402,F401

fake = serving(make_server)


def iso(moment: datetime) -> str:
    return moment.strftime("%Y-%m-%dT%H:%M:%S.") + f"{moment.microsecond // 1000:03d}Z"


def signed_headers(method: str, target: str, body: str = "", key="test-key", secret="test-secret",
                   passphrase="test-passphrase", simulated="0", stamp=None) -> dict:
    stamp = stamp or iso(datetime.now(timezone.utc))
    digest = hmac.new(secret.encode(), f"{stamp}{method}{target}{body}".encode(), hashlib.sha256).digest()
    return {"OK-ACCESS-KEY": key, "OK-ACCESS-SIGN": base64.b64encode(digest).decode(),
            "OK-ACCESS-TIMESTAMP": stamp, "OK-ACCESS-PASSPHRASE": passphrase, "x-simulated-trading": simulated,
            "Content-Type": "application/json"}


async def get(fake, session, target: str, headers=None, **sign_args):
    headers = signed_headers("GET", target, **sign_args) if headers is None else headers
    async with session.get(f"{fake.base_url}{target}", headers=headers, ssl=fake.client_ssl_context()) as response:
        return response.status, await response.json(content_type=None)


async def post(fake, session, path: str, body: dict, **sign_args):
    text = json.dumps(body, separators=(",", ":"))
    async with session.post(f"{fake.base_url}{path}", data=text, headers=signed_headers("POST", path, text, **sign_args),
                            ssl=fake.client_ssl_context()) as response:
        return response.status, await response.json(content_type=None)


LIMIT_BUY = {"instId": "BTC-USDT-SWAP", "tdMode": "cross", "side": "buy", "ordType": "limit", "sz": "2",
             "px": "20000"}


@pytest.mark.parametrize("changes, code", [
    ({"secret": "wrong"}, "50113"),
    ({"passphrase": "wrong"}, "50105"),
    ({"key": "nobody"}, "50111"),
    ({"stamp": iso(datetime.now(timezone.utc) - timedelta(minutes=2))}, "50102"),
    ({"simulated": "1"}, "50101"),
    ({"key": "demo-key", "secret": "demo-secret", "passphrase": "demo-passphrase"}, "50101"),
])
async def test_authentication_refusals(fake, session, changes, code):
    status, body = await post(fake, session, "/api/v5/trade/order", LIMIT_BUY, **changes)
    assert (status, body["code"]) == (401, code)
    assert fake.venue.orders == []


async def test_demo_key_with_simulated_trading(fake, session):
    status, body = await post(fake, session, "/api/v5/trade/order", LIMIT_BUY, key="demo-key", secret="demo-secret",
                              passphrase="demo-passphrase", simulated="1")
    assert (status, body["code"], body["data"][0]["sCode"]) == (200, "0", "0")


async def test_the_query_as_sent_is_signed(fake, session):
    status, body = await get(fake, session, "/api/v5/trade/orders-pending?instType=SWAP&limit=10")
    assert (status, body["code"]) == (200, "0")
    headers = signed_headers("GET", "/api/v5/trade/orders-pending?limit=10&instType=SWAP")
    status, body = await get(fake, session, "/api/v5/trade/orders-pending?instType=SWAP&limit=10", headers=headers)
    assert (status, body["code"]) == (401, "50113")
    assert fake.requests[-1].signature_ok is False


async def test_public_instruments_need_no_key(fake, session):
    status, body = await get(fake, session, "/api/v5/public/instruments?instType=SPOT", headers={})
    assert status == 200
    assert {item["instId"] for item in body["data"]} == {"BTC-USDT", "ETH-USDT"}
    _, body = await get(fake, session, "/api/v5/public/instruments?instType=OPTION", headers={})
    assert body["code"] == "50014"
    _, body = await get(fake, session, "/api/v5/public/instruments?instType=OPTION&instFamily=ETH-USD", headers={})
    assert [item["instId"] for item in body["data"]] == ["ETH-USD-240329-3000-C", "ETH-USD-240329-3500-C",
                                                         "ETH-USD-240329-4000-C"]


async def test_order_lifecycle(fake, session):
    _, placed = await post(fake, session, "/api/v5/trade/order", {**LIMIT_BUY, "clOrdId": "a1"})
    order_id = placed["data"][0]["ordId"]
    _, amended = await post(fake, session, "/api/v5/trade/amend-order",
                            {"instId": "BTC-USDT-SWAP", "ordId": order_id, "newSz": "3", "newPx": "19000"})
    assert amended["data"][0]["sCode"] == "0"
    _, pending = await get(fake, session, "/api/v5/trade/orders-pending?instId=BTC-USDT-SWAP")
    assert [(o["ordId"], o["sz"], o["px"], o["clOrdId"]) for o in pending["data"]] == [(order_id, "3", "19000", "a1")]
    _, cancelled = await post(fake, session, "/api/v5/trade/cancel-order",
                              {"instId": "BTC-USDT-SWAP", "clOrdId": "a1"})
    assert cancelled["data"][0]["ordId"] == order_id
    status, again = await post(fake, session, "/api/v5/trade/cancel-order",
                               {"instId": "BTC-USDT-SWAP", "ordId": order_id})
    assert (status, again["code"], again["data"][0]["sCode"]) == (200, "1", "51400")


async def test_sizes_are_held_to_the_instrument(fake, session):
    status, body = await post(fake, session, "/api/v5/trade/order", {**LIMIT_BUY, "sz": "1.005"})
    assert (status, body["code"], body["data"][0]["sCode"]) == (200, "1", "51121")
    _, body = await post(fake, session, "/api/v5/trade/order", {**LIMIT_BUY, "instId": "BTC-USDT", "tdMode": "cash",
                                                                        "sz": "0.000001"})
    assert body["data"][0]["sCode"] == "51020"
    # A market swap order fills at once and moves the position.
    _, body = await post(fake, session, "/api/v5/trade/order", {**LIMIT_BUY, "ordType": "market", "sz": "3"})
    assert body["code"] == "0"
    _, positions = await get(fake, session, "/api/v5/account/positions?instType=SWAP")
    assert [(p["instId"], p["pos"]) for p in positions["data"]] == [("BTC-USDT-SWAP", "3")]


# A take profit and a stop loss as OKX's place-order page documents them: one
# entry of "attachAlgoOrds".
ATTACHED = {"tpTriggerPx": "31000", "tpOrdPx": "31000", "slTriggerPx": "18000", "slOrdPx": "-1",
            "slTriggerPxType": "mark"}


@pytest.mark.parametrize("key, value", [("tpTriggerPx", "31000"), ("tpOrdPx", "31000"), ("slTriggerPx", "18000"),
                                        ("slOrdPx", "-1"), ("tpTriggerPxType", "last"), ("slTriggerPxType", "mark")])
async def test_a_take_profit_or_stop_loss_at_the_top_level_is_refused(fake, session, key, value):
    status, body = await post(fake, session, "/api/v5/trade/order",
                              {**LIMIT_BUY, key: value, "attachAlgoOrds": [ATTACHED]})
    assert (status, body["code"], body["data"][0]["sCode"]) == (200, "1", "54070")
    assert body["data"][0]["sMsg"].endswith("or use the attachAlgoOrds array to place orders via Open API.")
    assert fake.venue.orders == []


async def test_an_attached_take_profit_and_stop_loss_are_listed_with_the_order(fake, session):
    _, placed = await post(fake, session, "/api/v5/trade/order",
                           {**LIMIT_BUY, "clOrdId": "t1", "attachAlgoOrds": [{**ATTACHED, "attachAlgoClOrdId": "a1"}]})
    assert placed["data"][0]["sCode"] == "0"
    _, pending = await get(fake, session, "/api/v5/trade/orders-pending?instId=BTC-USDT-SWAP")
    _, details = await get(fake, session, "/api/v5/trade/order?instId=BTC-USDT-SWAP&clOrdId=t1")
    for record in (pending["data"][0], details["data"][0]):
        entry = record["attachAlgoOrds"][0]
        assert len(record["attachAlgoOrds"]) == 1 and entry["attachAlgoId"]
        assert {key: entry[key] for key in ATTACHED} == ATTACHED
        # The documented defaults; the top-level keys stay blank.
        assert (entry["tpTriggerPxType"], entry["tpOrdKind"], entry["attachAlgoClOrdId"]) == ("last", "condition",
                                                                                            "a1")
        assert record["attachAlgoClOrdId"] == "a1"
        assert [record[key] for key in ("tpTriggerPx", "tpOrdPx", "slTriggerPx", "slOrdPx")] == ["", "", "", ""]
    # Without one, the list is empty.
    await post(fake, session, "/api/v5/trade/order", {**LIMIT_BUY, "clOrdId": "t2"})
    _, details = await get(fake, session, "/api/v5/trade/order?instId=BTC-USDT-SWAP&clOrdId=t2")
    assert details["data"][0]["attachAlgoOrds"] == []


@pytest.mark.parametrize("attached, wrong", [
    ({**ATTACHED, "tpOrdPx": None}, "tpOrdPx"),
    ({"tpOrdPx": "31000"}, "tpTriggerPx"),
    ({"slTriggerPx": "18000"}, "slOrdPx"),
    ({**ATTACHED, "slTriggerPx": 18000}, "slTriggerPx"),
    ({**ATTACHED, "slOrdPx": "market"}, "slOrdPx"),
    ({**ATTACHED, "slTriggerPxType": "best"}, "slTriggerPxType"),
    ({**ATTACHED, "tpOrdKind": "twap"}, "tpOrdKind"),
    ({**ATTACHED, "stopLoss": "18000"}, "stopLoss"),
    ({**ATTACHED, "attachAlgoClOrdId": "not-allowed"}, "attachAlgoClOrdId"),
    ("not a list", "attachAlgoOrds"),
])
async def test_attached_orders_are_held_to_the_documented_keys(fake, session, attached, wrong):
    entries = attached if isinstance(attached, str) else [{k: v for k, v in attached.items() if v is not None}]
    status, body = await post(fake, session, "/api/v5/trade/order", {**LIMIT_BUY, "attachAlgoOrds": entries})
    assert (status, body["code"], body["msg"]) == (200, "51000", f"Parameter {wrong} error")
    assert fake.venue.orders == []


async def test_scripted_refusals_and_book(fake, session):
    fake.handle_command({"cmd": "refuse_orders", "sCode": "51008", "sMsg": "Insufficient balance"})
    status, body = await post(fake, session, "/api/v5/trade/order", LIMIT_BUY)
    assert (status, body["code"], body["data"][0]["sCode"]) == (200, "1", "51008")
    fake.handle_command({"cmd": "script", "path": "/api/v5/trade/order", "fault": {"code": 50011, "status": 429}})
    status, body = await post(fake, session, "/api/v5/trade/order", LIMIT_BUY)
    assert (status, body["code"]) == (429, "50011")
    _, book = await get(fake, session, "/api/v5/market/books?instId=BTC-USDT&sz=3", headers={})
    levels = book["data"][0]
    assert len(levels["asks"]) == len(levels["bids"]) == 3
    assert float(levels["bids"][0][0]) < float(levels["asks"][0][0])


SPOT_BUY = {"instId": "BTC-USDT", "side": "buy", "ordType": "limit", "sz": "0.01", "px": "29000"}


@pytest.mark.parametrize("level, trade_mode, ccy, answer", [
    # Spot mode takes only cash; a cross spot order would borrow.
    ("1", "cash", None, ("0", "0", "SPOT")),
    ("1", "cross", None, ("1", "51010", None)),
    ("1", "cross", "USDT", ("1", "51010", None)),
    # Futures mode: cash is spot; cross is margin, which names its coin.
    ("2", "cash", None, ("0", "0", "SPOT")),
    ("2", "cross", None, ("1", "50014", None)),
    ("2", "cross", "USDT", ("0", "0", "MARGIN")),
    # The margin modes trade spot in cross only.
    ("3", "cash", None, ("1", "51000", None)),
    ("3", "isolated", "USDT", ("1", "51000", None)),
    ("3", "cross", None, ("0", "0", "MARGIN")),
    ("4", "cross", None, ("0", "0", "MARGIN")),
    ("4", "cash", None, ("1", "51000", None)),
])
async def test_spot_trade_modes_follow_the_account_mode(fake, session, level, trade_mode, ccy, answer):
    fake.handle_command({"cmd": "set_account_mode", "acctLv": level})
    _, config = await get(fake, session, "/api/v5/account/config")
    assert config["code"] == "0" and config["data"][0]["acctLv"] == level
    body = {**SPOT_BUY, "tdMode": trade_mode, **({"ccy": ccy} if ccy else {})}
    for path in ("/api/v5/trade/order", "/api/v5/trade/order-algo"):
        sent = body if path.endswith("order") else {**body, "ordType": "conditional", "slTriggerPx": "28000",
                                                         "slOrdPx": "-1"}
        _, placed = await post(fake, session, path, sent)
        assert (placed["code"], placed["data"][0]["sCode"]) == answer[:2], path
    orders = fake.venue.command({"cmd": "account_state"})
    typed = [o["instType"] for o in orders["orders"]] + [a["instType"] for a in orders["algos"]]
    assert typed == ([answer[2]] * 2 if answer[2] else [])


async def test_the_account_configuration_is_private(fake, session):
    status, body = await get(fake, session, "/api/v5/account/config", headers={})
    assert (status, body["code"]) == (401, "50103")


async def test_spot_fills_move_the_balances_less_the_fee_in_the_coin_received(fake, session):
    fake.handle_command({"cmd": "set_account_mode", "acctLv": "1"})
    fake.handle_command({"cmd": "set_balance", "ccy": "BTC", "cashBal": "0"})
    _, placed = await post(fake, session, "/api/v5/trade/order", {**SPOT_BUY, "tdMode": "cash", "clOrdId": "b1"})
    assert placed["data"][0]["sCode"] == "0"
    fake.handle_command({"cmd": "fill_order", "clOrdId": "b1"})
    _, body = await get(fake, session, "/api/v5/account/balance?ccy=BTC,USDT")
    coins = {d["ccy"]: (d["cashBal"], d["availBal"]) for d in body["data"][0]["details"]}
    # 0.01 BTC bought at 29000 for 290 USDT; 0.1 % of the BTC is the fee.
    assert coins == {"BTC": ("0.00999", "0.00999"), "USDT": ("9710", "9210")}
    _, sold = await post(fake, session, "/api/v5/trade/order",
                         {**SPOT_BUY, "tdMode": "cash", "side": "sell", "ordType": "market", "sz": "0.00999"})
    assert sold["data"][0]["sCode"] == "0"
    _, body = await get(fake, session, "/api/v5/account/balance?ccy=BTC,USDT")
    coins = {d["ccy"]: d["cashBal"] for d in body["data"][0]["details"]}
    # Sold at the mark, 30000: 299.7 USDT less 0.2997 of fee.
    assert coins == {"BTC": "0", "USDT": "10009.4003"}


async def test_balances_by_currency(fake, session):
    _, body = await get(fake, session, "/api/v5/account/balance?ccy=BTC")
    assert [d["ccy"] for d in body["data"][0]["details"]] == ["BTC"]


OPTION_BUY = {"instId": "BTC-USD-240329-50000-C", "tdMode": "cross", "side": "buy", "ordType": "limit", "sz": "2",
              "px": "0.01"}


@pytest.mark.parametrize("changes", [
    {"tdMode": None},       # OKX requires a trade mode on every order, options included
    {"ordType": "market"},  # "For OPTION, market order is not supported yet."
    {"ordType": "ioc", "px": None},  # px is required for limit, post_only, fok and ioc
])
async def test_option_orders_as_okx_documents_them(fake, session, changes):
    body = {key: value for key, value in {**OPTION_BUY, **changes}.items() if value is not None}
    status, reply = await post(fake, session, "/api/v5/trade/order", body)
    assert (status, reply["code"]) == (200, "51000")
    assert fake.venue.orders == []
    status, reply = await post(fake, session, "/api/v5/trade/order", OPTION_BUY)
    assert (status, reply["code"]) == (200, "0")


async def test_immediate_orders_do_not_rest(fake, session):
    for kind in ("ioc", "fok"):
        _, reply = await post(fake, session, "/api/v5/trade/order", {**LIMIT_BUY, "ordType": kind})
        assert reply["code"] == "0"
    assert fake.venue.orders == []


async def test_positions_in_the_documented_shape(fake, session):
    await post(fake, session, "/api/v5/trade/order", {**LIMIT_BUY, "ordType": "market"})
    await post(fake, session, "/api/v5/trade/order", {**OPTION_BUY, "ordType": "ioc"})
    _, positions = await get(fake, session, "/api/v5/account/positions")
    by_id = {p["instId"]: p for p in positions["data"]}
    # No deprecated balances; "availPos" only for MARGIN and OPTION; no liqPx for options.
    assert not any("baseBal" in p or "quoteBal" in p for p in by_id.values())
    assert by_id["BTC-USDT-SWAP"]["availPos"] == ""
    assert by_id["BTC-USD-240329-50000-C"]["availPos"] == "2"
    assert by_id["BTC-USD-240329-50000-C"]["liqPx"] == ""


# OKX's fee of a swap fill is the settlement coin's, negative when charged;
# "pnl" the profit of the part that closes a position, fee excluded.
@pytest.mark.parametrize("inst_id, coin, opened, closed, fee, pnl", [
    # 3 contracts of 100 USD bought at 30,000 and sold at 29,000: BTC.
    ("BTC-USD-SWAP", "BTC", "30000", "29000", [-0.0005 * 300 / 30000, -0.0005 * 300 / 29000],
     300 * (1 / 30000 - 1 / 29000)),
    # 2 contracts of 0.01 BTC: 0.02 BTC, USDT.
    ("BTC-USDT-SWAP", "USDT", "30000", "29000", [-0.0005 * 600, -0.0005 * 580], 0.02 * (29000 - 30000)),
])
async def test_swap_fills_settle_in_the_settlement_coin(fake, session, inst_id, coin, opened, closed, fee, pnl):
    from tests.fakes import okx as okx_module

    _, before = await get(fake, session, f"/api/v5/account/balance?ccy={coin}")
    size = "3" if coin == "BTC" else "2"
    fills = []
    for side, mark in (("buy", opened), ("sell", closed)):
        okx_module.MARK_PRICES[inst_id] = mark
        _, placed = await post(fake, session, "/api/v5/trade/order",
                               {"instId": inst_id, "tdMode": "cross", "side": side, "ordType": "market", "sz": size})
        _, body = await get(fake, session, f"/api/v5/trade/order?instId={inst_id}&ordId={placed['data'][0]['ordId']}")
        fills.append(body["data"][0])
    okx_module.MARK_PRICES[inst_id] = "30000"
    assert [f["feeCcy"] for f in fills] == [coin, coin]
    assert [float(f["fee"]) for f in fills] == pytest.approx(fee, rel=1e-12)
    assert float(fills[0]["pnl"]) == 0 and float(fills[1]["pnl"]) == pytest.approx(pnl, rel=1e-12)
    _, after = await get(fake, session, f"/api/v5/account/balance?ccy={coin}")
    moved = float(after["data"][0]["details"][0]["cashBal"]) - float(before["data"][0]["details"][0]["cashBal"])
    assert moved == pytest.approx(pnl + sum(fee), rel=1e-12)
    assert fake.venue.command({"cmd": "account_state"})["positions"] == {}


STOP_SELL = {"instId": "BTC-USDT-SWAP", "tdMode": "cross", "side": "sell", "ordType": "conditional", "sz": "2",
             "slTriggerPx": "29000", "slOrdPx": "-1", "algoClOrdId": "stop1"}


async def test_order_details_tell_open_and_ended_orders(fake, session):
    _, placed = await post(fake, session, "/api/v5/trade/order", {**LIMIT_BUY, "clOrdId": "d1"})
    order_id = placed["data"][0]["ordId"]
    for query in (f"ordId={order_id}", "clOrdId=d1"):
        _, body = await get(fake, session, f"/api/v5/trade/order?instId=BTC-USDT-SWAP&{query}")
        assert [(o["ordId"], o["state"]) for o in body["data"]] == [(order_id, "live")]
    assert fake.handle_command({"cmd": "fill_order", "clOrdId": "d1"})["pushed"] == 0
    _, body = await get(fake, session, "/api/v5/trade/order?instId=BTC-USDT-SWAP&clOrdId=d1")
    assert [(o["state"], o["accFillSz"], o["avgPx"]) for o in body["data"]] == [("filled", "2", "20000")]
    status, body = await get(fake, session, "/api/v5/trade/order?instId=BTC-USDT-SWAP&clOrdId=nobody")
    assert (status, body["code"], body["data"]) == (200, "51603", [])
    status, body = await get(fake, session, "/api/v5/trade/order?instId=BTC-USDT-SWAP&clOrdId=d1",
                             secret="wrong")
    assert (status, body["code"]) == (401, "50113")


async def test_stops_are_algo_orders(fake, session):
    # The order endpoint does not take the algo types.
    status, body = await post(fake, session, "/api/v5/trade/order", {**STOP_SELL, "clOrdId": "x1"})
    assert (status, body["code"], body["msg"]) == (200, "51000", "Parameter ordType error")
    status, body = await post(fake, session, "/api/v5/trade/order-algo", STOP_SELL, secret="wrong")
    assert (status, body["code"]) == (401, "50113")
    status, body = await post(fake, session, "/api/v5/trade/order-algo", {**STOP_SELL, "slOrdPx": None})
    assert body["code"] == "51000"
    status, body = await post(fake, session, "/api/v5/trade/order-algo",
                              {**STOP_SELL, "instId": "BTC-USD-240329-50000-C"})
    assert body["code"] == "51000"
    status, body = await post(fake, session, "/api/v5/trade/order-algo", STOP_SELL)
    assert (status, body["code"], body["data"][0]["algoClOrdId"]) == (200, "0", "stop1")
    algo_id = body["data"][0]["algoId"]
    _, body = await get(fake, session, "/api/v5/trade/orders-algo-pending")
    assert body["code"] == "50014"  # ordType is required
    _, body = await get(fake, session, "/api/v5/trade/orders-algo-pending?ordType=conditional&instType=SWAP")
    assert [(a["algoId"], a["state"], a["slTriggerPx"]) for a in body["data"]] == [(algo_id, "live", "29000")]
    _, body = await get(fake, session, "/api/v5/trade/order-algo?algoClOrdId=stop1")
    assert body["data"][0]["algoId"] == algo_id
    # Triggered: the market order it places carries its ids and fills.
    triggered = fake.handle_command({"cmd": "trigger_algo", "algoClOrdId": "stop1"})
    _, body = await get(fake, session, "/api/v5/trade/order-algo?algoId=" + algo_id)
    assert (body["data"][0]["state"], body["data"][0]["ordIdList"]) == ("effective", [triggered["ordId"]])
    _, body = await get(fake, session, f"/api/v5/trade/order?instId=BTC-USDT-SWAP&ordId={triggered['ordId']}")
    child = body["data"][0]
    assert (child["state"], child["clOrdId"], child["algoClOrdId"], child["algoId"]) == ("filled", "", "stop1",
                                                                                          algo_id)
    _, positions = await get(fake, session, "/api/v5/account/positions?instType=SWAP")
    assert [p["pos"] for p in positions["data"]] == ["-2"]


async def test_algo_orders_are_cancelled_in_lists(fake, session):
    _, first = await post(fake, session, "/api/v5/trade/order-algo", STOP_SELL)
    await post(fake, session, "/api/v5/trade/order-algo", {**STOP_SELL, "algoClOrdId": "stop2"})
    status, body = await post(fake, session, "/api/v5/trade/cancel-algos", {"instId": "BTC-USDT-SWAP",
                                                                           "algoClOrdId": "stop2"})
    assert (status, body["code"]) == (200, "50002")  # a list, as OKX documents it
    algo_id = first["data"][0]["algoId"]
    status, body = await post(fake, session, "/api/v5/trade/cancel-algos",
                              [{"instId": "BTC-USDT-SWAP", "algoId": algo_id},
                               {"instId": "BTC-USDT-SWAP", "algoClOrdId": "stop2"}])
    assert (status, body["code"], [d["sCode"] for d in body["data"]]) == (200, "0", ["0", "0"])
    status, body = await post(fake, session, "/api/v5/trade/cancel-algos", [{"instId": "BTC-USDT-SWAP",
                                                                             "algoId": algo_id}])
    assert (status, body["code"], body["data"][0]["sCode"]) == (200, "1", "51400")
    _, body = await get(fake, session, "/api/v5/trade/orders-algo-pending?ordType=conditional")
    assert body["data"] == []
