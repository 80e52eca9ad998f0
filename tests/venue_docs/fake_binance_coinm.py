"""A fake Binance COIN-M futures venue (dapi), written from Binance's public API
documentation alone (developers.binance.com/docs/derivatives/coin-margined-futures,
its pages as of December 2026 and the derivatives change log up to 2026-12-27):
HTTPS REST on one port per environment, the user-data stream on another.

- SIGNED requests (TRADE, USER_DATA): `timestamp` (and `recvWindow`, default
  5000) among the parameters, `signature` = hex HMAC-SHA256(secret, totalParams)
  where totalParams is the query string followed by the form body, the key in
  `X-MBX-APIKEY`. A request is refused -1021 outside [server - recvWindow,
  server + 1000), -1022 on a wrong signature, -2015 on an unknown key.
  USER_STREAM requests (listen key) carry the key only.
- Quantities are contracts (`contractSize` USD each, BTCUSD_PERP 100), a whole
  multiple of `LOT_SIZE.stepSize`; margin, fees and profit are in BTC:
  notional = contracts x contractSize / price.
- Today's replies: the new order and query replies as documented (`cumBase`,
  `avgPrice`), the cancel reply without `avgPrice` and `cumBase` (change log
  2026-07-15); conditional types (STOP, STOP_MARKET, TAKE_PROFIT,
  TAKE_PROFIT_MARKET, TRAILING_STOP_MARKET) on `/dapi/v1/order` answer -4120
  and go to `/dapi/v1/algoOrder` (`algoType` CONDITIONAL, `triggerPrice`,
  `clientAlgoId`) since 2026-06-30.
- Algo orders wait `NEW` in the Algo Service; a trigger the market already
  stands past is -2021 "Order would immediately trigger." (a buy stop and a
  sell take profit wait for the price to rise, a sell stop and a buy take
  profit for it to fall). When `move_price` reaches the trigger, or on
  `trigger_algo`, ALGO_UPDATE goes TRIGGERING, TRIGGERED (`ai` names its
  order in the matching engine, which has its own ORDER_TRADE_UPDATEs under a
  client id of Binance's), then FINISHED with what filled (`aq` at `ap`, and
  `actualOrderId` on the algo order query); a reduce-only or close-position
  order with nothing to reduce is REJECTED, a GTE_GTC one EXPIRED once its
  position is closed. `move_price` also fills resting LIMIT orders the
  market reaches, at their price.
- Algo orders the venue ends by itself: `cancel_algo_in_app` (the user in
  Binance's app) CANCELED, `expire_algo` EXPIRED ("canceled by the system"),
  and with `fail_triggers` set to a reason a trigger is TRIGGERING then
  REJECTED ("denied by the matching engine, such as in scenarios of margin
  check failures") with that reason in `rm` ("Algo order failed reason"; a
  reduce-only one with nothing to reduce says "Reduce Only reject", the
  schema's example). Query Algo Order answers each ended one, `actualType`
  once triggered and `actualQty` once filled. The user-data stream keeps
  events of one type in order and no more ("messages of the same event type
  ... are strictly ordered"): `algo_push_order` ("stop", "order") sends a
  fired trigger's ALGO_UPDATEs before its order's ORDER_TRADE_UPDATEs and
  ACCOUNT_UPDATE, ("order", "stop") after them, None as they happen. A
  control called with `push=False` changes the venue and pushes nothing, as
  during an outage; `drop_streams(hold=True)` turns new stream connections
  away (503) until `release_streams()`.
- The account's position mode (`dualSidePosition`, GET/POST `/dapi/v1/positionSide/dual`) is
  one setting for USD-M and COIN-M since the integration of 2026-06-30 (this fake serves COIN-M
  only, so it is one flag here). Every order, plain or algo, is held to it: hedge mode wants
  `positionSide` LONG or SHORT ("It must be sent in Hedge Mode") and no `reduceOnly` ("Cannot be
  sent in Hedge Mode", -1106); one-way takes BOTH or none; the other side's is -4061. Positions
  are kept per side (BOTH one way; LONG and SHORT in hedge mode, where Position Information lists
  BOTH, LONG and SHORT). In hedge mode SELL on LONG and BUY on SHORT close that side (the
  pages' closePosition rule: Close-All "cannot be used with `BUY` orders in `LONG` position side"
  nor SELL in SHORT), so such an order beyond the side's position is -2022 "ReduceOnly Order is
  rejected." rather than a position flipped. A key the order pages do not document is -1104.
- The user-data stream `wss://dstream.binance.com/ws/<listenKey>` (test network
  `dstream.binancefuture.com`) pushes ORDER_TRADE_UPDATE (with the account alias
  `i`, the margin asset `ma`, the expire reason `er`), ACCOUNT_UPDATE and, when a
  key expires, `listenKeyExpired`, after which that connection gets no more
  events until a valid key is used.

- Answers gone wrong (`script`, see common.Fault): a request carried out or
  not, then answered with one of `SERVER_FAILURES` (General Info's 503
  "Unknown error, please check your request or try again later.", "the
  execution status is UNKNOWN and could have been a success"; 408 with -1007
  TIMEOUT), held back, or cut off; order queries failing for a while.
- An order query that lags the matching engine (`lag_queries`, see
  common.FakeServer): Query Order and Query Algo Order answer HTTP 400 -2013
  "Order does not exist." for an order placed within the lag, and the open
  order lists leave it out, while it stands and its events go out (users
  meet -2013 for seconds after a placement that went through);
  `delay_pushes` sends each user-data event that many seconds late.

Every request and stream event is recorded (credentials redacted); every
departure from the documented contract is added to `violations`.
"""

from __future__ import annotations

import asyncio
import itertools
import json
import re
import secrets
import time
import urllib.parse
from dataclasses import dataclass, field

from aiohttp import web
import websockets

from common import FakeServer, Fault, dumps, fmt, hmac_hex, now_ms, redact, sni_of

REST_HOSTS = {"mainnet": ["dapi.binance.com"], "testnet": ["testnet.binancefuture.com"]}
STREAM_HOSTS = {"mainnet": ["dstream.binance.com"], "testnet": ["dstream.binancefuture.com"]}

# Answers whose outcome General Info calls unknown ("HTTP Return Codes"; error codes -1007 TIMEOUT "... execution
# status unknown"), for FakeServer.script: a 503 "Unknown error, please check your request or try again later." means
# the request was sent on "but not get a response within the timeout period ... the execution status is UNKNOWN
# and could have been a success"; 408 "a timeout has occurred while waiting for a response from the backend server".
SERVER_FAILURES = {
    "503-unknown-error": Fault(503, {"code": -1000, "msg": "Unknown error, please check your request or try again "
                                                           "later."}),
    "408-timeout": Fault(408, {"code": -1007, "msg": "Timeout waiting for response from backend server. Send status "
                                                     "unknown; execution status unknown."}),
}

CONDITIONAL_TYPES = ("STOP", "STOP_MARKET", "TAKE_PROFIT", "TAKE_PROFIT_MARKET", "TRAILING_STOP_MARKET")

# The parameters of New Order (POST /dapi/v1/order) and New Algo Order (POST /dapi/v1/algoOrder).
NEW_ORDER_PARAMS = frozenset((
    "symbol", "side", "positionSide", "type", "timeInForce", "quantity", "reduceOnly", "price", "newClientOrderId",
    "stopPrice", "closePosition", "activationPrice", "callbackRate", "workingType", "priceProtect",
    "newOrderRespType", "priceMatch", "selfTradePreventionMode", "recvWindow", "timestamp"))
ALGO_ORDER_PARAMS = frozenset((
    "algoType", "symbol", "side", "positionSide", "type", "timeInForce", "quantity", "price", "triggerPrice",
    "workingType", "priceMatch", "closePosition", "priceProtect", "reduceOnly", "activatePrice", "callbackRate",
    "clientAlgoId", "newOrderRespType", "selfTradePreventionMode", "recvWindow", "timestamp"))


def _contract(symbol: str, pair: str, contract_type: str, delivery: int, size: int, tick: str, lot_max: str):
    """One symbol of GET /dapi/v1/exchangeInfo in the documented example's shape (key `OrderType`
    as the page spells it)."""
    base = pair[:-3]
    return {
        "filters": [
            {"filterType": "PRICE_FILTER", "maxPrice": "4529764", "minPrice": "1000", "tickSize": tick},
            {"filterType": "LOT_SIZE", "maxQty": lot_max, "minQty": "1", "stepSize": "1"},
            {"filterType": "MARKET_LOT_SIZE", "maxQty": "60000", "minQty": "1", "stepSize": "1"},
            {"filterType": "MAX_NUM_ORDERS", "limit": 200},
            {"filterType": "PERCENT_PRICE", "multiplierUp": "1.0500", "multiplierDown": "0.9500",
             "multiplierDecimal": 4},
        ],
        "OrderType": ["LIMIT", "MARKET", "STOP", "STOP_MARKET", "TAKE_PROFIT", "TAKE_PROFIT_MARKET",
                      "TRAILING_STOP_MARKET"],
        "timeInForce": ["GTC", "IOC", "FOK", "GTX"],
        "liquidationFee": "0.015000", "marketTakeBound": "0.05",
        "symbol": symbol, "pair": pair, "contractType": contract_type, "deliveryDate": delivery,
        "onboardDate": 1597042800000, "contractStatus": "TRADING", "contractSize": size,
        "quoteAsset": "USD", "baseAsset": base, "marginAsset": base, "pricePrecision": 1,
        "quantityPrecision": 0, "baseAssetPrecision": 8, "quotePrecision": 8, "equalQtyPrecision": 4,
        "triggerProtect": "0.0500", "maintMarginPercent": "2.5000", "requiredMarginPercent": "5.0000",
        "underlyingType": "COIN", "underlyingSubType": [],
    }


CONTRACTS = [
    _contract("BTCUSD_261225", "BTCUSD", "CURRENT_QUARTER", 1798185600000, 100, "0.1", "1000000"),
    _contract("BTCUSD_PERP", "BTCUSD", "PERPETUAL", 4133404800000, 100, "0.1", "1000000"),
    _contract("ETHUSD_PERP", "ETHUSD", "PERPETUAL", 4133404800000, 10, "0.01", "1000000"),
]


@dataclass
class Order:
    order_id: int
    client_id: str
    symbol: str
    side: str
    order_type: str
    qty: int
    price: float
    tif: str
    reduce_only: bool
    position_side: str = "BOTH"
    status: str = "NEW"
    executed: int = 0
    cum_base: float = 0.0
    cum_px: float = 0.0
    fee: float = 0.0
    created: int = field(default_factory=now_ms)
    updated: int = field(default_factory=now_ms)

    def avg(self) -> float:
        return self.cum_px / self.executed if self.executed else 0.0


@dataclass
class AlgoOrder:
    algo_id: int
    client_algo_id: str
    symbol: str
    side: str
    order_type: str
    qty: str
    trigger: str
    price: str
    tif: str
    reduce_only: bool
    close_position: bool
    working_type: str
    position_side: str = "BOTH"
    status: str = "NEW"
    created: int = field(default_factory=now_ms)
    # Once triggered: its order in the matching engine, what that filled and at what average price.
    actual_order_id: int | None = None
    executed: int = 0
    avg: float = 0.0
    trigger_time: int = 0
    reason: str = ""  # why it failed, pushed as `rm`


class FakeBinanceCoinm(FakeServer):
    """One account (key/secret) on the COIN-M venue, both environments. Thread-safe control from tests."""

    PREFIX = "/dapi"

    def __init__(self, api_key: str = "outside-dapi-key", api_secret: str = "outside-dapi-secret",
                 btc: float = 1.0, mark: float = 30_000.0) -> None:
        self.api_key = api_key
        self.api_secret = api_secret
        self.mark = self.start_mark = mark
        self.start_btc = btc
        super().__init__("fake-binance-coinm")
        self._init_state(btc)
        self.lt.call(self._start())

    def _init_state(self, btc: float) -> None:
        self.wallet = {"BTC": btc, "ETH": 0.0}
        self.orders: dict[int, Order] = {}
        self.algos: dict[int, AlgoOrder] = {}
        self.algo_of_order: dict[int, AlgoOrder] = {}  # a triggered algo order's order in the matching engine
        self.positions: dict[tuple[str, str], dict] = {}  # (symbol, position side) -> position
        self.dual_side = False  # the account's position mode: True is hedge mode
        self._new_records()
        self.connections: list = []
        self.conn_key: dict = {}
        self.keys: dict[str, dict] = {}  # listen key -> {"valid": bool}
        self.signatures: list[str] = []  # kept apart from the records, for the credential checks
        self.active_key: str | None = None
        self.taker_rate = 0.0005
        self.maker_rate = 0.0002
        self.auto_fill_market = True
        self.cancel_reply_fields: dict = {}
        self.ids = itertools.count(22542179)
        self.algo_ids = itertools.count(2146760)
        self.trade_ids = itertools.count(581)
        self.fail_triggers: str | None = None  # a trigger is REJECTED with this reason
        self.algo_push_order: tuple[str, ...] | None = None
        self.holding = False

    async def _start(self) -> None:
        runner = await self._rest_runner()
        self.rest_ports, self.ws_ports = {}, {}
        for env in ("mainnet", "testnet"):
            self.rest_ports[env] = await self._listen_rest(runner, REST_HOSTS[env], env)
            self.ws_ports[env] = await self._listen_ws(STREAM_HOSTS[env], env, max_size=2**22,
                                                       process_request=self._ws_gate)

    def hosts(self) -> dict[str, int]:
        out = {}
        for env, names in REST_HOSTS.items():
            out.update({n: self.rest_ports[env] for n in names})
        for env, names in STREAM_HOSTS.items():
            out.update({n: self.ws_ports[env] for n in names})
        return out

    # ------------------------------------------------------------------ REST plumbing
    def _json(self, body, status: int = 200) -> web.Response:
        return web.Response(status=status, text=dumps(body), content_type="application/json")

    def _error(self, code: int, msg: str, status: int = 400) -> web.Response:
        return self._json({"code": code, "msg": msg}, status)

    def _check_signed(self, request: web.Request, query: str, body: str) -> web.Response | None:
        key = request.headers.get("X-MBX-APIKEY", "")
        if not key:
            self.violations.append(f"{request.method} {request.path}: no X-MBX-APIKEY header")
            return self._error(-2014, "API-key format invalid.", 401)
        if key != self.api_key:
            return self._error(-2015, "Invalid API-key, IP, or permissions for action.", 401)
        marker = "signature="
        if query.startswith(marker) or "&" + marker in query:
            head, _, sig = query.rpartition(marker)
            head = head[:-1] if head.endswith("&") else head
            if "&" in sig:
                self.violations.append(f"{request.method} {request.path}: signature is not the last parameter")
                sig = sig.split("&")[0]
            total = head + body
        elif marker in body:
            head, _, sig = body.rpartition(marker)
            total = query + (head[:-1] if head.endswith("&") else head)
        else:
            self.violations.append(f"{request.method} {request.path}: SIGNED request without signature")
            return self._error(-1102, "Mandatory parameter 'signature' was not sent, was empty/null, or malformed.")
        params = dict(urllib.parse.parse_qsl(total, keep_blank_values=True))
        try:
            ts = int(params.get("timestamp", ""))
            window = int(params.get("recvWindow", "5000"))
        except ValueError:
            self.violations.append(f"{request.method} {request.path}: timestamp/recvWindow not an integer")
            return self._error(-1102, "Mandatory parameter 'timestamp' was not sent, was empty/null, or malformed.")
        if window > 60000:
            self.violations.append(f"{request.method} {request.path}: recvWindow {window} above 60000")
        server = now_ms()
        if not (server - window <= ts < server + 1000):
            self.violations.append(f"{request.method} {request.path}: timestamp {ts} outside the window ({server})")
            return self._error(-1021, "Timestamp for this request is outside of the recvWindow.")
        self.signatures.append(sig)
        if hmac_hex(self.api_secret, total) != sig.lower():
            self.violations.append(f"{request.method} {request.path}: signature mismatch")
            return self._error(-1022, "Signature for this request is not valid.")
        return None

    SIGNED = {("GET", "/v1/account"), ("GET", "/v1/balance"), ("GET", "/v1/positionRisk"),
              ("POST", "/v1/order"), ("DELETE", "/v1/order"), ("GET", "/v1/order"), ("GET", "/v1/openOrders"),
              ("DELETE", "/v1/allOpenOrders"), ("POST", "/v1/leverage"), ("POST", "/v1/marginType"),
              ("GET", "/v1/positionSide/dual"), ("POST", "/v1/positionSide/dual"), ("POST", "/v1/algoOrder"), ("DELETE", "/v1/algoOrder"),
              ("GET", "/v1/algoOrder"), ("GET", "/v1/openAlgoOrders"), ("DELETE", "/v1/algoOpenOrders"),
              ("GET", "/v1/userTrades"), ("GET", "/v1/commissionRate"), ("GET", "/v1/allOrders")}

    async def _rest(self, request: web.Request) -> web.Response:
        body = (await request.read()).decode()
        query = request.query_string
        ssl_obj = request.transport.get_extra_info("ssl_object") if request.transport else None
        shown = "&".join(p if not p.startswith("signature=") else "signature=<redacted>" for p in query.split("&"))
        record = {"t": time.time(), "env": self._env_of(request.transport), "sni": sni_of(ssl_obj),
                  "method": request.method, "path": request.path, "query": shown, "body": body,
                  "key": redact(request.headers.get("X-MBX-APIKEY", "")),
                  "content_type": request.headers.get("Content-Type", "")}
        self.requests.append(record)
        path = request.path
        if not path.startswith(self.PREFIX + "/"):
            self.unknown.append(f"{request.method} {path}")
            return web.Response(status=404, text="<html><body><h1>404 Not Found</h1></body></html>",
                                content_type="text/html")
        suffix = path[len(self.PREFIX):]
        route = (request.method, suffix)
        if route in self.SIGNED:
            refused = self._check_signed(request, query, body)
            if refused is not None:
                record["refused"] = True
                return refused
        elif suffix == "/v1/listenKey":
            key = request.headers.get("X-MBX-APIKEY", "")
            if key != self.api_key:
                record["refused"] = True
                return self._error(-2015, "Invalid API-key, IP, or permissions for action.", 401)
        params = dict(urllib.parse.parse_qsl(query, keep_blank_values=True))
        params.update(urllib.parse.parse_qsl(body, keep_blank_values=True))
        params.pop("signature", None)
        record["params"] = params
        handler = {
            ("GET", "/v1/ping"): lambda p: self._json({}),
            ("GET", "/v1/time"): lambda p: self._json({"serverTime": now_ms()}),
            ("GET", "/v1/exchangeInfo"): self._exchange_info,
            ("GET", "/v1/premiumIndex"): self._premium_index,
            ("GET", "/v1/ticker/price"): self._ticker_price,
            ("GET", "/v1/ticker/bookTicker"): self._book_ticker,
            ("GET", "/v1/klines"): self._klines,
            ("GET", "/v1/account"): self._account,
            ("GET", "/v1/balance"): self._balance,
            ("GET", "/v1/positionRisk"): self._position_risk,
            ("POST", "/v1/order"): self._new_order,
            ("DELETE", "/v1/order"): self._cancel_order,
            ("GET", "/v1/order"): self._query_order,
            ("GET", "/v1/openOrders"): self._open_orders,
            ("DELETE", "/v1/allOpenOrders"): self._cancel_all,
            ("POST", "/v1/leverage"): self._leverage,
            ("POST", "/v1/marginType"): lambda p: self._json({"code": 200, "msg": "success"}),
            ("GET", "/v1/positionSide/dual"): lambda p: self._json({"dualSidePosition": self.dual_side}),
            ("POST", "/v1/positionSide/dual"): self._change_position_mode,
            ("POST", "/v1/algoOrder"): self._new_algo,
            ("DELETE", "/v1/algoOrder"): self._cancel_algo,
            ("GET", "/v1/algoOrder"): self._query_algo,
            ("GET", "/v1/openAlgoOrders"): self._open_algos,
            ("DELETE", "/v1/algoOpenOrders"): self._cancel_all_algos,
            ("GET", "/v1/userTrades"): lambda p: self._json([]),
            ("GET", "/v1/commissionRate"): lambda p: self._json({
                "symbol": p.get("symbol", ""), "makerCommissionRate": fmt(self.maker_rate),
                "takerCommissionRate": fmt(self.taker_rate)}),
            ("POST", "/v1/listenKey"): self._listen_key_new,
            ("PUT", "/v1/listenKey"): self._listen_key_keep,
            ("DELETE", "/v1/listenKey"): self._listen_key_close,
        }.get(route)
        if handler is None:
            self.unknown.append(f"{request.method} {path}")
            return web.Response(status=404, text="<html><body><h1>404 Not Found</h1></body></html>",
                                content_type="text/html")
        if request.method in ("POST", "PUT", "DELETE") and body and \
                not record["content_type"].startswith("application/x-www-form-urlencoded"):
            self.violations.append(f"{request.method} {path}: body without form content type")
        return await self._answer(request, record, lambda: handler(params))

    # ------------------------------------------------------------------ market data
    def _contract(self, symbol: str) -> dict | None:
        return next((c for c in CONTRACTS if c["symbol"] == symbol), None)

    def _exchange_info(self, p):
        return self._json({"exchangeFilters": [], "rateLimits": [
            {"interval": "MINUTE", "intervalNum": 1, "limit": 6000, "rateLimitType": "REQUEST_WEIGHT"},
            {"interval": "MINUTE", "intervalNum": 1, "limit": 6000, "rateLimitType": "ORDERS"}],
            "serverTime": now_ms(), "symbols": CONTRACTS, "timezone": "UTC"})

    def _premium_index(self, p):
        rows = [{"symbol": c["symbol"], "pair": c["pair"], "markPrice": fmt(self.mark), "indexPrice": fmt(self.mark),
                 "estimatedSettlePrice": fmt(self.mark),
                 "lastFundingRate": "0.00010000" if c["contractType"] == "PERPETUAL" else "",
                 "interestRate": "0.00010000" if c["contractType"] == "PERPETUAL" else "",
                 "nextFundingTime": now_ms() // 28_800_000 * 28_800_000 + 28_800_000, "time": now_ms()}
                for c in CONTRACTS if p.get("symbol") in (None, c["symbol"]) and p.get("pair") in (None, c["pair"])]
        return self._json(rows)

    def _ticker_price(self, p):
        return self._json([{"symbol": c["symbol"], "ps": c["pair"], "price": fmt(self.mark), "time": now_ms()}
                           for c in CONTRACTS if p.get("symbol") in (None, c["symbol"])])

    def _book_ticker(self, p):
        return self._json([{"lastUpdateId": 1027024, "symbol": c["symbol"], "pair": c["pair"],
                            "bidPrice": fmt(self.mark - 0.1), "bidQty": "10", "askPrice": fmt(self.mark + 0.1),
                            "askQty": "12", "time": now_ms()}
                           for c in CONTRACTS if p.get("symbol") in (None, c["symbol"])])

    def _klines(self, p):
        step = {"1m": 60_000, "5m": 300_000, "1h": 3_600_000}.get(p.get("interval", "1m"), 60_000)
        limit = int(p.get("limit", "500"))
        end = int(p.get("endTime", now_ms()))
        last = end // step * step - step
        rows = []
        for i in range(limit):
            t = last - (limit - 1 - i) * step
            rows.append([t, fmt(self.mark), fmt(self.mark + 5), fmt(self.mark - 5), fmt(self.mark), "100",
                         t + step - 1, "0.33", 10, "50", "0.16", "0"])
        return self._json(rows)

    # ------------------------------------------------------------------ account
    def _position(self, symbol: str, side: str = "BOTH") -> dict:
        return self.positions.setdefault((symbol, side), {"amt": 0, "entry": 0.0, "realised": 0.0})

    def _sides(self) -> tuple[str, ...]:
        """The position sides Position Information lists: "BOTH" one way; "BOTH", "LONG" and "SHORT" in hedge mode."""
        return ("BOTH", "LONG", "SHORT") if self.dual_side else ("BOTH",)

    def _size(self, symbol: str) -> int:
        return self._contract(symbol)["contractSize"]

    def _upl(self, symbol: str, pos: dict) -> float:
        if not pos["amt"] or not pos["entry"]:
            return 0.0
        return pos["amt"] * self._size(symbol) * (1 / pos["entry"] - 1 / self.mark)

    def _margins(self):
        pos_im = sum(abs(p["amt"]) * self._size(s) / self.mark / 20 for (s, _), p in self.positions.items())
        ord_im = sum((o.qty - o.executed) * self._size(o.symbol) / (o.price or self.mark) / 20
                     for o in self.orders.values() if o.status in ("NEW", "PARTIALLY_FILLED"))
        upl = sum(self._upl(s, p) for (s, _), p in self.positions.items())
        return pos_im, ord_im, upl

    def _account(self, p):
        pos_im, ord_im, upl = self._margins()
        btc = self.wallet["BTC"]
        assets = [{"asset": "BTC", "walletBalance": fmt(btc), "unrealizedProfit": fmt(upl),
                   "marginBalance": fmt(btc + upl), "maintMargin": fmt(pos_im / 4), "initialMargin": fmt(pos_im + ord_im),
                   "positionInitialMargin": fmt(pos_im), "openOrderInitialMargin": fmt(ord_im),
                   "maxWithdrawAmount": fmt(btc - pos_im - ord_im), "crossWalletBalance": fmt(btc),
                   "crossUnPnl": fmt(upl), "availableBalance": fmt(btc + upl - pos_im - ord_im), "updateTime": now_ms()}]
        positions = [self._position_row(c["symbol"], side, self._position(c["symbol"], side), account=True)
                     for c in CONTRACTS for side in self._sides()]
        return self._json({"assets": assets, "positions": positions, "canDeposit": True, "canTrade": True,
                           "canWithdraw": True, "feeTier": 0, "updateTime": 0})

    def _balance(self, p):
        pos_im, ord_im, upl = self._margins()
        return self._json([{"accountAlias": "SgsR", "asset": a, "balance": fmt(v), "withdrawAvailable": fmt(v),
                            "crossWalletBalance": fmt(v), "crossUnPnl": fmt(upl if a == "BTC" else 0),
                            "availableBalance": fmt(v + upl - pos_im - ord_im if a == "BTC" else v),
                            "updateTime": now_ms()} for a, v in self.wallet.items()])

    def _position_row(self, symbol: str, side: str, pos: dict, account: bool = False) -> dict:
        size = self._size(symbol)
        notional = pos["amt"] * size / self.mark if pos["amt"] else 0.0
        if account:
            return {"symbol": symbol, "positionAmt": str(pos["amt"]), "initialMargin": fmt(abs(notional) / 20),
                    "maintMargin": fmt(abs(notional) / 80), "unrealizedProfit": fmt(self._upl(symbol, pos)),
                    "positionInitialMargin": fmt(abs(notional) / 20), "openOrderInitialMargin": "0",
                    "leverage": "20", "isolated": False, "positionSide": side, "entryPrice": fmt(pos["entry"]),
                    "maxQty": "2500", "updateTime": now_ms(), "breakEvenPrice": fmt(pos["entry"])}
        return {"symbol": symbol, "positionAmt": str(pos["amt"]), "entryPrice": fmt(pos["entry"]),
                "breakEvenPrice": fmt(pos["entry"]), "markPrice": fmt(self.mark),
                "unRealizedProfit": fmt(self._upl(symbol, pos)), "liquidationPrice": "0", "leverage": "20",
                "maxQty": "2500", "marginType": "cross", "isolatedMargin": "0.00000000", "isAutoAddMargin": "false",
                "positionSide": side, "notionalValue": fmt(notional), "isolatedWallet": "0",
                "updateTime": now_ms()}

    def _position_risk(self, p):
        rows = [self._position_row(c["symbol"], side, self._position(c["symbol"], side)) for c in CONTRACTS
                if p.get("pair") in (None, c["pair"]) and p.get("marginAsset") in (None, c["marginAsset"])
                for side in self._sides()]
        return self._json(rows)

    def _change_position_mode(self, p):
        value = p.get("dualSidePosition")
        if value not in ("true", "false"):
            return self._error(-1102, "Mandatory parameter 'dualSidePosition' was not sent, was empty/null, or "
                                      "malformed.")
        if (value == "true") == self.dual_side:
            return self._error(-4059, "No need to change position side.")
        if any(o.status in ("NEW", "PARTIALLY_FILLED") for o in self.orders.values()) or \
                any(a.status == "NEW" for a in self.algos.values()):
            return self._error(-4067, "Position side cannot be changed if there exists open orders.")
        if any(pos["amt"] for pos in self.positions.values()):
            return self._error(-4068, "Position side cannot be changed if there exists position.")
        self.dual_side = value == "true"
        return self._json({"code": 200, "msg": "success"})

    def _leverage(self, p):
        return self._json({"leverage": int(p.get("leverage", "20")), "maxQty": "2500", "symbol": p.get("symbol")})

    # ------------------------------------------------------------------ orders
    def _order_json(self, o: Order, kind: str = "query") -> dict:
        out = {"orderId": o.order_id, "symbol": o.symbol, "pair": o.symbol.split("_")[0], "status": o.status,
               "clientOrderId": o.client_id, "price": fmt(o.price) if o.order_type == "LIMIT" else "0",
               "avgPrice": fmt(o.avg(), 5) if o.executed else "0.0", "origQty": str(o.qty),
               "executedQty": str(o.executed), "cumQty": str(o.executed), "cumBase": fmt(o.cum_base),
               "timeInForce": o.tif, "type": o.order_type, "reduceOnly": o.reduce_only, "closePosition": False,
               "side": o.side, "positionSide": o.position_side, "stopPrice": "0", "workingType": "CONTRACT_PRICE",
               "priceProtect": False, "origType": o.order_type, "priceMatch": "NONE",
               "selfTradePreventionMode": "EXPIRE_MAKER", "time": o.created, "updateTime": o.updated}
        if kind == "query":
            out.pop("cumQty")
        if kind == "cancel":
            # Change log 2026-07-15: the cancel reply no longer carries avgPrice and cumBase.
            out.pop("avgPrice")
            out.pop("cumBase")
            out.pop("time")
            out.update(self.cancel_reply_fields)
        if kind == "new":
            out.pop("time")
        return out

    def _check_qty(self, contract: dict, text: str | None, market: bool) -> tuple[int | None, web.Response | None]:
        if text is None:
            return None, self._error(-1102, "Mandatory parameter 'quantity' was not sent, was empty/null, or malformed.")
        lot = next(f for f in contract["filters"] if f["filterType"] == ("MARKET_LOT_SIZE" if market else "LOT_SIZE"))
        try:
            qty = float(text)
        except ValueError:
            return None, self._error(-1100, "Illegal characters found in parameter 'quantity'.")
        if qty <= 0:
            return None, self._error(-4003, "Quantity less than or equal to zero.")
        step = float(lot["stepSize"])
        if abs(round(qty / step) * step - qty) > 1e-9:
            return None, self._error(-1111, "Precision is over the maximum defined for this asset.")
        if qty < float(lot["minQty"]):
            return None, self._error(-4004, "Quantity less than minimum quantity.")
        if qty > float(lot["maxQty"]):
            return None, self._error(-4005, "Quantity greater than maximum quantity.")
        return int(round(qty)), None

    def _unread(self, p, documented: frozenset, path: str) -> web.Response | None:
        extra = sorted(set(p) - documented)
        if not extra:
            return None
        self.violations.append(f"POST {path} with undocumented {', '.join(extra)}")
        return self._error(-1104, f"Not all sent parameters were read; read '{len(p) - len(extra)}' parameter(s) "
                                  f"but was sent '{len(p)}'.")

    def _position_terms(self, p, path: str) -> web.Response | None:
        """Holds an order to the account's position mode, as New Order and New Algo Order document it."""
        side = p.get("positionSide")
        if side not in (None, "BOTH", "LONG", "SHORT"):
            self.violations.append(f"POST {path}: positionSide {side!r} is none of BOTH, LONG, SHORT")
            return self._error(-1102, "Mandatory parameter 'positionSide' was not sent, was empty/null, or malformed.")
        if self.dual_side:
            if side not in ("LONG", "SHORT"):
                self.violations.append(f"POST {path}: positionSide {side!r} on a hedge-mode account")
                return self._error(-4061, "Order's position side does not match user's setting.")
            if "reduceOnly" in p:
                self.violations.append(f"POST {path}: reduceOnly={p['reduceOnly']} sent in hedge mode")
                return self._error(-1106, "Parameter 'reduceonly' sent when not required.")
        elif side not in (None, "BOTH"):
            self.violations.append(f"POST {path}: positionSide {side} on a one-way account")
            return self._error(-4061, "Order's position side does not match user's setting.")
        return None

    def _new_order(self, p):
        for name in ("symbol", "side", "type"):
            if name not in p:
                self.violations.append(f"POST /dapi/v1/order without {name}")
                return self._error(-1102, f"Mandatory parameter '{name}' was not sent, was empty/null, or malformed.")
        refused = self._unread(p, NEW_ORDER_PARAMS, "/dapi/v1/order")
        if refused is not None:
            return refused
        contract = self._contract(p["symbol"])
        if contract is None:
            return self._error(-1121, "Invalid symbol.")
        kind = p["type"]
        if kind in CONDITIONAL_TYPES:
            return self._error(-4120, "Order type not supported for this endpoint. Please use the Algo Order API "
                                      "endpoints instead.")
        if kind not in ("LIMIT", "MARKET"):
            return self._error(-1116, "Invalid orderType.")
        refused = self._position_terms(p, "/dapi/v1/order")
        if refused is not None:
            return refused
        qty, refused = self._check_qty(contract, p.get("quantity"), kind == "MARKET")
        if refused is not None:
            return refused
        side = p.get("positionSide", "BOTH")
        if (p["side"], side) in (("SELL", "LONG"), ("BUY", "SHORT")) and \
                qty > abs(self._position(p["symbol"], side)["amt"]):
            return self._error(-2022, "ReduceOnly Order is rejected.")
        price = 0.0
        if kind == "LIMIT":
            if "price" not in p or "timeInForce" not in p:
                return self._error(-1102, "Mandatory parameter 'price' or 'timeInForce' was not sent.")
            price = float(p["price"])
            tick = float(contract["filters"][0]["tickSize"])
            if abs(round(price / tick) * tick - price) > 1e-7:
                return self._error(-4014, "Price not increased by tick size.")
        elif "price" in p:
            self.violations.append("MARKET order sent with a price")
        cid = p.get("newClientOrderId") or f"web_{secrets.token_hex(8)}"
        if not re.fullmatch(r"[.A-Z:/a-z0-9_-]{1,36}", cid):
            self.violations.append(f"newClientOrderId {cid!r} outside ^[\\.A-Z\\:/a-z0-9_-]{{1,36}}$")
            return self._error(-1100, "Illegal characters found in parameter 'newClientOrderId'.")
        if any(o.client_id == cid and o.status in ("NEW", "PARTIALLY_FILLED") for o in self.orders.values()):
            return self._error(-4015, "Client order id is not valid.")
        reduce = p.get("reduceOnly", "false")
        if reduce not in ("true", "false"):
            self.violations.append(f"reduceOnly={reduce!r}: documented as \"true\"/\"false\"")
        order = Order(next(self.ids), cid, p["symbol"], p["side"], kind, qty, price,
                      p.get("timeInForce", "GTC") if kind == "LIMIT" else "GTC", reduce == "true",
                      p.get("positionSide", "BOTH"))
        self.orders[order.order_id] = order
        self._push_order(order, "NEW")
        if kind == "MARKET" and self.auto_fill_market:
            self._fill(order, order.qty, self.mark, maker=False)
        return self._json(self._order_json(order, "new"))

    def _find(self, p) -> Order | None:
        if p.get("orderId"):
            try:
                return self.orders.get(int(p["orderId"]))
            except ValueError:
                self.violations.append(f"orderId {p['orderId']!r} is not a number")
                return None
        if p.get("origClientOrderId"):
            return next((o for o in sorted(self.orders.values(), key=lambda o: -o.created)
                         if o.client_id == p["origClientOrderId"]), None)
        self.violations.append("order asked without orderId or origClientOrderId")
        return None

    def _cancel_order(self, p):
        order = self._find(p)
        if order is None or order.symbol != p.get("symbol"):
            return self._error(-2011, "Unknown order sent.")
        if order.status not in ("NEW", "PARTIALLY_FILLED"):
            return self._error(-2011, "Unknown order sent.")
        order.status, order.updated = "CANCELED", now_ms()
        self._push_order(order, "CANCELED")
        return self._json(self._order_json(order, "cancel"))

    def _query_order(self, p):
        order = self._find(p)
        if order is None or self.unknown_yet(order.created):
            return self._error(-2013, "Order does not exist.")
        return self._json(self._order_json(order))

    def _open_orders(self, p):
        return self._json([self._order_json(o) for o in self.orders.values()
                           if o.status in ("NEW", "PARTIALLY_FILLED") and p.get("symbol") in (None, o.symbol)
                           and not self.unknown_yet(o.created)])

    def _cancel_all(self, p):
        for o in self.orders.values():
            if o.status in ("NEW", "PARTIALLY_FILLED") and o.symbol == p.get("symbol"):
                o.status, o.updated = "CANCELED", now_ms()
                self._push_order(o, "CANCELED")
        return self._json({"code": 200, "msg": "The operation of cancel all open order is done."})

    # ------------------------------------------------------------------ algo (conditional) orders
    def _algo_json(self, a: AlgoOrder) -> dict:
        return {"algoId": a.algo_id, "clientAlgoId": a.client_algo_id, "algoType": "CONDITIONAL",
                "orderType": a.order_type, "symbol": a.symbol, "side": a.side, "positionSide": a.position_side,
                "timeInForce": a.tif, "quantity": a.qty, "algoStatus": a.status, "triggerPrice": a.trigger,
                "price": a.price, "icebergQuantity": None, "selfTradePreventionMode": "EXPIRE_MAKER",
                "workingType": a.working_type, "priceMatch": "NONE", "closePosition": a.close_position,
                "priceProtect": False, "reduceOnly": a.reduce_only, "activatePrice": "", "callbackRate": "",
                "createTime": a.created, "updateTime": now_ms(), "triggerTime": 0, "goodTillDate": 0}

    def _new_algo(self, p):
        if p.get("algoType") != "CONDITIONAL":
            return self._error(-1102, "Mandatory parameter 'algoType' was not sent, was empty/null, or malformed.")
        refused = self._unread(p, ALGO_ORDER_PARAMS, "/dapi/v1/algoOrder")
        if refused is not None:
            return refused
        contract = self._contract(p.get("symbol", ""))
        if contract is None:
            return self._error(-1121, "Invalid symbol.")
        if p.get("type") not in CONDITIONAL_TYPES:
            return self._error(-1116, "Invalid orderType.")
        refused = self._position_terms(p, "/dapi/v1/algoOrder")
        if refused is not None:
            return refused
        if p["type"] != "TRAILING_STOP_MARKET" and "triggerPrice" not in p:
            if "stopPrice" in p:
                self.violations.append("algoOrder with stopPrice instead of triggerPrice")
            return self._error(-1102, "Mandatory parameter 'triggerPrice' was not sent, was empty/null, or malformed.")
        close = p.get("closePosition") == "true"
        if not close:
            _, refused = self._check_qty(contract, p.get("quantity"), p["type"].endswith("MARKET"))
            if refused is not None:
                return refused
        if p["type"] != "TRAILING_STOP_MARKET":
            try:
                trigger = float(p["triggerPrice"])
            except ValueError:
                return self._error(-1100, "Illegal characters found in parameter 'triggerPrice'.")
            if self._reached(p["type"], p.get("side", ""), trigger):
                return self._error(-2021, "Order would immediately trigger.")
        algo = AlgoOrder(next(self.algo_ids), p.get("clientAlgoId") or secrets.token_hex(11), p["symbol"],
                         p.get("side", ""), p["type"], p.get("quantity", ""), p.get("triggerPrice", ""),
                         p.get("price", "0.000"), p.get("timeInForce", "GTC"), p.get("reduceOnly") == "true", close,
                         p.get("workingType", "CONTRACT_PRICE"), p.get("positionSide", "BOTH"))
        self.algos[algo.algo_id] = algo
        self._push_algo(algo)
        return self._json(self._algo_json(algo))

    def _reached(self, order_type: str, side: str, trigger: float) -> bool:
        """Whether the market stands at or past a conditional order's trigger: a buy stop and a sell take
        profit wait for the price to rise to it, a sell stop and a buy take profit for it to fall."""
        rises = order_type in ("STOP", "STOP_MARKET") and side == "BUY" or \
            order_type in ("TAKE_PROFIT", "TAKE_PROFIT_MARKET") and side == "SELL"
        return self.mark >= trigger if rises else self.mark <= trigger

    def _trigger_algo(self, algo: AlgoOrder) -> None:
        """The Algo Update page's statuses in turn: TRIGGERING ("met the triggering condition and has been
        forwarded to the matching engine"), TRIGGERED ("successfully placed into the matching engine", `ai`
        naming its order, which then has its own ORDER_TRADE_UPDATEs under a client id of Binance's), FINISHED
        once that order filled; REJECTED when the matching engine refuses it: a reduce-only or close-position
        order with nothing to reduce."""
        with self._pushes_in_order(self.algo_push_order):
            self._fire(algo)

    def _fire(self, algo: AlgoOrder) -> None:
        algo.status, algo.trigger_time = "TRIGGERING", now_ms()
        self._push_algo(algo)
        amt = self._position(algo.symbol, algo.position_side)["amt"]
        held = max(amt, 0) if algo.side == "SELL" else max(-amt, 0)
        closes = algo.reduce_only or algo.close_position or \
            (algo.position_side, algo.side) in (("LONG", "SELL"), ("SHORT", "BUY"))
        qty = held if algo.close_position else int(algo.qty)
        if closes:
            qty = min(qty, held)
        if qty <= 0 or self.fail_triggers is not None:
            algo.status, algo.reason = "REJECTED", self.fail_triggers or "Reduce Only reject"
            self._push_algo(algo)
            return
        market = algo.order_type.endswith("MARKET")
        order = Order(next(self.ids), secrets.token_hex(11), algo.symbol, algo.side, "MARKET" if market else "LIMIT",
                      qty, 0.0 if market else float(algo.price), "GTC" if market else algo.tif, algo.reduce_only,
                      algo.position_side)
        self.orders[order.order_id] = order
        self.algo_of_order[order.order_id] = algo
        algo.actual_order_id, algo.status = order.order_id, "TRIGGERED"
        self._push_algo(algo)
        self._push_order(order, "NEW")
        if market:
            self._fill(order, qty, self.mark, maker=False)
        else:
            self._cross(order)

    def _cross(self, order: Order) -> None:
        """A resting limit order the market has reached fills at its price, as the maker."""
        if order.order_type == "LIMIT" and order.status in ("NEW", "PARTIALLY_FILLED") and (
                (order.side == "BUY" and self.mark <= order.price) or (order.side == "SELL" and self.mark >= order.price)):
            self._fill(order, order.qty - order.executed, order.price, maker=True)

    def _after_fill(self, order: Order) -> None:
        """A triggered algo order is FINISHED when its order filled; a GTE_GTC one is EXPIRED once its position is
        closed ("places a GTE_GTC Time-In-Force conditional order but then closes all positions on that symbol")."""
        algo = self.algo_of_order.get(order.order_id)
        if algo is not None and order.status == "FILLED":
            algo.executed, algo.avg, algo.status = order.executed, order.avg(), "FINISHED"
            self._push_algo(algo)
        if self._position(order.symbol, order.position_side)["amt"] == 0:
            for waiting in self.algos.values():
                if waiting.status == "NEW" and waiting.tif == "GTE_GTC" and waiting.symbol == order.symbol and \
                        waiting.position_side == order.position_side:
                    waiting.status = "EXPIRED"
                    self._push_algo(waiting)

    def _find_algo(self, p) -> AlgoOrder | None:
        # "Cancel Algo Order" spells its parameters "algoid" and "clientalgoid";
        # the query and the order's own record spell them "algoId", "clientAlgoId".
        given = {k.lower(): v for k, v in p.items()}
        if given.get("algoid"):
            return self.algos.get(int(given["algoid"]))
        return next((a for a in self.algos.values() if a.client_algo_id == given.get("clientalgoid")), None)

    def _cancel_algo(self, p):
        algo = self._find_algo(p)
        if algo is None or algo.status != "NEW":
            return self._error(-2011, "Unknown order sent.")
        algo.status = "CANCELED"
        self._push_algo(algo)
        return self._json({"algoId": algo.algo_id, "clientAlgoId": algo.client_algo_id, "code": "200",
                           "msg": "success"})

    def _query_algo(self, p):
        algo = self._find_algo(p)
        if algo is None or self.unknown_yet(algo.created):
            return self._error(-2013, "Order does not exist.")
        out = dict(self._algo_json(algo), actualOrderId=str(algo.actual_order_id or ""),
                   actualPrice=fmt(algo.avg, 5) if algo.executed else "0.00000", tpOrderType="")
        # "actualType: only present when triggered", "actualQty: only present when filled/partially filled".
        if algo.actual_order_id:
            out["actualType"] = "MARKET" if algo.order_type.endswith("MARKET") else "LIMIT"
        if algo.executed:
            out["actualQty"] = str(algo.executed)
        return self._json(out)

    def _open_algos(self, p):
        return self._json([self._algo_json(a) for a in self.algos.values()
                           if a.status == "NEW" and p.get("symbol") in (None, a.symbol)
                           and not self.unknown_yet(a.created)])

    def _cancel_all_algos(self, p):
        for a in self.algos.values():
            if a.status == "NEW" and a.symbol == p.get("symbol"):
                a.status = "CANCELED"
                self._push_algo(a)
        return self._json({"code": 200, "msg": "The operation of cancel all open order is done."})

    # ------------------------------------------------------------------ listen keys
    def _listen_key_new(self, p):
        if self.active_key and self.keys[self.active_key]["valid"]:
            return self._json({"listenKey": self.active_key})
        key = secrets.token_urlsafe(48)[:64]
        self.keys[key] = {"valid": True}
        self.active_key = key
        return self._json({"listenKey": key})

    def _listen_key_keep(self, p):
        if not self.active_key or not self.keys[self.active_key]["valid"]:
            return self._error(-1125, "This listenKey does not exist.")
        return self._json({"listenKey": self.active_key})

    def _listen_key_close(self, p):
        if self.active_key:
            self.keys[self.active_key]["valid"] = False
        return self._json({})

    # ------------------------------------------------------------------ fills and pushes (loop thread)
    def _fill(self, order: Order, qty: int, price: float, maker: bool) -> None:
        qty = min(qty, order.qty - order.executed)
        size = self._size(order.symbol)
        base = qty * size / price
        rate = self.maker_rate if maker else self.taker_rate
        fee = base * rate
        order.executed += qty
        order.cum_base += base
        order.cum_px += qty * price
        order.fee += fee
        order.status = "FILLED" if order.executed == order.qty else "PARTIALLY_FILLED"
        order.updated = now_ms()
        pos = self._position(order.symbol, order.position_side)
        delta = qty if order.side == "BUY" else -qty
        realised = 0.0
        if pos["amt"] == 0 or (pos["amt"] > 0) == (delta > 0):
            total = abs(pos["amt"]) + qty
            # The average entry of an inverse contract is the harmonic mean of the fill prices.
            pos["entry"] = total / (abs(pos["amt"]) / pos["entry"] + qty / price) if pos["amt"] else price
        else:
            closing = min(abs(delta), abs(pos["amt"]))
            sign = 1 if pos["amt"] > 0 else -1
            realised = sign * closing * size * (1 / pos["entry"] - 1 / price)
            if abs(delta) > abs(pos["amt"]):
                pos["entry"] = price
        pos["amt"] += delta
        if pos["amt"] == 0:
            pos["entry"] = 0.0
        pos["realised"] += realised
        coin = self._contract(order.symbol)["marginAsset"]
        self.wallet[coin] += realised - fee
        self._push_order(order, "TRADE", last_qty=qty, last_px=price, fee=fee, maker=maker, realised=realised)
        self._push_account(order.symbol, coin, order.position_side)
        self._after_fill(order)

    def _push_order(self, o: Order, exec_type: str, last_qty: int = 0, last_px: float = 0.0, fee: float = 0.0,
                    maker: bool = False, realised: float = 0.0) -> None:
        event = {"e": "ORDER_TRADE_UPDATE", "E": now_ms(), "T": now_ms(), "i": "SfsR", "o": {
            "s": o.symbol, "c": o.client_id, "S": o.side, "o": o.order_type, "f": o.tif, "q": str(o.qty),
            "p": fmt(o.price) if o.order_type == "LIMIT" else "0", "ap": fmt(o.avg(), 5) if o.executed else "0",
            "sp": "0", "x": exec_type, "X": o.status, "i": o.order_id, "l": str(last_qty), "z": str(o.executed),
            "L": fmt(last_px) if last_qty else "0", "ma": self._contract(o.symbol)["marginAsset"],
            "N": self._contract(o.symbol)["marginAsset"], "n": fmt(fee), "T": o.updated,
            "t": next(self.trade_ids) if last_qty else 0, "rp": fmt(realised), "b": "0", "a": "0", "m": maker,
            "R": o.reduce_only, "wt": "CONTRACT_PRICE", "ot": o.order_type, "ps": o.position_side, "cp": False,
            "pP": False, "V": "EXPIRE_MAKER", "pm": "NONE", "er": "0"}}
        self._push(event, status=o.status, client=o.client_id, order=o.order_id)

    def _push_account(self, symbol: str, coin: str, side: str = "BOTH") -> None:
        pos = self._position(symbol, side)
        self._push({"e": "ACCOUNT_UPDATE", "E": now_ms(), "T": now_ms(), "i": "SfsR", "a": {
            "m": "ORDER", "B": [{"a": coin, "wb": fmt(self.wallet[coin]), "cw": fmt(self.wallet[coin]), "bc": "0"}],
            "P": [{"s": symbol, "pa": str(pos["amt"]), "ep": fmt(pos["entry"]), "bep": fmt(pos["entry"]),
                   "cr": fmt(pos["realised"]), "up": fmt(self._upl(symbol, pos)), "mt": "cross", "iw": "0",
                   "ps": side}]}})

    def _push_algo(self, a: AlgoOrder) -> None:
        self._push({"e": "ALGO_UPDATE", "T": now_ms(), "E": now_ms(), "o": {
            "caid": a.client_algo_id, "aid": a.algo_id, "at": "CONDITIONAL", "o": a.order_type, "s": a.symbol,
            "S": a.side, "ps": a.position_side, "f": a.tif, "q": a.qty, "X": a.status,
            "ai": str(a.actual_order_id or ""), "ap": fmt(a.avg, 5) if a.executed else "0.00000",
            "aq": str(a.executed) if a.executed else "0.00000",
            "act": ("MARKET" if a.order_type.endswith("MARKET") else "LIMIT") if a.actual_order_id else "0",
            "tp": a.trigger, "p": a.price, "V": "EXPIRE_MAKER", "wt": a.working_type, "pm": "NONE",
            "cp": a.close_position, "pP": False, "R": a.reduce_only, "tt": a.trigger_time, "gtd": 0,
            "rm": a.reason, "ia": False}},
                   status=a.status, client=a.client_algo_id, order=a.algo_id)

    def _push(self, event: dict, **label) -> None:
        """An event to every connection on a valid listen key; `label` goes to its ws_log entry. Nothing while
        muted (`push=False`); held while a trigger's pushes wait to go out in `algo_push_order`."""
        text = dumps(event)

        def send():
            for ws in list(self.connections):
                key = self.conn_key.get(ws)
                if key and self.keys.get(key, {}).get("valid"):
                    asyncio.ensure_future(self._send(ws, text, event=event["e"], **label))
        self._out("stop" if event["e"] == "ALGO_UPDATE" else "order", send)

    # ------------------------------------------------------------------ user-data stream
    def _key_of(self, path: str) -> str:
        parsed = urllib.parse.urlparse(path)
        if parsed.path.startswith("/ws/"):
            return parsed.path[len("/ws/"):]
        if parsed.path == "/stream":
            return urllib.parse.parse_qs(parsed.query).get("streams", [""])[0]
        return ""

    async def _ws_gate(self, connection, request):
        key = self._key_of(request.path)
        self.ws_log.append({"dir": "connect", "path": request.path.split("/ws/")[0] + "/ws/<key>",
                            "known_key": key in self.keys, "t": time.time()})
        if not urllib.parse.urlparse(request.path).path.startswith(("/ws/", "/stream")):
            self.violations.append(f"stream path not documented: {urllib.parse.urlparse(request.path).path}")
            return connection.respond(404, "Not Found\n")
        turned = self._turned_away(connection)
        if turned is not None:
            return turned
        if key not in self.keys or not self.keys[key]["valid"]:
            return connection.respond(400, "Invalid listen key\n")
        return None

    async def _ws(self, ws) -> None:
        key = self._key_of(ws.request.path)
        self._opened(ws, env=self._env_of(ws.transport))
        self.conn_key[ws] = key
        try:
            async for raw in ws:
                self.ws_log.append({"dir": "in", "text": raw[:200] if isinstance(raw, str) else "<binary>",
                                    "t": time.time()})
        except websockets.ConnectionClosed:
            pass
        finally:
            self._closed(ws, self.conn_key)

    # ------------------------------------------------------------------ test controls (any thread)
    def reset(self, btc: float = 1.0) -> None:
        async def go():
            connections = list(self.connections)
            self._init_state(btc)
            self.mark = self.start_mark
            for ws in connections:
                await ws.close(1000, "reset")
        self.lt.call(go())

    def stream_ready(self) -> bool:
        return any(self.keys.get(self.conn_key.get(ws), {}).get("valid") for ws in self.connections)

    def expire_listen_key(self) -> None:
        """The active key expires: `listenKeyExpired` on its connections, then no events there."""
        async def go():
            key = self.active_key
            event = dumps({"e": "listenKeyExpired", "E": now_ms(), "listenKey": key})
            for ws in list(self.connections):
                if self.conn_key.get(ws) == key:
                    await self._send(ws, event, event="listenKeyExpired")
            self.keys[key]["valid"] = False
        self.lt.call(go())

    def fill(self, order_id: int, qty: int, price: float, maker: bool = True) -> None:
        async def go():
            self._fill(self.orders[order_id], qty, price, maker)
        self.lt.call(go())

    def move_price(self, price: float, push: bool = True) -> None:
        """The market moves to `price`: each algo order whose trigger it reaches triggers, each resting limit
        order it reaches fills at its price, in the order they were placed."""
        def go():
            self.mark = price
            with self._pushing(push):
                for algo in list(self.algos.values()):
                    if algo.status == "NEW" and algo.order_type != "TRAILING_STOP_MARKET" and \
                            self._reached(algo.order_type, algo.side, float(algo.trigger)):
                        self._trigger_algo(algo)
                for order in list(self.orders.values()):
                    self._cross(order)
        self.lt.run(go)

    def trigger_algo(self, algo_id: int, push: bool = True) -> None:
        """Triggers a waiting algo order now, whatever the price."""
        def go():
            algo = self.algos[algo_id]
            assert algo.status == "NEW", f"algo order {algo.client_algo_id} is {algo.status}, not waiting"
            with self._pushing(push):
                self._trigger_algo(algo)
        self.lt.run(go)

    def _end_waiting(self, algo_id: int, status: str, push: bool) -> None:
        def go():
            algo = self.algos[algo_id]
            assert algo.status == "NEW", f"algo order {algo.client_algo_id} is {algo.status}, not waiting"
            algo.status = status
            with self._pushing(push):
                self._push_algo(algo)
        self.lt.run(go)

    def cancel_algo_in_app(self, algo_id: int, push: bool = True) -> None:
        """The user cancels a waiting algo order in Binance's app: CANCELED."""
        self._end_waiting(algo_id, "CANCELED", push)

    def expire_algo(self, algo_id: int, push: bool = True) -> None:
        """Binance's system cancels a waiting algo order: EXPIRED."""
        self._end_waiting(algo_id, "EXPIRED", push)

    def open_orders(self) -> list[Order]:
        """The orders the matching engine still holds open."""
        return self.lt.run(lambda: [o for o in self.orders.values() if o.status in ("NEW", "PARTIALLY_FILLED")])

    def open_algos(self) -> list[AlgoOrder]:
        """The conditional orders the Algo Service still holds untriggered."""
        return self.lt.run(lambda: [a for a in self.algos.values() if a.status == "NEW"])

    def hold(self, symbol: str, side: str, amt: int, entry: float) -> None:
        """Puts a position on the account (a short's amount negative), as if filled before the scenario."""
        async def go():
            self.positions[(symbol, side)] = {"amt": amt, "entry": entry, "realised": 0.0}
        self.lt.call(go())

    def position_amt(self, symbol: str, side: str = "BOTH") -> int:
        return self.lt.run(lambda: self.positions.get((symbol, side), {"amt": 0})["amt"])

    def order_by_client(self, cid: str) -> Order | None:
        return next((o for o in self.orders.values() if o.client_id == cid), None)

    def order_requests(self, method: str = "POST", path: str = "/dapi/v1/order") -> list[dict]:
        return [r["params"] for r in self.requests if r["method"] == method and r["path"] == path
                and not r.get("refused") and "params" in r]

    def listen_key_requests(self) -> int:
        return sum(1 for r in self.requests if r["method"] == "POST" and r["path"] == "/dapi/v1/listenKey")
