"""The fake KuCoin futures exchange itself: the JSON types of Add Order and
the account overview's default currency, as KuCoin's docs give them
(https://www.kucoin.com/docs-new/api-3470235, api-3470129). The C++
connector tests rely on these."""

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


def digest(secret: str, text: str) -> str:
    return base64.b64encode(hmac.new(secret.encode(), text.encode(), hashlib.sha256).digest()).decode()


def headers(method: str, path: str, payload: str) -> dict:
    # KuCoin's v2 key: the sign over timestamp + method + path + body or
    # "?query", the passphrase signed under the secret.
    stamp = str(int(time.time() * 1000))
    return {"KC-API-KEY": "test-key", "KC-API-TIMESTAMP": stamp, "KC-API-KEY-VERSION": "2",
            "KC-API-SIGN": digest("test-secret", f"{stamp}{method}{path}{payload}"),
            "KC-API-PASSPHRASE": digest("test-secret", "test-passphrase"), "Content-Type": "application/json"}


async def place(fake, session, body: dict) -> tuple[int, dict]:
    text = json.dumps(body)
    async with session.post(f"{fake.base_url}/api/v1/orders", data=text,
                            headers=headers("POST", "/api/v1/orders", text),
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
