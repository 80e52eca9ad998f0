"""A fake Zoomex REST interface (V3 "cloud" contract API: instruments, orders
and the wallet of USDT and inverse perpetuals), written from Zoomex's public
API documentation (github.com/zoomexglobal/docs, docs/v3 and its change log),
not from the connector it tests.

Zoomex documents V3 with the shapes of Bybit's V5 under /cloud/trade/v3 on
openapi.zoomex.com and openapi-testnet.zoomex.com, so this fake keeps the fake
Bybit's book-keeping and its own signature check (docs/v3/intro.mdx, "Create
A Request": X-BAPI-API-KEY, X-BAPI-SIGN, X-BAPI-TIMESTAMP, X-BAPI-RECV-WINDOW;
HMAC_SHA256(secret, timestamp + key + recv_window + queryString |
jsonBodyString) in hex; 10003 unknown key, 10004 bad sign, 10002 stale
timestamp) and changes what Zoomex documents differently:

- Paths: /cloud/trade/v3/market/instruments-info, /order/create, /order/amend,
  /order/cancel, /order/cancel-all, /order/realtime, /order/history,
  /position/list, /account/wallet-balance. Anything else (the retired /public/v1 and
  /private/v1 paths among them) is a plain-text 404, as a web server answers.
- "Get Open Orders (real-time)" lists its orders with keys whose first letter
  is upper case and without blockTradeId (docs/v3/intro.mdx tip,
  docs/v3/order/open-order.mdx example).
- Since the unified-account upgrade (change logs 2025-09-30, 2025-12-24) the
  balance is read with accountType=UNIFIED; CONTRACT is the classic wallet,
  empty on an upgraded account; any other type is refused (10001).
- Instruments: the documented linear example (BTCUSDT) and its like, one
  whose minimum (minOrderQty 1) is not its step (qtyStep 0.1), and inverse
  contracts counted in USD (minOrderQty and qtyStep 1).
- "Too many visits!" (10006) carries X-Bapi-Limit-Reset-Timestamp
  (docs/v3/rate-limit.mdx).
- The private stream is Bybit's on /v3/private
  (docs/v3/websocket/wss-authentication.mdx): the same login (HMAC of
  "GET/realtime" + expires), topics order, position and wallet, and records
  in the venue's units (inverse sizes in USD contracts).

Run as a process:  python -m tests.fakes.zoomex --port 0 --ca-out ca.pem
Commands and faults: those of tests.fakes.bybit ("fill_order", "open_orders",
"account_state", {"retCode": .., "retMsg": .., "limit_reset_in_ms": ..}, ...).
"""

from __future__ import annotations

import copy
import json

from aiohttp import web

from tests.fakes.bybit import FakeBybit
from tests.fakes.harness import FakeServer, run_process

PREFIX = "/cloud/trade/v3"


def instrument(symbol: str, base: str, quote: str, contract: str, tick: str, min_qty: str, max_qty: str,
               step: str) -> dict:
    """One record of GET /cloud/trade/v3/market/instruments-info (docs/v3/market/instrument.mdx)."""
    return {"symbol": symbol, "contractType": contract, "status": "Trading", "baseCoin": base, "quoteCoin": quote,
            "launchTime": "1585526400000", "deliveryTime": "0", "deliveryFeeRate": "", "priceScale": "2",
            "leverageFilter": {"minLeverage": "1", "maxLeverage": "100.00", "leverageStep": "0.01"},
            "priceFilter": {"minPrice": tick, "maxPrice": "999999.00", "tickSize": tick},
            "lotSizeFilter": {"maxOrderQty": max_qty, "minOrderQty": min_qty, "qtyStep": step,
                              "postOnlyMaxOrderQty": max_qty, "maxMktOrderQty": max_qty, "minNotionalValue": "5"},
            "unifiedMarginTrade": True, "fundingInterval": 480, "settleCoin": quote if contract == "LinearPerpetual"
            else base, "offlineTime": "0", "tags": []}


INSTRUMENTS = {
    "linear": [instrument("BTCUSDT", "BTC", "USDT", "LinearPerpetual", "0.50", "0.001", "100.000", "0.001"),
               instrument("ETHUSDT", "ETH", "USDT", "LinearPerpetual", "0.05", "0.01", "1000.00", "0.01"),
               # A minimum of one whole coin, in steps of a tenth.
               instrument("SOLUSDT", "SOL", "USDT", "LinearPerpetual", "0.01", "1", "10000.0", "0.1")],
    "inverse": [instrument("BTCUSD", "BTC", "USD", "InversePerpetual", "0.50", "1", "1000000", "1"),
                instrument("ETHUSD", "ETH", "USD", "InversePerpetual", "0.05", "1", "1000000", "1")],
}


def upper_first(key: str) -> str:
    return key[:1].upper() + key[1:]


class FakeZoomex(FakeBybit):
    name = "zoomex"
    private_prefixes = (f"{PREFIX}/order/", f"{PREFIX}/position/", f"{PREFIX}/account/")
    # docs/v3/websocket/wss-authentication.mdx: one private channel on V3.
    private_stream_path = "/v3/private"
    # docs/v3/enum.mdx lists Deactivated without saying when: a cancel is Cancelled.
    untriggered_cancel_status = "Cancelled"

    def reset(self) -> None:
        super().reset()
        self.instruments = copy.deepcopy(INSTRUMENTS)

    def add_routes(self, app: web.Application) -> None:
        self.add_contract_routes(app, PREFIX)
        app.router.add_get(self.private_stream_path, self.private_stream)

    # docs/v3/websocket/private/order.mdx: the fields of an order push (no
    # SMP fields, no isLeverage, no fee currency).
    PUSHED_ORDER_FIELDS = ("category", "orderId", "orderLinkId", "symbol", "price", "qty", "side", "positionIdx",
                           "orderStatus", "cancelType", "rejectReason", "avgPrice", "leavesQty", "leavesValue",
                           "cumExecQty", "cumExecValue", "cumExecFee", "timeInForce", "orderType", "stopOrderType",
                           "orderIv", "triggerPrice", "takeProfit", "stopLoss", "tpslMode", "tpLimitPrice",
                           "slLimitPrice", "tpTriggerBy", "slTriggerBy", "triggerDirection", "triggerBy",
                           "lastPriceOnCreated", "reduceOnly", "closeOnTrigger", "placeType", "createdTime",
                           "updatedTime", "blockTradeId")

    def pushed_order(self, row: dict) -> dict:
        return {key: value for key, value in row.items() if key in self.PUSHED_ORDER_FIELDS}

    # GET /cloud/trade/v3/order/realtime: Bybit's list, its keys upper-case first.
    async def open_orders_route(self, request: web.Request) -> web.Response:
        answer = await self.order_realtime(request)
        body = json.loads(answer.text)
        if body["retCode"] != 0:
            return answer
        body["result"]["list"] = [{upper_first(key): value for key, value in order.items() if key != "blockTradeId"}
                                  for order in body["result"]["list"]]
        return web.json_response(body, headers={k: v for k, v in answer.headers.items() if k.startswith("X-Bapi")})

    # GET /cloud/trade/v3/account/wallet-balance
    async def wallet_route(self, request: web.Request) -> web.Response:
        if (refused := self.auth_error(request)) is not None:
            return refused
        if request.query.get("accountType") == "CONTRACT":
            # The upgraded account's classic wallet holds nothing.
            empty = dict(self.wallet, accountType="CONTRACT", coin=[])
            return self.reply({"list": [empty]})
        if request.query.get("accountType") != "UNIFIED":
            return self.fail(10001, "accountType invalid")
        return await self.wallet_balance(request)


def make_server() -> FakeServer:
    return FakeServer(FakeZoomex())


if __name__ == "__main__":
    run_process(FakeZoomex)
