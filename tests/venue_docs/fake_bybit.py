"""A fake Bybit V5, written from Bybit's public API documentation alone
(github.com/bybit-exchange/docs, docs/v5/*.mdx and docs/changelog/v5.mdx as of
2026-07-24): HTTPS REST on one port, the private WebSocket stream on another.

- Signatures are checked as docs/v5/guide.mdx says: X-BAPI-API-KEY,
  X-BAPI-TIMESTAMP, X-BAPI-RECV-WINDOW (default 5000), X-BAPI-SIGN =
  lowercase hex HMAC_SHA256(secret, timestamp + key + recv_window +
  queryString | jsonBodyString); timestamp in [server_time - recv_window,
  server_time + 1000).
- The private stream (docs/v5/ws/connect.mdx) wants {"op":"auth","args":[key,
  expires, hex HMAC(secret, "GET/realtime" + expires)]} before subscribing.
- Shapes follow the documented examples: every number a string, instruments
  with lotSizeFilter/priceFilter, inverse quantities in contracts (USD).
- Today's behaviour (changelog 2024-2026): availableToWithdraw is "" for a
  UNIFIED account (2025-01-09), cumFeeDetail on orders (2025-09-18),
  parentOrderLinkId (2026-01-07), breakEvenPrice (2026-01-13), openTime on
  positions (2026-04), colRes in wallets (2026-05-28), rpiTakerAccess and
  rpiMatchedQty on orders; v3/v2 paths are refused (404).
- Conditional orders (docs/v5/order/create-order.mdx, docs/v5/enum.mdx
  orderStatus): an order with `triggerPrice` waits `Untriggered` (no margin
  held), `triggerDirection` 1 rising or 2 falling to it, the trigger on that
  side of the market (110092, 110093); `stopOrderType` `Stop`. It triggers
  when `move_price` reaches it or on `trigger`: `Triggered`, then the order it
  carries (a market one filled at the market, a limit one resting). Cancelled
  before its trigger it is `Deactivated`; `orderFilter` `StopOrder`/`Order`
  tells waiting from active orders in the open-order list and cancel-all.
  A reduce-only order fills only what reduces the position; the rest is
  cancelled (`CancelByReduceOnly`). `move_price` also fills resting limit
  orders the market reaches, at their price.
- Conditional orders the venue ends by itself: `cancel_in_app` (the user in
  Bybit's app) ends a waiting one `Deactivated` with cancelType
  `CancelByUser`; with `fail_triggers` set, a trigger ends it `Triggered`
  then `Rejected` (rejectReason `trigger_reject_reason`, the enum's
  `EC_Others` unless told) or `Cancelled` (create-order: "If the margin is
  insufficient after the conditional order is triggered, the order will be
  cancelled"), nothing filled. `GET /v5/order/realtime` by `orderId` or
  `orderLinkId` answers ended ones too ("`openOnly` param will be ignored
  when query by orderId or orderLinkId"). `trigger_push_order` sets which of
  a fired trigger's pushes go out first: its `Triggered` ("stop") or its
  fill's order, execution, position and wallet pushes ("order"). A control
  called with `push=False` changes the venue and pushes nothing, as during an
  outage; `drop_streams(hold=True)` turns new stream connections away (503)
  until `release_streams()`.

- Answers gone wrong (`script`, see common.Fault): a request carried out or
  not, then answered with one of `SERVER_FAILURES` (docs/v5/error.mdx gives no
  HTTP 5xx body: the envelope with 10016 "Server error." or 10000 "Server
  Timeout" under 503 and 504), held back, or cut off; order queries failing
  for a while.
- Order lists that lag the matching engine (`lag_queries`, see
  common.FakeServer): `GET /v5/order/realtime` and `/v5/order/history` leave
  out an order placed within the lag (retCode 0, an empty `list` when asked
  by its id) while it stands and its pushes go out (Get Order History: "as
  order creation/cancellation is asynchronous, the data returned from this
  endpoint may delay"; Place Order: "Please use websocket order stream to
  confirm the order status"); `delay_pushes` sends each private push that
  many seconds late.

Every request and stream message is recorded (credentials redacted); every
departure from the documented contract is added to `violations`.
"""

from __future__ import annotations

import asyncio
import itertools
import json
import time
import urllib.parse
import uuid
from dataclasses import dataclass, field

from aiohttp import web
import websockets

from common import FakeServer, Fault, dumps, fmt, hmac_hex, now_ms, redact, sni_of

REST_HOSTS = ["api.bybit.com", "api-testnet.bybit.com", "api.bytick.com", "api-demo.bybit.com"]
STREAM_HOSTS = ["stream.bybit.com", "stream-testnet.bybit.com", "stream-demo.bybit.com"]

# docs/v5/market/instrument.mdx, the "official USDT Perpetual instrument structure" example, verbatim.
LINEAR_BTCUSDT = {
    "symbol": "BTCUSDT", "symbolId": 5, "contractType": "LinearPerpetual", "status": "Trading",
    "baseCoin": "BTC", "quoteCoin": "USDT", "launchTime": "1585526400000", "deliveryTime": "0",
    "deliveryFeeRate": "", "priceScale": "2",
    "leverageFilter": {"minLeverage": "1", "maxLeverage": "100.00", "leverageStep": "0.01"},
    "priceFilter": {"minPrice": "0.10", "maxPrice": "1999999.80", "tickSize": "0.10"},
    "lotSizeFilter": {"maxOrderQty": "1190.000", "minOrderQty": "0.001", "qtyStep": "0.001",
                      "postOnlyMaxOrderQty": "1190.000", "maxMktOrderQty": "500.000", "minNotionalValue": "5"},
    "unifiedMarginTrade": True, "fundingInterval": 480, "settleCoin": "USDT", "copyTrading": "both",
    "upperFundingRate": "0.00375", "lowerFundingRate": "-0.00375", "isPreListing": False, "preListingInfo": None,
    "riskParameters": {"priceLimitRatioX": "0.01", "priceLimitRatioY": "0.02"}, "symbolType": "",
}

# The inverse perpetual in the same structure: BTCUSD, quantities in USD contracts (qtyStep 1).
INVERSE_BTCUSD = {
    "symbol": "BTCUSD", "symbolId": 1, "contractType": "InversePerpetual", "status": "Trading",
    "baseCoin": "BTC", "quoteCoin": "USD", "launchTime": "1585526400000", "deliveryTime": "0",
    "deliveryFeeRate": "", "priceScale": "2",
    "leverageFilter": {"minLeverage": "1", "maxLeverage": "100.00", "leverageStep": "0.01"},
    "priceFilter": {"minPrice": "0.50", "maxPrice": "999999.00", "tickSize": "0.50"},
    "lotSizeFilter": {"maxOrderQty": "150000000", "minOrderQty": "1", "qtyStep": "1",
                      "postOnlyMaxOrderQty": "150000000", "maxMktOrderQty": "30000000", "minNotionalValue": ""},
    "unifiedMarginTrade": True, "fundingInterval": 480, "settleCoin": "BTC", "copyTrading": "none",
    "upperFundingRate": "0.00375", "lowerFundingRate": "-0.00375", "isPreListing": False, "preListingInfo": None,
    "riskParameters": {"priceLimitRatioX": "0.01", "priceLimitRatioY": "0.02"}, "symbolType": "",
}

# docs/v5/market/instrument.mdx, the Spot example, verbatim.
SPOT_BTCUSDT = {
    "symbolId": 9, "symbol": "BTCUSDT", "baseCoin": "BTC", "quoteCoin": "USDT", "innovation": "0",
    "status": "Trading", "marginTrading": "utaOnly", "stTag": "0",
    "lotSizeFilter": {"basePrecision": "0.000001", "quotePrecision": "0.0000001", "minOrderQty": "0.000011",
                      "maxOrderQty": "83", "minOrderAmt": "5", "maxOrderAmt": "8000000", "maxLimitOrderQty": "83",
                      "maxMarketOrderQty": "41.5", "postOnlyMaxLimitOrderSize": "60000"},
    "priceFilter": {"tickSize": "0.1"},
    "riskParameters": {"priceLimitRatioX": "0.005", "priceLimitRatioY": "0.01"}, "symbolType": "",
}


def _failure(code: int, msg: str) -> dict:
    return {"retCode": code, "retMsg": msg, "result": {}, "retExtInfo": {}, "time": now_ms()}


# Server failures for FakeServer.script. docs/v5/error.mdx lists no HTTP 5xx and no body for one; these carry the
# envelope with its UTA codes 10016 "Server error." and 10000 "Server Timeout".
SERVER_FAILURES = {"503-server-error": Fault(503, _failure(10016, "Server error.")),
                   "504-server-timeout": Fault(504, _failure(10000, "Server Timeout"))}

PRIVATE_PREFIXES = ("/order/", "/position/", "/account/", "/execution/", "/asset/", "/user/")

# docs/v5/enum.mdx orderStatus, "open status".
OPEN_STATUSES = ("New", "PartiallyFilled", "Untriggered")
TRIGGER_BY = ("LastPrice", "IndexPrice", "MarkPrice")


def _redact_query(query: str) -> str:
    """A recorded query string without credentials (legacy APIs sign in the query)."""
    parts = []
    for part in query.split("&") if query else []:
        name, _, value = part.partition("=")
        parts.append(f"{name}={redact(value)}" if name in ("api_key", "sign", "apiKey", "signature") else part)
    return "&".join(parts)


@dataclass
class Order:
    order_id: str
    link_id: str
    category: str
    symbol: str
    side: str
    order_type: str
    qty: float
    price: float
    tif: str
    reduce_only: bool
    status: str = "New"
    cum_qty: float = 0.0
    cum_value: float = 0.0
    cum_fee: float = 0.0
    cum_px: float = 0.0
    created: int = field(default_factory=now_ms)
    updated: int = field(default_factory=now_ms)
    cancel_type: str = "UNKNOWN"
    quote_unit: bool = False
    # A conditional order (docs/v5/order/create-order.mdx "How to create a conditional order"): its trigger,
    # triggerDirection 1 (rise) or 2 (fall), and the price type it watches.
    trigger_price: float = 0.0
    trigger_direction: int = 0
    trigger_by: str = ""
    close_on_trigger: bool = False
    reject_reason: str = "EC_NoError"

    def avg(self) -> float:
        return self.cum_px / self.cum_qty if self.cum_qty else 0.0

    def conditional(self) -> bool:
        return self.trigger_price > 0

    def is_open(self) -> bool:
        return self.status in OPEN_STATUSES


class FakeBybit(FakeServer):
    """One account (key/secret) on one fake venue. Thread-safe control from tests."""

    PREFIX = "/v5"
    REST_HOSTS = REST_HOSTS
    STREAM_HOSTS = STREAM_HOSTS
    PRIVATE_PATH = "/v5/private"
    PUBLIC_PATH = "/v5/public/"
    INSTRUMENTS = {"linear": [LINEAR_BTCUSDT], "inverse": [INVERSE_BTCUSD], "spot": [SPOT_BTCUSDT]}

    def __init__(self, api_key: str = "outside-key", api_secret: str = "outside-secret",
                 usdt: float = 10_000.0, btc: float = 1.0, mark: float = 30_000.0) -> None:
        self.api_key = api_key
        self.api_secret = api_secret
        self.mark = self.start_mark = mark
        self.wallet = {"USDT": usdt, "BTC": btc}
        self.orders: dict[str, Order] = {}
        self.positions: dict[tuple[str, str], dict] = {}
        self._new_records()
        self.tolerated: list[str] = []
        self.signatures: list[str] = []  # kept apart from the records, for the credential checks
        self.connections: list = []
        self.subscriptions: dict[object, set[str]] = {}
        self.authed: set = set()
        self.auth_count = 0
        self.refuse_auth = False
        self.refuse_ws_connect = False
        self.forget_closed_orders = False  # Bybit after a restart: closed orders only in /v5/order/history
        self.next_error: dict | None = None
        self.ids = itertools.count(1321003749386327552)
        self.exec_seq = itertools.count(140612148849382)
        self.position_seq = itertools.count(8327597863)
        super().__init__("fake-bybit")
        self.rest_port = 0
        self.ws_port = 0
        self.lt.call(self._start())

    # ------------------------------------------------------------------ serving
    async def _start(self) -> None:
        """Two listening ports per service, one per environment: the engine's host override
        replaces the host name (no SNI, Host is the loopback address), so the port is what
        tells a testnet request from a mainnet one."""
        runner = await self._rest_runner()
        envs = ("mainnet", "testnet", "demo")
        self.rest_ports = {env: await self._listen_rest(runner, self.REST_HOSTS, env) for env in envs}
        self.rest_port = self.rest_ports["mainnet"]
        self.ws_ports = {env: await self._listen_ws(self.STREAM_HOSTS, env, max_size=2**22,
                                                    process_request=self._ws_gate) for env in envs}
        self.ws_port = self.ws_ports["mainnet"]

    def hosts(self) -> dict[str, int]:
        def env(host: str) -> str:
            return "testnet" if "testnet" in host else "demo" if "-demo" in host else "mainnet"
        out = {}
        for host in self.REST_HOSTS:
            out[host] = self.rest_ports[env(host)]
        for host in self.STREAM_HOSTS:
            out[host] = self.ws_ports[env(host)]
        return out

    # ------------------------------------------------------------------ REST
    def _reply(self, result, code: int = 0, msg: str = "OK", status: int = 200) -> web.Response:
        body = {"retCode": code, "retMsg": msg, "result": result if result is not None else {},
                "retExtInfo": {}, "time": now_ms()}
        return web.Response(status=status, text=dumps(body), content_type="application/json")

    def _violation(self, text: str) -> None:
        self.violations.append(text)

    def _check_auth(self, request: web.Request, payload: str) -> web.Response | None:
        h = request.headers
        key, ts, sign = h.get("X-BAPI-API-KEY", ""), h.get("X-BAPI-TIMESTAMP", ""), h.get("X-BAPI-SIGN", "")
        recv = h.get("X-BAPI-RECV-WINDOW")
        if sign:
            self.signatures.append(sign)
        if not key or not ts or not sign:
            self._violation(f"{request.method} {request.path}: missing X-BAPI header(s)")
            return self._reply({}, 10003, "API key is invalid.", 401)
        if key != self.api_key:
            return self._reply({}, 10003, "API key is invalid.")
        try:
            ts_i, recv_i = int(ts), int(recv) if recv is not None else 5000
        except ValueError:
            self._violation(f"{request.method} {request.path}: non-integer timestamp/recv window")
            return self._reply({}, 10001, "params error: timestamp")
        server = now_ms()
        if not (server - recv_i <= ts_i < server + 1000):
            self._violation(f"{request.method} {request.path}: timestamp {ts_i} outside window (server {server})")
            return self._reply({}, 10002, f"invalid request, please check your server timestamp or recv_window param. "
                                          f"req_timestamp[{ts_i}],server_timestamp[{server}],recv_window[{recv_i}]")
        text = ts + key + (recv if recv is not None else "") + payload
        if hmac_hex(self.api_secret, text) != sign:
            self._violation(f"{request.method} {request.path}: signature mismatch")
            return self._reply({}, 10004, "error sign! origin_string[...]")
        return None

    async def _rest(self, request: web.Request) -> web.Response:
        raw_body = await request.read()
        body_text = raw_body.decode()
        path = request.path
        query = request.query_string
        suffix = path[len(self.PREFIX):] if path.startswith(self.PREFIX) else None
        ssl_obj = request.transport.get_extra_info("ssl_object") if request.transport else None
        record = {"t": time.time(), "host": request.headers.get("Host", ""),
                  "env": self._env_of(request.transport),
                  "sni": sni_of(ssl_obj), "method": request.method, "path": path,
                  "query": query, "body": body_text,
                  "key": redact(request.headers.get("X-BAPI-API-KEY", ""))}
        record["query"] = _redact_query(query)
        self.requests.append(record)
        if suffix is None:
            self._violation(f"retired or unknown endpoint asked: {request.method} {path}")
            self.unknown.append(f"{request.method} {path}")
            return web.Response(status=404, text="Not Found")
        if suffix.startswith(PRIVATE_PREFIXES):
            if request.method == "GET" and raw_body:
                self._violation(f"GET {path} with a body")
            payload = query if request.method == "GET" else body_text
            refused = self._check_auth(request, payload)
            if refused is not None:
                record["refused"] = True
                return refused
        body = {}
        if request.method == "POST":
            if not request.headers.get("Content-Type", "").startswith("application/json"):
                self._violation(f"POST {path} without Content-Type application/json")
            try:
                body = json.loads(body_text) if body_text else {}
            except ValueError:
                self._violation(f"POST {path}: body is not JSON")
                return self._reply({}, 10001, "request parameter error")
        q = dict(urllib.parse.parse_qsl(query, keep_blank_values=True))
        record["params"] = body if request.method == "POST" else q
        route = (request.method, suffix)
        handler = {
            ("GET", "/market/time"): self._time,
            ("GET", "/market/instruments-info"): self._instruments,
            ("GET", "/market/kline"): self._kline,
            ("GET", "/market/tickers"): self._tickers,
            ("POST", "/order/create"): self._create,
            ("POST", "/order/cancel"): self._cancel,
            ("POST", "/order/cancel-all"): self._cancel_all,
            ("GET", "/order/realtime"): self._realtime,
            ("GET", "/order/history"): self._history,
            ("GET", "/position/list"): self._positions,
            ("POST", "/position/set-leverage"): self._set_leverage,
            ("GET", "/account/wallet-balance"): self._wallet_balance,
            ("GET", "/account/info"): self._account_info,
            ("GET", "/execution/list"): self._executions,
        }.get(route)
        if handler is None:
            self.unknown.append(f"{request.method} {path}")
            return self._reply({}, 10017, "Route not found.", 404)
        if self.next_error is not None and suffix == "/order/create":
            err, self.next_error = self.next_error, None
            return self._reply({}, err["code"], err["msg"])
        return await self._answer(request, record, lambda: handler(q if request.method == "GET" else body))

    async def _time(self, q):
        t = now_ms()
        return self._reply({"timeSecond": str(t // 1000), "timeNano": str(t * 1_000_000)})

    def _instrument(self, category: str, symbol: str | None):
        if category not in self.INSTRUMENTS:
            return None
        return [i for i in self._all_instruments(category) if symbol in (None, "", i["symbol"])]

    # Bybit lists about 650 linear perpetuals; a request without `symbol` gets pages of
    # `limit` (default 500) with a nextPageCursor, sorted here by name.
    EXTRA_LINEAR = 650

    def _all_instruments(self, category: str) -> list[dict]:
        base = list(self.INSTRUMENTS.get(category, []))
        if category != "linear" or not self.EXTRA_LINEAR:
            return base
        names = {i["symbol"] for i in base}
        extra = []
        for n in range(self.EXTRA_LINEAR):
            letters = "".join(chr(ord("A") + (n // 26 ** k) % 26) for k in range(3))
            sym = f"{letters}USDT"
            if sym not in names:
                extra.append(dict(base[0], symbol=sym, baseCoin=letters))
        extra.append(dict(base[0], symbol="XRPUSDT", baseCoin="XRP",
                          priceFilter={"minPrice": "0.0001", "maxPrice": "199.9998", "tickSize": "0.0001"},
                          lotSizeFilter={"maxOrderQty": "1000000", "minOrderQty": "1", "qtyStep": "1",
                                         "postOnlyMaxOrderQty": "1000000", "maxMktOrderQty": "500000",
                                         "minNotionalValue": "5"}))
        return sorted(base + extra, key=lambda i: i["symbol"])

    async def _instruments(self, q):
        category = q.get("category")
        if not category:
            self._violation("instruments-info without category")
            return self._reply({}, 10001, "params error: category is required")
        every = self._all_instruments(category)
        if q.get("symbol"):
            found = [i for i in every if i["symbol"] == q["symbol"]]
            return self._reply({"category": category, "list": found, "nextPageCursor": ""})
        limit = int(q.get("limit", "500"))
        start = int(q.get("cursor") or 0)
        page = every[start:start + limit]
        nxt = str(start + limit) if start + limit < len(every) else ""
        return self._reply({"category": category, "list": page, "nextPageCursor": nxt})

    async def _kline(self, q):
        # list sorted in reverse by startTime, strings; closed one-minute candles only, up to `end`.
        interval = q.get("interval", "1")
        step = {"1": 60_000, "3": 180_000, "5": 300_000, "15": 900_000, "60": 3_600_000}.get(interval, 60_000)
        limit = int(q.get("limit", "200"))
        end = int(q.get("end", now_ms()))
        start = int(q.get("start", end - step * limit))
        last_closed = (min(end, self.kline_until()) // step) * step - step
        rows = []
        t = last_closed
        while t >= start and len(rows) < limit:
            p = self.mark + ((t // step) % 7) - 3
            rows.append([str(t), fmt(p), fmt(p + 5), fmt(p - 5), fmt(p + 1), "12.5", fmt(12.5 * p)])
            t -= step
        return self._reply({"symbol": q.get("symbol"), "category": q.get("category", "linear"), "list": rows})

    def kline_until(self) -> int:
        """Candles served end before the minute that precedes the current one, so that the
        bar of the last closed minute is new to a live run (it comes from Tardis Machine)."""
        return getattr(self, "_kline_until", now_ms() - 60_000)

    async def _tickers(self, q):
        return self._reply({"category": q.get("category"), "list": [{
            "symbol": q.get("symbol", "BTCUSDT"), "lastPrice": fmt(self.mark), "markPrice": fmt(self.mark),
            "indexPrice": fmt(self.mark), "bid1Price": fmt(self.mark - 0.1), "ask1Price": fmt(self.mark + 0.1)}]})

    def _string_field(self, body: dict, name: str, required: bool) -> str | None:
        if name not in body:
            if required:
                self._violation(f"order/create without {name}")
            return None
        value = body[name]
        if not isinstance(value, str):
            self._violation(f"order/create: {name} sent as {type(value).__name__} {value!r}, documented as string")
            value = str(value)
        return value

    async def _create(self, body):
        for name in ("category", "symbol", "side", "orderType"):
            if name not in body:
                self._violation(f"order/create without {name}")
                return self._reply({}, 10001, f"params error: {name} is required")
        qty_s = self._string_field(body, "qty", True)
        price_s = self._string_field(body, "price", False)
        category, symbol = body["category"], body["symbol"]
        inst = self._instrument(category, symbol)
        if not inst:
            return self._reply({}, 10001, "params error: symbol invalid")
        lot = inst[0]["lotSizeFilter"]
        tick = inst[0]["priceFilter"]["tickSize"]
        try:
            qty = float(qty_s)
        except (TypeError, ValueError):
            return self._reply({}, 10001, "Qty invalid")
        quote_unit = False
        if category == "spot":
            # Spot: "Market Buy order by value by default" (qty in quote coin) unless marketUnit says otherwise.
            unit = body.get("marketUnit")
            if body["orderType"] == "Market":
                quote_unit = unit == "quoteCoin" or (unit is None and body["side"] == "Buy")
            if quote_unit:
                if qty < float(lot["minOrderAmt"]):
                    return self._reply({}, 170140, "Order value exceeded lower limit")
            else:
                if qty < float(lot["minOrderQty"]):
                    return self._reply({}, 170136, "Order quantity lower than the minimum.")
                places = len(lot["basePrecision"].split(".")[1])
                if "." in qty_s and len(qty_s.split(".")[1].rstrip("0")) > places:
                    return self._reply({}, 170137, "Order volume decimal too long")
            if body["side"] == "Sell" and not quote_unit and qty > self.wallet.get(inst[0]["baseCoin"], 0.0) + 1e-12:
                return self._reply({}, 170131, "Balance insufficient ")
            lot = {"minOrderQty": "0", "qtyStep": "0.0000000001"}
        if qty < float(lot["minOrderQty"]) and not (qty == 0 and body.get("reduceOnly")):
            return self._reply({}, 10001, "The number of contracts below min limit allowed")
        step = lot["qtyStep"]
        decimals = len(step.split(".")[1]) if "." in step else 0
        if "." in qty_s and len(qty_s.split(".")[1].rstrip("0")) > decimals:
            return self._reply({}, 10001, "Qty invalid")
        if abs(round(qty / float(step)) * float(step) - qty) > 1e-9:
            return self._reply({}, 10001, "Qty invalid")
        price = 0.0
        if body["orderType"] == "Limit":
            if price_s is None:
                return self._reply({}, 10001, "params error: price is required for Limit")
            price = float(price_s)
            if abs(round(price / float(tick)) * float(tick) - price) > 1e-7:
                return self._reply({}, 10001, "Price invalid")
        link = body.get("orderLinkId", "")
        if link and len(link) > 36:
            self._violation(f"orderLinkId longer than 36 characters: {len(link)}")
            return self._reply({}, 10001, "orderLinkId is too long")
        if link and any(o.link_id == link for o in self.orders.values()):
            return self._reply({}, 110072, "OrderLinkedID is duplicate")
        if "positionIdx" in body and not isinstance(body["positionIdx"], int):
            self._violation(f"positionIdx sent as {type(body['positionIdx']).__name__}, documented as integer")
        for flag in ("reduceOnly", "closeOnTrigger"):
            if flag in body and not isinstance(body[flag], bool):
                self._violation(f"{flag} sent as {type(body[flag]).__name__}, documented as boolean")
        trigger, refused = self._conditional_terms(body, category, tick)
        if refused is not None:
            return refused
        order = Order(str(uuid.UUID(int=next(self.ids))), link, category, symbol, body["side"], body["orderType"],
                      qty, price, body.get("timeInForce", "GTC") if body["orderType"] == "Limit" else "IOC",
                      bool(body.get("reduceOnly", False)), **trigger)
        order.quote_unit = quote_unit
        if order.conditional():
            order.status = "Untriggered"
        self.orders[order.order_id] = order
        asyncio.get_running_loop().call_later(0.05, self._after_create, order.order_id)
        self.after_create_hook(order)
        return self._reply({"orderId": order.order_id, "orderLinkId": link})

    def _conditional_terms(self, body: dict, category: str, tick: str) -> tuple[dict, web.Response | None]:
        """A conditional order's trigger as create-order documents it: `triggerPrice` a string on the tick,
        `triggerDirection` the integer 1 (rises to it) or 2 (falls to it), on the side of the market it
        names (110092 "expect Rising", 110093 "expect Falling"), `triggerBy` one of the price types."""
        if "triggerPrice" not in body:
            return {}, None
        text = self._string_field(body, "triggerPrice", False)
        if category not in ("linear", "inverse"):
            self._violation(f"order/create: triggerPrice on {category} (served here for linear and inverse)")
            return {}, self._reply({}, 10001, "params error: triggerPrice")
        try:
            trigger = float(text)
        except (TypeError, ValueError):
            return {}, self._reply({}, 10001, "params error: triggerPrice invalid")
        if not trigger > 0 or abs(round(trigger / float(tick)) * float(tick) - trigger) > 1e-7:
            return {}, self._reply({}, 10001, "params error: triggerPrice invalid")
        direction = body.get("triggerDirection")
        if isinstance(direction, bool) or direction not in (1, 2):
            self._violation(f"order/create: triggerDirection {direction!r}, documented as the integer 1 (rise) "
                            f"or 2 (fall)")
            return {}, self._reply({}, 10001, "params error: triggerDirection invalid")
        by = body.get("triggerBy", "LastPrice")
        if by not in TRIGGER_BY:
            self._violation(f"order/create: triggerBy {by!r} is none of {', '.join(TRIGGER_BY)}")
            return {}, self._reply({}, 10001, "params error: triggerBy invalid")
        if direction == 1 and trigger <= self.mark:
            return {}, self._reply({}, 110092, f"expect Rising, but trigger_price[{fmt(trigger)}] <= "
                                               f"current[{fmt(self.mark)}]??{by}")
        if direction == 2 and trigger >= self.mark:
            return {}, self._reply({}, 110093, f"expect Falling, but trigger_price[{fmt(trigger)}] >= "
                                               f"current[{fmt(self.mark)}]??{by}")
        return {"trigger_price": trigger, "trigger_direction": direction, "trigger_by": by,
                "close_on_trigger": body.get("closeOnTrigger") is True}, None

    def after_create_hook(self, order: Order) -> None:
        pass

    def _after_create(self, order_id: str) -> None:
        order = self.orders[order_id]
        if order.conditional():
            if order.status == "Untriggered":  # a cancel or a trigger in the meantime pushes its own state
                self._push_order(order)
            return
        if order.order_type == "Market":
            if self.hold_market_fills:
                self._push_order(order)
                return
            self._fill(order, order.qty, self.mark)
        else:
            self._push_order(order)

    hold_market_fills = False
    fail_triggers: str | None = None            # "Rejected" or "Cancelled": how a trigger ends instead of filling
    trigger_reject_reason = "EC_Others"
    trigger_push_order: tuple[str, ...] = ("stop", "order")

    @staticmethod
    def _withdrawn(order: Order) -> str:
        # docs/v5/enum.mdx: "Deactivated  UTA: Spot tp/sl order, conditional order, OCO order are cancelled
        # before they are triggered".
        return "Deactivated" if order.status == "Untriggered" else "Cancelled"

    async def _cancel(self, body):
        order = self._find(body.get("orderId"), body.get("orderLinkId"))
        if order is None or not order.is_open():
            return self._reply({}, 110001, "Order does not exist.")
        order.status = self._withdrawn(order)
        order.cancel_type = "CancelByUser"
        order.updated = now_ms()
        asyncio.get_running_loop().call_later(0.05, self._push_order, order)
        return self._reply({"orderId": order.order_id, "orderLinkId": order.link_id})

    def _kind_of(self, order: Order, order_filter: str | None) -> bool:
        """Whether an open order is of the `orderFilter` kind asked (none: every kind): `StopOrder` the
        conditional orders still waiting, `Order` (and cancel-all's `OpenOrder`) the active ones."""
        if order_filter is None:
            return True
        if order_filter not in ("Order", "StopOrder", "OpenOrder"):
            self._violation(f"orderFilter {order_filter!r} is not documented for {order.category}")
        return (order.status == "Untriggered") == (order_filter == "StopOrder")

    async def _cancel_all(self, body):
        done = []
        for order in self.orders.values():
            if order.is_open() and order.symbol == body.get("symbol", order.symbol) and \
                    self._kind_of(order, body.get("orderFilter")):
                order.status, order.cancel_type, order.updated = self._withdrawn(order), "CancelByUser", now_ms()
                self._push_order(order)
                done.append({"orderId": order.order_id, "orderLinkId": order.link_id})
        return self._reply({"list": done, "success": "1"})

    def _find(self, order_id, link_id) -> Order | None:
        if order_id:
            return self.orders.get(order_id)
        if link_id:
            return next((o for o in self.orders.values() if o.link_id == link_id), None)
        return None

    async def _realtime(self, q):
        category = q.get("category")
        if not category:
            return self._reply({}, 10001, "params error: category is required")
        if category == "linear" and not (q.get("symbol") or q.get("baseCoin") or q.get("settleCoin")
                                         or q.get("orderId") or q.get("orderLinkId")):
            return self._reply({}, 10001, "symbol, baseCoin or settleCoin is required for linear")
        by_id = q.get("orderId") or q.get("orderLinkId")
        rows = []
        for order in sorted(self.orders.values(), key=lambda o: -o.created):
            if order.category != category or self.unknown_yet(order.created):
                continue
            if q.get("symbol") and order.symbol != q["symbol"]:
                continue
            if q.get("orderId") and order.order_id != q["orderId"]:
                continue
            if q.get("orderLinkId") and order.link_id != q["orderLinkId"]:
                continue
            open_ = order.is_open()
            if not open_ and self.forget_closed_orders:
                continue
            if open_ and not self._kind_of(order, q.get("orderFilter")):
                continue
            if not by_id and (q.get("openOnly", "0") == "0") != open_:
                continue
            if q.get("settleCoin") and not q.get("symbol") and not self._settles_in(order, q["settleCoin"]):
                continue
            rows.append(self._realtime_json(order))
        limit = int(q.get("limit", "20"))
        if not 1 <= limit <= 50:
            return self._reply({}, 10001, "params error: limit must be in [1, 50]")
        start = int(q.get("cursor") or 0)
        nxt = str(start + limit) if start + limit < len(rows) else ""
        return self._reply({"category": category, "list": rows[start:start + limit], "nextPageCursor": nxt})

    def _settles_in(self, order: Order, coin: str) -> bool:
        inst = self._instrument(order.category, order.symbol)
        return bool(inst) and inst[0].get("settleCoin", inst[0].get("quoteCoin")) == coin

    def _realtime_json(self, order: Order) -> dict:
        return self._order_json(order)

    async def _history(self, q):
        rows = [self._order_json(o) for o in self.orders.values()
                if o.category == q.get("category") and (not q.get("orderLinkId") or o.link_id == q["orderLinkId"])
                and (not q.get("orderId") or o.order_id == q["orderId"]) and not self.unknown_yet(o.created)]
        return self._reply({"category": q.get("category"), "list": rows, "nextPageCursor": ""})

    async def _positions(self, q):
        category = q.get("category")
        if category == "linear" and not (q.get("symbol") or q.get("settleCoin")):
            return self._reply({}, 10001, "symbol or settleCoin is required for linear")
        rows = [self._position_json(p, rest=True) for (c, s), p in self.positions.items()
                if c == category and (not q.get("symbol") or s == q["symbol"])]
        if not rows and q.get("symbol"):
            rows = [self._position_json(self._position(category, q["symbol"]), rest=True)]
        return self._reply({"list": rows, "nextPageCursor": "", "category": category})

    async def _set_leverage(self, body):
        for name in ("buyLeverage", "sellLeverage"):
            if name in body and not isinstance(body[name], str):
                self._violation(f"set-leverage: {name} sent as {type(body[name]).__name__}, documented as string")
        return self._reply({}, 110043, "Set leverage not modified")

    async def _wallet_balance(self, q):
        if q.get("accountType") != "UNIFIED":
            self._violation(f"wallet-balance accountType={q.get('accountType')!r} (only UNIFIED is documented)")
            return self._reply({}, 10001, "accountType only support UNIFIED")
        coins = [c for c in self.wallet if not q.get("coin") or c in q["coin"].split(",")]
        return self._reply({"list": [self._wallet_json(coins)]})

    async def _account_info(self, q):
        return self._reply({"marginMode": "REGULAR_MARGIN", "updatedTime": str(now_ms()), "unifiedMarginStatus": 6,
                            "isMasterTrader": False, "spotHedgingStatus": "OFF", "dcpStatus": "OFF",
                            "timeWindow": 10, "smpGroup": 0})

    async def _executions(self, q):
        return self._reply({"category": q.get("category"), "list": [], "nextPageCursor": ""})

    # ------------------------------------------------------------------ book-keeping and shapes
    def _position(self, category: str, symbol: str) -> dict:
        return self.positions.setdefault((category, symbol), {"category": category, "symbol": symbol,
                                                              "size": 0.0, "side": "", "avg": 0.0, "realised": 0.0})

    def _order_json(self, o: Order) -> dict:
        # Spot taker fees: a Buy pays in the base coin, a Sell in the quote coin (docs/v5/enum.mdx,
        # "Spot Fee Currency Instruction").
        fee_coin = "BTC" if o.category == "inverse" or (o.category == "spot" and o.side == "Buy") else "USDT"
        return {
            "category": o.category, "orderId": o.order_id, "orderLinkId": o.link_id, "parentOrderLinkId": "",
            "isLeverage": "", "blockTradeId": "", "symbol": o.symbol,
            "price": fmt(o.price) if o.order_type == "Limit" else fmt(self.mark * (1.05 if o.side == "Buy" else 0.95), 1),
            "brokerOrderPrice": "", "qty": fmt(o.qty), "side": o.side, "positionIdx": 0, "orderStatus": o.status,
            "createType": "CreateByUser", "cancelType": o.cancel_type, "rejectReason": o.reject_reason,
            "avgPrice": fmt(o.avg()) if o.cum_qty else "", "leavesQty": fmt(o.qty - o.cum_qty if o.is_open() else 0),
            "leavesValue": fmt((o.qty - o.cum_qty) * (o.price or self.mark)) if o.is_open() else "0",
            "cumExecQty": fmt(o.cum_qty), "cumExecValue": fmt(o.cum_value), "cumExecFee": fmt(o.cum_fee),
            "closedPnl": "0", "feeCurrency": "", "timeInForce": o.tif, "orderType": o.order_type, "stopOrderType": "Stop" if o.conditional() else "",
            "ocoTriggerBy": "", "orderIv": "",
            "marketUnit": ("quoteCoin" if o.quote_unit else "baseCoin") if o.category == "spot" and o.order_type == "Market" else "",
            "slippageToleranceType": "UNKNOWN",
            "slippageTolerance": "0", "triggerPrice": fmt(o.trigger_price) if o.conditional() else "",
            "takeProfit": "", "stopLoss": "", "tpslMode": "",
            "tpLimitPrice": "", "slLimitPrice": "", "tpTriggerBy": "", "slTriggerBy": "",
            "triggerDirection": o.trigger_direction, "triggerBy": o.trigger_by,
            "lastPriceOnCreated": fmt(self.mark), "basePrice": "", "reduceOnly": o.reduce_only,
            "closeOnTrigger": o.close_on_trigger, "placeType": "", "smpType": "None", "smpGroup": 0, "smpOrderId": "",
            "createdTime": str(o.created), "updatedTime": str(o.updated),
            "cumFeeDetail": {fee_coin: fmt(o.cum_fee)} if o.cum_fee else {},
            "rpiTakerAccess": False, "rpiMatchedQty": "0",
        }

    def _position_json(self, p: dict, rest: bool) -> dict:
        size = p["size"]
        value = size * p["avg"] if p["category"] == "linear" else (size / p["avg"] if p["avg"] else 0)
        out = {
            "positionIdx": 0, "tradeMode": 0, "riskId": 1, "riskLimitValue": "2000000", "symbol": p["symbol"],
            "side": p["side"] if size else "", "size": fmt(size), "leverage": "10",
            "breakEvenPrice": fmt(p["avg"]) if size else "0", "positionValue": fmt(value), "positionBalance": "0",
            "markPrice": fmt(self.mark), "positionIM": fmt(value / 10), "positionIMByMp": fmt(value / 10),
            "positionMM": "0", "positionMMByMp": "0", "takeProfit": "0", "stopLoss": "0", "trailingStop": "0",
            "unrealisedPnl": "0", "curRealisedPnl": fmt(p["realised"]), "cumRealisedPnl": fmt(p["realised"]),
            "sessionAvgPrice": "", "createdTime": "1694402496913", "updatedTime": str(now_ms()), "tpslMode": "Full",
            "liqPrice": "", "bustPrice": "", "category": p["category"], "positionStatus": "Normal",
            "adlRankIndicator": 2 if size else 0, "autoAddMargin": 0, "leverageSysUpdatedTime": "",
            "mmrSysUpdatedTime": "", "seq": next(self.position_seq), "isReduceOnly": False,
            "openTime": str(now_ms()) if size else "0",
        }
        if rest:
            out["avgPrice"] = fmt(p["avg"])
        else:
            out["entryPrice"] = fmt(p["avg"])
        return out

    def _wallet_json(self, coins: list[str]) -> dict:
        rows = []
        total = 0.0
        for coin in coins:
            bal = self.wallet[coin]
            usd = bal * (self.mark if coin == "BTC" else 1.0)
            total += usd
            order_im = sum(o.qty * o.price / 10 for o in self.orders.values()
                           if o.status in ("New", "PartiallyFilled") and o.category == "linear" and coin == "USDT")
            rows.append({
                "availableToBorrow": "", "bonus": "0", "accruedInterest": "0",
                "availableToWithdraw": "",  # deprecated for UNIFIED since 2025-01-09: always ""
                "totalOrderIM": fmt(order_im), "equity": fmt(bal), "totalPositionMM": "0", "usdValue": fmt(usd),
                "spotHedgingQty": "0", "unrealisedPnl": "0", "collateralSwitch": True, "borrowAmount": "0",
                "totalPositionIM": "0", "walletBalance": fmt(bal), "cumRealisedPnl": "0", "locked": "0",
                "marginCollateral": True, "coin": coin, "spotBorrow": "0", "free": "", "colRes": "0",
            })
        im = sum(float(r["totalOrderIM"]) for r in rows)
        return {"totalEquity": fmt(total), "accountIMRate": "0", "accountIMRateByMp": "0",
                "totalMarginBalance": fmt(total), "totalInitialMargin": fmt(im), "totalInitialMarginByMp": fmt(im),
                "accountType": "UNIFIED", "totalAvailableBalance": fmt(total - im), "accountMMRate": "0",
                "accountMMRateByMp": "0", "totalPerpUPL": "0", "totalWalletBalance": fmt(total), "accountLTV": "",
                "totalMaintenanceMargin": "0", "totalMaintenanceMarginByMp": "0", "coin": rows}

    # ------------------------------------------------------------------ fills and pushes (loop thread)
    def _fill(self, order: Order, qty: float, price: float, push: bool = True) -> None:
        if order.category == "spot":
            self._fill_spot(order, price, push)
            return
        qty = min(qty, order.qty - order.cum_qty)
        reducible = self._reducible(order)
        if reducible is not None and reducible <= 1e-12:
            self._end_reduce_only(order, push)
            return
        if reducible is not None:
            qty = min(qty, reducible)
        fee_rate = 0.00055
        if order.category == "inverse":
            value = qty / price
        else:
            value = qty * price
        fee = value * fee_rate
        order.cum_qty += qty
        order.cum_value += value
        order.cum_px += qty * price
        order.cum_fee += fee
        order.status = "Filled" if order.cum_qty >= order.qty - 1e-12 else "PartiallyFilled"
        order.updated = now_ms()
        p = self._position(order.category, order.symbol)
        signed = p["size"] if p["side"] != "Sell" else -p["size"]
        delta = qty if order.side == "Buy" else -qty
        new = signed + delta
        if signed == 0 or (signed > 0) == (delta > 0):
            p["avg"] = (abs(signed) * p["avg"] + qty * price) / abs(new) if new else 0.0
        elif abs(new) > 1e-12 and (new > 0) != (signed > 0):
            p["avg"] = price
        p["size"], p["side"] = abs(new), ("Buy" if new > 0 else "Sell" if new < 0 else "")
        settle = "BTC" if order.category == "inverse" else "USDT"
        self.wallet[settle] -= fee
        if push:
            exec_msg = {"category": order.category, "symbol": order.symbol, "closedSize": "0", "execFee": fmt(fee),
                        "execId": str(uuid.uuid4()), "execPrice": fmt(price), "execQty": fmt(qty), "execType": "Trade",
                        "execValue": fmt(value), "feeRate": fmt(fee_rate), "tradeIv": "", "markIv": "",
                        "blockTradeId": "", "markPrice": fmt(self.mark), "indexPrice": "", "underlyingPrice": "",
                        "leavesQty": fmt(order.qty - order.cum_qty), "orderId": order.order_id,
                        "orderLinkId": order.link_id, "orderPrice": fmt(order.price), "orderQty": fmt(order.qty),
                        "orderType": order.order_type, "stopOrderType": "UNKNOWN", "side": order.side,
                        "execTime": str(now_ms()), "isLeverage": "0", "isMaker": order.order_type == "Limit",
                        "seq": next(self.exec_seq), "marketUnit": "", "execPnl": "0", "createType": "CreateByUser",
                        "extraFees": [], "feeCurrency": settle}
            self._push_order(order)
            self._push("execution", order.category, [exec_msg])
            self._push("position", order.category, [self._position_json(p, rest=False)])
            self._push("wallet", None, [self._wallet_json([settle])])
        if reducible is not None and order.status == "PartiallyFilled":
            self._end_reduce_only(order, push)

    def _reducible(self, order: Order) -> float | None:
        """What a reduce-only order may still fill: the opposite position's size ("`true` means your position
        can only reduce in size if this order is triggered"); None for an order that may open."""
        if not order.reduce_only:
            return None
        p = self._position(order.category, order.symbol)
        return p["size"] if p["side"] == ("Sell" if order.side == "Buy" else "Buy") else 0.0

    def _end_reduce_only(self, order: Order, push: bool) -> None:
        # docs/v5/enum.mdx cancelType `CancelByReduceOnly`: what is left would grow the position.
        order.status, order.cancel_type, order.updated = "Cancelled", "CancelByReduceOnly", now_ms()
        if push:
            self._push_order(order)

    def _triggers(self, order: Order, price: float) -> bool:
        return order.status == "Untriggered" and (
            (order.trigger_direction == 1 and price >= order.trigger_price) or
            (order.trigger_direction == 2 and price <= order.trigger_price))

    def _trigger(self, order: Order) -> None:
        """Untriggered, Triggered, then the order it carries ("Triggered: instantaneous state for conditional
        orders from Untriggered to New"): a market one fills at the market, a limit one rests at its price.
        With `fail_triggers` set it ends instead, `Rejected` or `Cancelled`, nothing filled. The pushes go out
        in `trigger_push_order`: the `Triggered` one is the "stop" part, the rest the "order" part."""
        with self._pushes_in_order(self.trigger_push_order):
            order.status, order.updated = "Triggered", now_ms()
            self._push_order(order, part="stop")
            if self.fail_triggers is not None:
                order.status, order.updated = self.fail_triggers, now_ms()
                if order.status == "Rejected":
                    order.reject_reason = self.trigger_reject_reason
                self._push_order(order, part="stop")
                return
            order.status = "New"
            if order.order_type == "Market":
                self._fill(order, order.qty, self.mark)
            else:
                self._push_order(order)
                self._cross(order)

    def _cross(self, order: Order) -> None:
        """A resting limit order the market has reached fills at its price."""
        if order.order_type == "Limit" and order.status in ("New", "PartiallyFilled") and (
                (order.side == "Buy" and self.mark <= order.price) or (order.side == "Sell" and self.mark >= order.price)):
            self._fill(order, order.qty - order.cum_qty, order.price)

    def _fill_spot(self, order: Order, price: float, push: bool) -> None:
        """Whole fill of a spot order; a quote-unit market buy gets qty/price of base."""
        base = order.qty / price if order.quote_unit else order.qty - order.cum_qty
        fee = base * 0.001  # spot taker fee charged in the coin received on a buy
        order.cum_qty += base
        order.cum_value += base * price
        order.cum_px += base * price
        order.cum_fee += fee
        order.status, order.updated = "Filled", now_ms()
        sign = 1 if order.side == "Buy" else -1
        self.wallet["BTC"] = self.wallet.get("BTC", 0.0) + sign * base - (fee if sign > 0 else 0)
        self.wallet["USDT"] -= sign * base * price
        if push:
            self._push_order(order)
            self._push("execution", "spot", [{
                "category": "spot", "symbol": order.symbol, "closedSize": "", "execFee": fmt(fee),
                "execId": str(uuid.uuid4()), "execPrice": fmt(price), "execQty": fmt(base), "execType": "Trade",
                "execValue": fmt(base * price), "feeRate": "0.001", "tradeIv": "", "markIv": "", "blockTradeId": "",
                "markPrice": "", "indexPrice": "", "underlyingPrice": "", "leavesQty": "0",
                "orderId": order.order_id, "orderLinkId": order.link_id, "orderPrice": fmt(price),
                "orderQty": fmt(order.qty), "orderType": order.order_type, "stopOrderType": "", "side": order.side,
                "execTime": str(now_ms()), "isLeverage": "0", "isMaker": False, "seq": next(self.exec_seq),
                "marketUnit": "quoteCoin" if order.quote_unit else "baseCoin", "execPnl": "",
                "createType": "", "extraFees": [], "feeCurrency": "BTC" if order.side == "Buy" else "USDT"}])
            self._push("wallet", None, [self._wallet_json(["USDT", "BTC"])])

    def _push_order(self, order: Order, part: str = "order") -> None:
        self._push("order", order.category, [self._order_json(order)], part=part, order=order.link_id,
                   status=order.status)

    def _push(self, topic: str, category: str | None, data: list, part: str = "order", **label) -> None:
        """A push to every connection subscribed to the topic; `label` goes to its ws_log entry."""
        msg = {"id": uuid.uuid4().hex, "topic": topic, "creationTime": now_ms(), "data": data}
        text = dumps(msg)

        def send():
            for ws in list(self.connections):
                subs = self.subscriptions.get(ws, set())
                if topic in subs or (category and f"{topic}.{category}" in subs):
                    asyncio.ensure_future(self._send(ws, text, topic=topic, **label))
        self._out(part, send)

    # ------------------------------------------------------------------ private stream
    async def _ws_gate(self, connection, request):
        self.ws_log.append({"dir": "connect", "path": request.path, "t": time.time()})
        if self.refuse_ws_connect:
            return connection.respond(503, "Service Unavailable\n")
        turned = self._turned_away(connection)
        if turned is not None:
            return turned
        if not request.path.startswith((self.PRIVATE_PATH, self.PUBLIC_PATH)):
            self._violation(f"stream path not documented: {request.path}")
            return connection.respond(404, "Not Found\n")
        return None

    async def _ws(self, ws) -> None:
        path = ws.request.path
        ssl_obj = ws.transport.get_extra_info("ssl_object")
        self._opened(ws, path=path, sni=sni_of(ssl_obj), env=self._env_of(ws.transport))
        self.subscriptions[ws] = set()
        try:
            async for raw in ws:
                try:
                    msg = json.loads(raw)
                except ValueError:
                    self._violation(f"stream message is not JSON: {raw[:80]!r}")
                    continue
                op = msg.get("op")
                entry = {"dir": "in", "op": op, "t": time.time(), "path": path}
                if op != "auth":
                    entry["args"] = msg.get("args")
                self.ws_log.append(entry)
                reply = {"success": True, "ret_msg": "", "op": op, "conn_id": f"fake-{id(ws)}"}
                if "req_id" in msg:
                    reply["req_id"] = msg["req_id"]
                if op == "ping":
                    if path.startswith(self.PRIVATE_PATH):
                        reply = {"req_id": msg.get("req_id", ""), "op": "pong", "args": [str(now_ms())],
                                 "conn_id": f"fake-{id(ws)}"}
                    else:
                        reply["ret_msg"] = "pong"
                elif op == "auth":
                    self.auth_count += 1
                    args = list(msg.get("args") or [])
                    if len(args) == 3 and isinstance(args[2], str):
                        self.signatures.append(args[2])
                    if len(args) == 3 and isinstance(args[1], str) and args[1].isdigit():
                        # Documented as a number (docs/v5/ws/connect.mdx); tolerated so the scenario goes on.
                        self.tolerated.append("stream auth: expires sent as a string, documented as a number")
                        args[1] = int(args[1])
                    ok = (len(args) == 3 and args[0] == self.api_key and isinstance(args[1], int)
                          and args[1] > now_ms() and hmac_hex(self.api_secret, f"GET/realtime{args[1]}") == args[2])
                    if not ok and not self.refuse_auth:
                        why = ("args are not [key, expires, signature]" if len(args) != 3 else
                               "unknown key" if args[0] != self.api_key else
                               f"expires {args[1]!r} is not a number above now ({now_ms()})"
                               if not (isinstance(args[1], int) and args[1] > now_ms()) else "signature mismatch")
                        self._violation(f"stream auth refused: {why}")
                    if ok and not self.refuse_auth:
                        self.authed.add(ws)
                    else:
                        reply.update(success=False, ret_msg="Params Error" if not self.refuse_auth else
                                     "Invalid apikey")
                elif op == "subscribe":
                    if path.startswith(self.PRIVATE_PATH) and ws not in self.authed:
                        reply.update(success=False, ret_msg="Request not authorized")
                    else:
                        args = msg.get("args") or []
                        allowed = {"order", "execution", "position", "wallet", "greeks", "dcp", "execution.fast"}
                        bad = [a for a in args if a.split(".")[0] not in allowed and path.startswith(self.PRIVATE_PATH)]
                        if bad:
                            reply.update(success=False, ret_msg=f"Invalid topic: {bad}")
                        else:
                            self.subscriptions[ws].update(args)
                elif op == "unsubscribe":
                    self.subscriptions[ws].difference_update(msg.get("args") or [])
                else:
                    reply.update(success=False, ret_msg=f"Invalid op: {op}")
                await ws.send(dumps(reply))
        except websockets.ConnectionClosed:
            pass
        finally:
            self._closed(ws, self.authed, path=path)

    # ------------------------------------------------------------------ test controls (any thread)
    def reset(self, usdt: float = 10_000.0, btc: float = 1.0) -> None:
        """A fresh account state between scenarios (connections are kept)."""
        async def go():
            self.orders.clear()
            self.positions.clear()
            self.requests.clear()
            self.scripts.clear()
            self.ws_log.clear()
            self.violations.clear()
            self.tolerated.clear()
            self.signatures.clear()
            self.unknown.clear()
            self.wallet.update(USDT=usdt, BTC=btc)
            self.mark = self.start_mark
            self.refuse_auth = self.refuse_ws_connect = self.forget_closed_orders = self.hold_market_fills = False
            self.holding = False
            self.fail_triggers = None
            self.trigger_reject_reason = "EC_Others"
            self.trigger_push_order = ("stop", "order")
            self.next_error = None
            self.auth_count = 0
            self._lag_and_delay_off()
            self.reset_more()
        self.lt.call(go())

    def private_ready(self, topic: str = "order") -> bool:
        return any(ws in self.authed and any(s.split(".")[0] == topic for s in self.subscriptions.get(ws, ()))
                   for ws in self.connections)

    def fill(self, order_id: str, qty: float, price: float, push: bool = True) -> None:
        async def go():
            self._fill(self.orders[order_id], qty, price, push)
        self.lt.call(go())

    def move_price(self, price: float, push: bool = True) -> None:
        """The market moves to `price`: each conditional order whose trigger it reaches triggers, each resting
        limit order it reaches fills at its price, in the order they were placed."""
        def go():
            self.mark = price
            with self._pushing(push):
                for order in list(self.orders.values()):
                    if order.category == "spot":
                        continue
                    if self._triggers(order, price):
                        self._trigger(order)
                    else:
                        self._cross(order)
        self.lt.run(go)

    def trigger(self, order_id: str, push: bool = True) -> None:
        """Triggers a waiting conditional order now, whatever the price."""
        def go():
            order = self.orders[order_id]
            assert order.status == "Untriggered", f"{order.link_id} is {order.status}, not waiting for its trigger"
            with self._pushing(push):
                self._trigger(order)
        self.lt.run(go)

    def cancel_in_app(self, order_id: str, push: bool = True) -> None:
        """The user cancels an open order in Bybit's app: a conditional one still waiting is `Deactivated`
        ("conditional order ... cancelled before they are triggered"), an active one `Cancelled`; cancelType
        `CancelByUser`."""
        def go():
            order = self.orders[order_id]
            assert order.is_open(), f"{order.link_id} is {order.status}, not open"
            order.status, order.cancel_type, order.updated = self._withdrawn(order), "CancelByUser", now_ms()
            with self._pushing(push):
                self._push_order(order)
        self.lt.run(go)

    def open_orders(self) -> list[Order]:
        """Every order the venue still holds open: active ones and conditional ones waiting for their trigger."""
        return self.lt.run(lambda: [o for o in self.orders.values() if o.is_open()])

    def signed_position(self, category: str = "linear", symbol: str = "BTCUSDT") -> float:
        """The account's position in its own units, a short negative."""
        def go():
            p = self.positions.get((category, symbol))
            return 0.0 if not p or not p["size"] else p["size"] * (1 if p["side"] == "Buy" else -1)
        return self.lt.run(go)

    def push_raw(self, topic: str, data: list) -> None:
        async def go():
            self._push(topic, None, data)
        self.lt.call(go())

    def reset_more(self) -> None:
        pass

    def push_order_as(self, order_id: str, extra_rows: list[dict] | None = None, **overrides) -> None:
        """Pushes the order's current state with some fields changed, after `extra_rows` in the same message."""
        async def go():
            row = dict(self._order_json(self.orders[order_id]), **overrides)
            order = self.orders[order_id]
            self._push("order", order.category, list(extra_rows or []) + [row])
        self.lt.call(go())

    def add_foreign_order(self, tif: str = "RPI") -> str:
        """A resting order of the same account the engine did not place (by hand), e.g. an RPI order."""
        async def go():
            o = Order(str(uuid.uuid4()), "by-hand-rpi", "linear", "BTCUSDT", "Sell", "Limit", 0.5, 31_000.0, tif, False)
            self.orders[o.order_id] = o
            return o.order_id
        return self.lt.call(go())

    def foreign_order_row(self, **overrides) -> dict:
        """An order of the same account the engine did not place (by hand, another bot), with today's enums."""
        o = Order(str(uuid.uuid4()), "by-hand-1", "linear", "BTCUSDT", "Sell", "Limit", 0.5, 31_000.0, "RPI", False)
        return dict(self._order_json(o), **overrides)

    def drop_private(self) -> None:
        """Cuts every private connection without a closing handshake (a lost link)."""
        async def go():
            for ws in list(self.connections):
                if ws.request.path.startswith(self.PRIVATE_PATH):
                    ws.transport.abort()
        self.lt.call(go())

    def close_private(self, code: int = 1001, reason: str = "going away") -> None:
        async def go():
            for ws in list(self.connections):
                if ws.request.path.startswith(self.PRIVATE_PATH):
                    await ws.close(code, reason)
        self.lt.call(go())

    def order_by_link(self, link: str) -> Order | None:
        return next((o for o in self.orders.values() if o.link_id == link), None)

    def creates(self) -> list[dict]:
        return [r for r in self.requests if r["path"] == self.PREFIX + "/order/create" and not r.get("refused")]
