"""The fake Gate.io exchange itself: its signature and timestamp checks, its
error bodies, scripting, the "t-" client order ids and the order lifecycle.
The C++ connector tests rely on all of these."""

import hashlib
import hmac
import json
import time
from decimal import Decimal

import pytest


@pytest.fixture
def fake(fake_gateio):
    return fake_gateio


@pytest.fixture
def session(http_session):
    return http_session


def headers(method: str, path: str, query: str, body: str, secret="test-secret", key="test-key", stamp=None,
            signed_query=None, signed_body=None) -> dict:
    """Gate.io's headers; signed_query / signed_body sign something other than what is sent."""
    stamp = str(stamp if stamp is not None else int(time.time()))
    digest = hashlib.sha512((body if signed_body is None else signed_body).encode()).hexdigest()
    text = "\n".join([method, path, query if signed_query is None else signed_query, digest, stamp])
    return {"KEY": key, "Timestamp": stamp,
            "SIGN": hmac.new(secret.encode(), text.encode(), hashlib.sha512).hexdigest(),
            "Content-Type": "application/json"}


async def call(fake, session, method: str, path: str, query: str = "", body: str = "", **sign):
    url = f"{fake.base_url}{path}" + (f"?{query}" if query else "")
    head = sign.pop("raw_headers", None)
    if head is None:
        head = headers(method, path, query, body, **sign)
    async with session.request(method, url, data=body.encode() if body else None, headers=head,
                               ssl=fake.client_ssl_context()) as response:
        return response.status, await response.json(content_type=None)


ORDERS = "/api/v4/spot/orders"
LIMIT_BUY = json.dumps({"currency_pair": "BTC_USDT", "amount": "0.01", "price": "25000", "side": "buy",
                        "type": "limit", "account": "unified", "time_in_force": "gtc", "text": "t-abc"})


async def test_signature_covers_method_path_query_body_and_time(fake, session):
    status, body = await call(fake, session, "POST", ORDERS, body=LIMIT_BUY)
    assert status == 200 and body["text"] == "t-abc" and body["status"] == "open"

    cases = [
        ({"secret": "wrong"}, 401, "INVALID_SIGNATURE"),
        ({"key": "nobody"}, 401, "INVALID_KEY"),
        ({"stamp": int(time.time()) - 120}, 401, "REQUEST_EXPIRED"),
        # A query the signature leaves out, and a body it does not cover.
        ({"signed_query": ""}, 401, "INVALID_SIGNATURE"),
        ({"signed_body": ""}, 401, "INVALID_SIGNATURE"),
    ]
    for sign, status_code, label in cases:
        status, body = await call(fake, session, "POST", ORDERS, "account=unified", LIMIT_BUY, **sign)
        assert (status, body["label"]) == (status_code, label), sign
    status, body = await call(fake, session, "POST", ORDERS, body=LIMIT_BUY, raw_headers={})
    assert (status, body["label"]) == (401, "MISSING_REQUIRED_HEADER")
    assert [r.signature_ok for r in fake.requests] == [True, False, None, True, False, False, None]


async def test_public_routes_check_only_a_signature_they_can(fake, session):
    async with session.get(f"{fake.base_url}/api/v4/spot/currency_pairs", ssl=fake.client_ssl_context()) as r:
        pairs = await r.json()
    assert r.status == 200 and {p["id"] for p in pairs} >= {"BTC_USDT", "ETH_USDT"}
    status, body = await call(fake, session, "GET", "/api/v4/futures/usdt/contracts", secret="wrong")
    assert (status, body["label"]) == (401, "INVALID_SIGNATURE")
    status, contracts = await call(fake, session, "GET", "/api/v4/futures/btc/contracts")
    assert status == 200 and contracts[0]["name"] == "BTC_USD"


async def test_client_order_ids_need_the_t_prefix(fake, session):
    plain = json.loads(LIMIT_BUY)
    plain["text"] = "abc"
    status, body = await call(fake, session, "POST", ORDERS, body=json.dumps(plain))
    assert (status, body["label"]) == (400, "INVALID_PARAM_VALUE")


async def test_orders_name_an_account_of_the_order_interface(fake, session):
    # Gate.io's order accounts are spot, margin and unified; the retired
    # cross-margin account is refused, and borrowing needs margin or unified,
    # repaying with the proceeds the unified account. An order naming none
    # is the unified account's for a unified user, the spot account's in
    # classic mode, where the unified account cannot be named.
    cases = [
        ("multi_currency", {"account": "cross_margin"}, 400),
        ("multi_currency", {"account": "unified", "auto_borrow": True, "auto_repay": True}, 200),
        ("multi_currency", {"account": "margin", "auto_borrow": True}, 200),
        ("multi_currency", {"account": "margin", "auto_repay": True}, 400),
        ("multi_currency", {"account": "spot", "auto_borrow": True}, 400),
        ("multi_currency", {"auto_borrow": True}, 200),
        ("multi_currency", {"account": "spot"}, 200),
        ("classic", {"auto_borrow": True}, 400),
        ("classic", {"account": "unified"}, 400),
        ("classic", {"account": "spot"}, 200),
        ("classic", {}, 200),
    ]
    for n, (mode, extra, expected) in enumerate(cases):
        fake.venue.command({"cmd": "set_unified_mode", "key": "test-key", "mode": mode})
        order = {**json.loads(LIMIT_BUY), "text": f"t-acct-{n}", **extra}
        if "account" not in extra:
            del order["account"]
        status, body = await call(fake, session, "POST", ORDERS, body=json.dumps(order))
        assert status == expected, (mode, extra, body)
        if expected == 400:
            assert body["label"] == "INVALID_PARAM_VALUE", extra
        else:
            assert body["account"] == extra.get("account", "spot" if mode == "classic" else "unified")
    fake.venue.command({"cmd": "set_unified_mode", "key": "test-key", "mode": "multi_currency"})
    for method, path in (("GET", ORDERS), ("DELETE", ORDERS), ("GET", f"{ORDERS}/t-acct-1"),
                         ("DELETE", f"{ORDERS}/t-acct-1")):
        status, body = await call(fake, session, method, path,
                                  "account=cross_margin&currency_pair=BTC_USDT&status=open")
        assert (status, body["label"]) == (400, "INVALID_PARAM_VALUE"), (method, path)
    status, body = await call(fake, session, "PATCH", f"{ORDERS}/t-acct-1", "account=cross_margin&currency_pair=BTC_USDT",
                              json.dumps({"price": "25001"}))
    assert (status, body["label"]) == (400, "INVALID_PARAM_VALUE")


async def test_orders_by_either_id_and_scripted_errors(fake, session):
    _, order = await call(fake, session, "POST", ORDERS, body=LIMIT_BUY)
    query = "account=unified&currency_pair=BTC_USDT&status=open"
    _, listed = await call(fake, session, "GET", ORDERS, query)
    assert [o["id"] for o in listed] == [order["id"]]
    amend = json.dumps({"price": "25001"})
    _, amended = await call(fake, session, "PATCH", f"{ORDERS}/t-abc", "account=unified&currency_pair=BTC_USDT",
                            amend)
    assert amended["price"] == "25001"
    _, cancelled = await call(fake, session, "DELETE", f"{ORDERS}/{order['id']}",
                              "account=unified&currency_pair=BTC_USDT")
    assert cancelled["status"] == "cancelled"
    status, body = await call(fake, session, "DELETE", f"{ORDERS}/{order['id']}",
                              "account=unified&currency_pair=BTC_USDT")
    assert (status, body["label"]) == (400, "ORDER_NOT_FOUND")

    fake.script(ORDERS, {"label": "BALANCE_NOT_ENOUGH", "message": "Not enough balance"})
    status, body = await call(fake, session, "POST", ORDERS, body=LIMIT_BUY)
    assert (status, body) == (400, {"label": "BALANCE_NOT_ENOUGH", "message": "Not enough balance"})

    # A path ending in "*" scripts every path under it (an order's own, whatever its id), not the list.
    fake.script(f"{ORDERS}/*", {"method": "GET", "status": 500, "label": "SERVER_ERROR"}, times=2)
    status, _ = await call(fake, session, "GET", ORDERS, query)
    assert status == 200
    for order_path in (f"{ORDERS}/t-abc", f"{ORDERS}/{order['id']}"):
        status, body = await call(fake, session, "GET", order_path, "account=unified&currency_pair=BTC_USDT")
        assert (status, body["label"]) == (500, "SERVER_ERROR"), order_path
    status, body = await call(fake, session, "GET", f"{ORDERS}/{order['id']}", "account=unified&currency_pair=BTC_USDT")
    assert (status, body["status"]) == (200, "cancelled")


async def test_options_contracts_orders_and_positions(fake, session):
    status, body = await call(fake, session, "GET", "/api/v4/options/contracts")
    assert (status, body["label"]) == (400, "MISSING_REQUIRED_PARAM")
    _, contracts = await call(fake, session, "GET", "/api/v4/options/contracts", "underlying=ETH_USDT")
    assert [c["name"] for c in contracts] == ["ETH_USDT-20300628-3000-C", "ETH_USDT-20300628-3500-C",
                                              "ETH_USDT-20300628-4000-C"]

    order = {"contract": "BTC_USDT-20300628-60000-C", "size": 5, "price": "120", "tif": "gtc", "text": "t-o"}
    cases = [({"size": 5.0}, "size"), ({"price": 120}, "price"), ({"price": "0"}, "tif"), ({"text": "o"}, "text"),
             ({"size": 1001}, "size")]
    for change, what in cases:
        status, body = await call(fake, session, "POST", "/api/v4/options/orders", body=json.dumps({**order, **change}))
        assert (status, body["label"]) == (400, "INVALID_PARAM_VALUE"), what
    _, resting = await call(fake, session, "POST", "/api/v4/options/orders", body=json.dumps(order))
    assert resting["status"] == "open" and resting["text"] == "t-o"
    _, filled = await call(fake, session, "POST", "/api/v4/options/orders",
                           body=json.dumps({**order, "size": -2, "price": "0", "tif": "ioc"}))
    assert filled["status"] == "finished"
    _, listed = await call(fake, session, "GET", "/api/v4/options/orders",
                           "contract=BTC_USDT-20300628-60000-C&status=open")
    assert [o["id"] for o in listed] == [resting["id"]]
    _, positions = await call(fake, session, "GET", "/api/v4/options/positions")
    assert [(p["contract"], p["size"]) for p in positions] == [("BTC_USDT-20300628-60000-C", -2)]
    _, cancelled = await call(fake, session, "DELETE", "/api/v4/options/orders", "side=bid&underlying=BTC_USDT")
    assert [o["id"] for o in cancelled] == [resting["id"]]


async def test_price_triggered_orders_and_one_contract(fake, session):
    path = "/api/v4/futures/usdt/price_orders"
    order = {"initial": {"contract": "BTC_USDT", "size": -3, "price": "0", "tif": "ioc"},
             "trigger": {"strategy_type": 0, "price_type": 2, "price": "26000", "rule": 2}}
    _, placed = await call(fake, session, "POST", path, body=json.dumps(order))
    assert set(placed) == {"id"}
    for change in ({"initial": {**order["initial"], "size": 0}}, {"trigger": {**order["trigger"], "rule": 3}},
                   {"trigger": {**order["trigger"], "price": 26000}}):
        status, body = await call(fake, session, "POST", path, body=json.dumps({**order, **change}))
        assert (status, body["label"]) == (400, "INVALID_PARAM_VALUE"), change
    _, waiting = await call(fake, session, "GET", path, "status=open")
    assert [o["id"] for o in waiting] == [placed["id"]] and waiting[0]["trigger"]["rule"] == 2
    _, contract = await call(fake, session, "GET", "/api/v4/futures/usdt/contracts/BTC_USDT")
    assert contract["funding_next_apply"] == 1700000000
    status, body = await call(fake, session, "GET", "/api/v4/futures/usdt/contracts/NOPE_USDT")
    assert (status, body["label"]) == (400, "CONTRACT_NOT_FOUND")


async def test_the_price_triggered_order_list_is_the_accounts_by_contract_limit_and_offset(fake, session):
    # GET /futures/{settle}/price_orders: "status" required, "contract",
    # "limit" (1..1000, 100) and "offset" optional, nothing else; finished
    # ones most recent first.
    path = "/api/v4/futures/usdt/price_orders"
    fake.venue.command({"cmd": "set_accounts", "accounts": {"test-key": "test-secret", "other-key": "other-secret"}})

    def order(contract: str, trigger: str) -> str:
        return json.dumps({"initial": {"contract": contract, "size": -3, "price": "0", "tif": "ioc"},
                           "trigger": {"strategy_type": 0, "price_type": 2, "price": trigger, "rule": 2}})

    ids = [(await call(fake, session, "POST", path, body=order(contract, trigger)))[1]["id"]
           for contract, trigger in (("BTC_USDT", "26000"), ("ETH_USDT", "1900"), ("BTC_USDT", "25000"))]
    _, others = await call(fake, session, "POST", path, body=order("BTC_USDT", "24000"), key="other-key",
                           secret="other-secret")
    cases = [
        ("status=open", [ids[0], ids[1], ids[2]]),
        ("contract=BTC_USDT&status=open", [ids[0], ids[2]]),
        ("contract=BTC_USDT&status=open&limit=1", [ids[0]]),
        ("contract=BTC_USDT&limit=1&offset=1&status=open", [ids[2]]),
        ("contract=ETH_USDT&status=finished", []),
    ]
    for query, expected in cases:
        status, listed = await call(fake, session, "GET", path, query)
        assert (status, [o["id"] for o in listed]) == (200, expected), query
    assert others["id"] not in ids
    for placed in (ids[0], ids[2]):
        await call(fake, session, "DELETE", f"{path}/{placed}")
    _, finished = await call(fake, session, "GET", path, "contract=BTC_USDT&limit=100&status=finished")
    assert [o["id"] for o in finished] == [ids[2], ids[0]]
    refused = [("contract=BTC_USDT", "MISSING_REQUIRED_PARAM"), ("status=open&limit=0", "INVALID_PARAM_VALUE"),
               ("status=open&limit=1001", "INVALID_PARAM_VALUE"), ("status=open&side=buy", "INVALID_PARAM_VALUE"),
               ("status=open&contract=NOPE_USDT", "CONTRACT_NOT_FOUND")]
    for query, label in refused:
        status, body = await call(fake, session, "GET", path, query)
        assert (status, body["label"]) == (400, label), query


async def test_a_triggered_price_order_places_an_order_of_its_own_id_and_finishes_naming_it(fake, session):
    # FuturesPriceTriggeredOrder: "trade_id" is the "ID of the order created
    # after trigger"; that order's text is its source, not a client's id.
    path = "/api/v4/futures/usdt/price_orders"
    order = {"initial": {"contract": "BTC_USDT", "size": -3, "price": "0", "tif": "ioc"},
             "trigger": {"strategy_type": 0, "price_type": 2, "price": "26000", "rule": 2}}
    _, placed = await call(fake, session, "POST", path, body=json.dumps(order))
    _, kept = await call(fake, session, "POST", path, body=json.dumps(order))
    held = fake.venue.command({"cmd": "account_state"})
    assert [o["id"] for o in held["price_orders"]] == [placed["id"], kept["id"]] and held["positions"] == {}
    triggered = fake.venue.command({"cmd": "trigger_price_order", "id": placed["id"]})
    _, created = await call(fake, session, "GET", f"/api/v4/futures/usdt/orders/{triggered['trade_id']}")
    assert (created["size"], created["left"], created["text"], created["status"], created["finish_as"]) == \
        (-3, 0, "api", "finished", "filled")
    assert created["id"] not in (placed["id"], kept["id"])
    _, finished = await call(fake, session, "GET", path, "status=finished")
    assert [(o["id"], o["status"], o["finish_as"], o["trade_id"]) for o in finished] == \
        [(placed["id"], "finished", "succeeded", created["id"])]
    state = fake.venue.command({"cmd": "account_state"})
    assert state["positions"] == {"BTC_USDT": -3} and [o["id"] for o in state["price_orders"]] == [kept["id"]]
    # A triggered order is gone; a waiting one is cancelled by its id.
    status, body = await call(fake, session, "DELETE", f"{path}/{placed['id']}")
    assert (status, body["label"]) == (400, "ORDER_NOT_FOUND")
    _, cancelled = await call(fake, session, "DELETE", f"{path}/{kept['id']}")
    assert (cancelled["id"], cancelled["finish_as"]) == (kept["id"], "cancelled")
    assert fake.venue.command({"cmd": "account_state"})["price_orders"] == []


async def test_options_order_book_carries_its_update_id_only_when_asked(fake, session):
    path = "/api/v4/options/order_book"
    status, body = await call(fake, session, "GET", path, "limit=5")
    assert (status, body["label"]) == (400, "MISSING_REQUIRED_PARAM")
    status, body = await call(fake, session, "GET", path, "contract=BTC_USDT-20300628-60000-C&limit=51")
    assert (status, body["label"]) == (400, "INVALID_PARAM_VALUE")
    _, plain_book = await call(fake, session, "GET", path, "contract=BTC_USDT-20300628-60000-C&limit=2")
    assert "id" not in plain_book
    # Levels as Gate.io writes them: the price as text, the size in whole contracts.
    assert plain_book["bids"] == [{"p": "124", "s": 20}, {"p": "123", "s": 21}]
    assert plain_book["asks"][0] == {"p": "126", "s": 10}
    fake.venue.command({"cmd": "option_book_id", "contract": "BTC_USDT-20300628-60000-C", "id": 77})
    _, with_id = await call(fake, session, "GET", path, "contract=BTC_USDT-20300628-60000-C&limit=50&with_id=true")
    assert with_id["id"] == 77
    _, other = await call(fake, session, "GET", path, "contract=ETH_USDT-20300628-3000-C&with_id=true")
    assert other["id"] == 1000


async def test_one_order_routes_answer_ended_orders_as_gate_io_documents(fake, session):
    # Spot: by id, or by text while the order rests; ended orders are listed
    # with status "finished", most recent first.
    _, placed = await call(fake, session, "POST", ORDERS, body=LIMIT_BUY)
    pair = "account=unified&currency_pair=BTC_USDT"
    status, resting = await call(fake, session, "GET", f"{ORDERS}/t-abc", pair)
    assert (status, resting["id"], resting["status"]) == (200, placed["id"], "open")
    assert fake.venue.command({"cmd": "fill_order", "text": "t-abc"}) == {"pushed": 0}
    status, body = await call(fake, session, "GET", f"{ORDERS}/t-abc", pair)
    assert (status, body["label"]) == (400, "ORDER_NOT_FOUND")
    _, filled = await call(fake, session, "GET", f"{ORDERS}/{placed['id']}", pair)
    assert (filled["status"], filled["left"], filled["finish_as"]) == ("closed", "0", "filled")
    _, ended = await call(fake, session, "GET", ORDERS, pair + "&limit=100&status=finished")
    assert [o["id"] for o in ended] == [placed["id"]]

    # Futures: by text also for 60 seconds after the order ended.
    order = {"contract": "BTC_USDT", "size": 2, "price": "25000", "tif": "gtc", "text": "t-f"}
    _, futures = await call(fake, session, "POST", "/api/v4/futures/usdt/orders", body=json.dumps(order))
    fake.venue.command({"cmd": "fill_order", "text": "t-f"})
    status, done = await call(fake, session, "GET", "/api/v4/futures/usdt/orders/t-f")
    assert (status, done["status"], done["finish_as"], done["left"]) == (200, "finished", "filled", 0)
    fake.venue.futures_finished["usdt"][-1]["finish_time"] -= 61
    status, body = await call(fake, session, "GET", "/api/v4/futures/usdt/orders/t-f")
    assert (status, body["label"]) == (400, "ORDER_NOT_FOUND")
    status, _ = await call(fake, session, "GET", f"/api/v4/futures/usdt/orders/{futures['id']}")
    assert status == 200
    _, listed = await call(fake, session, "GET", "/api/v4/futures/usdt/orders", "contract=BTC_USDT&status=finished")
    assert [o["id"] for o in listed] == [futures["id"]]

    # Options: by id alone.
    option = {"contract": "BTC_USDT-20300628-60000-C", "size": 1, "price": "120", "tif": "gtc", "text": "t-o"}
    _, placed = await call(fake, session, "POST", "/api/v4/options/orders", body=json.dumps(option))
    status, body = await call(fake, session, "GET", "/api/v4/options/orders/t-o")
    assert (status, body["label"]) == (400, "INVALID_PARAM_VALUE")
    status, found = await call(fake, session, "GET", f"/api/v4/options/orders/{placed['id']}")
    assert (status, found["status"]) == (200, "open")


async def test_the_futures_contracts_page_by_limit_and_offset(fake, session):
    fake.venue.command({"cmd": "set_contract_count", "settle": "usdt", "count": 5})
    _, everything = await call(fake, session, "GET", "/api/v4/futures/usdt/contracts")
    assert len(everything) == 5
    _, page = await call(fake, session, "GET", "/api/v4/futures/usdt/contracts", "limit=2&offset=4")
    assert [c["name"] for c in page] == [everything[4]["name"]]
    status, body = await call(fake, session, "GET", "/api/v4/futures/usdt/contracts", "limit=0")
    assert (status, body["label"]) == (400, "INVALID_PARAM_VALUE")


async def test_the_cross_margin_account_is_the_unified_account(fake, session):
    status, account = await call(fake, session, "GET", "/api/v4/unified/accounts")
    assert status == 200 and account["balances"]["USDT"]["available"] == "10000"
    _, one = await call(fake, session, "GET", "/api/v4/unified/accounts", "currency=BTC")
    assert list(one["balances"]) == ["BTC"]
    # The old cross-margin route is gone, as on Gate.io.
    async with session.get(f"{fake.base_url}/api/v4/margin/cross/accounts", ssl=fake.client_ssl_context()) as old:
        assert old.status == 404


async def test_a_classic_account_keeps_its_coins_in_the_spot_account(fake, session):
    # Gate.io: the unified balances are valid only in the unified modes; a
    # classic account's coins are its spot account's, "available" and "locked".
    _, unified = await call(fake, session, "GET", "/api/v4/spot/accounts")
    assert unified == []
    fake.venue.command({"cmd": "set_unified_mode", "key": "test-key", "mode": "classic"})
    _, account = await call(fake, session, "GET", "/api/v4/unified/accounts")
    assert account["balances"] == {}
    status, coins = await call(fake, session, "GET", "/api/v4/spot/accounts")
    assert status == 200
    assert {c["currency"]: (c["available"], c["locked"]) for c in coins} == \
        {"USDT": ("10000", "0"), "BTC": ("0.5", "0.1")}
    _, btc = await call(fake, session, "GET", "/api/v4/spot/accounts", "currency=BTC")
    assert [c["currency"] for c in btc] == ["BTC"]
    # An order on the spot account locks what it spends there.
    status, _ = await call(fake, session, "POST", ORDERS,
                           body=json.dumps({**json.loads(LIMIT_BUY), "account": "spot", "text": "t-classic"}))
    assert status == 200
    _, after = await call(fake, session, "GET", "/api/v4/spot/accounts", "currency=USDT")
    assert Decimal(after[0]["locked"]) > 0
    assert Decimal(after[0]["available"]) + Decimal(after[0]["locked"]) == Decimal("10000")


async def test_futures_orders_and_cancels_take_only_documented_fields(fake, session):
    orders = "/api/v4/futures/usdt/orders"
    order = {"contract": "BTC_USDT", "size": 2, "price": "25000", "tif": "gtc", "text": "t-d"}
    status, body = await call(fake, session, "POST", orders, body=json.dumps({**order, "settle": "usdt"}))
    assert (status, body["label"]) == (400, "INVALID_PARAM_VALUE") and "settle" in body["message"]
    status, placed = await call(fake, session, "POST", orders, body=json.dumps(order))
    assert status == 200
    status, body = await call(fake, session, "DELETE", f"{orders}/{placed['id']}", "settle=usdt")
    assert (status, body["label"]) == (400, "INVALID_PARAM_VALUE")
    status, body = await call(fake, session, "DELETE", orders, "contract=BTC_USDT&settle=usdt")
    assert (status, body["label"]) == (400, "INVALID_PARAM_VALUE")
    status, cancelled = await call(fake, session, "DELETE", orders, "contract=BTC_USDT")
    assert status == 200 and [o["id"] for o in cancelled] == [placed["id"]]


async def test_spot_fills_pay_their_fees_as_gate_io_charges_them(fake, session):
    """A fill pays the pair's rate (0.2 %) on what it received: a buy in the
    base coin, a sell in the quote coin; an account paying in GT or points
    keeps its coins and pays there."""
    cases = [
        (None, "buy", {"fee": "0.00002", "fee_currency": "BTC", "gt_fee": "0", "point_fee": "0"}),
        (None, "sell", {"fee": "0.5", "fee_currency": "USDT", "gt_fee": "0", "point_fee": "0"}),
        ("gt", "buy", {"fee": "0", "gt_fee": "0.025", "point_fee": "0", "gt_discount": True}),
        ("point", "buy", {"fee": "0", "gt_fee": "0", "point_fee": "0.5"}),
    ]
    for n, (by, side, charged) in enumerate(cases):
        fake.venue.command({"cmd": "set_fee_deduction", "key": "test-key", "by": by})
        order = dict(json.loads(LIMIT_BUY), side=side, text=f"t-fee{n}")
        status, placed = await call(fake, session, "POST", ORDERS, body=json.dumps(order))
        assert status == 200 and placed["fee"] == "0", placed
        fake.venue.command({"cmd": "fill_order", "text": f"t-fee{n}"})
        status, filled = await call(fake, session, "GET", f"{ORDERS}/{placed['id']}", "currency_pair=BTC_USDT")
        assert status == 200 and filled["status"] == "closed"
        assert {k: filled[k] for k in charged} == charged, (by, side, filled)
    # A market order fills at once and pays as it fills.
    fake.venue.command({"cmd": "set_fee_deduction", "key": "test-key", "by": None})
    market = json.dumps({"currency_pair": "BTC_USDT", "amount": "300", "side": "buy", "type": "market",
                         "account": "unified", "time_in_force": "ioc", "text": "t-market"})
    status, placed = await call(fake, session, "POST", ORDERS, body=market)
    assert status == 200 and placed["status"] == "closed"
    assert (placed["fee"], placed["fee_currency"]) == ("0.00002", "BTC")


async def test_usdt_futures_sizes_are_decimal_text_to_a_client_that_asks(fake, session):
    """X-Gate-Size-Decimal: 1 on the USDT-settled futures: sizes answered as
    decimal text, fractions taken on a contract with enable_decimal in steps
    of its minimum; without it whole numbers only."""
    fake.venue.command({"cmd": "set_decimal_contract", "contract": "ETH_USDT", "size_min": "0.1"})
    path = "/api/v4/futures/usdt/orders"

    async def place(size, ask_decimal: bool, contract="ETH_USDT"):
        body = json.dumps({"contract": contract, "size": size, "price": "2000", "tif": "gtc", "text": "t-d"})
        head = headers("POST", path, "", body)
        if ask_decimal:
            head["X-Gate-Size-Decimal"] = "1"
        return await call(fake, session, "POST", path, body=body, raw_headers=head)

    status, order = await place("0.5", True)
    assert status == 200 and (order["size"], order["left"]) == ("0.5", "0.5")
    status, order = await place(3, False)
    assert status == 200 and (order["size"], order["left"]) == (3, 3)
    for size, ask_decimal, contract in [("0.05", True, "ETH_USDT"), ("0.5", True, "BTC_USDT"), ("0.5", False, "ETH_USDT"),
                                        (0.5, False, "ETH_USDT")]:
        status, refused = await place(size, ask_decimal, contract)
        assert (status, refused["label"]) == (400, "INVALID_PARAM_VALUE"), (size, ask_decimal, contract)
    # The contract list tells the step, as text to a client that asks.
    async with session.get(f"{fake.base_url}/api/v4/futures/usdt/contracts", headers={"X-Gate-Size-Decimal": "1"},
                           ssl=fake.client_ssl_context()) as r:
        contracts = {c["name"]: c for c in await r.json()}
    assert (contracts["ETH_USDT"]["enable_decimal"], contracts["ETH_USDT"]["order_size_min"]) == (True, "0.1")
    assert contracts["BTC_USDT"]["order_size_min"] == "1"
    # Orders listed without the header: a fraction is cut toward zero.
    status, listed = await call(fake, session, "GET", path, "contract=ETH_USDT&status=open")
    assert status == 200 and [o["size"] for o in listed] == [0, 3]
