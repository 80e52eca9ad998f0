"""A fake KuCoin spot and spot margin, written from KuCoin's public API
documentation alone (kucoin.com/docs-new as published in the official
repository Kucoin/kucoin-universal-sdk, spec/rest/api/*.json and
spec/ws/*.json, commit 78c90c7 of 2025-11-04): HTTPS REST and the private
WSS stream on loopback.

- Signature (docs-new "Signing a message"): KC-API-KEY, KC-API-TIMESTAMP (ms),
  KC-API-SIGN = base64 HMAC-SHA256(secret, timestamp + METHOD + path[?query]
  + body), KC-API-PASSPHRASE = base64 HMAC-SHA256(secret, passphrase) for key
  versions 2 and 3, KC-API-KEY-VERSION. Refusals as KuCoin's error table:
  400001 header missing, 400002 timestamp off by more than 5 s, 400003 key
  unknown, 400004 passphrase wrong, 400005 signature wrong (HTTP 401).
- Only what the docs list as current ("x-abandon": "normal"): spot orders on
  the high-frequency family /api/v1/hf/orders..., margin orders on
  /api/v3/hf/margin/...; symbols /api/v2/symbols (the v1 list is no longer in
  the docs), balances /api/v1/accounts and /api/v3/margin/accounts, candles
  /api/v1/market/candles, tokens /api/v1/bullet-private. The retired classic
  spot family (/api/v1/orders, "Add Order - Old") and /api/v1/margin/order
  ("Add Order - V1", retired with the margin HF move of 2025-07-02) are
  answered 404 with KuCoin's "404000 Url Not Found", and recorded.
- Every reply body is the documented envelope {"code": "200000", "data": ...}
  with the records of the documented examples (numbers as strings, times in
  ms, "stp": null, "tags": null).
- The private stream (docs-new "Private Channels"): wss://<endpoint>?token=
  &connectId=, a "welcome" first, "ack" for a subscribe with response true,
  "pong" for "ping", pushes {"type":"message","topic","subject":
  "orderChange","userId","channelType":"private","data"} under
  /spotMarket/tradeOrders (V1) or /spotMarket/tradeOrdersV2 (adds
  "received"/"new"); match pushes carry matchPrice/matchSize/tradeId/
  liquidity/feeType, order time in ms and ts in ns.
- Fees as KuCoin charges them: 0.1 % of the funds, in the quote coin
  (feeCurrency USDT of BTC-USDT in every example), also on a buy.
- KuCoin documents no sandbox today: the engine's sandbox hosts are served on
  their own ports so that what goes there is recorded as "sandbox".
"""

from __future__ import annotations

import asyncio
import base64
import functools
import hashlib
import hmac
import itertools
import json
import secrets
import time
import urllib.parse
from dataclasses import dataclass, field

import websockets
from aiohttp import web

import common
from common import FakeServer, dumps, now_ms, redact

REST_HOSTS = {"api.kucoin.com": "mainnet", "openapi-sandbox.kucoin.com": "sandbox"}
STREAM_HOSTS = {"ws-api-spot.kucoin.com": "mainnet", "ws-api-sandbox.kucoin.com": "sandbox"}
STREAM_ENDPOINT = {"mainnet": "wss://ws-api-spot.kucoin.com/", "sandbox": "wss://ws-api-sandbox.kucoin.com/"}

# GET /api/v2/symbols, the documented example, verbatim.
BTC_USDT = {
    "symbol": "BTC-USDT", "name": "BTC-USDT", "baseCurrency": "BTC", "quoteCurrency": "USDT", "feeCurrency": "USDT",
    "market": "USDS", "baseMinSize": "0.00001", "quoteMinSize": "0.1", "baseMaxSize": "10000000000",
    "quoteMaxSize": "99999999", "baseIncrement": "0.00000001", "quoteIncrement": "0.000001", "priceIncrement": "0.1",
    "priceLimitRate": "0.1", "minFunds": "0.1", "isMarginEnabled": True, "enableTrading": True, "feeCategory": 1,
    "makerFeeCoefficient": "1.00", "takerFeeCoefficient": "1.00", "st": False, "callauctionIsEnabled": False,
    "callauctionPriceFloor": None, "callauctionPriceCeiling": None, "callauctionFirstStageStartTime": None,
    "callauctionSecondStageStartTime": None, "callauctionThirdStageStartTime": None, "tradingStartTime": None,
}
ETH_USDT = dict(BTC_USDT, symbol="ETH-USDT", name="ETH-USDT", baseCurrency="ETH", baseMinSize="0.0001",
                baseIncrement="0.0000001", priceIncrement="0.01")

FEE_RATE = 0.001
# The classic spot family ("- Old") and the classic margin order ("- V1"), both marked abandoned.
RETIRED = ("/api/v1/orders/", "/api/v1/order/", "/api/v1/margin/order", "/api/v1/limit/orders")


fmt = functools.partial(common.fmt, places=10)


def b64_hmac(secret: str, text: str) -> str:
    return base64.b64encode(hmac.new(secret.encode(), text.encode(), hashlib.sha256).digest()).decode()


@dataclass
class Order:
    order_id: str
    client_oid: str
    symbol: str
    side: str
    type: str
    size: float
    price: float
    tif: str
    trade_type: str
    funds: float = 0.0
    deal_size: float = 0.0
    deal_funds: float = 0.0
    fee: float = 0.0
    cancelled: float = 0.0
    active: bool = True
    created: int = field(default_factory=now_ms)
    updated: int = field(default_factory=now_ms)

    def remain(self) -> float:
        return 0.0 if not self.active else max(self.size - self.deal_size, 0.0)


class FakeKucoin(FakeServer):
    """One account (key, secret, passphrase) on a fake KuCoin. Thread-safe control from tests."""

    def __init__(self, api_key: str = "outside-kc-key", api_secret: str = "outside-kc-secret",
                 passphrase: str = "outside-kc-pass", mark: float = 30_000.0) -> None:
        self.api_key, self.api_secret, self.passphrase = api_key, api_secret, passphrase
        self.user_id = "633559791e1cbc0001f319bc"
        self.mark = mark
        super().__init__("fake-kucoin")
        self._ids = itertools.count(0x6720ecd9ec71f4000747731a)
        self._trade_ids = itertools.count(11_000_000_000_000_001)
        self.connections: list = []
        self.reset()
        self.lt.call(self._start())

    # ------------------------------------------------------------------ state
    def reset(self, usdt: float = 10_000.0, btc: float = 1.0) -> None:
        self.trade = {"USDT": usdt, "BTC": btc}
        self.main = {"USDT": 5.0}  # the funding account: not the one orders trade from
        self.margin = {"USDT": {"total": 2_000.0, "liability": 0.0}, "BTC": {"total": 0.1, "liability": 0.0}}
        self.orders: dict[str, Order] = {}
        self._new_records()
        self.retired: list[str] = []
        self.tokens: dict[str, str] = {}
        self.bullet_count = 0
        self.refuse_ws_connect = False
        self.next_error: dict | None = None
        self.v1_topic_as_in_example = False  # the V1 page's example names the topic /spotMarket/tradeOrdersV2
        self.subscriptions: dict[object, set[str]] = {ws: set() for ws in self.connections}

    async def _start(self) -> None:
        runner = await self._rest_runner()
        envs = ("mainnet", "sandbox")
        self.rest_ports = {env: await self._listen_rest(runner, list(REST_HOSTS), env) for env in envs}
        self.ws_ports = {env: await self._listen_ws(list(STREAM_HOSTS), env, process_request=self._ws_gate)
                         for env in envs}

    def hosts(self) -> dict[str, int]:
        out = {h: self.rest_ports[e] for h, e in REST_HOSTS.items()}
        out.update({h: self.ws_ports[e] for h, e in STREAM_HOSTS.items()})
        return out

    # ------------------------------------------------------------------ REST
    def _reply(self, data, code: str = "200000", msg: str | None = None, status: int = 200) -> web.Response:
        body = {"code": code, "data": data} if code == "200000" else {"code": code, "msg": msg}
        return web.Response(status=status, text=dumps(body), content_type="application/json")

    def _check_auth(self, request: web.Request, payload: str) -> web.Response | None:
        h = request.headers
        names = ("KC-API-KEY", "KC-API-SIGN", "KC-API-TIMESTAMP", "KC-API-PASSPHRASE")
        if not all(h.get(n) for n in names):
            self.violations.append(f"{request.method} {request.path}: missing KC-API header(s)")
            return self._reply(None, "400001", "Please check the header of your request for KC-API-KEY, "
                               "KC-API-SIGN, KC-API-TIMESTAMP, KC-API-PASSPHRASE", 401)
        version = h.get("KC-API-KEY-VERSION", "1")
        if version not in ("2", "3"):
            self.violations.append(f"KC-API-KEY-VERSION {version!r} for a version-2/3 key")
        try:
            ts = int(h["KC-API-TIMESTAMP"])
        except ValueError:
            ts = -1
        if abs(ts - now_ms()) > 5000:
            self.violations.append(f"{request.path}: timestamp {h['KC-API-TIMESTAMP']!r} off the server's clock")
            return self._reply(None, "400002", "Invalid KC-API-TIMESTAMP", 401)
        if h["KC-API-KEY"] != self.api_key:
            return self._reply(None, "400003", "KC-API-KEY not exists", 401)
        if h["KC-API-PASSPHRASE"] != b64_hmac(self.api_secret, self.passphrase):
            self.violations.append(f"{request.path}: passphrase is not HMAC(secret, passphrase) in base64")
            return self._reply(None, "400004", "Invalid KC-API-PASSPHRASE", 401)
        text = h["KC-API-TIMESTAMP"] + request.method + payload
        if h["KC-API-SIGN"] != b64_hmac(self.api_secret, text):
            self.violations.append(f"{request.method} {request.path}: signature mismatch")
            return self._reply(None, "400005", "Invalid KC-API-SIGN", 401)
        return None

    async def _rest(self, request: web.Request) -> web.Response:
        body_text = (await request.read()).decode()
        path, query = request.path, request.query_string
        record = {"t": time.time(), "env": self._env_of(request.transport),
                  "method": request.method, "path": path, "query": query, "body": body_text,
                  "key": redact(request.headers.get("KC-API-KEY", ""))}
        self.requests.append(record)
        if path == "/api/v1/orders" or path.startswith(RETIRED):
            self.retired.append(f"{request.method} {path}")
            return self._reply(None, "404000", "Url Not Found", 404)
        public = path in ("/api/v2/symbols", "/api/v1/timestamp", "/api/v1/market/candles") \
            or path.startswith("/api/v2/symbols/")
        if not public:
            signed_path = path + ("?" + query if query else "")
            refused = self._check_auth(request, signed_path + body_text)
            if refused is not None:
                record["refused"] = True
                return refused
        body = {}
        if request.method == "POST" and body_text:
            if not request.headers.get("Content-Type", "").startswith("application/json"):
                self.violations.append(f"POST {path} without Content-Type application/json")
            try:
                body = json.loads(body_text)
            except ValueError:
                return self._reply(None, "400100", "Invalid body")
        q = dict(urllib.parse.parse_qsl(query, keep_blank_values=True))
        record["params"] = body or q
        return await self._route(request.method, path, q, body)

    async def _route(self, method: str, path: str, q: dict, body: dict) -> web.Response:
        parts = path.strip("/").split("/")
        if (method, path) == ("GET", "/api/v1/timestamp"):
            return self._reply(now_ms())
        if (method, path) == ("GET", "/api/v2/symbols"):
            return self._reply([BTC_USDT, ETH_USDT])
        if method == "GET" and path.startswith("/api/v2/symbols/"):
            found = [s for s in (BTC_USDT, ETH_USDT) if s["symbol"] == parts[-1]]
            return self._reply(found[0]) if found else self._reply(None, "400100", "Unsupported trading pair.")
        if (method, path) == ("GET", "/api/v1/market/candles"):
            return self._candles(q)
        if (method, path) == ("POST", "/api/v1/bullet-private"):
            return self._bullet()
        if (method, path) == ("GET", "/api/v1/accounts"):
            return self._accounts(q)
        if (method, path) == ("GET", "/api/v3/margin/accounts"):
            return self._margin_accounts(q)
        spot, margin = path.startswith("/api/v1/hf/orders"), path.startswith("/api/v3/hf/margin/")
        if spot or margin:
            trade_type = "MARGIN_TRADE" if margin else "TRADE"
            if margin and q.get("tradeType") not in (None, "MARGIN_TRADE") and method == "GET":
                return self._reply(None, "400100", "tradeType invalid")
            if method == "POST" and path in ("/api/v1/hf/orders", "/api/v3/hf/margin/order"):
                return self._create(body, trade_type)
            base = "/api/v1/hf/orders" if spot else "/api/v3/hf/margin/orders"
            if margin and path == "/api/v3/hf/margin/order/active/symbols" or path == "/api/v1/hf/orders/active/symbols":
                names = sorted({o.symbol for o in self.orders.values() if o.active and o.trade_type == trade_type})
                return self._reply({"symbols": names})
            if path == base + "/active" and method == "GET":
                return self._list_active(q, trade_type)
            if path == base and method == "DELETE":
                return self._cancel_all(q, trade_type)
            rest = path[len(base):]
            if rest.startswith("/client-order/"):
                order = self._find(None, rest[len("/client-order/"):], trade_type)
                by = "clientOid"
            elif rest.count("/") == 1 and rest[1:] not in ("active", "done", "sync", "multi"):
                order = self._find(rest[1:], None, trade_type)
                by = "orderId"
            else:
                self.unknown.append(f"{method} {path}")
                return self._reply(None, "404000", "Url Not Found", 404)
            if not q.get("symbol"):
                return self._reply(None, "400100", "Symbol is required!")
            if order is None or order.symbol != q["symbol"]:
                return self._reply(None, "400100", "order not exist.")
            if method == "GET":
                return self._reply(self._order_json(order))
            if method == "DELETE":
                if not order.active:
                    return self._reply(None, "400100", "order_not_exist_or_not_allow_to_cancel")
                asyncio.get_running_loop().call_later(0.03, self._cancel_now, order.order_id)
                return self._reply({by: order.order_id if by == "orderId" else order.client_oid})
        self.unknown.append(f"{method} {path}")
        return self._reply(None, "404000", "Url Not Found", 404)

    def _candles(self, q: dict) -> web.Response:
        if q.get("type") != "1min":
            self.violations.append(f"candles asked with type {q.get('type')!r}")
        end = int(q.get("endAt") or now_ms() // 1000)
        start = int(q.get("startAt") or end - 1500 * 60)
        last_closed = (min(end, now_ms() // 1000 - 60) // 60) * 60 - 60
        rows, t = [], last_closed
        while t >= start and len(rows) < 1500:
            p = self.mark + ((t // 60) % 7) - 3
            rows.append([str(t), fmt(p), fmt(p + 1), fmt(p + 5), fmt(p - 5), "12.5", fmt(12.5 * p)])
            t -= 60
        return self._reply(rows)

    def _bullet(self) -> web.Response:
        self.bullet_count += 1
        token = secrets.token_urlsafe(48)
        env = self.requests[-1]["env"]
        self.tokens[token] = env
        return self._reply({"token": token, "instanceServers": [{
            "endpoint": STREAM_ENDPOINT[env], "encrypt": True, "protocol": "websocket",
            "pingInterval": 18000, "pingTimeout": 10000}]})

    def _accounts(self, q: dict) -> web.Response:
        rows = []
        for kind, book in (("main", self.main), ("trade", self._trade_view())):
            for coin, (bal, hold) in sorted(book.items()) if kind == "trade" else \
                    sorted((c, (v, 0.0)) for c, v in book.items()):
                if q.get("currency") not in (None, "", coin) or q.get("type") not in (None, "", kind):
                    continue
                rows.append({"id": f"{kind}-{coin}", "currency": coin, "type": kind, "balance": fmt(bal),
                             "available": fmt(bal - hold), "holds": fmt(hold)})
        return self._reply(rows)

    def _trade_view(self) -> dict[str, tuple[float, float]]:
        holds = {c: 0.0 for c in self.trade}
        for o in self.orders.values():
            if o.active and o.trade_type == "TRADE" and o.type == "limit":
                if o.side == "buy":
                    holds["USDT"] += o.remain() * o.price * (1 + FEE_RATE)
                else:
                    holds["BTC"] += o.remain()
        return {c: (v, holds.get(c, 0.0)) for c, v in self.trade.items()}

    def _margin_accounts(self, q: dict) -> web.Response:
        rows = []
        for coin, a in self.margin.items():
            hold = sum(o.remain() * o.price for o in self.orders.values()
                       if o.active and o.trade_type == "MARGIN_TRADE" and o.side == "buy") if coin == "USDT" else 0.0
            rows.append({"currency": coin, "total": fmt(a["total"]), "available": fmt(a["total"] - hold),
                         "hold": fmt(hold), "liability": fmt(a["liability"]), "liabilityPrincipal": fmt(a["liability"]),
                         "liabilityInterest": "0", "maxBorrowSize": "163", "borrowEnabled": True,
                         "transferInEnabled": True})
        total = sum(a["total"] * (self.mark if c == "BTC" else 1) for c, a in self.margin.items())
        return self._reply({"totalAssetOfQuoteCurrency": fmt(total), "totalLiabilityOfQuoteCurrency": "0",
                            "debtRatio": "0", "status": "EFFECTIVE", "accounts": rows})

    def _create(self, body: dict, trade_type: str) -> web.Response:
        for name in ("side", "symbol", "type"):
            if name not in body:
                self.violations.append(f"order without {name}")
                return self._reply(None, "400100", f"{name} is required")
        for name in ("price", "size", "funds", "visibleSize"):
            if name in body and not isinstance(body[name], str):
                self.violations.append(f"{name} sent as {type(body[name]).__name__}, documented as string")
        for name in ("postOnly", "hidden", "iceberg", "autoBorrow", "autoRepay", "isIsolated"):
            if name in body and not isinstance(body[name], bool):
                self.violations.append(f"{name} sent as {type(body[name]).__name__}, documented as boolean")
        if "tradeType" in body:
            self.violations.append("tradeType in an HF Add Order body (not a documented field)")
        if body["type"] == "market" and ("timeInForce" in body or "postOnly" in body):
            self.violations.append("timeInForce/postOnly on a market order (limit orders only)")
        symbol = next((s for s in (BTC_USDT, ETH_USDT) if s["symbol"] == body["symbol"]), None)
        if symbol is None:
            return self._reply(None, "400100", "Unsupported trading pair.")
        if self.next_error is not None:
            err, self.next_error = self.next_error, None
            return self._reply(None, err["code"], err["msg"])
        size_s, funds_s = body.get("size"), body.get("funds")
        if (size_s is None) == (funds_s is None) and body["type"] == "market":
            return self._reply(None, "400100", "size or funds is required")
        if body["type"] == "limit" and (size_s is None or body.get("price") is None):
            return self._reply(None, "400100", "price and size are required")
        size = float(size_s) if size_s is not None else 0.0
        if size_s is not None:
            inc = symbol["baseIncrement"].split(".")[1]
            if "." in size_s and len(size_s.split(".")[1].rstrip("0")) > len(inc.rstrip("0")) + 0:
                return self._reply(None, "400100", "Order size increment invalid.")
            if size < float(symbol["baseMinSize"]):
                return self._reply(None, "400100", "Order size below the minimum requirement.")
        price = float(body.get("price") or 0.0)
        if body["type"] == "limit":
            tick = float(symbol["priceIncrement"])
            if abs(round(price / tick) * tick - price) > 1e-9:
                return self._reply(None, "400100", "Price increment invalid.")
        coid = body.get("clientOid") or ""
        if coid and any(o.client_oid == coid for o in self.orders.values()):
            return self._reply(None, "400100", "The clientOid is duplicate.")
        if trade_type == "TRADE" and body["side"] == "buy" and body["type"] == "limit" \
                and size * price * (1 + FEE_RATE) > self._trade_view()["USDT"][0] - self._trade_view()["USDT"][1]:
            return self._reply(None, "200004", "Balance insufficient!")
        order = Order(f"{next(self._ids):x}", coid, body["symbol"], body["side"], body["type"], size, price,
                      body.get("timeInForce", "GTC") if body["type"] == "limit" else "GTC", trade_type,
                      funds=float(funds_s) if funds_s is not None else size * price)
        self.orders[order.order_id] = order
        asyncio.get_running_loop().call_later(0.03, self._after_create, order.order_id)
        data = {"orderId": order.order_id, "clientOid": coid}
        if trade_type == "MARGIN_TRADE":
            data.update(borrowSize="0", loanApplyId="")
        return self._reply(data)

    def _find(self, order_id, client_oid, trade_type) -> Order | None:
        return next((o for o in self.orders.values() if o.trade_type == trade_type and
                     ((order_id and o.order_id == order_id) or (client_oid and o.client_oid == client_oid))), None)

    def _list_active(self, q: dict, trade_type: str) -> web.Response:
        if not q.get("symbol"):
            return self._reply(None, "400100", "symbol is required")
        rows = [self._order_json(o) for o in self.orders.values()
                if o.active and o.symbol == q["symbol"] and o.trade_type == trade_type]
        return self._reply(rows)

    def _cancel_all(self, q: dict, trade_type: str) -> web.Response:
        for o in list(self.orders.values()):
            if o.active and o.symbol == q.get("symbol") and o.trade_type == trade_type:
                self._cancel_now(o.order_id)
        return self._reply("success")

    def _order_json(self, o: Order) -> dict:
        """Get Order By OrderId (HF), the documented record; margin adds its stop fields."""
        row = {"id": o.order_id, "clientOid": o.client_oid, "symbol": o.symbol, "opType": "DEAL", "type": o.type,
               "side": o.side, "price": fmt(o.price), "size": fmt(o.size), "funds": fmt(o.funds),
               "dealSize": fmt(o.deal_size), "dealFunds": fmt(o.deal_funds), "remainSize": fmt(o.remain()),
               "remainFunds": fmt(max(o.funds - o.deal_funds, 0.0)), "cancelledSize": fmt(o.cancelled),
               "cancelledFunds": fmt(o.cancelled * o.price), "fee": fmt(o.fee), "feeCurrency": "USDT", "stp": None,
               "timeInForce": o.tif, "postOnly": False, "hidden": False, "iceberg": False, "visibleSize": "0",
               "cancelAfter": 0, "channel": "API", "remark": None, "tags": None, "cancelExist": o.cancelled > 0,
               "tradeType": o.trade_type, "inOrderBook": o.active and o.type == "limit", "active": o.active,
               "tax": "0", "createdAt": o.created, "lastUpdatedAt": o.updated}
        if o.trade_type == "MARGIN_TRADE":
            row.update(stop=None, stopTriggered=False, stopPrice="0")
        return row

    # ------------------------------------------------------------------ matching (loop thread)
    def _after_create(self, order_id: str) -> None:
        o = self.orders.get(order_id)
        if o is None:  # the account was reset in between
            return
        self._push_order(o, "received", "new")
        if o.type == "market":
            size = o.size if o.size else o.funds / self.mark
            self._match(o, size, self.mark, taker=True)
        else:
            self._push_order(o, "open", "open")

    def _match(self, o: Order, size: float, price: float, taker: bool, push: bool = True) -> None:
        size = min(size, o.size - o.deal_size) if o.size else size
        funds = size * price
        fee = funds * FEE_RATE
        o.deal_size += size
        o.deal_funds += funds
        o.fee += fee
        o.updated = now_ms()
        done = o.type == "market" or o.deal_size >= o.size - 1e-12
        if o.type == "market":
            o.size = o.size or o.deal_size
        sign = 1 if o.side == "buy" else -1
        if o.trade_type == "TRADE":
            self.trade["BTC"] += sign * size
            self.trade["USDT"] -= sign * funds + fee
        else:
            self.margin["BTC"]["total"] += sign * size
            self.margin["USDT"]["total"] -= sign * funds + fee
        if done:
            o.active = False
        if push:
            extra = {"matchPrice": fmt(price), "matchSize": fmt(size), "tradeId": str(next(self._trade_ids)),
                     "liquidity": "taker" if taker else "maker", "feeType": "takerFee" if taker else "makerFee"}
            self._push_order(o, "match", "match" if taker or done else "open", extra)
            if done:
                self._push_order(o, "filled", "done")

    def _cancel_now(self, order_id: str) -> None:
        o = self.orders.get(order_id)
        if o is None or not o.active:
            return
        o.cancelled = o.size - o.deal_size
        o.active, o.updated = False, now_ms()
        self._push_order(o, "canceled", "done", {"canceledSize": fmt(o.cancelled)})

    def _push_order(self, o: Order, kind: str, status: str, extra: dict | None = None) -> None:
        data = {"canceledSize": fmt(o.cancelled), "clientOid": o.client_oid, "filledSize": fmt(o.deal_size),
                "orderId": o.order_id, "orderTime": o.created, "orderType": o.type, "originSize": fmt(o.size),
                "price": fmt(o.price), "remainSize": fmt(o.remain()), "side": o.side, "size": fmt(o.size),
                "status": status, "symbol": o.symbol, "ts": time.time_ns(), "type": kind}
        if o.type == "market":
            data.pop("price")
            data["remainFunds"] = fmt(max(o.funds - o.deal_funds, 0.0))
        data.update(extra or {})
        for ws in list(self.connections):
            for topic in self.subscriptions.get(ws, ()):
                if kind == "received" and topic != "/spotMarket/tradeOrdersV2":
                    continue  # "Compared with v1, v2 adds an Order Status: new"
                if kind == "received":
                    data_v = {k: data[k] for k in ("clientOid", "orderId", "orderTime", "orderType", "originSize",
                                                    "side", "status", "symbol", "ts", "type")}
                else:
                    data_v = data
                named = "/spotMarket/tradeOrdersV2" if self.v1_topic_as_in_example else topic
                msg = {"topic": named, "type": "message", "subject": "orderChange", "userId": self.user_id,
                       "channelType": "private", "data": data_v}
                asyncio.ensure_future(self._send(ws, dumps(msg), what=kind))

    # ------------------------------------------------------------------ private stream
    async def _ws_gate(self, connection, request):
        query = dict(urllib.parse.parse_qsl(urllib.parse.urlsplit(request.path).query))
        self.ws_log.append({"dir": "connect", "path": urllib.parse.urlsplit(request.path).path,
                            "has_token": "token" in query, "connect_id": query.get("connectId")})
        if self.refuse_ws_connect:
            return connection.respond(503, "Service Unavailable\n")
        if query.get("token") not in self.tokens:
            self.violations.append("stream connected without a token of bullet-private")
            return connection.respond(401, "token is invalid\n")
        return None

    async def _ws(self, ws) -> None:
        query = dict(urllib.parse.parse_qsl(urllib.parse.urlsplit(ws.request.path).query))
        self._opened(ws, env=self._env_of(ws.transport), token_env=self.tokens.get(query.get("token")))
        self.subscriptions[ws] = set()
        try:
            await ws.send(dumps({"id": query.get("connectId", "welcome"), "type": "welcome"}))
            async for raw in ws:
                try:
                    msg = json.loads(raw)
                except ValueError:
                    self.violations.append("stream message is not JSON")
                    continue
                kind, mid = msg.get("type"), msg.get("id")
                self.ws_log.append({"dir": "in", "type": kind, "topic": msg.get("topic"), "t": time.time()})
                if kind == "ping":
                    await ws.send(dumps({"id": mid, "type": "pong", "timestamp": time.time_ns() // 1000}))
                elif kind == "subscribe":
                    topic = msg.get("topic", "")
                    if topic not in ("/spotMarket/tradeOrders", "/spotMarket/tradeOrdersV2", "/account/balance",
                                     "/margin/position"):
                        await ws.send(dumps({"id": mid, "type": "error", "code": 404,
                                             "data": f"topic {topic} is not found"}))
                        continue
                    if msg.get("privateChannel") is not True:
                        self.violations.append(f"private topic {topic} subscribed without privateChannel true")
                    self.subscriptions[ws].add(topic)
                    if msg.get("response"):
                        await ws.send(dumps({"id": mid, "type": "ack"}))
                elif kind == "unsubscribe":
                    self.subscriptions[ws].discard(msg.get("topic"))
                    if msg.get("response"):
                        await ws.send(dumps({"id": mid, "type": "ack"}))
                else:
                    await ws.send(dumps({"id": mid, "type": "error", "code": 400, "data": f"unknown type {kind}"}))
        except websockets.ConnectionClosed:
            pass
        finally:
            self._closed(ws, self.subscriptions)

    # ------------------------------------------------------------------ test controls (any thread)
    def call(self, fn, *args):
        return self.lt.run(fn, *args)

    def clear(self) -> None:
        self.call(self.reset)

    def orders_ready(self) -> bool:
        return any(t.startswith("/spotMarket/tradeOrders") for ws in self.connections
                   for t in self.subscriptions.get(ws, ()))

    def fill(self, order_id: str, size: float, price: float, push: bool = True) -> None:
        self.call(lambda: self._match(self.orders[order_id], size, price, taker=False, push=push))

    def drop_private(self) -> None:
        self.call(lambda: [ws.transport.abort() for ws in list(self.connections)])

    def close_private(self, code: int = 1001, reason: str = "going away") -> None:
        async def go():
            for ws in list(self.connections):
                await ws.close(code, reason)
        self.lt.call(go())

    def by_client(self, client_oid: str) -> Order | None:
        return next((o for o in self.orders.values() if o.client_oid == client_oid), None)

    def creates(self, path: str = "/api/v1/hf/orders") -> list[dict]:
        return [json.loads(r["body"]) for r in self.requests
                if r["method"] == "POST" and r["path"] == path and not r.get("refused")]
