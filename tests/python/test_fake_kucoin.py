"""The fake KuCoin exchange itself: the JSON types of the futures Add Order,
the account overview's default currency and positions in lots
(https://www.kucoin.com/docs-new/api-3470235, api-3470129, api-3470253); spot
and margin orders on the high-frequency families only, in their types, with
the classic paths retired (api-3470188, api-3470204). The C++ connector tests
rely on these."""

import base64
import hashlib
import hmac
import json
import sys
import time
from pathlib import Path

import pytest

REPO = Path(__file__).resolve().parents[2]
if str(REPO) not in sys.path:
    sys.path.insert(0, str(REPO))

from tests.fakes.kucoin import make_server  # noqa: E402
from tests.python.fake_fixtures import serving, session  # noqa: E402,F401

fake = serving(lambda: make_server("futures"))
spot = serving(lambda: make_server("spot"))


def digest(secret: str, text: str) -> str:
    return base64.b64encode(hmac.new(secret.encode(), text.encode(), hashlib.sha256).digest()).decode()


def headers(method: str, path: str, payload: str) -> dict:
    # KuCoin's v2 key: the sign over timestamp + method + path + body or
    # "?query", the passphrase signed under the secret.
    stamp = str(int(time.time() * 1000))
    return {"KC-API-KEY": "test-key", "KC-API-TIMESTAMP": stamp, "KC-API-KEY-VERSION": "2",
            "KC-API-SIGN": digest("test-secret", f"{stamp}{method}{path}{payload}"),
            "KC-API-PASSPHRASE": digest("test-secret", "test-passphrase"), "Content-Type": "application/json"}


async def place(fake, session, body: dict, path: str = "/api/v1/orders") -> tuple[int, dict]:
    text = json.dumps(body)
    async with session.post(f"{fake.base_url}{path}", data=text, headers=headers("POST", path, text),
                            ssl=fake.client_ssl_context()) as response:
        return response.status, await response.json(content_type=None)


async def get(fake, session, path: str, query: str = "") -> tuple[int, dict]:
    async with session.get(f"{fake.base_url}{path}{query}", headers=headers("GET", path, query),
                           ssl=fake.client_ssl_context()) as response:
        return response.status, await response.json(content_type=None)


# The request example of Add Order, in its types.
DOCUMENTED = {"clientOid": "5c52e11203aa677f33e493fb", "side": "buy", "symbol": "XBTUSDTM", "leverage": 3,
              "type": "limit", "remark": "order remarks", "reduceOnly": False, "marginMode": "ISOLATED",
              "price": "0.1", "size": 1, "timeInForce": "GTC"}


async def test_the_documented_example_is_taken(fake, session):
    status, answer = await place(fake, session, DOCUMENTED)
    assert (status, answer["code"]) == (200, "200000"), answer
    assert fake.requests[-1].signature_ok is True


@pytest.mark.parametrize("change,message", [
    ({"size": 1.5}, "size must be a positive integer"),
    ({"size": "1"}, "size must be a positive integer"),
    ({"leverage": "3"}, "leverage must be a positive integer"),
    ({"leverage": 2.5}, "leverage must be a positive integer"),
    ({"price": 0.1}, "price must be a positive decimal string for a limit order"),
    ({"reduceOnly": "true"}, "reduceOnly must be a boolean"),
    ({"postOnly": "true"}, "postOnly must be a boolean"),
    ({"closeOrder": "false"}, "closeOrder must be a boolean"),
    ({"stop": "down", "stopPrice": 25000, "stopPriceType": "MP"}, "stopPrice must be a decimal string"),
])
async def test_add_order_refuses_undocumented_types(fake, session, change, message):
    status, answer = await place(fake, session, dict(DOCUMENTED, **change))
    assert (status, answer["code"], answer["msg"]) == (400, "400100", message)
    assert fake.venue.orders == []


async def test_account_overview_defaults_to_xbt(fake, session):
    async def overview(query: str) -> dict:
        path = "/api/v1/account-overview"
        async with session.get(f"{fake.base_url}{path}{query}", headers=headers("GET", path, query),
                               ssl=fake.client_ssl_context()) as response:
            return (await response.json(content_type=None))["data"]

    assert (await overview(""))["currency"] == "XBT"
    assert (await overview("?currency=USDT"))["currency"] == "USDT"
    # Bitcoin is XBT there: a BTC account holds nothing.
    btc = await overview("?currency=BTC")
    assert (btc["currency"], btc["marginBalance"], btc["availableBalance"]) == ("BTC", 0.0, 0.0)


async def test_a_partial_fill_leaves_the_rest_resting_in_lots(fake, session):
    status, answer = await place(fake, session, dict(DOCUMENTED, size=10, clientOid="p1"))
    assert status == 200, answer
    fake.venue.command({"cmd": "fill_order", "clientOid": "p1", "size": 4})
    [resting] = fake.venue.command({"cmd": "open_orders"})["orders"]
    assert (resting["filledSize"], resting["dealSize"], resting["status"], resting["isActive"]) == (4, 4, "open", True)
    fake.venue.command({"cmd": "fill_order", "clientOid": "p1"})
    assert fake.venue.command({"cmd": "open_orders"})["orders"] == []
    assert fake.venue.ended[-1]["filledSize"] == 10
    with pytest.raises(KeyError):
        fake.venue.command({"cmd": "fill_order", "clientOid": "p1"})


async def test_cancel_all_is_the_current_endpoint_and_a_quota_refusal_names_its_reset(fake, session):
    await place(fake, session, dict(DOCUMENTED, clientOid="c1"))

    async def delete(path: str, query: str) -> tuple[int, dict, dict]:
        async with session.delete(f"{fake.base_url}{path}{query}", headers=headers("DELETE", path, query),
                                  ssl=fake.client_ssl_context()) as response:
            return response.status, await response.json(content_type=None), dict(response.headers)

    # https://www.kucoin.com/docs-new/api-3470242: "symbol" is required.
    status, answer, _ = await delete("/api/v3/orders", "")
    assert (status, answer["code"]) == (400, "400100")
    fake.script("/api/v3/orders", {"status": 429, "code": "429000", "msg": "Too Many Requests", "reset_ms": 1200})
    status, answer, reply_headers = await delete("/api/v3/orders", "?symbol=XBTUSDTM")
    assert (status, answer) == (429, {"code": "429000", "msg": "Too Many Requests"})
    assert reply_headers["gw-ratelimit-reset"] == "1200" and reply_headers["gw-ratelimit-remaining"] == "0"
    status, answer, _ = await delete("/api/v3/orders", "?symbol=XBTUSDTM")
    assert (status, len(answer["data"]["cancelledOrderIds"])) == (200, 1)


async def test_a_fill_moves_the_position_in_lots(fake, session):
    # DOGEUSDTM: 100 DOGE a lot; KuCoin's position counts lots.
    status, answer = await place(fake, session, dict(DOCUMENTED, symbol="DOGEUSDTM", size=7, clientOid="d1"))
    assert status == 200, answer
    assert (await get(fake, session, "/api/v1/positions"))[1]["data"] == []
    fake.venue.command({"cmd": "fill_order", "clientOid": "d1", "size": 3})
    fake.venue.command({"cmd": "fill_order", "clientOid": "d1"})
    status, answer = await get(fake, session, "/api/v1/positions")
    [position] = answer["data"]
    assert (position["symbol"], position["currentQty"], position["avgEntryPrice"]) == ("DOGEUSDTM", 7, 0.1)
    assert (await get(fake, session, "/api/v1/positions", "?currency=XBT"))[1]["data"] == []


# The request example of the high-frequency Add Order (api-3470188).
HF_DOCUMENTED = {"type": "limit", "symbol": "BTC-USDT", "side": "buy", "price": "50000", "size": "0.00001",
                 "clientOid": "5c52e11203aa677f33e493fb", "remark": "order remarks"}


async def test_spot_orders_take_the_high_frequency_paths_and_the_classic_ones_are_retired(spot, session):
    status, answer = await place(spot, session, HF_DOCUMENTED, "/api/v1/hf/orders")
    assert status == 200, answer
    assert answer["data"]["clientOid"] == "5c52e11203aa677f33e493fb"
    status, answer = await place(spot, session, dict(HF_DOCUMENTED, clientOid="m1", autoBorrow=True),
                                 "/api/v3/hf/margin/order")
    assert status == 200, answer
    assert set(answer["data"]) == {"orderId", "clientOid", "borrowSize", "loanApplyId"}
    for path in ("/api/v1/orders", "/api/v1/margin/order"):
        status, answer = await place(spot, session, dict(HF_DOCUMENTED, clientOid="old"), path)
        assert (status, answer["code"]) == (404, "404000"), path
    assert len(spot.venue.orders) == 2


@pytest.mark.parametrize("path,change,message", [
    ("/api/v1/hf/orders", {"postOnly": "true"}, "postOnly must be a boolean"),
    ("/api/v1/hf/orders", {"size": 0.00001}, "size must be a string"),
    ("/api/v1/hf/orders", {"cancelAfter": "60"}, "cancelAfter must be an integer"),
    ("/api/v1/hf/orders", {"autoBorrow": True}, "autoBorrow is not a parameter of this order"),
    ("/api/v1/hf/orders", {"tradeType": "TRADE"}, "tradeType is not a parameter of this order"),
    ("/api/v3/hf/margin/order", {"autoBorrow": "true"}, "autoBorrow must be a boolean"),
])
async def test_high_frequency_orders_refuse_undocumented_types(spot, session, path, change, message):
    status, answer = await place(spot, session, dict(HF_DOCUMENTED, **change), path)
    assert (status, answer["code"], answer["msg"]) == (400, "400100", message)
    assert spot.venue.orders == []


async def test_a_done_order_is_answered_by_either_id_with_its_fee_in_the_quote_coin(spot, session):
    status, answer = await place(spot, session, dict(HF_DOCUMENTED, size="0.01"), "/api/v1/hf/orders")
    order_id = answer["data"]["orderId"]
    spot.venue.command({"cmd": "fill_order", "clientOid": HF_DOCUMENTED["clientOid"]})
    # The trade account holds what was bought, and paid its price and fee: 0.01 at 50000, 0.1 %.
    _, accounts = await get(spot, session, "/api/v1/accounts", "?type=trade")
    assert {a["currency"]: a["balance"] for a in accounts["data"]} == {"USDT": "9499.5", "BTC": "0.51"}
    for path in (f"/api/v1/hf/orders/{order_id}", f"/api/v1/hf/orders/client-order/{HF_DOCUMENTED['clientOid']}"):
        status, answer = await get(spot, session, path, "?symbol=BTC-USDT")
        order = answer["data"]
        assert (order["active"], order["dealSize"], order["remainSize"]) == (False, "0.01", "0"), path
        assert (order["fee"], order["feeCurrency"]) == ("0.5", "USDT"), path
        # The pair is required, and an order of another pair is not this one.
        assert (await get(spot, session, path))[0] == 400
        assert (await get(spot, session, path, "?symbol=ETH-USDT"))[1]["code"] == "400100"
    # Margin's family does not know a spot order.
    status, answer = await get(spot, session, f"/api/v3/hf/margin/orders/{order_id}", "?symbol=BTC-USDT")
    assert (status, answer["code"]) == (400, "400100")
