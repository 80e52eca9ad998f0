"""A fake OKX V5, written from OKX's public API documentation alone
(www.okx.com/docs-v5/en as published in July 2026, its change log up to
2026-12-27): HTTPS REST, the private WebSocket stream and the business one.

- REST signatures as "REST Authentication" says: OK-ACCESS-KEY, OK-ACCESS-SIGN,
  OK-ACCESS-TIMESTAMP (ISO 8601 with milliseconds, UTC), OK-ACCESS-PASSPHRASE;
  sign = Base64(HMAC-SHA256(secret, timestamp + METHOD + requestPath(+?query)
  + body)); a timestamp more than 30 s off is refused (50102). Demo trading
  carries `x-simulated-trading: 1`.
- The stream login (`/ws/v5/private`): {"op":"login","args":[{"apiKey",
  "passphrase","timestamp" (Unix seconds),"sign": Base64(HMAC(secret,
  timestamp + "GET" + "/users/self/verify"))}]}; the text "ping" is answered
  "pong"; a request's "id" is echoed.
- `GET /api/v5/account/config` gives `acctLv` (1 Spot mode, 2 Futures mode, the
  former "Spot and futures mode", 3 Multi-currency margin, 4 Portfolio margin).
  Place order's `tdMode` by account mode, as the place-order page's table says:
  Spot mode "SPOT and OPTION buyer: cash"; Futures mode "Cross MARGIN: cross",
  "SPOT: cash"; Multi-currency and Portfolio margin "Cross SPOT: cross". So a
  `cross` spot order is refused in Spot mode (51010), is a MARGIN order in
  Futures mode, and `cash` is refused in multi-currency margin (51000
  "Parameter tdMode error", OKX's answer as users reported it).
- The `orders` channel pushes an order under the instrument type it was placed
  as (SPOT or MARGIN for a spot pair, SWAP), to subscriptions of that type (or
  ANY) and instrument. Derivatives count in contracts: BTC-USD-SWAP is inverse,
  `ctVal` 100 USD, `lotSz` 1, margin and fees in BTC.
- Take profit and stop loss attached to an order: the place-order page (snapshot
  of 2026-07-03) documents them only in `attachAlgoOrds` (`attachAlgoClOrdId`,
  `tpTriggerPx`, `tpTriggerRatio`, `tpOrdPx`, `tpOrdKind`, `slTriggerPx`,
  `slTriggerRatio`, `slOrdPx`, `tpTriggerPxType`, `slTriggerPxType`, `sz`,
  `amendPxOnTriggerType`, `callbackRatio`, `callbackSpread`, `activePx`, every
  one a String). The former top-level keys are refused with 54070 "The current
  function is not supported. Please update to the latest app version if using
  the app, or use the attachAlgoOrds array to place orders via Open API." (error
  codes page, 2026-07-20). A trigger wants its order price and the other way
  round ("If you fill in this parameter, you should fill in the ... order
  price"); the ratios are "Only applicable to FUTURES and SWAP"; a buy's take
  profit above its price and stop loss below it (51046, 51047; a sell's 51048,
  51049). Order details, pending orders and the orders push carry the entry
  back in `attachAlgoOrds` (with `attachAlgoId`; `failCode`/`failReason` on REST
  only), the top-level take-profit and stop-loss keys blank.
- Algo orders ("Algo Trading", snapshot of 2026-07-22): `POST
  /api/v5/trade/order-algo` takes `conditional` (one-way stop) orders with the
  documented keys (Strings; `reduceOnly` and `cxlOnClosePos` Booleans), a
  `tpTriggerPx`/`tpOrdPx` or `slTriggerPx`/`slOrdPx` pair, `algoClOrdId` up to
  32 alphanumerics (51065 while another live algo order has it); the reply is
  `algoId`, `algoClOrdId`, `sCode`. An algo order waits `live`: a buy's stop
  loss when the price rises to it, its take profit when the price falls to
  it, a sell's the other way round (both sent: "only stop-loss logic will be
  performed"). A price move (`move_price`) or `trigger_algo` triggers it: it
  becomes `effective` (`actualSz`, `actualSide`, `triggerTime`, `ordId` and
  `ordIdList` of the order it placed) and places that order, a market order
  for an order price of -1, whose `orders` pushes and order details carry the
  stop's `algoId` and `algoClOrdId` and no `clOrdId`; `fail_algo` (or
  `algo_fail_code`) makes the trigger fail instead: `order_failed` with
  `failCode` (51008, insufficient margin), nothing placed. `POST
  /api/v5/trade/cancel-algos` (an array of `instId` with `algoId` or
  `algoClOrdId`, at most 10) and `cancel_algo_in_app` (the user in OKX's
  app) end it `canceled`. `GET /api/v5/trade/order-algo` (by either id),
  `orders-algo-pending` (`ordType` required; `live` ones) and
  `orders-algo-history` (`ordType` and `state` or `algoId` required; ended
  ones) answer in the documented example's keys.
- The business stream `/ws/v5/business` logs in as the private one does and
  serves `orders-algo` (`instType` SPOT, MARGIN, SWAP, FUTURES or ANY, optional
  `instFamily` and `instId`; nothing on subscribing, then every change of an
  algo order, in the push example's keys). `orders` and `positions` are
  served on `/ws/v5/private` only, `orders-algo` on `/ws/v5/business` only
  (60018 elsewhere). When an algo order triggers, its `orders-algo` push and
  its order's `orders` push go out in the order `algo_push_order` names.

- Answers gone wrong (`script`, see common.Fault): a request carried out or
  not, then answered with one of `SERVER_FAILURES` ("Error Code": 50001 under
  503; 50004 under 400, "API endpoint request timeout (does not mean that the
  request was successful or failed, please check the request result)"), held
  back, or cut off; order queries failing for a while.
- An order query that lags the matching engine (`lag_queries`, see
  common.FakeServer): order details and algo order details answer 51603
  "Order does not exist" for an order placed within the lag, and the pending
  and history lists leave it out, while it stands and its pushes go out;
  `delay_pushes` sends each private and business push that many seconds
  late.

Every request and stream message is recorded (credentials redacted); every
departure from the documented contract is added to `violations`.
"""

from __future__ import annotations

import asyncio
import base64
import datetime as dt
import hashlib
import hmac
import itertools
import json
import time
import urllib.parse
from dataclasses import dataclass, field

from aiohttp import web
import websockets

from common import FakeServer, Fault, dumps, fmt, now_ms, redact, sni_of

REST_HOSTS = ["www.okx.com", "aws.okx.com", "okx.com", "us.okx.com", "eea.okx.com"]
STREAM_HOSTS = {"mainnet": ["ws.okx.com", "wsaws.okx.com", "wsus.okx.com", "wseea.okx.com"],
                "demo": ["wspap.okx.com", "wseeapap.okx.com"]}


def b64_hmac(secret: str, text: str) -> str:
    return base64.b64encode(hmac.new(secret.encode(), text.encode(), hashlib.sha256).digest()).decode()


# GET /api/v5/public/instruments, the documented SPOT example's shape (BTC-USDT).
SPOT_BTC_USDT = {
    "alias": "", "auctionEndTime": "", "baseCcy": "BTC", "category": "1", "ctMult": "", "ctType": "", "ctVal": "",
    "ctValCcy": "", "contTdSwTime": "", "expTime": "", "futureSettlement": False, "instFamily": "",
    "instId": "BTC-USDT", "instType": "SPOT", "lever": "10", "listTime": "1606468572000", "lotSz": "0.00000001",
    "maxIcebergSz": "9999999999.0000000000000000", "maxLmtAmt": "1000000", "maxLmtSz": "9999999999",
    "maxMktAmt": "1000000", "maxMktSz": "1000000", "maxStopSz": "1000000", "maxTriggerSz": "9999999999.0000000000000000",
    "maxTwapSz": "9999999999.0000000000000000", "minSz": "0.00001", "optType": "", "openType": "",
    "preMktSwTime": "", "quoteCcy": "USDT", "tradeQuoteCcyList": ["USDT"], "settleCcy": "", "state": "live",
    "ruleType": "normal", "stk": "", "tickSz": "0.1", "uly": "", "instIdCode": 10000, "instCategory": "1",
    "upcChg": [], "seriesId": "",
}

# The inverse perpetual: contracts of 100 USD, settled in BTC.
SWAP_BTC_USD = dict(SPOT_BTC_USDT, **{
    "baseCcy": "", "quoteCcy": "", "category": "1", "ctMult": "1", "ctType": "inverse", "ctVal": "100",
    "ctValCcy": "USD", "instFamily": "BTC-USD", "instId": "BTC-USD-SWAP", "instType": "SWAP", "lever": "100",
    "lotSz": "1", "minSz": "1", "maxLmtSz": "100000000", "maxMktSz": "10000", "settleCcy": "BTC", "tickSz": "0.1",
    "uly": "BTC-USD", "instIdCode": 10001, "tradeQuoteCcyList": [], "maxLmtAmt": "20000000",
    "maxMktAmt": "", "maxStopSz": "10000"})

SWAP_BTC_USDT = dict(SWAP_BTC_USD, **{
    "ctType": "linear", "ctVal": "0.01", "ctValCcy": "BTC", "instFamily": "BTC-USDT", "instId": "BTC-USDT-SWAP",
    "lotSz": "0.01", "minSz": "0.01", "settleCcy": "USDT", "uly": "BTC-USDT", "instIdCode": 10002})

INSTRUMENTS = {"SPOT": [SPOT_BTC_USDT], "MARGIN": [dict(SPOT_BTC_USDT, instType="MARGIN")],
               "SWAP": [SWAP_BTC_USD, SWAP_BTC_USDT]}

# Server failures for FakeServer.script, as "Error Code" (REST, "Public") lists them with their HTTP status: 50001
# (503) and 50004 (400), the latter one whose outcome OKX leaves open.
SERVER_FAILURES = {
    "503-unavailable": Fault(503, {"code": "50001", "msg": "Service temporarily unavailable. Please try again later.",
                                   "data": []}),
    "400-request-timeout": Fault(400, {"code": "50004", "msg": "API endpoint request timeout (does not mean that the "
                                                               "request was successful or failed, please check the "
                                                               "request result)", "data": []}),
}

ACCOUNT_MODES = {"1": "Spot mode", "2": "Futures mode", "3": "Multi-currency margin", "4": "Portfolio margin"}

# Place order's request parameters as the page lists them, and the ones documented as Boolean.
PLACE_KEYS = {"instId", "tdMode", "ccy", "clOrdId", "tag", "side", "posSide", "ordType", "sz", "px", "speedBump",
              "outcome", "pxUsd", "pxVol", "reduceOnly", "tgtCcy", "banAmend", "pxAmendType", "tradeQuoteCcy",
              "slippagePct", "stpMode", "isElpTakerAccess", "attachAlgoOrds"}
PLACE_BOOLEANS = {"reduceOnly", "banAmend", "isElpTakerAccess"}
ATTACH_KEYS = ("attachAlgoClOrdId", "tpTriggerPx", "tpTriggerRatio", "tpOrdPx", "tpOrdKind", "slTriggerPx",
               "slTriggerRatio", "slOrdPx", "tpTriggerPxType", "slTriggerPxType", "sz", "amendPxOnTriggerType",
               "callbackRatio", "callbackSpread", "activePx")
# What place order took at the top level before attachAlgoOrds, and now refuses.
FORMER_TPSL_KEYS = ("tpTriggerPx", "tpOrdPx", "slTriggerPx", "slOrdPx", "tpTriggerPxType", "slTriggerPxType")
# Place algo order's request parameters (the common ones, "Take Profit / Stop Loss Order", "Trigger Order",
# "Trailing Stop Order", "Chase order", "TWAP Order", "Iceberg Order") and the ones documented as Boolean.
ALGO_KEYS = {"instId", "tdMode", "ccy", "side", "posSide", "ordType", "sz", "tag", "tgtCcy", "algoClOrdId",
             "closeFraction", "tradeQuoteCcy", "tpTriggerPx", "tpTriggerPxType", "tpOrdPx", "tpOrdKind", "slTriggerPx",
             "slTriggerPxType", "slOrdPx", "cxlOnClosePos", "reduceOnly", "chaseType", "chaseVal", "maxChaseType",
             "maxChaseVal", "triggerPx", "orderPx", "advanceOrdType", "triggerPxType", "attachAlgoOrds",
             "callbackRatio", "callbackSpread", "activePx", "pxVar", "pxSpread", "szLimit", "pxLimit",
             "timeInterval", "lmtOrderNumber", "aggressiveness", "triggerParams"}
ALGO_BOOLEANS = {"cxlOnClosePos", "reduceOnly"}
ALGO_TYPES = ("conditional", "oco", "chase", "trigger", "move_order_stop", "twap", "smart_iceberg")
# GET / Algo order details, its example's keys.
ALGO_REST_KEYS = ("activePx", "actualPx", "actualSide", "actualSz", "algoClOrdId", "algoId", "amendPxOnTriggerType",
                  "attachAlgoOrds", "cTime", "callbackRatio", "callbackSpread", "ccy", "chaseType", "chaseVal",
                  "clOrdId", "closeFraction", "failCode", "instId", "instType", "isTradeBorrowMode", "last", "lever",
                  "linkedOrd", "maxChaseType", "maxChaseVal", "moveTriggerPx", "ordId", "ordIdList", "ordPx",
                  "ordType", "posSide", "pxLimit", "pxSpread", "pxVar", "quickMgnType", "reduceOnly", "side",
                  "slOrdPx", "slTriggerPx", "slTriggerPxType", "state", "sz", "szLimit", "tag", "tdMode", "tgtCcy",
                  "timeInterval", "tpOrdPx", "tpTriggerPx", "tpTriggerPxType", "triggerPx", "triggerPxType",
                  "triggerTime", "tradeQuoteCcy", "uTime")
# WS / Algo orders channel, its push example's keys.
ALGO_PUSH_KEYS = ("actualPx", "actualSide", "actualSz", "algoClOrdId", "algoId", "attachAlgoOrds", "amendResult",
                  "cTime", "uTime", "ccy", "clOrdId", "closeFraction", "failCode", "instId", "instType", "last",
                  "lever", "notionalUsd", "ordId", "ordIdList", "ordPx", "ordType", "posSide", "quickMgnType",
                  "reduceOnly", "reqId", "side", "slOrdPx", "slTriggerPx", "slTriggerPxType", "state", "sz", "tag",
                  "tdMode", "tgtCcy", "tpOrdPx", "tpTriggerPx", "tpTriggerPxType", "triggerPx", "triggerTime",
                  "tradeQuoteCcy", "amendPxOnTriggerType", "linkedOrd", "isTradeBorrowMode")
ALGO_NOT_CANCELLED = ("51400", "Order cancellation failed as the order has been filled, canceled or does not exist.")
# The channels of each private stream: orders and positions on /ws/v5/private, orders-algo on /ws/v5/business.
STREAM_OF_CHANNEL = {"orders": "/ws/v5/private", "positions": "/ws/v5/private", "orders-algo": "/ws/v5/business"}
TPSL_REFUSED = ("54070", "The current function is not supported. Please update to the latest app version if using "
                         "the app, or use the attachAlgoOrds array to place orders via Open API.")


@dataclass
class Order:
    ord_id: str
    cl_ord_id: str
    inst_id: str
    inst_type: str
    td_mode: str
    side: str
    ord_type: str
    sz: float
    px: float
    ccy: str = ""
    tgt_ccy: str = ""
    state: str = "live"
    acc_fill: float = 0.0
    fill_cost: float = 0.0
    fee: float = 0.0
    last_fill_sz: float = 0.0
    last_fill_px: float = 0.0
    last_fill_fee: float = 0.0
    trade_id: str = ""
    c_time: int = field(default_factory=now_ms)
    u_time: int = field(default_factory=now_ms)
    cancel_source: str = ""
    attach: list = field(default_factory=list)
    algo_id: str = ""
    algo_cl_ord_id: str = ""

    def avg(self) -> float:
        return self.fill_cost / self.acc_fill if self.acc_fill else 0.0


@dataclass
class AlgoOrder:
    algo_id: str
    algo_cl_ord_id: str
    inst_id: str
    inst_type: str
    td_mode: str
    side: str
    pos_side: str
    sz: float
    tp_trigger: str = ""
    tp_ord: str = ""
    tp_type: str = ""
    sl_trigger: str = ""
    sl_ord: str = ""
    sl_type: str = ""
    reduce_only: bool = False
    tgt_ccy: str = ""
    tag: str = ""
    last: float = 0.0
    state: str = "live"
    fail_code: str = ""
    ord_id: str = ""
    actual_side: str = ""
    trigger_time: int = 0
    c_time: int = field(default_factory=now_ms)
    u_time: int = field(default_factory=now_ms)

    def legs(self) -> list[tuple[str, float, str]]:
        """What the price must do: (leg, trigger, "up" or "down"). A buy's stop loss waits for a rise, its take
        profit for a fall; a sell's the other way round; with both, only the stop loss counts."""
        rise = self.side == "buy"
        if self.sl_trigger:
            return [("sl", float(self.sl_trigger), "up" if rise else "down")]
        return [("tp", float(self.tp_trigger), "down" if rise else "up")] if self.tp_trigger else []


class FakeOkx(FakeServer):
    """One OKX account (key, secret, passphrase). Thread-safe control from tests."""

    def __init__(self, api_key: str = "outside-okx-key", api_secret: str = "outside-okx-secret",
                 passphrase: str = "outside-okx-pass", mark: float = 30_000.0) -> None:
        self.api_key, self.api_secret, self.passphrase = api_key, api_secret, passphrase
        self.start_mark = self.mark = mark
        super().__init__("fake-okx")
        self._init_state("1", 10_000.0, 1.0)
        self.lt.call(self._start())

    def _init_state(self, acct_lv: str, usdt: float, btc: float) -> None:
        # A push scheduled before a reset belongs to the old account: order ids start over, so it would
        # reach the next scenario's stream as one of its own orders.
        self.generation = getattr(self, "generation", 0) + 1
        self.acct_lv = acct_lv
        self.mark = self.start_mark
        self.wallet = {"USDT": usdt, "BTC": btc}
        self.orders: dict[str, Order] = {}
        self.positions: dict[str, dict] = {}
        self._new_records()
        self.tolerated: list[str] = []
        self.signatures: list[str] = []  # kept apart from the records, for the credential checks
        self.connections: list = []
        self.subs: dict = {}
        self.authed: set = set()
        self.logins = 0
        self.mcm_cross_spot_type = "SPOT"
        self.ids = itertools.count(590908157585625111)
        self.trade_ids = itertools.count(242589207)
        self.pos_ids = itertools.count(1111111111)
        self.attach_ids = itertools.count(681096944655273984)
        self.algos: dict[str, AlgoOrder] = {}
        self.algo_ids = itertools.count(1836487817828872192)
        self.algo_fail_code: str | None = None
        self.algo_push_order = ("orders-algo", "orders")
        self.holding = False  # a reset lets held-back streams in again

    async def _start(self) -> None:
        self.rest_port = await self._listen_rest(await self._rest_runner(), REST_HOSTS)
        self.ws_ports = {env: await self._listen_ws(names, env, max_size=2**22, process_request=self._ws_gate)
                         for env, names in STREAM_HOSTS.items()}

    def hosts(self) -> dict[str, int]:
        out = {h: self.rest_port for h in REST_HOSTS}
        for env, names in STREAM_HOSTS.items():
            out.update({n: self.ws_ports[env] for n in names})
        return out

    # ------------------------------------------------------------------ REST
    def _reply(self, data, code: str = "0", msg: str = "", status: int = 200) -> web.Response:
        body = {"code": code, "msg": msg, "data": data}
        return web.Response(status=status, text=dumps(body), content_type="application/json")

    def _check_auth(self, request: web.Request, body: str) -> web.Response | None:
        h = request.headers
        key, sign, ts, phrase = (h.get("OK-ACCESS-KEY", ""), h.get("OK-ACCESS-SIGN", ""),
                                 h.get("OK-ACCESS-TIMESTAMP", ""), h.get("OK-ACCESS-PASSPHRASE", ""))
        if sign:
            self.signatures.append(sign)
        for name, value in (("OK-ACCESS-KEY", key), ("OK-ACCESS-SIGN", sign), ("OK-ACCESS-TIMESTAMP", ts),
                            ("OK-ACCESS-PASSPHRASE", phrase)):
            if not value:
                self.violations.append(f"{request.method} {request.path}: no {name} header")
                return self._reply([], "50103" if name == "OK-ACCESS-KEY" else "50104",
                                   f"Request header {name} cannot be empty.", 401)
        if key != self.api_key:
            return self._reply([], "50111", "Invalid OK-ACCESS-KEY.", 401)
        if phrase != self.passphrase:
            return self._reply([], "50105", "Invalid OK-ACCESS-PASSPHRASE.", 401)
        try:
            when = dt.datetime.strptime(ts, "%Y-%m-%dT%H:%M:%S.%fZ").replace(tzinfo=dt.timezone.utc)
        except ValueError:
            self.violations.append(f"{request.method} {request.path}: OK-ACCESS-TIMESTAMP {ts!r} is not ISO 8601 "
                                   "with milliseconds")
            return self._reply([], "50112", "Invalid OK-ACCESS-TIMESTAMP.", 401)
        if abs(when.timestamp() - time.time()) > 30:
            self.violations.append(f"{request.method} {request.path}: timestamp {ts} more than 30 s off")
            return self._reply([], "50102", "Timestamp request expired.", 401)
        path = request.path + (f"?{request.query_string}" if request.query_string else "")
        if b64_hmac(self.api_secret, ts + request.method + path + body) != sign:
            self.violations.append(f"{request.method} {request.path}: signature mismatch")
            return self._reply([], "50113", "Invalid Sign.", 401)
        return None

    async def _rest(self, request: web.Request) -> web.Response:
        body_text = (await request.read()).decode()
        ssl_obj = request.transport.get_extra_info("ssl_object") if request.transport else None
        record = {"t": time.time(), "sni": sni_of(ssl_obj), "method": request.method, "path": request.path,
                  "query": request.query_string, "body": body_text,
                  "key": redact(request.headers.get("OK-ACCESS-KEY", "")),
                  "simulated": request.headers.get("x-simulated-trading")}
        self.requests.append(record)
        path = request.path
        if not path.startswith("/api/v5/"):
            self.unknown.append(f"{request.method} {path}")
            return web.Response(status=404, text="Not Found")
        private = path.startswith(("/api/v5/account/", "/api/v5/trade/", "/api/v5/asset/", "/api/v5/users/"))
        if private:
            refused = self._check_auth(request, body_text)
            if refused is not None:
                record["refused"] = True
                return refused
        q = dict(urllib.parse.parse_qsl(request.query_string, keep_blank_values=True))
        body = {}
        if request.method == "POST":
            if not request.headers.get("Content-Type", "").startswith("application/json"):
                self.violations.append(f"POST {path} without Content-Type application/json")
            try:
                body = json.loads(body_text) if body_text else {}
            except ValueError:
                self.violations.append(f"POST {path}: body is not JSON")
                return self._reply([], "50002", "JSON syntax error")
        record["params"] = body if request.method == "POST" else q
        handler = {
            ("GET", "/api/v5/public/time"): lambda a: self._reply([{"ts": str(now_ms())}]),
            ("GET", "/api/v5/public/instruments"): self._instruments,
            ("GET", "/api/v5/market/ticker"): self._ticker,
            ("GET", "/api/v5/public/mark-price"): self._mark_price,
            ("GET", "/api/v5/public/funding-rate"): self._funding,
            ("GET", "/api/v5/account/config"): self._config,
            ("GET", "/api/v5/account/balance"): self._balance,
            ("GET", "/api/v5/account/positions"): self._positions_rest,
            ("GET", "/api/v5/account/leverage-info"): self._leverage_info,
            ("POST", "/api/v5/account/set-leverage"): self._set_leverage,
            ("GET", "/api/v5/account/trade-fee"): lambda a: self._reply([{
                "category": "1", "delivery": "", "exercise": "", "instType": a.get("instType", "SPOT"),
                "level": "Lv1", "maker": "-0.0008", "taker": "-0.001", "makerU": "", "takerU": "", "makerUSDC": "",
                "takerUSDC": "", "ruleType": "normal", "ts": str(now_ms()), "fiat": []}]),
            ("POST", "/api/v5/trade/order"): self._place,
            ("POST", "/api/v5/trade/cancel-order"): self._cancel,
            ("GET", "/api/v5/trade/order"): self._order_details,
            ("GET", "/api/v5/trade/orders-pending"): self._pending,
            ("POST", "/api/v5/trade/order-algo"): self._place_algo,
            ("POST", "/api/v5/trade/cancel-algos"): self._cancel_algos,
            ("GET", "/api/v5/trade/order-algo"): self._algo_details,
            ("GET", "/api/v5/trade/orders-algo-pending"): self._algos_pending,
            ("GET", "/api/v5/trade/orders-algo-history"): self._algos_history,
            ("GET", "/api/v5/trade/fills"): lambda a: self._reply([]),
        }.get((request.method, path))
        if handler is None:
            self.unknown.append(f"{request.method} {path}")
            return self._reply([], "50014", f"Unsupported path {path}", 404)
        return await self._answer(request, record, lambda: handler(body if request.method == "POST" else q))

    def _instruments(self, q):
        kind = q.get("instType")
        if kind not in ("SPOT", "MARGIN", "SWAP", "FUTURES", "OPTION", "EVENTS"):
            self.violations.append(f"instruments with instType={kind!r}")
            return self._reply([], "51000", "Parameter instType error")
        rows = [i for i in INSTRUMENTS.get(kind, []) if q.get("instId") in (None, i["instId"])
                and q.get("instFamily") in (None, i["instFamily"]) and q.get("uly") in (None, i["uly"])]
        return self._reply(rows)

    def _ticker(self, q):
        return self._reply([{"instType": "SPOT", "instId": q.get("instId", ""), "last": fmt(self.mark),
                             "lastSz": "0.1", "askPx": fmt(self.mark + 0.1), "askSz": "1", "bidPx": fmt(self.mark - 0.1),
                             "bidSz": "1", "open24h": fmt(self.mark), "high24h": fmt(self.mark + 100),
                             "low24h": fmt(self.mark - 100), "volCcy24h": "1000", "vol24h": "10",
                             "sodUtc0": fmt(self.mark), "sodUtc8": fmt(self.mark), "ts": str(now_ms())}])

    def _mark_price(self, q):
        return self._reply([{"instType": q.get("instType", "SWAP"), "instId": q.get("instId", ""),
                             "markPx": fmt(self.mark), "ts": str(now_ms())}])

    def _funding(self, q):
        return self._reply([{"instType": "SWAP", "instId": q.get("instId", ""), "fundingRate": "0.0001",
                             "nextFundingRate": "", "fundingTime": str(now_ms() // 28_800_000 * 28_800_000 + 28_800_000),
                             "nextFundingTime": "", "method": "current_period", "ts": str(now_ms())}])

    def _config(self, q):
        lv = self.acct_lv
        return self._reply([{
            "acctLv": lv, "acctStpMode": "cancel_maker", "autoLoan": lv in ("3", "4"), "ctIsoMode": "automatic",
            "enableSpotBorrow": False, "greeksType": "PA", "feeType": "0", "ip": "", "type": "0", "kycLv": "3",
            "label": "outside", "level": "Lv1", "levelTmp": "", "liquidationGear": "-1", "mainUid": "44705892343619584",
            "mgnIsoMode": "automatic", "opAuth": "1", "perm": "read_only,trade", "posMode": "net_mode",
            "roleType": "0", "spotBorrowAutoRepay": False, "spotOffsetType": "", "spotRoleType": "0",
            "spotTraderInsts": [], "traderInsts": [], "uid": "44705892343619584", "settleCcy": "USDT",
            "settleCcyList": ["USD", "USDC", "USDG"], "stgyType": "0"}])

    def _frozen(self, coin: str) -> float:
        total = 0.0
        for o in self.orders.values():
            if o.state not in ("live", "partially_filled") or o.inst_type not in ("SPOT", "MARGIN"):
                continue
            if o.side == "buy" and coin == "USDT":
                total += (o.sz - o.acc_fill) * o.px
            if o.side == "sell" and coin == "BTC":
                total += o.sz - o.acc_fill
        return total

    def _balance(self, q):
        details = []
        total = 0.0
        for coin, bal in self.wallet.items():
            if q.get("ccy") and coin not in q["ccy"].split(","):
                continue
            frozen = self._frozen(coin)
            usd = bal * (self.mark if coin == "BTC" else 1.0)
            total += usd
            details.append({
                "autoLendStatus": "off", "autoLendMtAmt": "0", "availBal": fmt(bal - frozen), "availEq": fmt(bal - frozen)
                if self.acct_lv != "1" else "", "borrowFroz": "", "cashBal": fmt(bal), "ccy": coin, "crossLiab": "",
                "colRes": "0", "collateralEnabled": False, "collateralRestrict": False, "colBorrAutoConversion": "0",
                "disEq": fmt(usd), "eq": fmt(bal), "eqUsd": fmt(usd), "smtSyncEq": "0", "spotCopyTradingEq": "0",
                "fixedBal": "0", "frozenBal": fmt(frozen), "imr": "", "interest": "", "isoEq": "0", "isoLiab": "",
                "isoUpl": "", "liab": "", "maxLoan": "", "mgnRatio": "", "mmr": "", "notionalLever": "",
                "ordFrozen": fmt(frozen), "rewardBal": "", "spotInUseAmt": "", "clSpotInUseAmt": "",
                "maxSpotInUseAmt": "", "spotIsoBal": "0", "stgyEq": "0", "twap": "0", "uTime": str(now_ms()),
                "upl": "0", "uplLiab": "", "spotBal": "", "openAvgPx": "", "accAvgPx": "", "spotUpl": "",
                "spotUplRatio": "", "totalPnl": "", "totalPnlRatio": ""})
        return self._reply([{"adjEq": "", "availEq": "", "borrowFroz": "", "details": details, "imr": "",
                             "isoEq": "0", "mgnRatio": "", "mmr": "", "notionalUsd": "", "notionalUsdForBorrow": "",
                             "notionalUsdForFutures": "", "notionalUsdForOption": "", "notionalUsdForSwap": "",
                             "ordFroz": "", "totalEq": fmt(total), "uTime": str(now_ms()), "upl": "0"}])

    def _positions_rest(self, q):
        rows = [self._position_json(p) for p in self.positions.values()
                if q.get("instId") in (None, p["instId"]) and q.get("instType") in (None, "SWAP")]
        return self._reply(rows)

    def _leverage_info(self, q):
        return self._reply([{"ccy": "", "instId": q.get("instId", ""), "lever": "10", "mgnMode": q.get("mgnMode", "cross"),
                             "posSide": "net"}])

    def _set_leverage(self, body):
        return self._reply([{"lever": body.get("lever", "10"), "mgnMode": body.get("mgnMode", "cross"),
                             "instId": body.get("instId", ""), "posSide": "net"}])

    # ------------------------------------------------------------------ orders
    def _instrument(self, inst_id: str) -> dict | None:
        return next((i for kind in ("SPOT", "SWAP") for i in INSTRUMENTS[kind] if i["instId"] == inst_id), None)

    def _refuse(self, body, s_code: str, s_msg: str):
        return self._reply([{"clOrdId": body.get("clOrdId", ""), "ordId": "", "tag": "", "ts": str(now_ms()),
                             "sCode": s_code, "sMsg": s_msg, "subCode": ""}], "1", "All operations failed")

    def _place(self, body):
        for name in ("instId", "tdMode", "side", "ordType", "sz"):
            if name not in body:
                self.violations.append(f"place order without {name}")
                return self._refuse(body, "51000", f"Parameter {name} error")
            if not isinstance(body[name], str):
                self.violations.append(f"place order: {name} sent as {type(body[name]).__name__}, documented as String")
        former = [k for k in FORMER_TPSL_KEYS if k in body]
        if former:
            self.violations.append(f"place order with top-level {former}: documented only in attachAlgoOrds")
            return self._refuse(body, *TPSL_REFUSED)
        for name, value in body.items():
            if name not in PLACE_KEYS:
                self.violations.append(f"place order: {name!r} is not a documented parameter")
            elif name in PLACE_BOOLEANS and not isinstance(value, bool):
                self.violations.append(f"place order: {name} sent as {type(value).__name__}, documented as Boolean")
            elif name not in PLACE_BOOLEANS and name != "attachAlgoOrds" and not isinstance(value, str):
                self.violations.append(f"place order: {name} sent as {type(value).__name__}, documented as String")
        inst = self._instrument(body["instId"])
        if inst is None:
            return self._refuse(body, "51001", "Instrument ID or Spread ID doesn't exist.")
        td, lv = body["tdMode"], self.acct_lv
        if inst["instType"] == "SPOT":
            if lv == "1" and td != "cash":
                return self._refuse(body, "51010", "You can't complete this request under your current account mode.")
            if lv in ("3", "4") and td != "cross":
                return self._refuse(body, "51000", "Parameter tdMode error")
            inst_type = "SPOT" if td == "cash" else ("MARGIN" if lv == "2" else self.mcm_cross_spot_type)
        else:
            if lv == "1":
                return self._refuse(body, "51010", "You can't complete this request under your current account mode.")
            if td not in ("cross", "isolated"):
                return self._refuse(body, "51000", "Parameter tdMode error")
            inst_type = inst["instType"]
            if "posSide" in body and body["posSide"] not in ("net", ""):
                return self._refuse(body, "51000", "Parameter posSide error")
        if inst["instType"] == "SPOT" and "posSide" in body:
            self.violations.append("posSide sent on a spot order (\"Do not send this field for SPOT or MARGIN orders\")")
        try:
            sz = float(body["sz"])
        except ValueError:
            return self._refuse(body, "51000", "Parameter sz error")
        lot, min_sz = float(inst["lotSz"]), float(inst["minSz"])
        if abs(round(sz / lot) * lot - sz) > 1e-12 * max(1.0, sz / lot):
            return self._refuse(body, "51121", f"Order quantity must be a multiple of the lot size {inst['lotSz']}.")
        if sz < min_sz:
            return self._refuse(body, "51020", "Your order should meet or exceed the minimum order amount.")
        px = 0.0
        if body["ordType"] in ("limit", "post_only", "fok", "ioc"):
            if "px" not in body:
                return self._refuse(body, "51000", "Parameter px error")
            px = float(body["px"])
            tick = float(inst["tickSz"])
            if abs(round(px / tick) * tick - px) > 1e-7:
                return self._refuse(body, "51006", "Order price is not within the price limit.")
        elif body["ordType"] != "market":
            return self._refuse(body, "51000", "Parameter ordType error")
        attach = self._attached(body, inst, px)
        if isinstance(attach, web.Response):
            return attach
        if inst_type in ("SPOT", "MARGIN") and body["side"] == "buy" and body["ordType"] != "market":
            if inst_type == "SPOT" and sz * px > self.wallet["USDT"] - self._frozen("USDT") + 1e-9:
                return self._refuse(body, "51008", "Order failed. Insufficient USDT balance in account.")
        cl = body.get("clOrdId", "")
        if cl and (len(cl) > 32 or not cl.isalnum()):
            self.violations.append(f"clOrdId {cl!r}: documented as up to 32 alphanumerics")
            return self._refuse(body, "51000", "Parameter clOrdId error")
        if cl and any(o.cl_ord_id == cl and o.state in ("live", "partially_filled") for o in self.orders.values()):
            return self._refuse(body, "51016", "Duplicated client order ID")
        order = Order(str(next(self.ids)), cl, body["instId"], inst_type, td, body["side"], body["ordType"], sz, px,
                      ccy=body.get("ccy", ""), tgt_ccy=body.get("tgtCcy", ""), attach=attach)
        self.orders[order.ord_id] = order
        self._later(self._after_place, order.ord_id)
        # The documented reply carries the gateway's inTime and outTime beside code, msg and data.
        return web.Response(text=dumps({"code": "0", "msg": "", "data": [{
            "clOrdId": cl, "ordId": order.ord_id, "tag": "", "ts": str(now_ms()), "sCode": "0",
            "sMsg": "Order placed", "subCode": ""}], "inTime": str(now_ms() * 1000),
            "outTime": str(now_ms() * 1000 + 1500)}), content_type="application/json")

    def _attached(self, body, inst: dict, px: float):
        """The attachAlgoOrds entries as OKX keeps them, or its refusal."""
        entries = body.get("attachAlgoOrds")
        if entries is None:
            return []
        if not isinstance(entries, list) or not all(isinstance(e, dict) for e in entries):
            self.violations.append(f"attachAlgoOrds sent as {type(entries).__name__}, documented as an array of objects")
            return self._refuse(body, "51000", "Parameter attachAlgoOrds error")
        contract = inst["instType"] in ("SWAP", "FUTURES")
        if len(entries) > 1 and not contract:
            return self._refuse(body, "51077", "Setting multiple TP and cost-price SL orders isn't supported for spot "
                                               "and margin trading.")
        kept = []
        for entry in entries:
            for name, value in entry.items():
                if name not in ATTACH_KEYS:
                    self.violations.append(f"attachAlgoOrds: {name!r} is not a documented key")
                    return self._refuse(body, "51000", f"Parameter {name} error")
                if not isinstance(value, str):
                    self.violations.append(f"attachAlgoOrds: {name} sent as {type(value).__name__}, documented as "
                                           "String")
                    return self._refuse(body, "51000", f"Parameter {name} error")
            kind = entry.get("tpOrdKind", "condition")
            if kind not in ("condition", "limit"):
                return self._refuse(body, "51000", "Parameter tpOrdKind error")
            if kind == "limit" and not contract:
                return self._refuse(body, "51094", "You can't place TP limit orders in spot, margin, or options "
                                                   "trading.")
            for name in ("tpTriggerRatio", "slTriggerRatio"):
                if entry.get(name) and not contract:
                    return self._refuse(body, "51000", f"Parameter {name} error")
            # A condition order wants its trigger (a price or a ratio) and its order price together.
            for leg in ("sl", "tp") if kind == "condition" else ("sl",):
                trigger = entry.get(f"{leg}TriggerPx") or entry.get(f"{leg}TriggerRatio")
                if trigger and not entry.get(f"{leg}OrdPx"):
                    return self._refuse(body, "51000", f"Parameter {leg}OrdPx error")
                if entry.get(f"{leg}OrdPx") and not trigger:
                    return self._refuse(body, "51000", f"Parameter {leg}TriggerPx error")
            for name in ("tpTriggerPxType", "slTriggerPxType"):
                if entry.get(name, "last") not in ("last", "index", "mark"):
                    return self._refuse(body, "51000", f"Parameter {name} error")
            figures = {}
            for name in ("tpTriggerPx", "tpOrdPx", "slTriggerPx", "slOrdPx"):
                if entry.get(name):
                    try:
                        figures[name] = float(entry[name])
                    except ValueError:
                        return self._refuse(body, "51000", f"Parameter {name} error")
            tp, sl = figures.get("tpTriggerPx"), figures.get("slTriggerPx")
            buy = body["side"] == "buy"
            if px:
                if tp is not None and (tp <= px if buy else tp >= px):
                    return self._refuse(body, *(("51046", "The take profit trigger price must be higher than the "
                                                          "order price") if buy else
                                                ("51048", "The take profit trigger price must be lower than the "
                                                          "order price")))
                if sl is not None and (sl >= px if buy else sl <= px):
                    return self._refuse(body, *(("51047", "The stop loss trigger price must be lower than the "
                                                          "order price") if buy else
                                                ("51049", "The stop loss trigger price must be higher than the "
                                                          "order price")))
            record = {"attachAlgoId": str(next(self.attach_ids)), **{k: "" for k in ATTACH_KEYS}, **entry}
            record.update(tpOrdKind=kind if entry.get("tpTriggerPx") or entry.get("tpOrdPx") else "",
                          amendPxOnTriggerType=entry.get("amendPxOnTriggerType", "0"),
                          tpTriggerPxType=entry.get("tpTriggerPxType", "last" if tp is not None else ""),
                          slTriggerPxType=entry.get("slTriggerPxType", "last" if sl is not None else ""))
            kept.append(record)
        return kept

    def _later(self, fn, *args) -> None:
        """Runs fn shortly after the reply, as OKX pushes after answering, unless the account was reset."""
        generation = self.generation

        def run():
            if generation == self.generation:
                fn(*args)
        asyncio.get_running_loop().call_later(0.05, run)

    def _after_place(self, ord_id: str) -> None:
        order = self.orders[ord_id]
        if order.ord_type == "market":
            self._fill(order, order.sz, self.mark)
        else:
            self._push_order(order)

    @staticmethod
    def _by_ids(records: dict, args, id_key: str, cl_key: str, cl_of):
        """A record by OKX's id, else the newest one of the client's id."""
        if args.get(id_key):
            return records.get(args[id_key])
        if args.get(cl_key):
            return next((r for r in sorted(records.values(), key=lambda r: -r.c_time)
                         if cl_of(r) == args[cl_key]), None)
        return None

    def _find(self, args) -> Order | None:
        return self._by_ids(self.orders, args, "ordId", "clOrdId", lambda o: o.cl_ord_id)

    def _cancel(self, body):
        if "instId" not in body:
            self.violations.append("cancel-order without instId")
            return self._refuse(body, "51000", "Parameter instId error")
        order = self._find(body)
        if order is None or order.inst_id != body["instId"]:
            return self._refuse(body, "51400", "Order cancellation failed as the order has been filled, canceled or "
                                               "does not exist.")
        if order.state not in ("live", "partially_filled"):
            return self._refuse(body, "51400", "Order cancellation failed as the order has been filled, canceled or "
                                               "does not exist.")
        order.state, order.u_time, order.cancel_source = "canceled", now_ms(), "1"
        order.last_fill_sz = 0.0
        self._later(self._push_order, order)
        return self._reply([{"clOrdId": order.cl_ord_id, "ordId": order.ord_id, "ts": str(now_ms()), "sCode": "0",
                             "sMsg": "", "subCode": ""}])

    def _order_details(self, q):
        if "instId" not in q:
            self.violations.append("order details without instId")
        order = self._find(q)
        if order is None or self.unknown_yet(order.c_time):
            return self._reply([], "51603", "Order does not exist")
        return self._reply([self._order_json(order, push=False)])

    def _pending(self, q):
        rows = [self._order_json(o, push=False) for o in self.orders.values()
                if o.state in ("live", "partially_filled") and q.get("instId") in (None, o.inst_id)
                and q.get("instType") in (None, o.inst_type) and not self.unknown_yet(o.c_time)]
        return self._reply(rows)

    def _order_json(self, o: Order, push: bool) -> dict:
        inst = self._instrument(o.inst_id)
        contract = inst["instType"] != "SPOT"
        fee_ccy = ("BTC" if o.side == "buy" else "USDT") if not contract else inst["settleCcy"]
        row = {
            "instType": o.inst_type, "instId": o.inst_id, "tgtCcy": o.tgt_ccy, "ccy": o.ccy, "ordId": o.ord_id,
            "clOrdId": o.cl_ord_id, "algoClOrdId": o.algo_cl_ord_id, "algoId": o.algo_id, "tag": "", "px": fmt(o.px) if o.px else "",
            "pxUsd": "", "pxVol": "", "pxType": "", "sz": fmt(o.sz), "notionalUsd": fmt(o.sz * (o.px or self.mark)),
            "ordType": o.ord_type, "side": o.side, "posSide": "net" if contract else "", "tdMode": o.td_mode,
            "accFillSz": fmt(o.acc_fill), "fillNotionalUsd": "", "avgPx": fmt(o.avg()) if o.acc_fill else "",
            "state": o.state, "lever": "10" if o.inst_type != "SPOT" else "",
            "attachAlgoClOrdId": o.attach[0]["attachAlgoClOrdId"] if o.attach else "",
            "tpTriggerPx": "", "tpTriggerPxType": "", "tpOrdPx": "", "slTriggerPx": "", "slTriggerPxType": "",
            "slOrdPx": "", "attachAlgoOrds": [dict(a) if push else dict(a, failCode="", failReason="")
                                              for a in o.attach],
            "linkedAlgoOrd": {"algoId": ""}, "stpId": "",
            "stpMode": "cancel_maker", "feeCcy": fee_ccy, "fee": fmt(-o.fee), "rebateCcy": fee_ccy, "rebate": "0",
            "pnl": "0", "source": "", "cancelSource": o.cancel_source, "cancelSourceReason": "",
            "category": "normal", "isTpLimit": "false", "uTime": str(o.u_time), "cTime": str(o.c_time),
            "reduceOnly": "false", "quickMgnType": "", "tradeQuoteCcy": "USDT" if not contract else "",
        }
        if push:
            row.update({
                "fillPx": fmt(o.last_fill_px) if o.last_fill_sz else "", "tradeId": o.trade_id if o.last_fill_sz else "",
                "fillSz": fmt(o.last_fill_sz), "fillPnl": "0", "fillTime": str(o.u_time) if o.last_fill_sz else "",
                "fillFee": fmt(-o.last_fill_fee), "fillFeeCcy": fee_ccy if o.last_fill_sz else "",
                "fillPxVol": "", "fillPxUsd": "", "fillMarkVol": "", "fillFwdPx": "", "fillMarkPx": "",
                "fillIdxPx": "", "execType": ("M" if o.ord_type != "market" else "T") if o.last_fill_sz else "",
                "amendSource": "", "reqId": "", "amendResult": "", "code": "0", "msg": "", "lastPx": fmt(self.mark)})
        else:
            row.update({"fillPx": fmt(o.last_fill_px) if o.acc_fill else "", "tradeId": o.trade_id,
                        "fillSz": fmt(o.last_fill_sz), "fillTime": str(o.u_time) if o.acc_fill else ""})
        return row

    # ------------------------------------------------------------------ algo orders
    def _algo_refuse(self, body, s_code: str, s_msg: str):
        return self._reply([{"algoClOrdId": body.get("algoClOrdId", "") if isinstance(body, dict) else "",
                             "algoId": "", "clOrdId": "", "sCode": s_code, "sMsg": s_msg, "tag": ""}],
                           "1", "All operations failed")

    def _place_algo(self, body):
        if not isinstance(body, dict):
            self.violations.append(f"place algo order: body is a {type(body).__name__}, documented as an object")
            return self._reply([], "50002", "JSON syntax error")
        for name, value in body.items():
            if name not in ALGO_KEYS:
                self.violations.append(f"place algo order: {name!r} is not a documented parameter")
            elif name in ALGO_BOOLEANS and not isinstance(value, bool):
                self.violations.append(f"place algo order: {name} sent as {type(value).__name__}, documented as "
                                       "Boolean")
            elif name not in ALGO_BOOLEANS and name not in ("attachAlgoOrds", "triggerParams") \
                    and not isinstance(value, str):
                self.violations.append(f"place algo order: {name} sent as {type(value).__name__}, documented as "
                                       "String")
        for name in ("instId", "tdMode", "side", "ordType"):
            if name not in body:
                self.violations.append(f"place algo order without {name}")
                return self._algo_refuse(body, "51000", f"Parameter {name} error")
        if body["ordType"] not in ALGO_TYPES:
            return self._algo_refuse(body, "51000", "Parameter ordType error")
        if body["ordType"] != "conditional":
            self.unknown.append(f"algo ordType {body['ordType']} (only conditional is served)")
            return self._algo_refuse(body, "51000", "Parameter ordType error")
        inst = self._instrument(body["instId"])
        if inst is None:
            return self._algo_refuse(body, "51001", "Instrument ID or Spread ID doesn't exist.")
        contract = inst["instType"] != "SPOT"
        if contract and self.acct_lv == "1":
            return self._algo_refuse(body, "51010", "You can't complete this request under your current account "
                                                    "mode.")
        if contract and body["tdMode"] not in ("cross", "isolated"):
            return self._algo_refuse(body, "51000", "Parameter tdMode error")
        if body.get("posSide", "net") not in ("net", "long", "short"):
            return self._algo_refuse(body, "51000", "Parameter posSide error")
        if "sz" not in body and "closeFraction" not in body:
            return self._algo_refuse(body, "51000", "Parameter sz error")
        try:
            sz = float(body.get("sz", "0"))
        except ValueError:
            return self._algo_refuse(body, "51000", "Parameter sz error")
        lot = float(inst["lotSz"])
        if "sz" in body and (sz < float(inst["minSz"]) or abs(round(sz / lot) * lot - sz) > 1e-12 * max(1.0, sz / lot)):
            return self._algo_refuse(body, "51121", f"Order quantity must be a multiple of the lot size "
                                                    f"{inst['lotSz']}.")
        for leg in ("tp", "sl"):
            trigger, price = body.get(f"{leg}TriggerPx"), body.get(f"{leg}OrdPx")
            # "If you fill in this parameter, you should fill in the ... order price as well" (and the other way).
            if bool(trigger) != bool(price):
                return self._algo_refuse(body, "51000", f"Parameter {leg}{'OrdPx' if trigger else 'TriggerPx'} error")
            if body.get(f"{leg}TriggerPxType", "last") not in ("last", "index", "mark"):
                return self._algo_refuse(body, "51000", f"Parameter {leg}TriggerPxType error")
            for value in (trigger, price):
                try:
                    float(value) if value else None
                except ValueError:
                    return self._algo_refuse(body, "51000", f"Parameter {leg}TriggerPx error")
        if not body.get("tpTriggerPx") and not body.get("slTriggerPx"):
            return self._algo_refuse(body, "51000", "Parameter slTriggerPx error")
        cl = body.get("algoClOrdId", "")
        if cl and (len(cl) > 32 or not cl.isalnum()):
            self.violations.append(f"algoClOrdId {cl!r}: documented as up to 32 alphanumerics")
            return self._algo_refuse(body, "51000", "Parameter algoClOrdId error")
        if cl and any(a.algo_cl_ord_id == cl and a.state == "live" for a in self.algos.values()):
            return self._algo_refuse(body, "51065", "algoClOrdId already exists.")
        algo = AlgoOrder(str(next(self.algo_ids)), cl, body["instId"], inst["instType"], body["tdMode"], body["side"],
                         body.get("posSide", "net" if contract else ""), sz,
                         tp_trigger=body.get("tpTriggerPx", ""), tp_ord=body.get("tpOrdPx", ""),
                         tp_type=body.get("tpTriggerPxType", "last") if body.get("tpTriggerPx") else "",
                         sl_trigger=body.get("slTriggerPx", ""), sl_ord=body.get("slOrdPx", ""),
                         sl_type=body.get("slTriggerPxType", "last") if body.get("slTriggerPx") else "",
                         reduce_only=body.get("reduceOnly") is True, tgt_ccy=body.get("tgtCcy", ""),
                         tag=body.get("tag", ""), last=self.mark)
        self.algos[algo.algo_id] = algo
        self._later(self._push_algo, algo)
        return self._reply([{"algoClOrdId": cl, "algoId": algo.algo_id, "clOrdId": "", "sCode": "0", "sMsg": "",
                             "tag": algo.tag}])

    def _find_algo(self, args) -> AlgoOrder | None:
        return self._by_ids(self.algos, args, "algoId", "algoClOrdId", lambda a: a.algo_cl_ord_id)

    def _cancel_algos(self, body):
        if not isinstance(body, list) or not body or not all(isinstance(i, dict) for i in body):
            self.violations.append("cancel-algos: documented as an array of objects")
            return self._reply([], "50002", "JSON syntax error")
        if len(body) > 10:
            return self._reply([], "51000", "Parameter algoId error")
        rows, ok = [], 0
        for item in body:
            if "instId" not in item or not (item.get("algoId") or item.get("algoClOrdId")):
                self.violations.append(f"cancel-algos item {item}: instId and algoId or algoClOrdId are required")
                rows.append({"algoClOrdId": "", "algoId": "", "clOrdId": "", "sCode": "51000",
                             "sMsg": "Parameter instId error", "tag": ""})
                continue
            algo = self._find_algo(item)
            if algo is None or algo.inst_id != item["instId"] or algo.state != "live":
                rows.append({"algoClOrdId": "", "algoId": item.get("algoId", ""), "clOrdId": "",
                             "sCode": ALGO_NOT_CANCELLED[0], "sMsg": ALGO_NOT_CANCELLED[1], "tag": ""})
                continue
            self._end_algo(algo, "canceled")
            ok += 1
            rows.append({"algoClOrdId": "", "algoId": algo.algo_id, "clOrdId": "", "sCode": "0", "sMsg": "",
                         "tag": ""})
        if ok == 0:
            return self._reply(rows, "1", "All operations failed")
        return self._reply(rows, "0" if ok == len(rows) else "2", "" if ok == len(rows) else "Bulk operation "
                                                                                            "partially succeeded")

    def _algo_details(self, q):
        if not q.get("algoId") and not q.get("algoClOrdId"):
            self.violations.append("order-algo without algoId or algoClOrdId")
            return self._reply([], "51000", "Parameter algoId error")
        algo = self._find_algo(q)
        if algo is None or self.unknown_yet(algo.c_time):
            return self._reply([], "51603", "Order does not exist")
        return self._reply([self._algo_json(algo, push=False)])

    def _algo_list(self, q, states: tuple[str, ...]):
        kinds = q.get("ordType", "")
        if not kinds:
            self.violations.append("algo order list without ordType (documented as required)")
            return self._reply([], "51000", "Parameter ordType error")
        if any(k not in ALGO_TYPES + ("iceberg",) for k in kinds.split(",")):
            return self._reply([], "51000", "Parameter ordType error")
        rows = [self._algo_json(a, push=False) for a in sorted(self.algos.values(), key=lambda a: -int(a.algo_id))
                if a.state in states and "conditional" in kinds.split(",")
                and q.get("algoId") in (None, "", a.algo_id) and q.get("instType") in (None, "", a.inst_type)
                and q.get("instId") in (None, "", a.inst_id) and not self.unknown_yet(a.c_time)]
        return self._reply(rows[:int(q.get("limit") or 100)])

    def _algos_pending(self, q):
        return self._algo_list(q, ("live",))

    def _algos_history(self, q):
        state = q.get("state")
        if not state and not q.get("algoId"):
            self.violations.append("orders-algo-history without state or algoId (one is required)")
            return self._reply([], "51000", "Parameter state error")
        if state and state not in ("effective", "canceled", "order_failed"):
            return self._reply([], "51000", "Parameter state error")
        return self._algo_list(q, (state,) if state else ("effective", "canceled", "order_failed",
                                                          "partially_failed"))

    def _algo_json(self, a: AlgoOrder, push: bool) -> dict:
        inst = self._instrument(a.inst_id)
        contract = inst["instType"] != "SPOT"
        triggered = a.state == "effective"
        row = {
            "activePx": "", "actualPx": "", "actualSide": a.actual_side, "actualSz": fmt(a.sz) if triggered else "0",
            "algoClOrdId": a.algo_cl_ord_id, "algoId": a.algo_id, "amendPxOnTriggerType": "0",
            "attachAlgoOrds": [], "cTime": str(a.c_time), "callbackRatio": "", "callbackSpread": "",
            "ccy": inst["settleCcy"] if contract else "", "chaseType": "", "chaseVal": "", "clOrdId": "",
            "closeFraction": "", "failCode": a.fail_code, "instId": a.inst_id, "instType": a.inst_type,
            "isTradeBorrowMode": "", "last": fmt(a.last), "lever": "10" if contract else "",
            "linkedOrd": {"ordId": ""}, "maxChaseType": "", "maxChaseVal": "", "moveTriggerPx": "",
            "ordId": a.ord_id, "ordIdList": [a.ord_id] if a.ord_id else [], "ordPx": "", "ordType": "conditional",
            "posSide": a.pos_side, "pxLimit": "", "pxSpread": "", "pxVar": "", "quickMgnType": "",
            "reduceOnly": "true" if a.reduce_only else "false", "side": a.side, "slOrdPx": a.sl_ord,
            "slTriggerPx": a.sl_trigger, "slTriggerPxType": a.sl_type, "state": a.state, "sz": fmt(a.sz),
            "szLimit": "", "tag": a.tag, "tdMode": a.td_mode, "tgtCcy": a.tgt_ccy, "timeInterval": "",
            "tpOrdPx": a.tp_ord, "tpTriggerPx": a.tp_trigger, "tpTriggerPxType": a.tp_type, "triggerPx": "",
            "triggerPxType": "", "triggerTime": str(a.trigger_time) if a.trigger_time else "",
            "tradeQuoteCcy": "" if contract else "USDT", "uTime": str(a.u_time),
            "notionalUsd": fmt(a.sz * float(inst["ctVal"] or 1) * self.mark) if contract else "",
            "amendResult": "", "reqId": "",
        }
        return {k: row[k] for k in (ALGO_PUSH_KEYS if push else ALGO_REST_KEYS)}

    def _push_algo(self, algo: AlgoOrder) -> None:
        inst = self._instrument(algo.inst_id)
        self._push("orders-algo", algo.inst_type, algo.inst_id, inst["instFamily"], [self._algo_json(algo, True)],
                   cl=algo.algo_cl_ord_id, state=algo.state)

    def _end_algo(self, algo: AlgoOrder, state: str, fail_code: str = "", push: bool = True) -> None:
        algo.state, algo.fail_code, algo.u_time = state, fail_code, now_ms()
        if push:
            self._later(self._push_algo, algo)

    def _trigger_algo(self, algo: AlgoOrder, leg: str, push: bool = True, fail_code: str | None = None) -> None:
        """The trigger met: the algo order places its order (a market order for an order price of -1), which
        carries the algo order's ids; or the placement fails and the algo order ends `order_failed`."""
        fail_code = fail_code or self.algo_fail_code
        algo.actual_side, algo.trigger_time = leg, now_ms()
        if fail_code:
            self._end_algo(algo, "order_failed", fail_code, push)
            return
        price = algo.sl_ord if leg == "sl" else algo.tp_ord
        market = float(price) == -1
        order = Order(str(next(self.ids)), "", algo.inst_id, algo.inst_type, algo.td_mode, algo.side,
                      "market" if market else "limit", algo.sz, 0.0 if market else float(price), tgt_ccy=algo.tgt_ccy,
                      algo_id=algo.algo_id, algo_cl_ord_id=algo.algo_cl_ord_id)
        self.orders[order.ord_id] = order
        algo.ord_id = order.ord_id
        self._end_algo(algo, "effective", push=False)
        if not push:
            if market:
                self._fill(order, order.sz, self.mark, push=False)
            return

        def pushes():
            for channel in self.algo_push_order:
                if channel == "orders-algo":
                    self._push_algo(algo)
                else:
                    self._after_place(order.ord_id)
        self._later(pushes)

    def _move(self, price: float, push: bool) -> None:
        self.mark = price
        for algo in sorted(self.algos.values(), key=lambda a: int(a.algo_id)):
            if algo.state != "live":
                continue
            for leg, trigger, way in algo.legs():
                if (way == "up" and price >= trigger) or (way == "down" and price <= trigger):
                    self._trigger_algo(algo, leg, push)
                    break

    # ------------------------------------------------------------------ fills and pushes (loop thread)
    def _fill(self, order: Order, sz: float, px: float, push: bool = True) -> None:
        sz = min(sz, order.sz - order.acc_fill)
        inst = self._instrument(order.inst_id)
        order.acc_fill += sz
        order.fill_cost += sz * px
        order.last_fill_sz, order.last_fill_px = sz, px
        order.trade_id = str(next(self.trade_ids))
        order.state = "filled" if order.acc_fill >= order.sz - 1e-12 else "partially_filled"
        order.u_time = now_ms()
        if inst["instType"] == "SPOT" and order.ord_type == "market" and order.side == "buy" \
                and order.tgt_ccy != "base_ccy":
            # "tgtCcy ... Default is quote_ccy for buy": a market buy's sz is what it spends.
            sz = order.sz / px
            order.acc_fill, order.fill_cost, order.last_fill_sz = sz, sz * px, sz
            order.state = "filled"
        if inst["instType"] == "SPOT":
            fee = sz * 0.001 if order.side == "buy" else sz * px * 0.001
            sign = 1 if order.side == "buy" else -1
            self.wallet["BTC"] += sign * sz - (fee if sign > 0 else 0)
            self.wallet["USDT"] -= sign * sz * px + (fee if sign < 0 else 0)
        else:
            ct_val = float(inst["ctVal"])
            fee = sz * ct_val / px * 0.0005 if inst["ctType"] == "inverse" else sz * ct_val * px * 0.0005
            p = self.positions.setdefault(order.inst_id, {"instId": order.inst_id, "pos": 0.0, "avg": 0.0,
                                                          "posId": str(next(self.pos_ids)), "cTime": now_ms()})
            delta = sz if order.side == "buy" else -sz
            if p["pos"] == 0 or (p["pos"] > 0) == (delta > 0):
                total = abs(p["pos"]) + sz
                p["avg"] = (total / (abs(p["pos"]) / p["avg"] + sz / px) if p["pos"] else px) \
                    if inst["ctType"] == "inverse" else (abs(p["pos"]) * p["avg"] + sz * px) / total
            p["pos"] += delta
            p["uTime"] = now_ms()
            self.wallet[inst["settleCcy"]] = self.wallet.get(inst["settleCcy"], 0.0) - fee
        order.fee += fee
        order.last_fill_fee = fee
        if not push:
            return
        self._push_order(order)
        if inst["instType"] == "SWAP":
            self._push("positions", "SWAP", order.inst_id, inst["instFamily"], [self._position_json(
                self.positions[order.inst_id])])

    def _position_json(self, p: dict) -> dict:
        inst = self._instrument(p["instId"])
        ct_val = float(inst["ctVal"])
        inverse = inst["ctType"] == "inverse"
        notional_coin = abs(p["pos"]) * ct_val / self.mark if inverse else abs(p["pos"]) * ct_val
        return {
            "adl": "1", "availPos": "", "avgPx": fmt(p["avg"]), "baseBal": "", "baseBorrowed": "", "baseInterest": "",
            "bePx": fmt(p["avg"]), "bizRefId": "", "bizRefType": "", "cTime": str(p["cTime"]), "ccy": inst["settleCcy"],
            "clSpotInUseAmt": "", "closeOrderAlgo": [], "deltaBS": "", "deltaPA": "", "fee": "0", "fundingFee": "0",
            "gammaBS": "", "gammaPA": "", "hedgedPos": "", "idxPx": fmt(self.mark), "imr": fmt(notional_coin / 10),
            "instId": p["instId"], "instType": "SWAP", "interest": "", "last": fmt(self.mark), "lever": "10",
            "liab": "", "liabCcy": "", "liqPenalty": "0", "liqPx": "", "margin": "", "markPx": fmt(self.mark),
            "maxSpotInUseAmt": "", "mgnMode": "cross", "mgnRatio": "", "mmr": fmt(notional_coin / 200),
            "nonSettleAvgPx": "", "notionalUsd": fmt(abs(p["pos"]) * ct_val * (1 if inverse else self.mark)),
            "optVal": "", "pendingCloseOrdLiabVal": "", "pnl": "0", "pos": fmt(p["pos"]), "posCcy": "",
            "posId": p["posId"], "posSide": "net", "quoteBal": "", "quoteBorrowed": "", "quoteInterest": "",
            "realizedPnl": "0", "settledPnl": "", "spotInUseAmt": "", "spotInUseCcy": "", "thetaBS": "",
            "thetaPA": "", "tradeId": "", "uTime": str(p.get("uTime", now_ms())), "upl": "0", "uplLastPx": "0",
            "uplRatio": "0", "uplRatioLastPx": "0", "usdPx": "", "vegaBS": "", "vegaPA": "", "pTime": str(now_ms()),
        }

    def _push_order(self, order: Order) -> None:
        inst = self._instrument(order.inst_id)
        self._push("orders", order.inst_type, order.inst_id, inst["instFamily"], [self._order_json(order, push=True)],
                   cl=order.cl_ord_id or order.algo_cl_ord_id, state=order.state)

    def _push(self, channel: str, inst_type: str, inst_id: str, family: str, data: list, **label) -> None:
        """A push to every subscription of its channel that takes its instrument; `label` goes to its ws_log
        entry. It goes out `push_delay` late while that is set."""
        def send():
            for ws in list(self.connections):
                for arg in self.subs.get(ws, []):
                    if arg.get("channel") != channel or arg.get("instType") not in (inst_type, "ANY"):
                        continue
                    if arg.get("instId") not in (None, "", inst_id) or arg.get("instFamily") not in (None, "", family):
                        continue
                    msg = {"arg": dict(arg, uid="44705892343619584"), "data": data}
                    asyncio.ensure_future(self._send(ws, dumps(msg), what=channel, **label))
                    break
        self._out("order", send)

    # ------------------------------------------------------------------ stream
    async def _ws_gate(self, connection, request):
        path = urllib.parse.urlparse(request.path).path
        self.ws_log.append({"dir": "connect", "path": request.path, "t": time.time()})
        refused = self._turned_away(connection)
        if refused is not None:
            return refused
        if path not in ("/ws/v5/private", "/ws/v5/public", "/ws/v5/business"):
            self.violations.append(f"stream path not documented: {request.path}")
            return connection.respond(404, "Not Found\n")
        return None

    async def _ws(self, ws) -> None:
        path = urllib.parse.urlparse(ws.request.path).path
        self._opened(ws, path=ws.request.path, env=self._env_of(ws.transport))
        self.subs[ws] = []
        try:
            async for raw in ws:
                if raw == "ping":
                    await ws.send("pong")
                    continue
                try:
                    msg = json.loads(raw)
                except ValueError:
                    self.violations.append(f"stream message is not JSON: {raw[:60]!r}")
                    continue
                op = msg.get("op")
                entry = {"dir": "in", "op": op, "path": path, "t": time.time()}
                if op != "login":
                    entry["args"] = msg.get("args")
                self.ws_log.append(entry)
                reply = self._ws_reply(ws, path, op, msg)
                if "id" in msg:
                    reply["id"] = msg["id"]
                await ws.send(dumps(reply))
        except websockets.ConnectionClosed:
            pass
        finally:
            self._closed(ws, self.authed)

    def _ws_reply(self, ws, path: str, op, msg) -> dict:
        conn = f"fake{id(ws) % 10**8}"
        if op == "login":
            self.logins += 1
            args = msg.get("args") or [{}]
            a = args[0] if isinstance(args, list) and args and isinstance(args[0], dict) else {}
            ts = a.get("timestamp", "")
            if isinstance(a.get("sign"), str):
                self.signatures.append(a["sign"])
            try:
                off = abs(float(ts) - time.time())
            except (TypeError, ValueError):
                self.violations.append(f"stream login: timestamp {ts!r} is not Unix seconds")
                return {"event": "error", "code": "60006", "msg": "Timestamp request expired", "connId": conn}
            if off > 30:
                self.violations.append(f"stream login: timestamp {ts} more than 30 s off")
                return {"event": "error", "code": "60006", "msg": "Timestamp request expired", "connId": conn}
            if a.get("apiKey") != self.api_key:
                return {"event": "error", "code": "60005", "msg": "Invalid OK-ACCESS-KEY", "connId": conn}
            if a.get("passphrase") != self.passphrase:
                return {"event": "error", "code": "60024", "msg": "Wrong passphrase", "connId": conn}
            if b64_hmac(self.api_secret, f"{ts}GET/users/self/verify") != a.get("sign"):
                self.violations.append("stream login: signature mismatch")
                return {"event": "error", "code": "60007", "msg": "Invalid sign", "connId": conn}
            self.authed.add(ws)
            return {"event": "login", "code": "0", "msg": "", "connId": conn}
        if op == "subscribe":
            args = msg.get("args") or []
            for arg in args:
                channel = arg.get("channel")
                home = STREAM_OF_CHANNEL.get(channel)
                if home is not None and path != home:
                    self.violations.append(f"{channel} subscribed on {path}: documented on {home}")
                    return {"event": "error", "code": "60018", "msg": f"Wrong URL or channel:{channel},instType:"
                                                                     f"{arg.get('instType')} doesn't exist",
                            "connId": conn}
                if (home is not None or path.endswith("/private")) and ws not in self.authed:
                    return {"event": "error", "code": "60011", "msg": "Please log in", "connId": conn}
                if channel == "orders-algo" and arg.get("instType") not in ("SPOT", "MARGIN", "SWAP", "FUTURES", "ANY"):
                    return {"event": "error", "code": "60018",
                            "msg": f"Wrong URL or channel:{channel},instType:{arg.get('instType')} doesn't exist",
                            "connId": conn}
                if channel in ("orders", "positions") and arg.get("instType") not in (
                        "SPOT", "MARGIN", "SWAP", "FUTURES", "OPTION", "ANY"):
                    return {"event": "error", "code": "60018",
                            "msg": f"Wrong URL or channel:{channel},instType:{arg.get('instType')} doesn't exist",
                            "connId": conn}
                self.subs[ws].append(dict(arg))
            return {"event": "subscribe", "arg": args[0] if args else {}, "connId": conn}
        if op == "unsubscribe":
            for arg in msg.get("args") or []:
                if arg in self.subs[ws]:
                    self.subs[ws].remove(arg)
            return {"event": "unsubscribe", "arg": (msg.get("args") or [{}])[0], "connId": conn}
        return {"event": "error", "code": "60012", "msg": f"Invalid request: {json.dumps(msg)[:80]}", "connId": conn}

    # ------------------------------------------------------------------ test controls (any thread)
    def reset(self, acct_lv: str = "1", usdt: float = 10_000.0, btc: float = 1.0) -> None:
        self._fresh(acct_lv, usdt, btc)

    def subscribed(self, channel: str = "orders") -> list[dict]:
        return [a for ws in self.connections if ws in self.authed for a in self.subs.get(ws, [])
                if a.get("channel") == channel]

    def fill(self, ord_id: str, sz: float, px: float, push: bool = True) -> None:
        async def go():
            self._fill(self.orders[ord_id], sz, px, push)
        self.lt.call(go())


    def move_price(self, price: float, push: bool = True) -> None:
        """The last, mark and index price move to `price`: algo orders whose trigger it meets trigger."""
        self.lt.run(self._move, price, push)

    def trigger_algo(self, algo_id: str, push: bool = True) -> None:
        def go():
            algo = self.algos[algo_id]
            self._trigger_algo(algo, algo.legs()[0][0], push)
        self.lt.run(go)

    def fail_algo(self, algo_id: str, fail_code: str = "51008", push: bool = True) -> None:
        """The trigger met, the order could not be placed (51008: insufficient margin): `order_failed`."""
        def go():
            algo = self.algos[algo_id]
            self._trigger_algo(algo, algo.legs()[0][0], push, fail_code)
        self.lt.run(go)

    def cancel_algo_in_app(self, algo_id: str, push: bool = True) -> None:
        """The user cancels the algo order in OKX's app."""
        self.lt.run(lambda: self._end_algo(self.algos[algo_id], "canceled", push=push))

    def open_orders(self) -> list[Order]:
        return self.lt.run(lambda: [o for o in self.orders.values() if o.state in ("live", "partially_filled")])

    def open_algos(self) -> list[AlgoOrder]:
        return self.lt.run(lambda: [a for a in self.algos.values() if a.state == "live"])

    def contracts_held(self, inst_id: str) -> float:
        return self.lt.run(lambda: self.positions.get(inst_id, {"pos": 0.0})["pos"])

    def algo_by_cl(self, cl: str) -> AlgoOrder | None:
        return next((a for a in self.algos.values() if a.algo_cl_ord_id == cl), None)

    def placed(self) -> list[dict]:
        return [r["params"] for r in self.requests if r["path"] == "/api/v5/trade/order" and r["method"] == "POST"
                and "params" in r]

    def order_by_cl(self, cl: str) -> Order | None:
        return next((o for o in self.orders.values() if o.cl_ord_id == cl), None)
