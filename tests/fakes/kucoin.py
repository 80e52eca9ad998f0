"""A fake KuCoin REST interface, written from KuCoin's public API
documentation (https://www.kucoin.com/docs/), not from the connector it
tests. One process serves one of KuCoin's two REST hosts, as the real hosts
share their paths: `--market spot` (api.kucoin.com: spot and margin) or
`--market futures` (api-futures.kucoin.com: USDT- and coin-margined futures).

Authentication as KuCoin documents it (https://www.kucoin.com/docs-new/authentication),
checked on every request that carries a key and required on private routes:
  KC-API-SIGN        Base64 HMAC-SHA256 under the secret of
                     timestamp + method + path + ("?" + query for GET and
                     DELETE) + body, over exactly the query and body received
  KC-API-PASSPHRASE  Base64 HMAC-SHA256 of the passphrase under the secret
  KC-API-TIMESTAMP   epoch milliseconds, within 5 s of the server's clock
  KC-API-KEY-VERSION the key's version as KuCoin's API Management page shows
                     it: the account's "key_version" ("2" unless set; keys of
                     versions 2 and 3 sign alike)
The fake recomputes both digests itself. Refusals come with HTTP 401 and
KuCoin's body {"code": ..., "msg": ...}: 400001 a header missing, 400002
timestamp out of range, 400003 unknown key, 400004 wrong passphrase, 400005
bad signature.

Every answer is KuCoin's envelope {"code": "200000", "data": ...}; errors
carry a code and "msg" (400100 parameter error, 200004 / 300003 balance,
900001 unknown symbol), with HTTP 200 or 400 as KuCoin sends them; a
scripted quota refusal (code 429000, HTTP 429) carries KuCoin's
gw-ratelimit-limit / -remaining / -reset headers.

Streams (WSS on the same port; the bullet replies name wss://ws-api-spot.kucoin.com/
or wss://ws-api-futures.kucoin.com/, which tests route here), as KuCoin documents
them (https://www.kucoin.com/docs/websocket/basic-info/create-connection):
  - the connection's "token" query parameter must be one this process issued,
    else the upgrade is refused with HTTP 401; a private token (bullet-private)
    holds its key's account; each connection is recorded with its token;
  - on connecting: {"id": <connectId>, "type": "welcome"};
  - {"id", "type": "ping"} -> {"id", "type": "pong"};
  - {"id", "type": "subscribe"|"unsubscribe", "topic", "privateChannel", "response"}
    -> {"id", "type": "ack"}, or {"id", "type": "error", "code": 404|401, "data": text}
    for a topic of the other host, an unknown symbol, a private topic without
    "privateChannel" or on a public token, or a topic refused by command;
  - public topics: /spotMarket/level2Depth5|50:S, /market/match:S, /market/candles:S_T
    (spot); /contractMarket/level2Depth5|50:S, /contractMarket/execution:S,
    /contractMarket/limitCandle:S_T, /contract/instrument:S (futures); any other
    topic (the plain /spotMarket/level2:S among them) is refused with 404;
  - private topics: /spotMarket/tradeOrders, /account/balance (spot);
    /contractMarket/tradeOrders, /contract/positionAll (futures). Orders placed
    through REST push their order changes ("open", or "match" and "filled" for a
    market order), a spot order its balance change ("/account/balance"), every
    futures fill (a market order's, a resting order's by fill_order) the
    position change it makes ("/contract/position:S", sizes in lots).

Spot and margin orders go through KuCoin's high-frequency order families
(/api/v1/hf/orders..., /api/v3/hf/margin/order and /api/v3/hf/margin/orders...,
https://www.kucoin.com/docs-new/api-3470188 and api-3470204 on), in their JSON
types: a pair is required on every cancel, list and query, the margin family's
lists and cancel-all name the trade type. The classic /api/v1/orders family and
/api/v1/margin/order, which KuCoin's docs mark "- Old" and "- V1", answer HTTP
404 {"code": "404000", "msg": "Url Not Found"}. Spot fees are charged in the
symbol's feeCurrency (the quote coin); a spot fill moves the trade
account's coins. Futures sizes are lots: orders, their pushes, GET
/api/v1/positions ("currentQty") and the position pushes.

State: the symbols or contracts below, the open orders of the account
(limit orders rest, market orders fill at once), the trade accounts (spot),
the futures positions per key, or the account overview per settlement coin (futures), a fixed order book
per symbol, the funding state of each contract, and the stream tokens of
POST /api/v1/bullet-public and /api/v1/bullet-private (each call a fresh one).

Run as a process:  python -m tests.fakes.kucoin --market spot --port 0 --ca-out ca.pem
Venue commands (besides reset, requests and script of the harness):
  {"cmd": "set_accounts", "accounts": {"key": {"secret": "s", "passphrase": "p", "key_version": "3"}}}
  {"cmd": "set_check_timestamps", "value": false}
  {"cmd": "open_orders"}
  {"cmd": "set_ping_interval", "ms": 2000}   the pingInterval of later token replies
  {"cmd": "pings"}         the client pings received (connection, monotonic time)
  {"cmd": "tokens"}        the stream tokens handed out so far, and the token
                           each stream connection used
  {"cmd": "stream_push", "path": "/", "topic": ..., "message": {...}, "count": 1}
  {"cmd": "stream_drop", "path": "/"}       cut the connections without a close frame
  {"cmd": "stream_refuse", "topic": ..., "ret_msg": "..."}
  {"cmd": "stream_state"}
  {"cmd": "stream_outage", "path": "/", "seconds": 1}   cut the streams and refuse new ones (503) meanwhile
  {"cmd": "stream_refuse_login", "times": N | null, "ret_msg": "..."}   refuse the next private token
                           requests (bullet-private, 400003 with that text): the stream's login
  {"cmd": "add_stop_order", "order": {"symbol", "side", "type", "size", "price", "stop", "stopPrice",
                           "clientOid"}}   a spot stop order placed elsewhere (KuCoin's app, another
                           process), waiting for its trigger as "NEW"; {"id": ...}
  {"cmd": "fill_order", "clientOid": ..., "size": 2}   fill a resting order at its price, whole
                           or `size` of it (lots on futures); its order changes go to the
                           streams that hold the topic now, as a spot order's cancel does
Faults of the harness take KuCoin's error body with "code" (and "msg").
Orders that do not rest fill at once; filled and cancelled orders stay as ended
orders, which the one-order queries answer by either id (spot and margin with
"active": false, futures /api/v1/orders/{orderId} and /api/v1/orders/byClientOid).
An order KuCoin does not know: 400100 "order not exist." (spot) or 100001
"error.getOrder.orderNotExist" (futures).

Spot stop orders wait apart from the order families, as KuCoin keeps them:
GET /api/v1/stop-order/queryOrderByClientOid (clientOid required, symbol
optional) lists those of the client order id, an empty list for one no stop
carries, in the record of KuCoin's "Get Stop Order By ClientOid" example
(KuCoin's docs repository Kucoin/kucoin-universal-sdk names the route).
"""

from __future__ import annotations

import argparse
import base64
import copy
import hashlib
import hmac
import itertools
import json
import secrets
import time
from decimal import Decimal

from aiohttp import web

from tests.fakes.harness import (BODY, SIGNATURE_OK, FakeServer, StreamHub, StreamSession, Venue, decimal_of,
                                 run_process)

SUCCESS = "200000"
MAX_SKEW_MS = 5_000
DEFAULT_ACCOUNTS = {"test-key": {"secret": "test-secret", "passphrase": "test-passphrase"}}

AUTH_MESSAGES = {
    "400001": "Please check the header of your request for KC-API-KEY, KC-API-SIGN, KC-API-TIMESTAMP, "
              "KC-API-PASSPHRASE",
    "400002": "KC-API-TIMESTAMP Invalid -- Time differs from server time by more than 5 seconds",
    "400003": "KC-API-KEY not exists",
    "400004": "KC-API-PASSPHRASE error",
    "400005": "Signature error -- Please check your signature",
}

# https://www.kucoin.com/docs/rest/spot-trading/market-data/get-symbols-list
SYMBOLS = [
    {"symbol": "BTC-USDT", "name": "BTC-USDT", "baseCurrency": "BTC", "quoteCurrency": "USDT", "feeCurrency": "USDT",
     "market": "USDS", "baseMinSize": "0.00001", "quoteMinSize": "0.1", "baseMaxSize": "10000000000",
     "quoteMaxSize": "99999999", "baseIncrement": "0.00000001", "quoteIncrement": "0.000001",
     "priceIncrement": "0.1", "priceLimitRate": "0.1", "minFunds": "0.1", "isMarginEnabled": True,
     "enableTrading": True},
    {"symbol": "ETH-USDT", "name": "ETH-USDT", "baseCurrency": "ETH", "quoteCurrency": "USDT", "feeCurrency": "USDT",
     "market": "USDS", "baseMinSize": "0.0001", "quoteMinSize": "0.1", "baseMaxSize": "10000000000",
     "quoteMaxSize": "99999999", "baseIncrement": "0.0000001", "quoteIncrement": "0.000001",
     "priceIncrement": "0.01", "priceLimitRate": "0.1", "minFunds": None, "isMarginEnabled": True,
     "enableTrading": True},
    {"symbol": "KCS-BTC", "name": "KCS-BTC", "baseCurrency": "KCS", "quoteCurrency": "BTC", "feeCurrency": "BTC",
     "market": "BTC", "baseMinSize": "1", "quoteMinSize": "0.00001", "baseMaxSize": "1000000",
     "quoteMaxSize": "100", "baseIncrement": "0.001", "quoteIncrement": "0.00000001",
     "priceIncrement": "0.000001", "priceLimitRate": "0.1", "isMarginEnabled": False, "enableTrading": True},
]


def contract(symbol: str, base: str, quote: str, settle: str, multiplier: float, tick: float, mark: float,
             inverse: bool) -> dict:
    """A perpetual contract as GET /api/v1/contracts/active lists it."""
    # https://www.kucoin.com/docs/rest/futures-trading/market-data/get-symbols-list
    return {"symbol": symbol, "rootSymbol": settle, "type": "FFWCSX", "firstOpenDate": 1585555200000,
            "expireDate": None, "settleDate": None, "baseCurrency": base, "quoteCurrency": quote,
            "settleCurrency": settle, "maxOrderQty": 1000000, "maxPrice": 1000000.0, "lotSize": 1,
            "tickSize": tick, "indexPriceTickSize": 0.01, "multiplier": multiplier, "initialMargin": 0.008,
            "maintainMargin": 0.004, "maxRiskLimit": 100000, "minRiskLimit": 100000, "riskStep": 50000,
            "makerFeeRate": 0.0002, "takerFeeRate": 0.0006, "takerFixFee": 0.0, "makerFixFee": 0.0,
            "settlementFee": None, "isDeleverage": True, "isQuanto": False, "isInverse": inverse,
            "markMethod": "FairPrice", "fairMethod": "FundingRate", "fundingBaseSymbol": f".{base}INT8H",
            "fundingQuoteSymbol": f".{quote}INT8H", "fundingRateSymbol": f".{symbol}FPI8H",
            "indexSymbol": f".K{base}{quote}", "settlementSymbol": "", "status": "Open",
            "fundingFeeRate": 0.0001, "predictedFundingFeeRate": 0.00012, "openInterest": "8724443",
            "turnoverOf24h": 5.3e8, "volumeOf24h": 18000.5, "markPrice": mark, "indexPrice": mark - 0.5,
            "lastTradePrice": mark, "nextFundingRateTime": 1_800_000, "maxLeverage": 125,
            "sourceExchanges": ["okex", "binance", "kucoin"], "premiumsSymbol1M": f".{symbol}PI",
            "premiumsSymbol8H": f".{symbol}PI8H", "fundingBaseSymbol1M": f".{base}INT",
            "fundingQuoteSymbol1M": f".{quote}INT", "lowPrice": mark * 0.9, "highPrice": mark * 1.1,
            "priceChgPct": 0.01, "priceChg": mark * 0.01}


CONTRACTS = [
    contract("XBTUSDTM", "XBT", "USDT", "USDT", 0.001, 0.1, 30000.0, False),
    contract("ETHUSDTM", "ETH", "USDT", "USDT", 0.01, 0.01, 2000.0, False),
    # Lots larger than one coin: 100 DOGE, 1000 PEPE.
    contract("DOGEUSDTM", "DOGE", "USDT", "USDT", 100, 0.00001, 0.1, False),
    contract("PEPEUSDTM", "PEPE", "USDT", "USDT", 1000, 0.000000001, 0.00001, False),
    contract("XBTUSDM", "XBT", "USD", "XBT", -1.0, 0.1, 30000.0, True),
    contract("ETHUSDM", "ETH", "USD", "ETH", -1.0, 0.05, 2000.0, True),
]
# The high-frequency order families: spot's and (cross) margin's.
HF_SPOT = {"orders": "/api/v1/hf/orders", "active_symbols": "/api/v1/hf/orders/active/symbols"}
HF_MARGIN = {"orders": "/api/v3/hf/margin/orders", "active_symbols": "/api/v3/hf/margin/order/active/symbols"}
# What KuCoin's docs mark "- Old" (spot) and "- V1" (margin): out of service here.
RETIRED_SPOT_PATHS = (("POST", "/api/v1/orders"), ("GET", "/api/v1/orders"), ("DELETE", "/api/v1/orders"),
                      ("GET", "/api/v1/orders/{order_id}"), ("DELETE", "/api/v1/orders/{order_id}"),
                      ("GET", "/api/v1/order/client-order/{client_oid}"),
                      ("DELETE", "/api/v1/order/client-order/{client_oid}"), ("GET", "/api/v1/fills"),
                      ("POST", "/api/v1/margin/order"))
BOOK_MID = {"BTC-USDT": Decimal("30000"), "ETH-USDT": Decimal("2000"), "KCS-BTC": Decimal("0.0002")}


def now_ms() -> int:
    return int(time.time() * 1000)


def plain(number: Decimal) -> str:
    return format(number.normalize(), "f")


class KucoinError(Exception):
    def __init__(self, code: str, msg: str, status: int = 200) -> None:
        super().__init__(msg)
        self.code = code
        self.msg = msg
        self.status = status


def parameter_error(msg: str) -> KucoinError:
    return KucoinError("400100", msg, 400)


class FakeKucoin(Venue):
    name = "kucoin"
    error_keys = ("code",)
    error_status = 200

    def __init__(self, market: str = "spot") -> None:
        if market not in ("spot", "futures"):
            raise ValueError(f"unknown market {market!r}")
        self.market = market
        self.accounts: dict[str, dict] = copy.deepcopy(DEFAULT_ACCOUNTS)
        self.check_timestamps = True
        self.streams = StreamHub()
        self.reset()

    # --- state ---------------------------------------------------------

    def reset(self) -> None:
        self.orders: list[dict] = []  # resting orders, oldest first
        self.ended: list[dict] = []  # filled or cancelled orders, oldest first
        self.stop_orders: list[dict] = []  # spot stop orders waiting for their trigger
        self.owners: dict[str, str | None] = {}  # order id -> the key that placed it
        # Futures positions: (key, symbol) -> signed lots, average entry price, opening time.
        self.positions: dict[tuple, dict] = {}
        self.ids = itertools.count(0x64A1F0000000)
        self.tokens: list[dict] = []
        self.connections: list[dict] = []  # the token of each stream connection
        self.refused_topics: dict[str, str] = {}
        # The ping interval the token replies name (KuCoin's usual 18 s), and
        # the client pings received: connection and monotonic seconds.
        self.ping_interval_ms = 18000
        self.pings: list[dict] = []
        if hasattr(self, "streams"):
            self.streams.clear()
            self.streams.connections = 0
        self.trade_accounts = [
            {"id": "5bd6e9286d99522a52e458de", "currency": "USDT", "type": "trade", "balance": "10000",
             "available": "9500", "holds": "500"},
            {"id": "5bd6e9216d99522a52e458d6", "currency": "BTC", "type": "trade", "balance": "0.5",
             "available": "0.5", "holds": "0"},
            {"id": "5bd6e9216d99522a52e458d7", "currency": "BTC", "type": "main", "balance": "1.5",
             "available": "1.5", "holds": "0"},
        ]
        self.overviews = {
            "USDT": {"accountEquity": 10000.0, "unrealisedPNL": 0.0, "marginBalance": 10000.0,
                     "positionMargin": 0.0, "orderMargin": 0.0, "frozenFunds": 0.0, "availableBalance": 9800.5,
                     "currency": "USDT"},
            "XBT": {"accountEquity": 0.5, "unrealisedPNL": 0.0, "marginBalance": 0.5, "positionMargin": 0.0,
                    "orderMargin": 0.0, "frozenFunds": 0.0, "availableBalance": 0.4, "currency": "XBT"},
            "ETH": {"accountEquity": 2.0, "unrealisedPNL": 0.0, "marginBalance": 2.0, "positionMargin": 0.0,
                    "orderMargin": 0.0, "frozenFunds": 0.0, "availableBalance": 1.5, "currency": "ETH"},
        }

    def command(self, cmd: dict) -> dict:
        name = cmd.get("cmd")
        if name == "set_accounts":
            self.accounts = dict(cmd["accounts"])
            return {}
        if name == "set_check_timestamps":
            self.check_timestamps = bool(cmd["value"])
            return {}
        if name == "open_orders":
            return {"orders": self.orders}
        if name == "tokens":
            return {"tokens": self.tokens, "connections": self.connections}
        if name == "set_ping_interval":
            self.ping_interval_ms = int(cmd["ms"])
            return {}
        if name == "pings":
            return {"pings": self.pings}
        if name == "fill_order":
            return {"pushed": self.fill_order(str(cmd["clientOid"]), cmd.get("size"))}
        if name == "add_stop_order":
            return {"id": self.add_stop_order(dict(cmd["order"]))}
        answered = self.streams.command(cmd, self.refused_topics, "/")
        if answered is not None:
            return answered
        raise KeyError(f"unknown command {name!r}")

    # --- envelope and errors ---------------------------------------------

    def error_body(self, fault: dict) -> dict:
        return {"code": str(fault.get("code", "400100")), "msg": str(fault.get("msg", "Parameter Error"))}

    def fault_headers(self, fault: dict) -> dict:
        """A quota refusal (HTTP 429, code 429000) names the resource pool's
        quota, what is left of it and the milliseconds until it resets
        (https://www.kucoin.com/docs-new/rate-limit); `reset_ms` sets the last."""
        if str(fault.get("code")) != "429000":
            return {}
        return {"gw-ratelimit-limit": "2000", "gw-ratelimit-remaining": "0",
                "gw-ratelimit-reset": str(fault.get("reset_ms", 30000))}

    @staticmethod
    def reply(data) -> web.Response:
        return web.json_response({"code": SUCCESS, "data": data})

    def wrap(self, handler, private: bool = True):
        async def route(request: web.Request) -> web.StreamResponse:
            try:
                self.authenticate(request, private)
                return self.reply(handler(request))
            except KucoinError as error:
                return web.json_response({"code": error.code, "msg": error.msg}, status=error.status)
        return route

    # --- authentication ------------------------------------------------

    @staticmethod
    def digest(secret: str, text: str) -> str:
        return base64.b64encode(hmac.new(secret.encode(), text.encode(), hashlib.sha256).digest()).decode()

    @staticmethod
    def signing_text(request: web.Request, body: str) -> str:
        query = request.rel_url.raw_query_string
        payload = body if request.method in ("POST", "PUT", "PATCH") else (f"?{query}" if query else "")
        return f"{request.headers.get('KC-API-TIMESTAMP', '')}{request.method}{request.rel_url.raw_path}{payload}"

    def verify(self, request: web.Request, body: str) -> bool | None:
        account = self.accounts.get(request.headers.get("KC-API-KEY", "\0"))
        sign = request.headers.get("KC-API-SIGN")
        if account is None or sign is None:
            return None
        expected = self.digest(account["secret"], self.signing_text(request, body))
        return hmac.compare_digest(expected, sign)

    def authenticate(self, request: web.Request, private: bool) -> None:
        """KuCoin's checks in its order. A public route checks only what it is
        given with a known key; a keyless (empty-key) request passes there."""
        key = request.headers.get("KC-API-KEY")
        if not private and (key is None or key == "" or key not in self.accounts):
            return
        headers = ("KC-API-KEY", "KC-API-SIGN", "KC-API-TIMESTAMP", "KC-API-PASSPHRASE")
        if any(not request.headers.get(h) for h in headers):
            raise KucoinError("400001", AUTH_MESSAGES["400001"], 401)
        stamp = request.headers["KC-API-TIMESTAMP"]
        if not stamp.isdigit() or (self.check_timestamps and abs(now_ms() - int(stamp)) > MAX_SKEW_MS):
            raise KucoinError("400002", AUTH_MESSAGES["400002"], 401)
        account = self.accounts.get(key)
        if account is None:
            raise KucoinError("400003", AUTH_MESSAGES["400003"], 401)
        if request.headers.get("KC-API-KEY-VERSION") != str(account.get("key_version", "2")) or \
                not hmac.compare_digest(request.headers["KC-API-PASSPHRASE"],
                                        self.digest(account["secret"], account["passphrase"])):
            raise KucoinError("400004", AUTH_MESSAGES["400004"], 401)
        if request[SIGNATURE_OK] is not True:
            raise KucoinError("400005", AUTH_MESSAGES["400005"], 401)

    @staticmethod
    def json_body(request: web.Request) -> dict:
        try:
            body = json.loads(request[BODY] or "{}")
        except ValueError:
            raise parameter_error("Invalid JSON body") from None
        if not isinstance(body, dict):
            raise parameter_error("Invalid JSON body")
        return body

    # --- routes --------------------------------------------------------

    def add_routes(self, app: web.Application) -> None:
        add = app.router.add_route
        # https://www.kucoin.com/docs/websocket/basic-info/apply-connect-token/public-token-no-authentication-required-
        add("POST", "/api/v1/bullet-public", self.wrap(self.bullet, private=False))
        add("POST", "/api/v1/bullet-private", self.wrap(self.bullet))
        app.router.add_get("/", self.stream)
        if self.market == "spot":
            add("GET", "/api/v2/symbols", self.wrap(self.symbols, private=False))
            add("GET", "/api/v3/market/orderbook/level2", self.wrap(self.spot_level2))
            # The high-frequency order families (https://www.kucoin.com/docs-new/api-3470188 and on,
            # https://www.kucoin.com/docs-new/api-3470204 and on); "symbols" before the order id.
            for family, place in ((HF_SPOT, "/api/v1/hf/orders"), (HF_MARGIN, "/api/v3/hf/margin/order")):
                orders = family["orders"]
                add("POST", place, self.wrap(self.hf_place(family)))
                add("DELETE", orders, self.wrap(self.hf_cancel_symbol(family)))
                add("GET", family["active_symbols"], self.wrap(self.hf_active_symbols(family)))
                add("GET", orders + "/active", self.wrap(self.hf_active(family)))
                add("DELETE", orders + "/client-order/{client_oid}", self.wrap(self.hf_cancel(family, "clientOid")))
                add("GET", orders + "/client-order/{client_oid}", self.wrap(self.hf_detail(family, "clientOid")))
                add("DELETE", orders + "/{order_id}", self.wrap(self.hf_cancel(family, "id")))
                add("GET", orders + "/{order_id}", self.wrap(self.hf_detail(family, "id")))
            add("DELETE", "/api/v1/hf/orders/cancelAll", self.wrap(self.hf_cancel_every_symbol))
            add("GET", "/api/v1/stop-order/queryOrderByClientOid", self.wrap(self.stop_orders_by_client))
            # The classic order family KuCoin retired for spot and margin trading.
            for method, path in RETIRED_SPOT_PATHS:
                add(method, path, self.retired)
            add("GET", "/api/v1/accounts", self.wrap(self.spot_accounts))
        else:
            add("GET", "/api/v1/contracts/active", self.wrap(self.contracts, private=False))
            add("GET", "/api/v1/contracts/{symbol}", self.wrap(self.contract_detail, private=False))
            add("GET", "/api/v1/level2/snapshot", self.wrap(self.futures_level2, private=False))
            add("POST", "/api/v1/orders", self.wrap(self.futures_place))
            add("GET", "/api/v1/orders", self.wrap(self.list_orders))
            # https://www.kucoin.com/docs-new/api-3470242 ("symbol" required);
            # KuCoin marks the former DELETE /api/v1/orders abandoned.
            add("DELETE", "/api/v3/orders", self.wrap(self.futures_cancel_all))
            add("DELETE", "/api/v1/orders/{order_id}", self.wrap(self.futures_cancel))
            add("DELETE", "/api/v1/orders/client-order/{client_oid}", self.wrap(self.futures_cancel_client))
            # Before the order route, which would take "byClientOid" for an id.
            add("GET", "/api/v1/orders/byClientOid", self.wrap(self.futures_order_by_client))
            add("GET", "/api/v1/orders/{order_id}", self.wrap(self.futures_order_detail))
            add("GET", "/api/v1/account-overview", self.wrap(self.account_overview))
            add("GET", "/api/v1/positions", self.wrap(self.position_list))

    def bullet(self, request: web.Request) -> dict:
        token = secrets.token_urlsafe(48)
        endpoint = "wss://ws-api-futures.kucoin.com/" if self.market == "futures" else "wss://ws-api-spot.kucoin.com/"
        private = request.path.endswith("private")
        if private:
            # A scripted refusal of the account's key, as KuCoin refuses a key
            # it does not know (the stream's login is this token request).
            refusal = self.streams.take_login_refusal()
            if refusal is not None:
                raise KucoinError("400003", refusal, 401)
        self.tokens.append({"token": token, "private": private,
                            "key": request.headers.get("KC-API-KEY") if private else None})
        return {"token": token, "instanceServers": [{"endpoint": endpoint, "encrypt": True, "protocol": "websocket",
                                                     "pingInterval": self.ping_interval_ms,
                                                     "pingTimeout": 10000}]}

    # --- spot ------------------------------------------------------------

    def symbols(self, request: web.Request) -> list:
        return copy.deepcopy(SYMBOLS)

    @staticmethod
    def symbol(name: str | None) -> dict:
        for item in SYMBOLS:
            if item["symbol"] == name:
                return item
        raise KucoinError("900001", "symbol not exists", 400)

    def spot_level2(self, request: web.Request) -> dict:
        item = self.symbol(request.query.get("symbol"))
        mid = BOOK_MID[item["symbol"]]
        step = Decimal(item["priceIncrement"])
        return {"time": now_ms(), "sequence": str(3262786978 + len(self.orders)),
                "bids": [[plain(mid - step * (i + 1)), plain(Decimal("0.5") + i)] for i in range(5)],
                "asks": [[plain(mid + step * (i + 1)), plain(Decimal("0.25") + i)] for i in range(5)]}

    def spot_order(self, body: dict, margin: bool) -> dict:
        """A new order of either high-frequency family: the checks KuCoin
        makes, in the JSON types of its Add Order table (numbers as strings,
        flags booleans, cancelAfter an integer)."""
        # https://www.kucoin.com/docs-new/api-3470188, https://www.kucoin.com/docs-new/api-3470204
        for key in ("clientOid", "side", "symbol"):
            if not isinstance(body.get(key), str) or not body[key]:
                raise parameter_error(f"{key} is required")
        item = self.symbol(body["symbol"])
        if body["side"] not in ("buy", "sell"):
            raise parameter_error("side must be buy or sell")
        order_type = body.get("type", "limit")
        if order_type not in ("limit", "market"):
            raise parameter_error("type must be limit or market")
        for key in ("size", "price", "funds", "visibleSize", "remark", "tags"):
            if key in body and not isinstance(body[key], str):
                raise parameter_error(f"{key} must be a string")
        size = decimal_of(body.get("size"))
        if size is None or size <= 0:
            raise parameter_error("size is invalid")
        if size < Decimal(item["baseMinSize"]) or size > Decimal(item["baseMaxSize"]):
            raise parameter_error("Order size below the minimum requirement.")
        if size % Decimal(item["baseIncrement"]) != 0:
            raise parameter_error("Order size increment invalid.")
        if order_type == "limit":
            price = decimal_of(body.get("price"))
            if price is None or price <= 0:
                raise parameter_error("price is required for a limit order")
        elif "price" in body:
            raise parameter_error("a market order takes no price")
        tif = body.get("timeInForce", "GTC")
        if tif not in ("GTC", "GTT", "IOC", "FOK"):
            raise parameter_error("timeInForce is invalid")
        flags = ("postOnly", "hidden", "iceberg") + (("isIsolated", "autoBorrow", "autoRepay") if margin else ())
        for flag in flags:
            if flag in body and not isinstance(body[flag], bool):
                raise parameter_error(f"{flag} must be a boolean")
        for key in ("tradeType", "autoBorrow", "autoRepay", "isIsolated"):
            if key in body and key not in flags:
                raise parameter_error(f"{key} is not a parameter of this order")
        cancel_after = body.get("cancelAfter", -1)
        if isinstance(cancel_after, bool) or not isinstance(cancel_after, int):
            raise parameter_error("cancelAfter must be an integer")
        if "stp" in body and body["stp"] not in ("CN", "CO", "CB", "DC"):
            raise parameter_error("stp is invalid")
        if any(o["clientOid"] == body["clientOid"] for o in self.orders):
            raise parameter_error("clientOid is duplicated")
        order_id = format(next(self.ids), "x").rjust(24, "6")
        resting = order_type == "limit" and tif in ("GTC", "GTT")
        price_text = plain(Decimal(body["price"])) if order_type == "limit" else "0"
        # https://www.kucoin.com/docs-new/api-3470181
        record = {
            "id": order_id, "clientOid": body["clientOid"], "symbol": item["symbol"], "opType": "DEAL",
            "type": order_type, "side": body["side"], "price": price_text, "size": plain(size),
            "funds": plain(size * Decimal(price_text)), "dealSize": "0", "dealFunds": "0", "remainSize": plain(size),
            "remainFunds": plain(size * Decimal(price_text)), "cancelledSize": "0", "cancelledFunds": "0",
            "fee": "0", "feeCurrency": item["feeCurrency"], "stp": body.get("stp"), "timeInForce": tif,
            "postOnly": body.get("postOnly") is True, "hidden": body.get("hidden") is True,
            "iceberg": body.get("iceberg") is True, "visibleSize": body.get("visibleSize", "0"),
            "cancelAfter": max(cancel_after, 0), "channel": "API", "remark": body.get("remark"),
            "tags": body.get("tags"), "cancelExist": False, "tradeType": "MARGIN_TRADE" if margin else "TRADE",
            "inOrderBook": resting, "active": True, "tax": "0", "createdAt": now_ms(), "lastUpdatedAt": now_ms()}
        if resting:
            self.orders.append(record)
        else:
            # Orders that do not rest fill at once at the book's middle.
            fill_price = Decimal(body["price"]) if order_type == "limit" else BOOK_MID[item["symbol"]]
            self.end(record, filled=True, price=fill_price)
        placed = {"orderId": order_id, "clientOid": body["clientOid"]}
        if margin:
            borrowing = body.get("autoBorrow") is True
            placed.update(borrowSize="0" if borrowing else None, loanApplyId=None)
        return placed

    def add_stop_order(self, order: dict) -> str:
        """A spot stop order in KuCoin's record: NEW until its trigger, a
        market order's price null, and no fills of its own."""
        item = self.symbol(str(order["symbol"]))
        if order.get("stop") not in ("loss", "entry") or decimal_of(order.get("stopPrice")) is None:
            raise KeyError("a stop order names its stop (loss or entry) and stopPrice")
        if order.get("type") not in ("limit", "market") or order.get("side") not in ("buy", "sell"):
            raise KeyError("a stop order is a limit or market buy or sell")
        order_id = format(next(self.ids), "x")
        self.stop_orders.append({
            "id": order_id, "symbol": item["symbol"], "userId": "60fe4956c43cbc0006562c2c", "status": "NEW",
            "type": order["type"], "side": order["side"],
            "price": order.get("price") if order["type"] == "limit" else None, "size": order.get("size"),
            "funds": None, "stp": None, "timeInForce": "GTC", "cancelAfter": -1, "postOnly": False, "hidden": False,
            "iceberg": False, "visibleSize": None, "channel": "API", "clientOid": str(order["clientOid"]),
            "remark": None, "tags": None, "orderTime": now_ms() * 1_000_000, "domainId": "kucoin",
            "tradeSource": "USER", "tradeType": "TRADE", "feeCurrency": item["feeCurrency"],
            "takerFeeRate": "0.00100000000000000000", "makerFeeRate": "0.00100000000000000000",
            "createdAt": now_ms(), "stop": order["stop"], "stopTriggerTime": None, "stopPrice": order["stopPrice"]})
        return order_id

    def stop_orders_by_client(self, request: web.Request) -> list:
        client_oid = request.query.get("clientOid")
        if not client_oid:
            raise parameter_error("clientOid is required")
        symbol = request.query.get("symbol")
        return [copy.deepcopy(o) for o in self.stop_orders
                if o["clientOid"] == client_oid and (symbol is None or o["symbol"] == symbol)]

    def hf_place(self, family: dict):
        def place(request: web.Request) -> dict:
            body = self.json_body(request)
            placed = self.spot_order(body, family is HF_MARGIN)
            self.owners[placed["orderId"]] = request.headers.get("KC-API-KEY")
            self.emit_spot_order(request.headers.get("KC-API-KEY"), body, placed["orderId"])
            return placed
        return place

    async def retired(self, request: web.Request) -> web.Response:
        """A path KuCoin took out of service answers as an unknown one."""
        return web.json_response({"code": "404000", "msg": "Url Not Found"}, status=404)

    def hf_query(self, family: dict, request: web.Request) -> tuple[str, str]:
        """The pair (required) and the trade type of a request of `family`:
        the margin family takes MARGIN_TRADE or MARGIN_ISOLATED_TRADE where
        it asks for one, the spot family's orders are TRADE."""
        name = request.query.get("symbol")
        if not name:
            raise parameter_error("symbol is required")
        self.symbol(name)
        return name, self.trade_type_of(family, request)

    @staticmethod
    def trade_type_of(family: dict, request: web.Request) -> str:
        if family is HF_SPOT:
            return "TRADE"
        trade_type = request.query.get("tradeType")
        if trade_type not in ("MARGIN_TRADE", "MARGIN_ISOLATED_TRADE"):
            raise parameter_error("tradeType is required")
        return trade_type

    def of_family(self, family: dict) -> list:
        wanted = "TRADE" if family is HF_SPOT else "MARGIN_TRADE"
        return [o for o in self.orders if o["tradeType"] == wanted]

    def hf_active(self, family: dict):
        # https://www.kucoin.com/docs-new/api-3470178, https://www.kucoin.com/docs-new/api-3470198:
        # the pair's active orders, the latest change first.
        def active(request: web.Request) -> list:
            name, trade_type = self.hf_query(family, request)
            return [copy.deepcopy(o) for o in reversed(self.of_family(family))
                    if o["symbol"] == name and o["tradeType"] == trade_type]
        return active

    def hf_active_symbols(self, family: dict):
        # https://www.kucoin.com/docs-new/api-3470177, https://www.kucoin.com/docs-new/api-3470196
        def symbols(request: web.Request) -> dict:
            trade_type = self.trade_type_of(family, request)
            names = sorted({o["symbol"] for o in self.of_family(family) if o["tradeType"] == trade_type})
            answer = {"symbols": names}
            if family is HF_MARGIN:
                answer["symbolSize"] = len(names)
            return answer
        return symbols

    def hf_find(self, family: dict, key: str, request: web.Request, orders: list) -> dict | None:
        """The order of `family` among `orders` on the pair named (required)
        whose `key` ("id" or "clientOid") is the path's."""
        name = request.query.get("symbol")
        if not name:
            raise parameter_error("symbol is required")
        wanted = request.match_info["order_id" if key == "id" else "client_oid"]
        trade_type = "TRADE" if family is HF_SPOT else "MARGIN_TRADE"
        return next((o for o in orders if o[key] == wanted and o["symbol"] == name and o["tradeType"] == trade_type),
                    None)

    def hf_cancel(self, family: dict, key: str):
        # https://www.kucoin.com/docs-new/api-3470174 / api-3470184 (spot),
        # api-3470195 / api-3470201 (margin): the reply names the id asked by.
        def cancel(request: web.Request) -> dict:
            order = self.hf_find(family, key, request, self.orders)
            if order is None:
                raise KucoinError("400100", "order_not_exist_or_not_allow_to_cancel", 400)
            self.end(order, filled=False)
            return {"orderId": order["id"]} if key == "id" else {"clientOid": order["clientOid"]}
        return cancel

    def hf_cancel_symbol(self, family: dict):
        # https://www.kucoin.com/docs-new/api-3470175, https://www.kucoin.com/docs-new/api-3470197
        def cancel(request: web.Request) -> str:
            name, trade_type = self.hf_query(family, request)
            for order in [o for o in self.of_family(family) if o["symbol"] == name and o["tradeType"] == trade_type]:
                self.end(order, filled=False)
            return "success"
        return cancel

    def hf_cancel_every_symbol(self, request: web.Request) -> dict:
        # https://www.kucoin.com/docs-new/api-3470176
        gone = self.of_family(HF_SPOT)
        for order in gone:
            self.end(order, filled=False)
        return {"succeedSymbols": sorted({o["symbol"] for o in gone}), "failedSymbols": []}

    def hf_detail(self, family: dict, key: str):
        # https://www.kucoin.com/docs-new/api-3470181 / api-3470182 (spot), api-3470202 / api-3470203
        # (margin): open or done, on the pair named.
        def detail(request: web.Request) -> dict:
            order = self.hf_find(family, key, request, self.orders + self.ended)
            if order is None:
                raise KucoinError("400100", "order not exist.", 400)
            return copy.deepcopy(order)
        return detail

    @staticmethod
    def page(items: list, query) -> dict:
        """One page of `items`: "currentPage" (default 1) of "pageSize"
        (default 50, at most 1000) records, with the count of pages."""
        try:
            current = int(query.get("currentPage", "1"))
            size = int(query.get("pageSize", "50"))
        except ValueError:
            raise parameter_error("currentPage and pageSize must be integers") from None
        if current < 1 or not 1 <= size <= 1000:
            raise parameter_error("currentPage or pageSize is out of range")
        start = (current - 1) * size
        return {"currentPage": current, "pageSize": size, "totalNum": len(items),
                "totalPage": (len(items) + size - 1) // size, "items": copy.deepcopy(items[start:start + size])}

    def list_orders(self, request: web.Request) -> dict:
        """GET /api/v1/orders (futures): the active orders, newest first, by page."""
        # https://www.kucoin.com/docs-new/api-3470244
        q = request.query
        if q.get("status") not in (None, "active", "done"):
            raise parameter_error("status is invalid")
        listed = self.ended if q.get("status") == "done" else self.orders
        items = [o for o in reversed(listed)
                 if all(not q.get(key) or o.get(key) == q[key] for key in ("symbol", "side"))]
        return self.page(items, q)

    def cancel_all(self, request: web.Request) -> dict:
        name = request.query.get("symbol")
        gone = [o for o in self.orders if not name or o["symbol"] == name]
        for order in gone:
            self.end(order, filled=False)
        return {"cancelledOrderIds": [o["id"] for o in gone]}

    def futures_cancel_all(self, request: web.Request) -> dict:
        if not request.query.get("symbol"):
            raise parameter_error("symbol is required")
        return self.cancel_all(request)

    def end(self, order: dict, filled: bool, price: Decimal | None = None) -> None:
        """Moves an order to the ended ones: filled whole (at `price`, else its
        own), or cancelled with what it had filled."""
        if order in self.orders:
            self.orders.remove(order)
        if self.market == "spot":
            if filled:
                fill = price if price is not None else Decimal(order["price"])
                self.spot_filled(order, Decimal(order["size"]), fill)
            else:
                remain = Decimal(order["remainSize"])
                order.update(cancelExist=True, cancelledSize=plain(remain), remainSize="0",
                             cancelledFunds=plain(remain * Decimal(order["price"])), remainFunds="0")
                self.push_spot_cancel(order)
            order.update(active=False, inOrderBook=False, lastUpdatedAt=now_ms())
        else:
            order["isActive"] = False
            order.update(cancelExist=not filled, status="done", endAt=now_ms(), updatedAt=now_ms())
            if filled:
                fill = price if price is not None else Decimal(order["price"])
                order.update(dealSize=order["size"], filledSize=order["size"], avgDealPrice=plain(fill),
                             filledValue=plain(fill * order["size"]), dealValue=plain(fill * order["size"]))
        self.ended.append(order)

    def push_spot_cancel(self, order: dict) -> None:
        """A spot order's "canceled" change, with what it had filled, to the
        owner's streams that hold the orders topic now."""
        # https://www.kucoin.com/docs/websocket/spot-trading/private-channels/private-order-change
        topic = "/spotMarket/tradeOrders"
        data = {"symbol": order["symbol"], "orderType": order["type"], "side": order["side"], "orderId": order["id"],
                "type": "canceled", "orderTime": order["createdAt"], "size": order["size"],
                "filledSize": order.get("dealSize") or "0", "price": order["price"], "clientOid": order["clientOid"],
                "remainSize": "0", "status": "done", "ts": time.time_ns()}
        _send_private(self, self.owners.get(order["id"]), topic,
                      {"type": "message", "topic": topic, "subject": "orderChange", "channelType": "private",
                       "data": data})

    def spot_filled(self, order: dict, filled: Decimal, price: Decimal) -> None:
        """A spot order `filled` in all at `price`: KuCoin charges its fee in
        the symbol's feeCurrency, the quote coin (0.1 % of the funds here).
        The trade account's coins move by the piece that traded now."""
        piece = filled - Decimal(order["dealSize"])
        funds = Decimal(order["dealFunds"]) + piece * price
        fee = funds * Decimal("0.001")
        remain = Decimal(order["size"]) - filled
        base, quote = order["symbol"].split("-")
        sign = 1 if order["side"] == "buy" else -1
        self.move_trade_coin(base, sign * piece)
        self.move_trade_coin(quote, -sign * piece * price - (fee - Decimal(order["fee"])))
        order.update(dealSize=plain(filled), dealFunds=plain(funds), remainSize=plain(remain),
                     remainFunds=plain(remain * Decimal(order["price"])), fee=plain(fee), lastUpdatedAt=now_ms())

    def move_trade_coin(self, currency: str, amount: Decimal) -> None:
        for account in self.trade_accounts:
            if account["currency"] == currency and account["type"] == "trade":
                account["balance"] = plain(Decimal(account["balance"]) + amount)
                account["available"] = plain(Decimal(account["available"]) + amount)

    def order_by(self, key: str, value: str, ended: bool) -> dict:
        """The futures order whose `key` is `value`, open or (with `ended`)
        ended; else KuCoin's refusal of an order it does not know."""
        for order in self.orders + (self.ended if ended else []):
            if order.get(key) == value:
                return copy.deepcopy(order)
        raise KucoinError("100001", "error.getOrder.orderNotExist", 400)

    def futures_order_detail(self, request: web.Request) -> dict:
        # https://www.kucoin.com/docs/rest/futures-trading/orders/get-order-details-by-orderid-clientoid
        return self.order_by("id", request.match_info["order_id"], ended=True)

    def futures_order_by_client(self, request: web.Request) -> dict:
        if not request.query.get("clientOid"):
            raise parameter_error("clientOid is required")
        return self.order_by("clientOid", request.query["clientOid"], ended=True)

    def spot_accounts(self, request: web.Request) -> list:
        # https://www.kucoin.com/docs/rest/account/basic-info/get-account-list-spot-margin-trade_hf
        q = request.query
        return [copy.deepcopy(a) for a in self.trade_accounts
                if (not q.get("currency") or a["currency"] == q["currency"])
                and (not q.get("type") or a["type"] == q["type"])]

    # --- futures -----------------------------------------------------------

    def contracts(self, request: web.Request) -> list:
        return copy.deepcopy(CONTRACTS)

    @staticmethod
    def contract_of(name: str | None) -> dict:
        for item in CONTRACTS:
            if item["symbol"] == name:
                return item
        raise KucoinError("100001", "Contract does not exist", 400)

    def contract_detail(self, request: web.Request) -> dict:
        # https://www.kucoin.com/docs/rest/futures-trading/market-data/get-symbol-detail
        return copy.deepcopy(self.contract_of(request.match_info["symbol"]))

    def futures_level2(self, request: web.Request) -> dict:
        # https://www.kucoin.com/docs/rest/futures-trading/market-data/get-full-order-book-level-2
        item = self.contract_of(request.query.get("symbol"))
        mid, tick = item["markPrice"], item["tickSize"]
        return {"symbol": item["symbol"], "sequence": 100 + len(self.orders), "ts": time.time_ns(),
                "bids": [[round(mid - tick * (i + 1), 8), 10 + i] for i in range(5)],
                "asks": [[round(mid + tick * (i + 1), 8), 20 + i] for i in range(5)]}

    def futures_place(self, request: web.Request) -> dict:
        # https://www.kucoin.com/docs/rest/futures-trading/orders/place-order
        body = self.json_body(request)
        for key in ("clientOid", "side", "symbol"):
            if not isinstance(body.get(key), str) or not body[key]:
                raise parameter_error(f"{key} is required")
        item = self.contract_of(body["symbol"])
        if body["side"] not in ("buy", "sell"):
            raise parameter_error("side must be buy or sell")
        order_type = body.get("type", "limit")
        if order_type not in ("limit", "market"):
            raise parameter_error("type must be limit or market")
        # The JSON types of Add Order (https://www.kucoin.com/docs-new/api-3470235):
        # size and leverage integers, price and stopPrice strings, flags booleans.
        size = body.get("size")
        if isinstance(size, bool) or not isinstance(size, int) or size <= 0:
            raise parameter_error("size must be a positive integer")
        if size < item["lotSize"] or size > item["maxOrderQty"]:
            raise parameter_error("The order size is out of range")
        leverage = body.get("leverage")
        if "leverage" not in body:
            raise parameter_error("leverage is required")
        if isinstance(leverage, bool) or not isinstance(leverage, int) or leverage <= 0:
            raise parameter_error("leverage must be a positive integer")
        if order_type == "limit":
            price = body.get("price")
            if not isinstance(price, str) or decimal_of(price) is None or Decimal(price) <= 0:
                raise parameter_error("price must be a positive decimal string for a limit order")
        elif "price" in body and not isinstance(body["price"], str):
            raise parameter_error("price must be a string")
        if "stop" in body:
            if body["stop"] not in ("up", "down") or "stopPrice" not in body or \
                    body.get("stopPriceType") not in ("TP", "IP", "MP"):
                raise parameter_error("stop needs stopPrice and stopPriceType")
        if "stopPrice" in body and (not isinstance(body["stopPrice"], str) or decimal_of(body["stopPrice"]) is None):
            raise parameter_error("stopPrice must be a decimal string")
        for flag in ("reduceOnly", "postOnly", "closeOrder", "forceHold", "hidden", "iceberg"):
            if flag in body and not isinstance(body[flag], bool):
                raise parameter_error(f"{flag} must be a boolean")
        tif = body.get("timeInForce", "GTC")
        if tif not in ("GTC", "IOC"):
            raise parameter_error("timeInForce is invalid")
        order_id = str(next(self.ids))
        # https://www.kucoin.com/docs/rest/futures-trading/orders/get-order-details-by-orderid-clientoid
        record = {
            "id": order_id, "symbol": item["symbol"], "type": order_type, "side": body["side"],
            "price": str(body["price"]) if order_type == "limit" else "0", "size": int(size), "value": "0",
            "dealValue": "0", "dealSize": 0, "stp": "", "stop": "", "stopPriceType": "", "stopTriggered": False,
            "stopPrice": None, "timeInForce": tif, "postOnly": body.get("postOnly") is True,
            "hidden": False, "iceberg": False, "leverage": str(body["leverage"]),
            "forceHold": body.get("forceHold") is True,
            "closeOrder": body.get("closeOrder") is True, "visibleSize": 0,
            "clientOid": body["clientOid"], "remark": body.get("remark"), "tags": "", "isActive": True,
            "cancelExist": False, "createdAt": now_ms(), "updatedAt": now_ms(), "endAt": None,
            "orderTime": time.time_ns(), "settleCurrency": item["settleCurrency"],
            "marginMode": body.get("marginMode", "ISOLATED"), "avgDealPrice": "0", "status": "open",
            "filledValue": "0", "filledSize": 0, "reduceOnly": body.get("reduceOnly") is True}
        self.owners[order_id] = request.headers.get("KC-API-KEY")
        if "stop" not in body:
            if order_type == "limit" and tif == "GTC":
                self.orders.append(record)
            else:
                fill = Decimal(str(body["price"])) if order_type == "limit" else Decimal(str(item["markPrice"]))
                self.end(record, filled=True, price=fill)
        self.emit_futures_order(request.headers.get("KC-API-KEY"), body, order_id, item)
        return {"orderId": order_id}

    def futures_cancel(self, request: web.Request) -> dict:
        # https://www.kucoin.com/docs/rest/futures-trading/orders/cancel-order-by-orderid
        wanted = request.match_info["order_id"]
        for order in self.orders:
            if order["id"] == wanted:
                self.end(order, filled=False)
                return {"cancelledOrderIds": [wanted]}
        raise KucoinError("100004", "The order cannot be canceled", 400)

    def futures_cancel_client(self, request: web.Request) -> dict:
        # https://www.kucoin.com/docs-new/api-3470240: "symbol" is required and
        # the reply names the client order id alone.
        name = request.query.get("symbol")
        if not name:
            raise parameter_error("symbol is required")
        wanted = request.match_info["client_oid"]
        for order in self.orders:
            if order["clientOid"] == wanted and order["symbol"] == name:
                self.end(order, filled=False)
                return {"clientOid": wanted}
        raise KucoinError("100004", "The order cannot be canceled", 400)

    def position_list(self, request: web.Request) -> list:
        # https://www.kucoin.com/docs-new/api-3470253: the account's positions,
        # "currentQty" in lots; "currency" keeps those settled in it.
        key = request.headers.get("KC-API-KEY")
        currency = request.query.get("currency")
        listed = []
        for (owner, symbol), held in self.positions.items():
            item = self.contract_of(symbol)
            if owner == key and (not currency or item["settleCurrency"] == currency):
                listed.append(position_record(item, held))
        return listed

    def account_overview(self, request: web.Request) -> dict:
        # https://www.kucoin.com/docs-new/api-3470129: "currency" is the one
        # parameter, default XBT (KuCoin's futures name Bitcoin XBT). A coin
        # the account does not hold, BTC among them, is an overview of zeros.
        currency = request.query.get("currency", "XBT")
        if currency not in self.overviews:
            return {"accountEquity": 0.0, "unrealisedPNL": 0.0, "marginBalance": 0.0, "positionMargin": 0.0,
                    "orderMargin": 0.0, "frozenFunds": 0.0, "availableBalance": 0.0, "currency": currency}
        return copy.deepcopy(self.overviews[currency])


# --- streams -----------------------------------------------------------------

SPOT_PUBLIC_PREFIXES = ("/spotMarket/level2Depth5:", "/spotMarket/level2Depth50:", "/market/match:",
                        "/market/candles:")
FUTURES_PUBLIC_PREFIXES = ("/contractMarket/level2Depth5:", "/contractMarket/level2Depth50:",
                           "/contractMarket/execution:", "/contractMarket/limitCandle:", "/contract/instrument:")
CANDLE_PREFIXES = ("/market/candles:", "/contractMarket/limitCandle:")
PRIVATE_TOPICS = {"spot": ("/spotMarket/tradeOrders", "/account/balance"),
                  "futures": ("/contractMarket/tradeOrders", "/contract/positionAll")}
CANDLE_TYPES = ("1min", "3min", "5min", "15min", "30min", "1hour", "2hour", "4hour", "6hour", "8hour", "12hour",
                "1day", "1week")


def _listed(self: "FakeKucoin", symbol: str) -> bool:
    names = [c["symbol"] for c in CONTRACTS] if self.market == "futures" else [s["symbol"] for s in SYMBOLS]
    return symbol in names


def _topic_problem(self: "FakeKucoin", session: StreamSession, frame: dict) -> tuple[int, str] | None:
    topic = frame.get("topic")
    if not isinstance(topic, str) or not topic:
        return 400, "topic is required"
    if topic in self.refused_topics:
        return 400, self.refused_topics[topic]
    if topic in PRIVATE_TOPICS[self.market]:
        if session.api_key is None:
            return 401, f"topic {topic} requires a private token"
        if frame.get("privateChannel") is not True:
            return 401, f"topic {topic} is a private channel"
        return None
    prefixes = FUTURES_PUBLIC_PREFIXES if self.market == "futures" else SPOT_PUBLIC_PREFIXES
    prefix = next((p for p in prefixes if topic.startswith(p)), None)
    if prefix is None:
        return 404, f"topic {topic} is not found"
    symbol = topic[len(prefix):]
    if prefix in CANDLE_PREFIXES:
        symbol, _, kind = symbol.rpartition("_")
        if kind not in CANDLE_TYPES:
            return 404, f"topic {topic} is not found"
    if not _listed(self, symbol):
        return 404, f"topic {topic} is not found"
    return None


async def _stream(self: "FakeKucoin", request: web.Request) -> web.StreamResponse:
    token = request.query.get("token")
    issued = next((t for t in self.tokens if t["token"] == token), None)
    if issued is None:
        return web.json_response({"code": "401", "msg": "token is invalid"}, status=401)
    self.connections.append({"token": token, "connect_id": request.query.get("connectId")})

    def on_open(session: StreamSession) -> None:
        if issued["private"]:
            session.api_key = issued["key"]
        session.push({"id": request.query.get("connectId", session.conn_id), "type": "welcome"})

    def on_message(session: StreamSession, frame: dict) -> None:
        kind = frame.get("type")
        if kind == "ping":
            self.pings.append({"conn_id": session.conn_id, "at": time.monotonic()})
            session.push({"id": frame.get("id"), "type": "pong"})
        elif kind in ("subscribe", "unsubscribe"):
            problem = _topic_problem(self, session, frame)
            if problem is not None:
                session.push({"id": frame.get("id"), "type": "error", "code": problem[0], "data": problem[1]})
                return
            if kind == "subscribe":
                session.topics.add(frame["topic"])
            else:
                session.topics.discard(frame["topic"])
            if frame.get("response") is True:
                session.push({"id": frame.get("id"), "type": "ack"})
        else:
            session.push({"id": frame.get("id"), "type": "error", "code": 400, "data": f"unknown type {kind}"})

    return await self.streams.serve(request, on_message, on_open)


def _send_private(self: "FakeKucoin", key: str | None, topic: str, message: dict) -> None:
    for session in self.streams.sessions:
        if session.api_key is not None and session.api_key == key and topic in session.topics:
            session.push(message)


def _emit_spot_order(self: "FakeKucoin", key: str | None, body: dict, order_id: str) -> None:
    """The order changes and the balance change of a spot order just placed."""
    # https://www.kucoin.com/docs/websocket/spot-trading/private-channels/private-order-change
    nanos = time.time_ns()
    order_type = body.get("type", "limit")
    base = {"symbol": body["symbol"], "orderType": order_type, "side": body["side"], "orderId": order_id,
            "orderTime": nanos // 1_000_000, "size": body.get("size"), "clientOid": body["clientOid"]}
    if order_type == "limit":
        base["price"] = body.get("price")
    steps = [("open", "open", "0", body.get("size"))]
    if order_type == "market":
        steps = [("match", "match", body.get("size"), "0"), ("filled", "done", body.get("size"), "0")]
    for kind, status, filled, remain in steps:
        data = dict(base, type=kind, status=status, filledSize=filled, remainSize=remain, ts=time.time_ns())
        if kind == "match":
            # A match names its price and size; a market order has no price of its own.
            data.update(matchPrice=plain(BOOK_MID[body["symbol"]]), matchSize=body.get("size"),
                        tradeId=format(next(self.ids), "x"), liquidity="taker", feeType="takerFee")
        _send_private(self, key, "/spotMarket/tradeOrders",
                      {"type": "message", "topic": "/spotMarket/tradeOrders", "subject": "orderChange",
                       "channelType": "private", "data": data})
    # https://www.kucoin.com/docs/websocket/spot-trading/private-channels/account-balance-change
    currency = next((s["quoteCurrency"] for s in SYMBOLS if s["symbol"] == body["symbol"]), "USDT")
    _send_private(self, key, "/account/balance",
                  {"type": "message", "topic": "/account/balance", "subject": "account.balance",
                   "channelType": "private",
                   "data": {"currency": currency, "total": "10000", "available": "9500", "availableChange": "-500",
                            "hold": "500", "holdChange": "500", "relationEvent": "trade.hold",
                            "relationEventId": order_id, "time": str(now_ms())}})


def _emit_futures_order(self: "FakeKucoin", key: str | None, body: dict, order_id: str, item: dict) -> None:
    """The order changes, and for a market order the position change, of a futures order just placed."""
    # https://www.kucoin.com/docs/websocket/futures-trading/private-channels/trade-orders
    order_type = body.get("type", "limit")
    size = str(int(body["size"]))
    base = {"orderId": order_id, "symbol": item["symbol"], "orderType": order_type, "side": body["side"],
            "price": str(body.get("price", "")), "size": size, "canceledSize": "0", "clientOid": body["clientOid"],
            "orderTime": time.time_ns(), "marginMode": body.get("marginMode", "ISOLATED"), "tradeType": "trade"}
    steps = [("open", "open", "0", size, None)]
    if order_type == "market":
        steps = [("match", "match", size, "0", "taker"), ("filled", "done", size, "0", "taker")]
    for kind, status, filled, remain, liquidity in steps:
        data = dict(base, type=kind, status=status, filledSize=filled, remainSize=remain, ts=time.time_ns())
        if liquidity:
            data["liquidity"] = liquidity
        if kind == "match":
            data.update(matchPrice=str(item["markPrice"]), matchSize=size, tradeId=str(next(self.ids)),
                        feeType="takerFee")
        _send_private(self, key, "/contractMarket/tradeOrders",
                      {"type": "message", "topic": "/contractMarket/tradeOrders", "subject": "orderChange",
                       "channelType": "private", "userId": "fake-user", "data": data})
    if order_type == "market" and "stop" not in body:
        self.book_futures_fill(key, item, body["side"], int(body["size"]), float(item["markPrice"]))


def position_record(item: dict, held: dict) -> dict:
    """A position as Get Position List answers it (sizes in lots, values in
    the settlement coin)."""
    # https://www.kucoin.com/docs-new/api-3470253
    qty, entry, mark = held["qty"], held["entry"], item["markPrice"]
    lot = abs(item["multiplier"])
    value = qty * lot * mark
    return {"id": str(500000000000 + CONTRACTS.index(item)), "symbol": item["symbol"], "crossMode": False,
            "delevPercentage": 0.1, "openingTimestamp": held["opened"], "currentTimestamp": now_ms(),
            "currentQty": qty, "currentCost": qty * lot * entry, "currentComm": 0.0, "unrealisedCost": value,
            "realisedGrossCost": 0.0, "realisedCost": 0.0, "isOpen": qty != 0, "markPrice": mark,
            "markValue": value, "posCost": qty * lot * entry, "posInit": abs(value) / 10,
            "posMargin": abs(value) / 10, "realisedGrossPnl": 0.0, "realisedPnl": 0.0,
            "unrealisedPnl": qty * lot * (mark - entry), "unrealisedPnlPcnt": 0.0, "unrealisedRoePcnt": 0.0,
            "avgEntryPrice": entry, "liquidationPrice": round(mark * 0.9, 10),
            "bankruptPrice": round(mark * 0.89, 10), "settleCurrency": item["settleCurrency"],
            "isInverse": item["isInverse"], "marginMode": "ISOLATED", "positionSide": "BOTH", "leverage": 10.0,
            "autoDeposit": False, "maintMarginReq": 0.005, "riskLimit": 100000, "realLeverage": 10.0,
            "posCross": 0.0, "posComm": 0.0, "posLoss": 0.0, "posFunding": 0.0, "posMaint": 0.0,
            "maintMargin": 0.0}


def _book_futures_fill(self: "FakeKucoin", key: str | None, item: dict, side: str, lots: int,
                       price: float) -> None:
    """A futures fill moves the account's position, which KuCoin pushes to
    "/contract/positionAll" (as "/contract/position:<symbol>", subject
    "position.change")."""
    # https://www.kucoin.com/docs/websocket/futures-trading/private-channels/position-change-events
    held = self.positions.setdefault((key, item["symbol"]), {"qty": 0, "entry": price, "opened": now_ms()})
    signed = lots if side == "buy" else -lots
    after = held["qty"] + signed
    if held["qty"] == 0 or (held["qty"] > 0) == (signed > 0):
        # Adding to the position (or opening it) moves its average entry.
        total = abs(held["qty"]) + abs(signed)
        held["entry"] = (abs(held["qty"]) * held["entry"] + abs(signed) * price) / total
    held["qty"] = after
    record = dict(position_record(item, held), changeReason="positionChange")
    for session in self.streams.sessions:
        if session.api_key is not None and session.api_key == key and "/contract/positionAll" in session.topics:
            session.push({"type": "message", "topic": f"/contract/position:{item['symbol']}",
                          "subject": "position.change", "channelType": "private", "userId": "fake-user",
                          "data": record})


def _fill_order(self: "FakeKucoin", client_oid: str, size=None) -> int:
    """Fills a resting order at its price, as the book would: whole, or
    `size` of it (lots on futures, base units on spot), which leaves the rest
    on the book. Its order changes go to the streams that hold the orders
    topic now (none during an outage): a maker's match ("match" with status
    "open"), then "filled" once nothing is left. Returns how many sessions
    were told."""
    order = next((o for o in self.orders if o["clientOid"] == client_oid), None)
    if order is None:
        raise KeyError(f"no open order {client_oid!r}")
    key = self.owners.get(order["id"])
    if self.market == "spot":
        total, before = Decimal(order["size"]), Decimal(order.get("dealSize") or "0")
    else:
        total, before = Decimal(order["size"]), Decimal(order.get("filledSize") or 0)
    match = total - before if size is None else Decimal(str(size))
    if not 0 < match <= total - before:
        raise ValueError(f"cannot fill {match} of {client_oid!r}")
    filled = before + match
    remain = total - filled
    price = Decimal(order["price"])
    if remain == 0:
        self.end(order, filled=True)
    elif self.market == "spot":
        self.spot_filled(order, filled, price)
    else:
        lots = int(filled)
        order.update(dealSize=lots, filledSize=lots, avgDealPrice=plain(price), updatedAt=now_ms(),
                     filledValue=plain(price * lots), dealValue=plain(price * lots))
    if self.market == "spot":
        # https://www.kucoin.com/docs/websocket/spot-trading/private-channels/private-order-change
        topic = "/spotMarket/tradeOrders"
        base = {"symbol": order["symbol"], "orderType": order["type"], "side": order["side"], "orderId": order["id"],
                "orderTime": order["createdAt"], "size": order["size"], "filledSize": plain(filled),
                "price": order["price"], "clientOid": client_oid, "remainSize": plain(remain)}
        steps = [dict(base, type="match", status="open", matchPrice=order["price"], matchSize=plain(match),
                      liquidity="maker")]
        extra = {}
    else:
        # https://www.kucoin.com/docs/websocket/futures-trading/private-channels/trade-orders:
        # "When the status is open and the type is match, it is a maker match."
        topic = "/contractMarket/tradeOrders"
        base = {"orderId": order["id"], "symbol": order["symbol"], "orderType": order["type"], "side": order["side"],
                "price": order["price"], "size": str(order["size"]), "filledSize": plain(filled),
                "remainSize": plain(remain), "canceledSize": "0", "clientOid": client_oid,
                "orderTime": order["orderTime"], "liquidity": "maker", "feeType": "makerFee",
                "marginMode": order["marginMode"], "tradeType": "trade"}
        steps = [dict(base, type="match", status="open", matchPrice=order["price"], matchSize=plain(match),
                      tradeId=str(next(self.ids)))]
        extra = {"userId": "fake-user"}
    if remain == 0:
        steps.append(dict(base, type="filled", status="done"))
    told = 0
    for session in self.streams.sessions:
        if session.api_key is None or session.api_key != key or topic not in session.topics:
            continue
        for data in steps:
            session.push(dict({"type": "message", "topic": topic, "subject": "orderChange", "channelType": "private",
                               "data": dict(data, ts=time.time_ns())}, **extra))
        told += 1
    if self.market == "futures":
        self.book_futures_fill(key, self.contract_of(order["symbol"]), order["side"], int(match), float(price))
    return told


FakeKucoin.stream = _stream
FakeKucoin.fill_order = _fill_order
FakeKucoin.emit_spot_order = _emit_spot_order
FakeKucoin.emit_futures_order = _emit_futures_order
FakeKucoin.book_futures_fill = _book_futures_fill


def make_server(market: str = "spot") -> FakeServer:
    return FakeServer(FakeKucoin(market))


if __name__ == "__main__":
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--market", default="spot", choices=("spot", "futures"))
    known, rest = parser.parse_known_args()
    run_process(lambda: FakeKucoin(known.market), rest)
