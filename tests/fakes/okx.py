"""A fake OKX version-5 REST interface (spot, margin, swaps and options),
written from OKX's public API documentation
(https://www.okx.com/docs-v5/en/#overview), not from the connector it tests.

Authentication, checked on every request that carries it and required on
private routes: OK-ACCESS-SIGN must be the Base64 HMAC-SHA256 of
OK-ACCESS-TIMESTAMP + method + request path with its query + body under the
account's secret, OK-ACCESS-PASSPHRASE the account's passphrase, the
timestamp an ISO time within 30 s, and "x-simulated-trading" must say "1"
for a demo-trading key and "0" (or nothing) for a live one. Refusals come
with HTTP 401 and OKX's body: 50111 unknown key, 50113 bad signature, 50105
wrong passphrase, 50102 stale timestamp, 50101 key of the other environment.

Every answer is OKX's envelope {"code": "0", "msg": "", "data": [...]}.
An order OKX refuses comes back under HTTP 200 with code "1" and the
order's own "sCode" and "sMsg" in "data".

State: the instruments of tests/fakes/data/okx (with a swap listed ahead of
its trading, "state" preopen and its numbers blank, as OKX lists one), the account's open orders
(limit and post-only orders rest as "live"; market, ioc and fok orders fill
at once and move the position of a swap or option; every order needs
"tdMode", every order but a market one "px", and options take no market
orders, as OKX documents), positions (in OKX's documented shape: "availPos"
only for margin and options, no "liqPx" on options), the trading account's
balances, and a fixed order book per instrument. Sizes are checked against
the instrument: at least minSz and a whole multiple of lotSz, in contracts on
swaps and options and in the base coin on spot (a spot market buy with
tgtCcy quote_ccy, the default, states its size in the quote coin). Every
size is in OKX's own unit: "sz", "accFillSz", "fillSz" and "pos" count
contracts of "ctVal" x "ctMult" on swaps and options. A spot or margin
fill pays the fee rate (0.1 % unless set) of what the order received, in that
coin, as OKX charges it: a buy's in the base coin, a sell's in the quote coin,
told negative in the order's "fee" (cumulative) and the push's "fillFee" with
"feeCcy" and "fillFeeCcy". A swap fill pays the swap fee rate (0.05 % unless
set) of what it is worth in the settlement coin, the realised profit of the
part that closes a position is told in "pnl" and "fillPnl" (fee excluded), and
both move that coin's balance ("cashBal", "eq", "availBal"; no margin is set
aside): a linear swap is worth contracts x ctVal x ctMult x price USDT and
closes for (exit - average entry) per coin; an inverse one is worth contracts
x ctVal / price of the coin and closes for contracts x ctVal x (1 / average
entry - 1 / exit), the average entry of an inverse position being the
contracts over the sum of contracts / price, as OKX averages it.

The account has a mode ("acctLv", GET /api/v5/account/config, set by the
set_account_mode command; 2, Futures mode, unless set), and an order on a
spot instrument trades as OKX documents for it
(https://www.okx.com/docs-v5/en/#order-book-trading-trade-post-place-order,
the tdMode notes): Spot mode (1) takes only "cash" (51010 otherwise);
Futures mode (2) takes "cash" for spot and "cross" or "isolated" for a
margin order, which must name its margin currency "ccy" (50014); the
multi-currency (3) and portfolio (4) margin modes take only "cross" (51000
otherwise). A spot-instrument order in "cross" or "isolated" mode is a
margin order: it is typed "MARGIN" in every record and push. Spot fills move
the trading account's balances (the coin received less its fee, the coin
given), which GET /api/v5/account/balance tells.

Run as a process:  python -m tests.fakes.okx --port 0 --ca-out ca.pem
Venue commands (besides reset, requests and script of the harness):
  {"cmd": "set_accounts", "accounts": {"key": {"secret": "s", "passphrase": "p", "demo": false}}}
  {"cmd": "open_orders"}
  {"cmd": "refuse_orders", "sCode": "51008", "sMsg": "..."}  the next order is refused under HTTP 200
  {"cmd": "set_fee_rate", "value": "0.001"}   the spot and margin fee rate
  {"cmd": "set_swap_fee_rate", "value": "0.0005"}   the swap fee rate, maker and taker alike
  {"cmd": "set_account_mode", "acctLv": "1"}   the account's mode (1 to 4)
  {"cmd": "set_balance", "ccy": "BTC", "cashBal": "0"}   a coin of the trading account, all of it available
  {"cmd": "account_state"}   open and ended orders, algo orders, positions
  {"cmd": "fill_order", "clOrdId" | "ordId": ...}   a resting order fills at its price (pushed to whoever listens,
      with the position it moves)
  {"cmd": "trigger_algo", "algoClOrdId" | "algoId": ...}   an algo order triggers: it places its order,
      a market one filled at once at the mark price; the order carries the algo order's ids
  {"cmd": "cancel_algo", "algoClOrdId" | "algoId": ...}   the account's owner cancels a waiting algo order in
      OKX's app (state "canceled", as an API cancel leaves it)
  {"cmd": "fail_triggers", "failCode": "51008", "times": 1}   the next algo orders that trigger (null: every one
      until a reset) cannot be margined: each ends "order_failed" with that failCode and places nothing
Algo orders (https://www.okx.com/docs-v5/en/#order-book-trading-algo-trading): POST
/api/v5/trade/order-algo takes one-way stops ("conditional", a take profit or a stop loss, order price
"-1" at the market) and trigger orders ("trigger", not on options); GET /api/v5/trade/orders-algo-pending
(ordType required) lists the untriggered ones, GET /api/v5/trade/order-algo tells one by algoId or
algoClOrdId, POST /api/v5/trade/cancel-algos cancels a list of at most 10. POST /api/v5/trade/order refuses
the algo types (51000 "Parameter ordType error"). A take profit or stop loss attached to an order goes in
"attachAlgoOrds" (a list of objects of strings, with the keys the place-order page lists; a wrong one is 51000
"Parameter <key> error"), and the order's records and pushes list it there, each entry with its own
"attachAlgoId" and the top-level tpTriggerPx, slTriggerPx... blank; those keys at the top level of the request
are refused as OKX refuses them since 2025 (54070, "The current function is not supported. ... use the
attachAlgoOrds array to place orders via Open API."). GET /api/v5/trade/order tells one order, open or
ended, by ordId or clOrdId (51603 "Order does not exist" otherwise).
Faults of the harness take OKX's error body with "code" (and "msg").
Streams (WSS on the same port, https://www.okx.com/docs-v5/en/#overview-websocket):
  /ws/v5/public (books, books5, trades, tickers, funding-rate, and per option
  family option-trades and opt-summary), /ws/v5/business
  (candle channels, and after a login orders-algo) and /ws/v5/private
  (orders, positions; after a login).
  The text "ping" is answered with "pong". The login
  ({"op":"login","args":[{"apiKey","passphrase","timestamp","sign"}]}) is
  checked here: a known key, its passphrase, a timestamp (seconds) within
  30 s and "sign" the Base64 HMAC-SHA256 of timestamp + "GET/users/self/verify"
  under the key's secret; a demo key only with "?brokerId=9999" and a live
  key only without. Requests are answered with OKX's events, echoing the
  request's "id": {"event":"subscribe","arg":{..}} or {"event":"error",
  "code":"60018","msg":".."} for a channel the address does not serve or an
  instrument the fake does not list (60011 for a private channel before the
  login, 60005/60024/60007/60006 for a refused login). Subscribing "books"
  sends a snapshot at once (action "snapshot", "seqId" with "prevSeqId" -1,
  and "checksum" 0: OKX documents the checksum as deprecated and fixed at 0),
  and stream_book_update sends updates that continue the sequence. Orders placed or
  cancelled through REST push "orders" frames to the account's private
  sessions that hold a matching subscription (a spot order naming a margin
  currency as instrument type "MARGIN"); a swap market order also pushes
  "positions". Every change of an algo order pushes the whole record
  (https://www.okx.com/docs-v5/en/#order-book-trading-algo-trading-ws-algo-orders-channel,
  "sz" in contracts on swaps) on "orders-algo" to the account's business
  sessions that hold a matching subscription: "live" when placed,
  "effective" with "ordIdList" when it triggers and places its order,
  "canceled" when cancelled through the API or in the app, "order_failed"
  with its "failCode" when its order cannot be placed.
Stream commands:
  {"cmd": "stream_push", "path": "/ws/v5/public", "topic": "books5:BTC-USDT", "message": {...}, "count": 1}
  {"cmd": "stream_drop", "path": "/ws/v5/private"}     cut the connections without a close frame
  {"cmd": "stream_refuse", "topic": "books5:BTC-USDT", "ret_msg": "..."}
  {"cmd": "stream_book_update", "instId": "BTC-USDT", "bids": [["1","2","0","1"]], "asks": []}
  {"cmd": "stream_state"}                           sessions, their topics and every frame received
  and the harness's scripted faults (stream_close, stream_outage, stream_refuse_login, stream_accept, ...):
  a scripted login refusal answers the login with 60009 and the script's text.
A topic is the channel, ":" and the instrument id (else the instrument family
or type): "books5:BTC-USDT", "candle1m:ETH-USDT", "opt-summary:BTC-USD",
"orders:SPOT", "positions:SWAP", "orders-algo:SWAP"; a private subscription of one instrument
names its type too, "orders:MARGIN:BTC-USDT", and hears only orders of that
type (or of any, "ANY").
"""

from __future__ import annotations

import base64
import copy
import hashlib
import hmac
import json
import time
import uuid
from datetime import datetime, timezone
from decimal import Decimal, InvalidOperation
from pathlib import Path

from aiohttp import web

from tests.fakes.harness import (BODY, SIGNATURE_OK, FakeServer, StreamHub, StreamSession, Venue, json_object_body,
                                 run_process)

DATA = Path(__file__).parent / "data" / "okx"

DEFAULT_ACCOUNTS = {
    "test-key": {"secret": "test-secret", "passphrase": "test-passphrase", "demo": False},
    "demo-key": {"secret": "demo-secret", "passphrase": "demo-passphrase", "demo": True},
}
PUBLIC_PREFIXES = ("/api/v5/public/", "/api/v5/market/")
MARK_PRICES = {"BTC-USDT": "30000", "ETH-USDT": "2000", "BTC-USDT-SWAP": "30000", "ETH-USDT-SWAP": "2000",
               "BTC-USD-SWAP": "30000", "ETH-USD-SWAP": "2000", "DOGE-USDT-SWAP": "0.1", "ADA-USDT-SWAP": "0.5",
               "YFI-USDT-SWAP": "8000"}
INST_TYPES = ("SPOT", "MARGIN", "SWAP", "FUTURES", "OPTION")
ACCOUNT_LEVELS = ("1", "2", "3", "4")
# Take profit and stop loss on POST /api/v5/trade/order: only in
# "attachAlgoOrds" (the keys its place-order page documents for an entry);
# as top-level keys OKX refuses the order with 54070.
TOP_LEVEL_TP_SL = ("tpTriggerPx", "tpOrdPx", "slTriggerPx", "slOrdPx", "tpTriggerPxType", "slTriggerPxType")
TOP_LEVEL_TP_SL_REFUSAL = ("54070", "The current function is not supported. Please update to the latest app "
                                    "version if using the app, or use the attachAlgoOrds array to place orders via "
                                    "Open API.")
ATTACHED_KEYS = ("attachAlgoClOrdId", "tpTriggerPx", "tpTriggerRatio", "tpOrdPx", "tpOrdKind", "slTriggerPx",
                 "slTriggerRatio", "slOrdPx", "tpTriggerPxType", "slTriggerPxType", "sz", "amendPxOnTriggerType")
TRIGGER_PRICE_TYPES = ("last", "index", "mark")


def now_ms() -> int:
    return int(time.time() * 1000)


def load(name: str):
    return json.loads((DATA / name).read_text())


def decimal_of(value) -> Decimal | None:
    if not isinstance(value, str):
        return None
    try:
        number = Decimal(value)
    except (InvalidOperation, ValueError):
        return None
    return number if number.is_finite() else None


def attached_problem(entries) -> str | None:
    """The parameter an "attachAlgoOrds" of the place-order request gets
    wrong, as its page documents the entries: strings only; a trigger price
    with its order price and the other way round (the order price a price
    or "-1", at the market; a TP "limit" order price alone); trigger types
    last, index or mark; tpOrdKind condition or limit; a client id of up to
    32 letters and digits. A key the page does not list is refused too, so
    that a misspelt one shows."""
    if not isinstance(entries, list) or not all(isinstance(entry, dict) for entry in entries):
        return "attachAlgoOrds"
    for entry in entries:
        for key, value in entry.items():
            if key not in ATTACHED_KEYS or not isinstance(value, str):
                return key
        if entry.get("tpOrdKind", "condition") not in ("condition", "limit"):
            return "tpOrdKind"
        for leg in ("tp", "sl"):
            trigger, order_price = entry.get(f"{leg}TriggerPx"), entry.get(f"{leg}OrdPx")
            limit_tp = leg == "tp" and entry.get("tpOrdKind") == "limit"
            if trigger is not None and (decimal_of(trigger) is None or decimal_of(trigger) <= 0):
                return f"{leg}TriggerPx"
            if order_price is not None and order_price != "-1" and (decimal_of(order_price) is None
                                                                     or decimal_of(order_price) <= 0):
                return f"{leg}OrdPx"
            if (trigger is None) != (order_price is None) and not (limit_tp and order_price is not None):
                return f"{leg}OrdPx" if order_price is None else f"{leg}TriggerPx"
            if entry.get(f"{leg}TriggerPxType", "last") not in TRIGGER_PRICE_TYPES:
                return f"{leg}TriggerPxType"
        client_id = entry.get("attachAlgoClOrdId")
        if client_id is not None and not (client_id.isalnum() and len(client_id) <= 32):
            return "attachAlgoClOrdId"
    return None


def plain(number: Decimal) -> str:
    return format(number.normalize(), "f")


def parse_timestamp(text: str) -> int | None:
    """Milliseconds of an ISO time such as 2020-12-08T09:08:57.715Z."""
    if not text.endswith("Z") or len(text) != 24:
        return None
    try:
        moment = datetime.strptime(text[:-1], "%Y-%m-%dT%H:%M:%S.%f").replace(tzinfo=timezone.utc)
    except ValueError:
        return None
    return int(moment.timestamp() * 1000)


class FakeOkx(Venue):
    name = "okx"
    error_keys = ("code",)
    error_status = 200

    def __init__(self) -> None:
        self.accounts: dict[str, dict] = copy.deepcopy(DEFAULT_ACCOUNTS)
        self.next_order = 600000000000000000
        self.streams = StreamHub()
        self.refused_topics: dict[str, str] = {}
        self.reset()

    # --- state ---------------------------------------------------------

    def reset(self) -> None:
        self.instruments = {"SPOT": load("instruments_spot.json"), "SWAP": load("instruments_swap.json")}
        self.option_families: dict[str, list] = load("instruments_option.json")
        self.orders: list[dict] = []  # open orders, oldest first
        self.ended: list[dict] = []  # filled and cancelled orders, as order details still tell them
        self.algos: list[dict] = []  # algo orders in every state, oldest first
        self.owners: dict[str, str | None] = {}  # order or algo id -> the account's key
        self.positions: dict[str, dict] = {}
        self.refusal: dict | None = None
        # The triggers that cannot be margined: how many more (-1: every one) and OKX's failCode.
        self.failed_triggers = 0
        self.trigger_fail_code = "51008"
        self.balances = [self.balance_entry("USDT", "10000", "9500"), self.balance_entry("BTC", "0.5", "0.5")]
        self.account_level = "2"
        # The spot and margin fee rate, maker and taker alike.
        self.fee_rate = Decimal("0.001")
        self.swap_fee_rate = Decimal("0.0005")
        if hasattr(self, "streams"):
            self.streams.clear()
            self.refused_topics = {}
        self.books: dict[str, dict] = {}  # the "books" state per instrument, as last sent

    @staticmethod
    def balance_entry(ccy: str, cash: str, available: str) -> dict:
        return {"availBal": available, "availEq": available, "borrowFroz": "", "cashBal": cash, "ccy": ccy,
                "crossLiab": "", "disEq": cash, "eq": cash, "eqUsd": cash, "smtSyncEq": "0",
                "spotCopyTradingEq": "0", "fixedBal": "0", "frozenBal": "0", "imr": "", "interest": "",
                "isoEq": "0", "isoLiab": "", "isoUpl": "0", "liab": "", "maxLoan": "", "mgnRatio": "",
                "mmr": "", "notionalLever": "", "ordFrozen": "0", "rewardBal": "0", "spotInUseAmt": "",
                "clSpotInUseAmt": "", "maxSpotInUse": "", "spotIsoBal": "0", "stgyEq": "0", "twap": "0",
                "uTime": str(now_ms()), "upl": "0", "uplLiab": "", "spotBal": "", "openAvgPx": "",
                "accAvgPx": "", "spotUpl": "", "spotUplRatio": "", "totalPnl": "", "totalPnlRatio": ""}

    def all_instruments(self, inst_type: str) -> list[dict]:
        if inst_type == "OPTION":
            return [item for family in self.option_families.values() for item in family]
        if inst_type == "MARGIN":
            return self.instruments["SPOT"]
        return self.instruments.get(inst_type, [])

    def instrument(self, inst_id: str) -> dict | None:
        for inst_type in ("SPOT", "SWAP", "OPTION"):
            for item in self.all_instruments(inst_type):
                if item["instId"] == inst_id:
                    return item
        return None

    def command(self, cmd: dict) -> dict:
        if (lagged := self.query_lag_command(cmd)) is not None:
            return lagged
        name = cmd.get("cmd")
        if name == "set_accounts":
            self.accounts = dict(cmd["accounts"])
            return {}
        if name == "open_orders":
            return {"orders": self.orders}
        if name == "account_state":
            return {"orders": self.orders, "ended": self.ended, "algos": self.algos,
                    "positions": {k: plain(v["pos"]) for k, v in self.positions.items() if v["pos"] != 0},
                    "balances": {b["ccy"]: b["cashBal"] for b in self.balances}}
        if name == "fill_order":
            return self.fill_order(cmd)
        if name == "set_account_mode":
            level = str(cmd["acctLv"])
            if level not in ACCOUNT_LEVELS:
                raise KeyError(f"no account mode {level!r}")
            self.account_level = level
            return {}
        if name == "set_balance":
            amount = plain(Decimal(str(cmd["cashBal"])))
            self.balances = [b for b in self.balances if b["ccy"] != cmd["ccy"]]
            self.balances.append(self.balance_entry(cmd["ccy"], amount, amount))
            return {}
        if name == "set_fee_rate":
            self.fee_rate = Decimal(str(cmd["value"]))
            return {}
        if name == "set_swap_fee_rate":
            self.swap_fee_rate = Decimal(str(cmd["value"]))
            return {}
        if name == "trigger_algo":
            return self.trigger_algo(cmd)
        if name == "cancel_algo":
            return self.cancel_algo_in_app(cmd)
        if name == "fail_triggers":
            times = cmd.get("times", 1)
            self.failed_triggers = -1 if times is None else int(times)
            self.trigger_fail_code = str(cmd.get("failCode", "51008"))
            return {}
        if name == "stream_book_update":
            return {"reached": self.book_update(cmd["instId"], cmd.get("bids", []), cmd.get("asks", []))}
        answer = self.streams.command(cmd, self.refused_topics, "/ws/v5/private")
        if answer is not None:
            return answer
        if name == "refuse_orders":
            self.refusal = {"sCode": str(cmd.get("sCode", "51008")),
                            "sMsg": str(cmd.get("sMsg", "Order failed. Insufficient balance"))}
            return {}
        raise KeyError(f"unknown command {name!r}")

    # --- envelope and errors ---------------------------------------------

    @staticmethod
    def envelope(data, code: str = "0", msg: str = "") -> dict:
        return {"code": code, "msg": msg, "data": data}

    def error_body(self, fault: dict) -> dict:
        return self.envelope([], str(fault.get("code", "50000")), str(fault.get("msg", "error")))

    def reply(self, data, code: str = "0", msg: str = "", status: int = 200) -> web.Response:
        return web.json_response(self.envelope(data, code, msg), status=status)

    def fail(self, code: str, msg: str, status: int = 200) -> web.Response:
        return self.reply([], code, msg, status)

    def refused(self, body: dict, s_code: str, s_msg: str) -> web.Response:
        """A single-order refusal: HTTP 200, code 1, the order's own code inside."""
        return self.reply([{"clOrdId": body.get("clOrdId", ""), "ordId": body.get("ordId", ""), "tag": "",
                            "ts": str(now_ms()), "sCode": s_code, "sMsg": s_msg}], "1", "All operations failed")

    # --- authentication ------------------------------------------------

    @staticmethod
    def prehash(request: web.Request, body: str) -> str:
        path = request.rel_url.raw_path
        query = request.rel_url.raw_query_string
        target = f"{path}?{query}" if query else path
        payload = body if request.method in ("POST", "PUT", "PATCH") else ""
        return f"{request.headers.get('OK-ACCESS-TIMESTAMP', '')}{request.method}{target}{payload}"

    def verify(self, request: web.Request, body: str) -> bool | None:
        key = request.headers.get("OK-ACCESS-KEY")
        sign = request.headers.get("OK-ACCESS-SIGN")
        if key is None and sign is None:
            return None
        account = self.accounts.get(key) if key is not None else None
        if account is None:
            return None  # no key to check against; private routes refuse it as unknown
        if sign is None:
            return False
        digest = hmac.new(account["secret"].encode(), self.prehash(request, body).encode(), hashlib.sha256).digest()
        return hmac.compare_digest(base64.b64encode(digest).decode(), sign)

    def auth_error(self, request: web.Request) -> web.Response | None:
        public = request.path.startswith(PUBLIC_PREFIXES)
        key = request.headers.get("OK-ACCESS-KEY")
        if key is None and public:
            return None
        if key is None:
            return self.fail("50103", 'Request header "OK-ACCESS-KEY" cannot be empty.', 401)
        account = self.accounts.get(key)
        if account is None:
            return self.fail("50111", "Invalid OK-ACCESS-KEY", 401)
        if request.headers.get("OK-ACCESS-PASSPHRASE") != account["passphrase"]:
            return self.fail("50105", 'Request header "OK-ACCESS-PASSPHRASE" incorrect.', 401)
        stamp = parse_timestamp(request.headers.get("OK-ACCESS-TIMESTAMP", ""))
        if stamp is None:
            return self.fail("50112", "Invalid OK-ACCESS-TIMESTAMP", 401)
        if abs(now_ms() - stamp) > 30_000:
            return self.fail("50102", "Timestamp request expired", 401)
        if request[SIGNATURE_OK] is False:
            return self.fail("50113", "Invalid Sign", 401)
        simulated = request.headers.get("x-simulated-trading", "0")
        if simulated not in ("0", "1") or (simulated == "1") != bool(account.get("demo")):
            return self.fail("50101", "APIKey does not match current environment.", 401)
        return None

    # --- routes --------------------------------------------------------

    def add_routes(self, app: web.Application) -> None:
        app.router.add_get("/api/v5/public/instruments", self.public_instruments)
        app.router.add_get("/api/v5/market/books", self.market_books)
        app.router.add_post("/api/v5/trade/order", self.trade_order)
        app.router.add_get("/api/v5/trade/order", self.order_details)
        app.router.add_post("/api/v5/trade/order-algo", self.place_algo)
        app.router.add_get("/api/v5/trade/order-algo", self.algo_details)
        app.router.add_get("/api/v5/trade/orders-algo-pending", self.algos_pending)
        app.router.add_post("/api/v5/trade/cancel-algos", self.cancel_algos)
        app.router.add_post("/api/v5/trade/amend-order", self.trade_amend)
        app.router.add_post("/api/v5/trade/cancel-order", self.trade_cancel)
        app.router.add_get("/api/v5/trade/orders-pending", self.orders_pending)
        app.router.add_get("/api/v5/account/balance", self.account_balance)
        app.router.add_get("/api/v5/account/config", self.account_config)
        app.router.add_get("/api/v5/account/positions", self.account_positions)
        app.router.add_get("/ws/v5/public", self.public_stream)
        app.router.add_get("/ws/v5/business", self.public_stream)
        app.router.add_get("/ws/v5/private", self.private_stream)

    async def public_instruments(self, request: web.Request) -> web.Response:
        if (refusal := self.auth_error(request)) is not None:
            return refusal
        q = request.query
        inst_type = q.get("instType")
        if inst_type not in INST_TYPES:
            return self.fail("51000", "Parameter instType error", 400)
        if inst_type == "OPTION":
            family = q.get("instFamily") or q.get("uly")
            if not family:
                return self.fail("50014", "Parameter instFamily cannot be empty", 400)
            items = self.option_families.get(family, [])
        else:
            items = self.all_instruments(inst_type)
        if q.get("instId"):
            items = [item for item in items if item["instId"] == q["instId"]]
        return self.reply(items)

    async def market_books(self, request: web.Request) -> web.Response:
        if (refusal := self.auth_error(request)) is not None:
            return refusal
        inst_id = request.query.get("instId", "")
        instrument = self.instrument(inst_id)
        if instrument is None:
            return self.fail("51001", "Instrument ID does not exist")
        mid = Decimal(MARK_PRICES.get(inst_id, "0.05" if instrument["instType"] == "OPTION" else "1"))
        tick = Decimal(instrument["tickSz"])
        depth = min(int(request.query.get("sz", "5") or "5"), 400)
        asks = [[plain(mid + tick * (i + 1)), "1", "0", "1"] for i in range(depth)]
        bids = [[plain(mid - tick * (i + 1)), "1", "0", "1"] for i in range(depth)]
        return self.reply([{"asks": asks, "bids": bids, "ts": str(now_ms())}])

    # --- orders ----------------------------------------------------------

    def size_error(self, instrument: dict, size: Decimal) -> tuple[str, str] | None:
        lot = Decimal(instrument["lotSz"])
        if size < Decimal(instrument["minSz"]):
            return "51020", "Your order should meet or exceed the minimum order amount."
        # "All order quantities (sz) must be a multiple of lotSz": contracts
        # on derivatives, the base currency on spot.
        if size % lot != 0:
            return "51121", "Order quantity must be a multiple of the lot size."
        return None

    def attached_orders(self, entries: list[dict]) -> list[dict]:
        """The "attachAlgoOrds" of an order record, as the order-details page
        lists an entry: the placement's keys, an "attachAlgoId" of its own,
        and the documented defaults (a trigger type "last", a TP order kind
        "condition")."""
        out = []
        for entry in entries:
            self.next_order += 1
            listed = {key: entry.get(key, "") for key in
                      ("attachAlgoClOrdId", "tpTriggerPx", "tpTriggerRatio", "tpOrdPx", "slTriggerPx",
                       "slTriggerRatio", "slOrdPx", "sz", "amendPxOnTriggerType")}
            takes_profit = "tpTriggerPx" in entry or "tpOrdPx" in entry
            listed.update(attachAlgoId=str(self.next_order),
                          tpOrdKind=entry.get("tpOrdKind", "condition" if takes_profit else ""),
                          tpTriggerPxType=entry.get("tpTriggerPxType", "last" if "tpTriggerPx" in entry else ""),
                          slTriggerPxType=entry.get("slTriggerPxType", "last" if "slTriggerPx" in entry else ""),
                          callbackRatio="", callbackSpread="", activePx="", failCode="", failReason="")
            out.append(listed)
        return out

    def new_order(self, instrument: dict, body: dict, size: Decimal) -> dict:
        attached = self.attached_orders(body.get("attachAlgoOrds", []))
        self.next_order += 1
        stamp = str(now_ms())
        return {"accFillSz": "0", "algoClOrdId": "", "algoId": "",
                "attachAlgoClOrdId": attached[0]["attachAlgoClOrdId"] if attached else "", "attachAlgoOrds": attached,
                "avgPx": "", "cTime": stamp, "cancelSource": "", "cancelSourceReason": "", "category": "normal",
                "ccy": body.get("ccy", ""), "clOrdId": body.get("clOrdId", ""), "fee": "0",
                "feeCcy": instrument.get("quoteCcy") or instrument.get("settleCcy", ""), "fillPx": "", "fillSz": "0",
                "fillTime": "", "instId": instrument["instId"], "instType": order_type_of(instrument, body),
                "isTpLimit": "false",
                "lever": "", "linkedAlgoOrd": {"algoId": ""}, "ordId": str(self.next_order),
                "ordType": body["ordType"], "pnl": "0", "posSide": body.get("posSide", "net"), "px": body.get("px", ""),
                "pxType": "", "pxUsd": "", "pxVol": "", "quickMgnType": body.get("quickMgnType", ""), "rebate": "0",
                "rebateCcy": instrument.get("quoteCcy") or instrument.get("settleCcy", ""),
                "reduceOnly": "true" if body.get("reduceOnly") in (True, "true") else "false",
                # The top-level take profit and stop loss stay blank: they
                # are in "attachAlgoOrds".
                "side": body["side"], "slOrdPx": "", "slTriggerPx": "", "slTriggerPxType": "", "source": "",
                "state": "live", "stpId": "", "stpMode": "", "sz": plain(size), "tag": "",
                "tdMode": body.get("tdMode", ""), "tgtCcy": body.get("tgtCcy", ""), "tpOrdPx": "", "tpTriggerPx": "",
                "tpTriggerPxType": "", "tradeId": "", "uTime": stamp}

    def move_position(self, instrument: dict, side: str, size: Decimal, price: Decimal | None = None,
                      order: dict | None = None) -> dict:
        """A derivative's fill of `size` contracts at `price` moves its
        position; a swap's also pays its fee and books the profit of what it
        closes on the settlement coin's balance. The fill's fee and profit
        fields, as the order tells them (none for an option)."""
        inst_id = instrument["instId"]
        position = self.positions.setdefault(inst_id, {"instId": inst_id, "instType": instrument["instType"],
                                                       "pos": Decimal(0), "avgPx": Decimal(0)})
        signed = size if side == "buy" else -size
        if instrument["instType"] != "SWAP" or price is None:
            position["pos"] += signed
            return {}
        inverse = instrument.get("ctType") == "inverse"
        contract = Decimal(instrument["ctVal"]) * Decimal(instrument.get("ctMult") or "1")

        def worth(contracts: Decimal, at: Decimal) -> Decimal:
            return contracts * contract / at if inverse else contracts * contract * at

        held, average = position["pos"], position["avgPx"]
        pnl = Decimal(0)
        closing = min(size, abs(held)) if held != 0 and (held > 0) != (signed > 0) else Decimal(0)
        if closing:
            direction = 1 if held > 0 else -1
            gain = closing * contract * (1 / average - 1 / price) if inverse else closing * contract * (price - average)
            pnl = gain * direction
        opening = size - closing
        if opening:
            kept = abs(held) - closing
            if inverse:
                average = (kept + opening) / (kept / average + opening / price) if kept else price
            else:
                average = (kept * average + opening * price) / (kept + opening)
        position["pos"] = held + signed
        position["avgPx"] = average if position["pos"] != 0 else Decimal(0)
        fee = -worth(size, price) * self.swap_fee_rate
        coin = instrument["settleCcy"]
        self.move_balance(coin, pnl + fee)
        so_far = order or {}
        return {"fee": plain(Decimal(so_far.get("fee") or "0") + fee), "feeCcy": coin, "fillFee": plain(fee),
                "fillFeeCcy": coin, "pnl": plain(Decimal(so_far.get("pnl") or "0") + pnl), "fillPnl": plain(pnl)}

    def find_order(self, body: dict) -> dict | None:
        for order in self.orders:
            if order["instId"] != body.get("instId"):
                continue
            if body.get("ordId") and order["ordId"] == body["ordId"]:
                return order
            if body.get("clOrdId") and order["clOrdId"] == body["clOrdId"]:
                return order
        return None

    async def trade_order(self, request: web.Request) -> web.Response:
        if (refusal := self.auth_error(request)) is not None:
            return refusal
        body = json_object_body(request)
        if body is None:
            return self.fail("50002", "JSON syntax error")
        for key in ("instId", "side", "ordType", "sz"):
            if not isinstance(body.get(key), str) or not body[key]:
                return self.fail("50014", f"Parameter {key} cannot be empty")
        instrument = self.instrument(body["instId"])
        if instrument is None:
            return self.refused(body, "51001", "Instrument ID does not exist")
        # tdMode is required for every instrument type, options included.
        if body.get("tdMode") not in ("cross", "isolated", "cash"):
            return self.fail("51000", "Parameter tdMode error")
        if body["side"] not in ("buy", "sell"):
            return self.fail("51000", "Parameter side error")
        if (problem := self.mode_problem(instrument, body)) is not None:
            return self.refused(body, *problem)
        if body["ordType"] not in ("market", "limit", "post_only", "fok", "ioc"):
            return self.fail("51000", "Parameter ordType error")
        # "For OPTION, market order is not supported yet."
        if instrument["instType"] == "OPTION" and body["ordType"] == "market":
            return self.fail("51000", "Parameter ordType error")
        size = decimal_of(body["sz"])
        if size is None or size <= 0:
            return self.fail("51000", "Parameter sz error")
        resting = body["ordType"] in ("limit", "post_only")
        # px: "Only applicable to limit, post_only, fok, ioc ..." and required there.
        if body["ordType"] != "market" and decimal_of(body.get("px", "")) is None:
            return self.fail("51000", "Parameter px error")
        if "clOrdId" in body and (not isinstance(body["clOrdId"], str) or not body["clOrdId"].isalnum()
                                  or len(body["clOrdId"]) > 32):
            return self.fail("51000", "Parameter clOrdId error")
        if any(key in body for key in TOP_LEVEL_TP_SL):
            return self.refused(body, *TOP_LEVEL_TP_SL_REFUSAL)
        if "attachAlgoOrds" in body and (wrong := attached_problem(body["attachAlgoOrds"])) is not None:
            return self.fail("51000", f"Parameter {wrong} error")
        spot_market_buy = instrument["instType"] == "SPOT" and body["ordType"] == "market" and body["side"] == "buy"
        if not (spot_market_buy and body.get("tgtCcy", "quote_ccy") == "quote_ccy"):
            if (problem := self.size_error(instrument, size)) is not None:
                return self.refused(body, *problem)
        if self.refusal is not None:
            refusal, self.refusal = self.refusal, None
            return self.refused(body, refusal["sCode"], refusal["sMsg"])
        order = self.new_order(instrument, body, size)
        key = request.headers.get("OK-ACCESS-KEY")
        self.owners[order["ordId"]] = key
        if resting:
            self.orders.append(order)
            self.emit_order(key, order, ["live"])
        else:
            settled = {}
            if instrument["instType"] != "SPOT":
                mark = Decimal(MARK_PRICES.get(order["instId"], "1"))
                settled = self.move_position(instrument, body["side"], size, mark, order)
            self.emit_order(key, order, ["live", "filled"], settled)
            self.ended.append(self.filled(order, settled=settled))
            if instrument["instType"] != "SPOT":
                self.emit_position(key, instrument["instId"])
        return self.reply([{"clOrdId": order["clOrdId"], "ordId": order["ordId"], "tag": "", "ts": str(now_ms()),
                            "sCode": "0", "sMsg": "Order placed"}])

    async def trade_amend(self, request: web.Request) -> web.Response:
        if (refusal := self.auth_error(request)) is not None:
            return refusal
        body = json_object_body(request)
        if body is None:
            return self.fail("50002", "JSON syntax error")
        order = self.find_order(body)
        if order is None:
            return self.refused(body, "51503", "Order modification failed as the order does not exist.")
        instrument = self.instrument(order["instId"])
        if "newSz" in body:
            size = decimal_of(body["newSz"])
            if size is None or size <= 0:
                return self.fail("51000", "Parameter newSz error")
            if (problem := self.size_error(instrument, size)) is not None:
                return self.refused(body, *problem)
            order["sz"] = plain(size)
        if "newPx" in body:
            if decimal_of(body["newPx"]) is None:
                return self.fail("51000", "Parameter newPx error")
            order["px"] = body["newPx"]
        order["uTime"] = str(now_ms())
        return self.reply([{"clOrdId": order["clOrdId"], "ordId": order["ordId"], "reqId": body.get("reqId", ""),
                            "ts": str(now_ms()), "sCode": "0", "sMsg": ""}])

    async def trade_cancel(self, request: web.Request) -> web.Response:
        if (refusal := self.auth_error(request)) is not None:
            return refusal
        body = json_object_body(request)
        if body is None:
            return self.fail("50002", "JSON syntax error")
        if not body.get("instId"):
            return self.fail("50014", "Parameter instId cannot be empty")
        order = self.find_order(body)
        if order is None:
            return self.refused(body, "51400", "Order cancellation failed as the order has been filled, canceled "
                                               "or does not exist.")
        self.orders.remove(order)
        self.ended.append(dict(order, state="canceled", uTime=str(now_ms())))
        self.emit_order(request.headers.get("OK-ACCESS-KEY"), order, ["canceled"])
        return self.reply([{"clOrdId": order["clOrdId"], "ordId": order["ordId"], "ts": str(now_ms()),
                            "sCode": "0", "sMsg": ""}])

    async def orders_pending(self, request: web.Request) -> web.Response:
        if (refusal := self.auth_error(request)) is not None:
            return refusal
        q = request.query
        if "instType" in q and q["instType"] not in INST_TYPES:
            return self.fail("51000", "Parameter instType error")
        limit = q.get("limit", "100")
        if not limit.isdigit() or not 1 <= int(limit) <= 100:
            return self.fail("51000", "Parameter limit error")
        orders = [o for o in self.orders
                  if (not q.get("instType") or o["instType"] == q["instType"])
                  and (not q.get("instId") or o["instId"] == q["instId"])
                  and (not q.get("ordType") or o["ordType"] in q["ordType"].split(","))
                  and (not q.get("state") or o["state"] == q["state"])]
        # Newest first, as OKX lists them.
        return self.reply(list(reversed(orders))[:int(limit)])

    async def account_balance(self, request: web.Request) -> web.Response:
        if (refusal := self.auth_error(request)) is not None:
            return refusal
        details = copy.deepcopy(self.balances)
        if "ccy" in request.query and request.query["ccy"]:
            wanted = request.query["ccy"].split(",")
            details = [d for d in details if d["ccy"] in wanted]
        return self.reply([{"adjEq": "", "borrowFroz": "", "details": details, "imr": "", "isoEq": "0",
                            "mgnRatio": "", "mmr": "", "notionalUsd": "", "ordFroz": "", "totalEq": "10500",
                            "uTime": str(now_ms()), "upl": ""}])

    async def account_config(self, request: web.Request) -> web.Response:
        if (refusal := self.auth_error(request)) is not None:
            return refusal
        # OKX's documented example, in the account's mode.
        return self.reply([{"acctLv": self.account_level, "acctStpMode": "cancel_maker", "autoLoan": False,
                            "ctIsoMode": "automatic", "enableSpotBorrow": False, "greeksType": "PA", "feeType": "0",
                            "ip": "", "type": "0", "kycLv": "3", "label": "v5 test", "level": "Lv1", "levelTmp": "",
                            "liquidationGear": "-1", "mainUid": UID, "mgnIsoMode": "automatic", "opAuth": "1",
                            "perm": "read_only,withdraw,trade", "posMode": "net_mode", "roleType": "0",
                            "spotBorrowAutoRepay": False, "spotOffsetType": "", "spotRoleType": "0",
                            "spotTraderInsts": [], "stgyType": "0", "traderInsts": [], "uid": UID,
                            "settleCcy": "USDC", "settleCcyList": ["USD", "USDC", "USDG"]}])

    def mode_problem(self, instrument: dict, body: dict) -> tuple[str, str] | None:
        """What OKX answers an order on a spot instrument whose trade mode the
        account's mode does not take."""
        if instrument["instType"] != "SPOT":
            return None
        mode = body.get("tdMode")
        if self.account_level == "1" and mode != "cash":
            return "51010", "You can't complete this request under your current account mode."
        if self.account_level == "2" and mode in ("cross", "isolated") and not body.get("ccy"):
            return "50014", "Parameter ccy cannot be empty"
        if self.account_level in ("3", "4") and mode != "cross":
            return "51000", "Parameter tdMode error"
        return None

    async def account_positions(self, request: web.Request) -> web.Response:
        if (refusal := self.auth_error(request)) is not None:
            return refusal
        q = request.query
        out = []
        for position in self.positions.values():
            if q.get("instType") and position["instType"] != q["instType"]:
                continue
            if q.get("instId") and position["instId"] not in q["instId"].split(","):
                continue
            mark = MARK_PRICES.get(position["instId"], "0")
            out.append({"adl": "1", "availPos": available_position(position), "avgPx": average_price(position, mark),
                        "cTime": str(now_ms()),
                        "ccy": "", "deltaBS": "", "deltaPA": "", "gammaBS": "", "gammaPA": "", "imr": "",
                        "instId": position["instId"], "instType": position["instType"], "interest": "",
                        "idxPx": mark, "last": mark, "usdPx": "", "lever": "10", "liab": "", "liabCcy": "",
                        "liqPx": "", "markPx": mark, "margin": "", "mgnMode": "cross", "mgnRatio": "", "mmr": "0",
                        "notionalUsd": "0", "optVal": "", "pTime": str(now_ms()), "pendingCloseOrdLiabVal": "",
                        "pos": plain(position["pos"]), "posCcy": "", "posId": position["instId"], "posSide": "net",
                        "spotInUseAmt": "", "spotInUseCcy": "", "thetaBS": "", "thetaPA": "", "tradeId": "1",
                        "bizRefId": "", "bizRefType": "", "baseBorrowed": "",
                        "baseInterest": "", "quoteBorrowed": "", "quoteInterest": "", "uTime": str(now_ms()),
                        "upl": "0", "uplRatio": "0", "uplRatioLastPx": "0", "vegaBS": "", "vegaPA": "",
                        "closeOrderAlgo": []})
        return self.reply(out)


    # --- order details, fills ---------------------------------------------

    def charged(self, order: dict, size: Decimal, price: Decimal) -> dict:
        """The fee fields of a spot or margin fill of `size` at `price`: the
        account's rate of what the order received, in that coin (the base
        coin on a buy, the quote coin on a sell), negative as OKX tells a fee
        charged; the order's "fee" so far and this fill's "fillFee". Swaps
        and options are charged nothing here."""
        instrument = self.instrument(order["instId"])
        if instrument is None or instrument["instType"] != "SPOT":
            return {}
        buy = order["side"] == "buy"
        fee = -(size if buy else size * price) * self.fee_rate
        coin = instrument["baseCcy"] if buy else instrument["quoteCcy"]
        return {"fee": plain(Decimal(order["fee"]) + fee), "feeCcy": coin, "fillFee": plain(fee), "fillFeeCcy": coin}

    def move_balance(self, ccy: str, change: Decimal) -> None:
        """Books a change of a coin of the trading account: its cash, equity
        and what is available of it (a margin order may take it below 0)."""
        entry = next((b for b in self.balances if b["ccy"] == ccy), None)
        if entry is None:
            entry = self.balance_entry(ccy, "0", "0")
            self.balances.append(entry)
        for key in ("cashBal", "eq", "availBal", "availEq", "disEq"):
            entry[key] = plain(Decimal(entry[key]) + change)
        entry["uTime"] = str(now_ms())

    def settle(self, order: dict, size: Decimal, price: Decimal) -> None:
        """A spot or margin fill in the account: the coin received less its
        fee, the coin given."""
        instrument = self.instrument(order["instId"])
        if instrument is None or instrument["instType"] != "SPOT":
            return
        fee = -Decimal(self.charged(dict(order, fee="0"), size, price)["fillFee"])
        base, quote = instrument["baseCcy"], instrument["quoteCcy"]
        if order["side"] == "buy":
            self.move_balance(base, size - fee)
            self.move_balance(quote, -size * price)
        else:
            self.move_balance(base, -size)
            self.move_balance(quote, size * price - fee)

    def filled(self, order: dict, price: str | None = None, settled: dict | None = None) -> dict:
        """The order filled whole at `price` (the mark without one), with
        the fee and profit fields of a derivative's fill (`settled`)."""
        mark = price or MARK_PRICES.get(order["instId"], "1")
        self.settle(order, Decimal(order["sz"]), Decimal(mark))
        done = dict(order, state="filled", accFillSz=order["sz"], fillSz=order["sz"], fillPx=mark, avgPx=mark,
                    fillTime=str(now_ms()), uTime=str(now_ms()), tradeId=str(uuid.uuid4().int % 10 ** 9),
                    **self.charged(order, Decimal(order["sz"]), Decimal(mark)))
        done.update(settled or {})
        return done

    def known_order(self, inst_id: str, ord_id: str | None, cl_ord_id: str | None) -> dict | None:
        """The latest order, open or ended, by ordId (which wins) or clOrdId."""
        for order in reversed(self.orders + self.ended):
            if order["instId"] != inst_id:
                continue
            if ord_id and order["ordId"] == ord_id:
                return order
            if not ord_id and cl_ord_id and order["clOrdId"] == cl_ord_id:
                return order
        return None

    async def order_details(self, request: web.Request) -> web.Response:
        if (refusal := self.auth_error(request)) is not None:
            return refusal
        q = request.query
        if not q.get("instId"):
            return self.fail("50014", "Parameter instId cannot be empty")
        if not q.get("ordId") and not q.get("clOrdId"):
            return self.fail("50014", "Parameter ordId cannot be empty")
        order = self.known_order(q["instId"], q.get("ordId"), q.get("clOrdId"))
        if order is None or self.queried_too_soon(order.get("cTime", 0)):
            return self.fail("51603", "Order does not exist")
        return self.reply([order])

    def fill_order(self, cmd: dict) -> dict:
        """Fills a resting order at its price, as the venue would while nobody listens."""
        for order in self.orders:
            if (cmd.get("ordId") and order["ordId"] == cmd["ordId"]) or \
                    (cmd.get("clOrdId") and order["clOrdId"] == cmd["clOrdId"]):
                break
        else:
            raise KeyError("no such open order")
        self.orders.remove(order)
        instrument = self.instrument(order["instId"])
        price = order["px"] or None
        settled = {}
        if instrument["instType"] != "SPOT":
            settled = self.move_position(instrument, order["side"], Decimal(order["sz"]),
                                         Decimal(price or MARK_PRICES.get(order["instId"], "1")), order)
        done = self.filled(order, price, settled)
        self.ended.append(done)
        pushed = self.push_order(self.owners.get(order["ordId"]), done)
        if instrument["instType"] != "SPOT":
            self.emit_position(self.owners.get(order["ordId"]), order["instId"])
        return {"pushed": pushed}

    def push_order(self, api_key: str | None, order: dict) -> int:
        inst_type = order["instType"]
        pushed = 0
        for session, arg in self.private_sessions(api_key, "orders", inst_type, order["instId"]):
            session.push({"arg": arg, "data": [dict(order, instType=inst_type)]})
            pushed += 1
        return pushed

    # --- algo orders -------------------------------------------------------

    def find_algo(self, inst_id: str | None, algo_id: str | None, algo_cl_ord_id: str | None) -> dict | None:
        for algo in reversed(self.algos):
            if inst_id is not None and algo["instId"] != inst_id:
                continue
            if algo_id and algo["algoId"] == algo_id:
                return algo
            if not algo_id and algo_cl_ord_id and algo["algoClOrdId"] == algo_cl_ord_id:
                return algo
        return None

    def algo_refused(self, body: dict, s_code: str, s_msg: str) -> web.Response:
        return self.reply([{"algoClOrdId": body.get("algoClOrdId", ""), "algoId": "", "clOrdId": "",
                            "sCode": s_code, "sMsg": s_msg, "tag": ""}], "1", "All operations failed")

    async def place_algo(self, request: web.Request) -> web.Response:
        if (refusal := self.auth_error(request)) is not None:
            return refusal
        body = json_object_body(request)
        if body is None:
            return self.fail("50002", "JSON syntax error")
        for key in ("instId", "tdMode", "side", "ordType"):
            if not isinstance(body.get(key), str) or not body[key]:
                return self.fail("50014", f"Parameter {key} cannot be empty")
        instrument = self.instrument(body["instId"])
        if instrument is None:
            return self.algo_refused(body, "51001", "Instrument ID does not exist")
        # Algo orders are for SPOT, MARGIN, SWAP and FUTURES.
        if instrument["instType"] == "OPTION":
            return self.fail("51000", "Parameter instType error")
        if body["tdMode"] not in ("cross", "isolated", "cash") or body["side"] not in ("buy", "sell"):
            return self.fail("51000", "Parameter tdMode error" if body["side"] in ("buy", "sell")
                             else "Parameter side error")
        if (problem := self.mode_problem(instrument, body)) is not None:
            return self.algo_refused(body, *problem)
        if body["ordType"] not in ("conditional", "trigger"):
            return self.fail("51000", "Parameter ordType error")
        size = decimal_of(body.get("sz"))
        if size is None or size <= 0:
            return self.fail("51000", "Parameter sz error")
        if body["ordType"] == "conditional":
            legs = [leg for leg in ("tp", "sl") if f"{leg}TriggerPx" in body]
            if not legs:
                return self.fail("50014", "Parameter slTriggerPx cannot be empty")
            for leg in legs:
                # Each trigger comes with its order price ("-1": at the market).
                if decimal_of(body.get(f"{leg}TriggerPx")) is None or decimal_of(body.get(f"{leg}OrdPx")) is None:
                    return self.fail("51000", f"Parameter {leg}OrdPx error")
        elif decimal_of(body.get("triggerPx")) is None or decimal_of(body.get("orderPx")) is None:
            return self.fail("51000", "Parameter triggerPx error")
        cl_id = body.get("algoClOrdId", "")
        if cl_id and (not isinstance(cl_id, str) or not cl_id.isalnum() or len(cl_id) > 32):
            return self.fail("51000", "Parameter algoClOrdId error")
        if "clOrdId" in body:
            return self.fail("51000", "Parameter clOrdId error")
        spot_buy = instrument["instType"] == "SPOT" and body["side"] == "buy"
        if not (spot_buy and body.get("tgtCcy", "quote_ccy") == "quote_ccy"):
            if (problem := self.size_error(instrument, size)) is not None:
                return self.algo_refused(body, *problem)
        self.next_order += 1
        stamp = str(now_ms())
        algo = {"activePx": "", "actualPx": "", "actualSide": "", "actualSz": "0", "algoClOrdId": cl_id,
                "algoId": str(self.next_order), "amendPxOnTriggerType": "0", "attachAlgoOrds": [], "cTime": stamp,
                "callbackRatio": "", "callbackSpread": "", "ccy": body.get("ccy", ""), "clOrdId": "",
                "closeFraction": "", "failCode": "0", "instId": instrument["instId"],
                "instType": order_type_of(instrument, body), "last": MARK_PRICES.get(instrument["instId"], "1"),
                "lever": "",
                "linkedOrd": {"ordId": ""}, "ordId": "", "ordIdList": [], "ordPx": body.get("orderPx", ""),
                "ordType": body["ordType"], "posSide": body.get("posSide", "net"), "quickMgnType": "",
                "reduceOnly": "true" if body.get("reduceOnly") in (True, "true") else "false", "side": body["side"],
                "slOrdPx": body.get("slOrdPx", ""), "slTriggerPx": body.get("slTriggerPx", ""),
                "slTriggerPxType": body.get("slTriggerPxType", "last" if "slTriggerPx" in body else ""),
                "state": "live", "sz": plain(size), "tag": "", "tdMode": body["tdMode"],
                "tgtCcy": body.get("tgtCcy", ""), "tpOrdPx": body.get("tpOrdPx", ""),
                "tpTriggerPx": body.get("tpTriggerPx", ""),
                "tpTriggerPxType": body.get("tpTriggerPxType", "last" if "tpTriggerPx" in body else ""),
                "triggerPx": body.get("triggerPx", ""), "triggerPxType": body.get("triggerPxType", ""),
                "triggerTime": "", "uTime": stamp}
        self.algos.append(algo)
        self.owners[algo["algoId"]] = request.headers.get("OK-ACCESS-KEY")
        self.push_algo(algo)
        return self.reply([{"algoClOrdId": cl_id, "algoId": algo["algoId"], "clOrdId": "", "sCode": "0", "sMsg": "",
                            "tag": ""}])

    async def algos_pending(self, request: web.Request) -> web.Response:
        if (refusal := self.auth_error(request)) is not None:
            return refusal
        q = request.query
        if not q.get("ordType"):
            return self.fail("50014", "Parameter ordType cannot be empty")
        types = q["ordType"].split(",")
        if "instType" in q and q["instType"] not in ("SPOT", "MARGIN", "SWAP", "FUTURES"):
            return self.fail("51000", "Parameter instType error")
        algos = [a for a in self.algos if a["state"] == "live" and a["ordType"] in types
                 and (not q.get("instType") or a["instType"] == q["instType"])
                 and (not q.get("instId") or a["instId"] == q["instId"])]
        return self.reply(list(reversed(algos)))

    async def algo_details(self, request: web.Request) -> web.Response:
        if (refusal := self.auth_error(request)) is not None:
            return refusal
        q = request.query
        if not q.get("algoId") and not q.get("algoClOrdId"):
            return self.fail("50014", "Parameter algoId cannot be empty")
        algo = self.find_algo(None, q.get("algoId"), q.get("algoClOrdId"))
        if algo is None or self.queried_too_soon(algo.get("cTime", 0)):
            return self.fail("51603", "Order does not exist")
        return self.reply([algo])

    async def cancel_algos(self, request: web.Request) -> web.Response:
        if (refusal := self.auth_error(request)) is not None:
            return refusal
        try:
            body = json.loads(request[BODY] or "null")
        except json.JSONDecodeError:
            return self.fail("50002", "JSON syntax error")
        # "Request parameters should be passed in the form of an array", at most 10.
        if not isinstance(body, list) or not body or not all(isinstance(o, dict) for o in body):
            return self.fail("50002", "JSON syntax error")
        if len(body) > 10:
            return self.fail("51000", "Parameter algoId error")
        results, failed = [], 0
        for one in body:
            if not one.get("instId"):
                return self.fail("50014", "Parameter instId cannot be empty")
            algo = self.find_algo(one["instId"], one.get("algoId"), one.get("algoClOrdId"))
            if algo is None or algo["state"] != "live":
                failed += 1
                results.append({"algoClOrdId": "", "algoId": one.get("algoId", ""), "clOrdId": "",
                                "sCode": "51400", "sMsg": "Cancellation failed as the order does not exist.",
                                "tag": ""})
                continue
            # failCode: "0" while live (the list's example), "" once effective or canceled.
            algo.update(state="canceled", failCode="", uTime=str(now_ms()))
            self.push_algo(algo)
            results.append({"algoClOrdId": "", "algoId": algo["algoId"], "clOrdId": "", "sCode": "0", "sMsg": "",
                            "tag": ""})
        if failed == len(results):
            return self.reply(results, "1", "All operations failed")
        return self.reply(results, "0" if failed == 0 else "2", "" if failed == 0 else "Batch operation partially succeeded")

    def trigger_algo(self, cmd: dict) -> dict:
        """The algo order triggers: it places its order (clOrdId blank, the algo order's ids on it); an
        order at the market fills at once at the mark price."""
        algo = self.find_algo(None, cmd.get("algoId"), cmd.get("algoClOrdId"))
        if algo is None or algo["state"] != "live":
            raise KeyError("no such live algo order")
        instrument = self.instrument(algo["instId"])
        leg = "sl" if algo["slTriggerPx"] else "tp" if algo["tpTriggerPx"] else ""
        if self.failed_triggers != 0:
            # Triggered, but its order cannot be margined: nothing is placed.
            if self.failed_triggers > 0:
                self.failed_triggers -= 1
            algo.update(state="order_failed", failCode=self.trigger_fail_code, uTime=str(now_ms()),
                        triggerTime=str(now_ms()), actualSide=leg)
            return {"pushed": self.push_algo(algo), "ordId": ""}
        price = algo[f"{leg}OrdPx"] if leg else algo["ordPx"]
        market = price == "-1"
        body = {"instId": algo["instId"], "side": algo["side"], "ordType": "market" if market else "limit",
                "px": "" if market else price, "tdMode": algo["tdMode"], "posSide": algo["posSide"],
                "reduceOnly": algo["reduceOnly"], "ccy": algo["ccy"], "tgtCcy": algo["tgtCcy"]}
        order = self.new_order(instrument, body, Decimal(algo["sz"]))
        order.update(algoClOrdId=algo["algoClOrdId"], algoId=algo["algoId"], source="7" if leg else "6")
        owner = self.owners.get(algo["algoId"])
        self.owners[order["ordId"]] = owner
        algo.update(state="effective", failCode="", ordId=order["ordId"], ordIdList=[order["ordId"]],
                    uTime=str(now_ms()), triggerTime=str(now_ms()), actualSz=algo["sz"], actualPx=price,
                    actualSide=leg if leg else "")
        self.push_algo(algo)
        pushed = self.push_order(owner, dict(order, state="live", avgPx="0"))
        if market:
            settled = {}
            if instrument["instType"] != "SPOT":
                settled = self.move_position(instrument, order["side"], Decimal(order["sz"]),
                                             Decimal(MARK_PRICES.get(order["instId"], "1")), order)
            done = self.filled(order, settled=settled)
            self.ended.append(done)
            pushed += self.push_order(owner, done)
        else:
            self.orders.append(order)
        return {"pushed": pushed, "ordId": order["ordId"]}

    def cancel_algo_in_app(self, cmd: dict) -> dict:
        """The account's owner cancels a waiting algo order in OKX's app."""
        algo = self.find_algo(None, cmd.get("algoId"), cmd.get("algoClOrdId"))
        if algo is None or algo["state"] != "live":
            raise KeyError("no such live algo order")
        algo.update(state="canceled", failCode="", uTime=str(now_ms()))
        return {"pushed": self.push_algo(algo)}

    def push_algo(self, algo: dict) -> int:
        """The algo order's record on "orders-algo" to the owner's business
        sessions that take it, with the keys the push adds to the order's
        details; how many sessions got it."""
        record = dict(copy.deepcopy(algo), amendResult="", notionalUsd="", reqId="")
        pushed = 0
        for session, arg in self.account_sessions("/ws/v5/business", self.owners.get(algo["algoId"]),
                                                  "orders-algo", algo["instType"], algo["instId"]):
            session.push({"arg": arg, "data": [record]})
            pushed += 1
        return pushed

    # --- streams ---------------------------------------------------------

    def book_update(self, inst_id: str, bids: list, asks: list) -> int:
        """Applies levels to the book last sent and pushes them as an update."""
        book = self.books.get(inst_id)
        if book is None:
            return 0
        for side, levels in (("bids", bids), ("asks", asks)):
            prices = {level[0]: level for level in book[side]}
            for level in levels:
                if Decimal(level[1]) == 0:
                    prices.pop(level[0], None)
                else:
                    prices[level[0]] = level
            book[side] = sorted(prices.values(), key=lambda lv: Decimal(lv[0]), reverse=side == "bids")
        data = {"asks": asks, "bids": bids, "ts": str(now_ms()), "checksum": 0,
                "prevSeqId": book["seqId"], "seqId": book["seqId"] + 1}
        book["seqId"] += 1
        return self.streams.push("/ws/v5/public", f"books:{inst_id}",
                                 {"arg": {"channel": "books", "instId": inst_id}, "action": "update", "data": [data]})

    def send_book_snapshot(self, session: StreamSession, inst_id: str) -> None:
        instrument = self.instrument(inst_id)
        mid = Decimal(MARK_PRICES.get(inst_id, "1"))
        tick = Decimal(instrument["tickSz"])
        book = {"asks": [[plain(mid + tick * (i + 1)), "1", "0", "1"] for i in range(5)],
                "bids": [[plain(mid - tick * (i + 1)), "1", "0", "1"] for i in range(5)], "seqId": 1}
        self.books[inst_id] = book
        session.push({"arg": {"channel": "books", "instId": inst_id}, "action": "snapshot",
                      "data": [{"asks": book["asks"], "bids": book["bids"], "ts": str(now_ms()),
                                "checksum": 0, "prevSeqId": -1, "seqId": 1}]})

    def channel_problem(self, path: str, session: StreamSession, arg: dict) -> tuple[str, str] | None:
        channel = arg.get("channel")
        if not isinstance(channel, str):
            return "60018", "Wrong URL or channel:None doesn't exist."
        inst_id = arg.get("instId")
        wrong = ("60018", f"Wrong URL or channel:{channel},instId:{inst_id} doesn't exist. Please use the correct "
                          "URL, channel and parameters referring to API document.")
        if path == "/ws/v5/private":
            if session.api_key is None:
                return "60011", "Please log in"
            if channel not in PRIVATE_CHANNELS:
                return wrong
            if arg.get("instType") not in ("SPOT", "MARGIN", "SWAP", "FUTURES", "OPTION", "ANY"):
                return "60018", f"Wrong URL or channel:{channel},instType:{arg.get('instType')} doesn't exist."
            if inst_id is not None and self.instrument(inst_id) is None:
                return wrong
            return None
        if path == "/ws/v5/business" and channel in BUSINESS_PRIVATE_CHANNELS:
            if session.api_key is None:
                return "60011", "Please log in"
            if arg.get("instType") not in ("SPOT", "MARGIN", "SWAP", "FUTURES", "ANY"):
                return "60018", f"Wrong URL or channel:{channel},instType:{arg.get('instType')} doesn't exist."
            if inst_id is not None and self.instrument(inst_id) is None:
                return wrong
            return None
        served = CANDLE_CHANNELS if path == "/ws/v5/business" else PUBLIC_CHANNELS
        if channel in FAMILY_CHANNELS and path == "/ws/v5/public":
            # Option trades and summaries come per family.
            family = arg.get("instFamily")
            if family not in self.option_families or (channel == "option-trades" and arg.get("instType") != "OPTION"):
                return ("60018", f"Wrong URL or channel:{channel},instFamily:{family} doesn't exist. Please use the "
                                 "correct URL, channel and parameters referring to API document.")
            return None
        if channel not in served or not isinstance(inst_id, str):
            return wrong
        instrument = self.instrument(inst_id)
        if instrument is None or (channel == "funding-rate" and instrument["instType"] != "SWAP"):
            return wrong
        return None

    def on_request(self, path: str, session: StreamSession, frame: dict) -> None:
        op = frame.get("op")
        answer_id = {"id": frame["id"]} if isinstance(frame.get("id"), str) else {}
        args = frame.get("args")
        if not isinstance(args, list) or not args or not all(isinstance(a, dict) for a in args):
            session.push({"event": "error", "code": "60018", "msg": f"Invalid request: {json.dumps(frame)}",
                          "connId": session.conn_id, **answer_id})
            return
        for arg in args:
            refusal = self.streams.take_topic_refusal(self.refused_topics, topic_of(arg))
            problem = ("60018", refusal) if refusal is not None else self.channel_problem(path, session, arg)
            if problem is not None:
                session.push({"event": "error", "code": problem[0], "msg": problem[1], "connId": session.conn_id,
                              **answer_id})
                return
        for arg in args:
            if op == "subscribe":
                session.topics.add(topic_of(arg))
            else:
                session.topics.discard(topic_of(arg))
            session.push({"event": op, "arg": arg, "connId": session.conn_id, **answer_id})
            if op == "subscribe" and arg["channel"] == "books":
                self.send_book_snapshot(session, arg["instId"])

    def login_problem(self, request: web.Request, args) -> tuple[str, str] | None:
        if not isinstance(args, list) or len(args) != 1 or not isinstance(args[0], dict):
            return "60009", "Login failed."
        login = args[0]
        account = self.accounts.get(login.get("apiKey"))
        if account is None:
            return "60005", "Invalid apiKey"
        if login.get("passphrase") != account["passphrase"]:
            return "60024", "Wrong passphrase"
        stamp = str(login.get("timestamp", ""))
        if not stamp.isdigit() or abs(time.time() - int(stamp)) > 30:
            return "60006", "Timestamp request expired"
        digest = hmac.new(account["secret"].encode(), f"{stamp}GET/users/self/verify".encode(), hashlib.sha256)
        if not hmac.compare_digest(base64.b64encode(digest.digest()).decode(), str(login.get("sign", ""))):
            return "60007", "Invalid sign"
        if (request.query.get("brokerId") == "9999") != bool(account.get("demo")):
            return "60032", "API key doesn't exist in this environment"
        return None

    async def stream(self, request: web.Request, path: str) -> web.StreamResponse:
        def on_text(session: StreamSession, text: str) -> None:
            if text == "ping":
                session.push("pong")

        def on_message(session: StreamSession, frame: dict) -> None:
            op = frame.get("op")
            if op == "login":
                scripted = self.streams.take_login_refusal()
                problem = ("60009", scripted) if scripted is not None else self.login_problem(request,
                                                                                               frame.get("args"))
                if problem is None:
                    session.api_key = frame["args"][0]["apiKey"]
                    session.push({"event": "login", "code": "0", "msg": "", "connId": session.conn_id})
                else:
                    session.push({"event": "error", "code": problem[0], "msg": problem[1],
                                  "connId": session.conn_id})
            elif op in ("subscribe", "unsubscribe"):
                self.on_request(path, session, frame)
            else:
                session.push({"event": "error", "code": "60012", "msg": f"Invalid request: {json.dumps(frame)}",
                              "connId": session.conn_id})

        return await self.streams.serve(request, on_message, on_text=on_text)

    async def public_stream(self, request: web.Request) -> web.StreamResponse:
        return await self.stream(request, request.path)

    async def private_stream(self, request: web.Request) -> web.StreamResponse:
        return await self.stream(request, "/ws/v5/private")

    def private_sessions(self, api_key: str | None, channel: str, inst_type: str, inst_id: str):
        """The account's private sessions with a subscription that takes the
        instrument, each with the argument OKX echoes."""
        return self.account_sessions("/ws/v5/private", api_key, channel, inst_type, inst_id)

    def account_sessions(self, path: str, api_key: str | None, channel: str, inst_type: str, inst_id: str):
        """The account's logged-in sessions on `path` with a subscription of
        `channel` that takes the instrument, each with the argument OKX echoes."""
        for session in self.streams.sessions:
            if session.path != path or session.api_key is None or session.api_key != api_key:
                continue
            for topic in sorted(session.topics):
                name, _, value = topic.partition(":")
                if name != channel:
                    continue
                subscribed, _, one = value.partition(":")
                # One instrument's orders of one type: OKX pushes an order to
                # the subscription of its own type (or "ANY").
                if one == inst_id and subscribed in (inst_type, "ANY"):
                    yield session, {"channel": channel, "instType": subscribed, "instId": inst_id, "uid": UID}
                elif not one and subscribed in (inst_type, "ANY"):
                    yield session, {"channel": channel, "instType": subscribed, "uid": UID}

    def emit_order(self, api_key: str | None, order: dict, states: list[str], settled: dict | None = None) -> None:
        inst_type = order["instType"]
        size = Decimal(order["sz"])
        for state in states:
            step = dict(order, state=state, uTime=str(now_ms()), instType=inst_type, amendResult="", code="0",
                        msg="", execType="", fillFee="0", fillFeeCcy=order["feeCcy"], fillNotionalUsd="",
                        notionalUsd="", reqId="", source="", lever=order["lever"] or "1")
            if state == "filled":
                mark = MARK_PRICES.get(order["instId"], "1")
                step.update(accFillSz=plain(size), fillSz=plain(size), fillPx=mark, avgPx=mark,
                            fillTime=str(now_ms()), tradeId=str(uuid.uuid4().int % 10 ** 9),
                            **self.charged(order, size, Decimal(mark)))
                step.update(settled or {})
            else:
                step.update(avgPx="0")
            for session, arg in self.private_sessions(api_key, "orders", inst_type, order["instId"]):
                session.push({"arg": arg, "data": [step]})

    def emit_position(self, api_key: str | None, inst_id: str) -> None:
        position = self.positions[inst_id]
        mark = MARK_PRICES.get(inst_id, "1")
        stamp = str(now_ms())
        option = position["instType"] == "OPTION"
        # "ccy": "Currency used for margin", a derivative's settlement coin
        # (BTC on BTC-USD-SWAP).
        margin_ccy = (self.instrument(inst_id) or {}).get("settleCcy") or "USDT"
        record = {"adl": "1", "availPos": available_position(position), "avgPx": average_price(position, mark),
                  "baseBorrowed": "",
                  "baseInterest": "", "bizRefId": "", "bizRefType": "", "cTime": stamp, "ccy": margin_ccy,
                  "closeOrderAlgo": [], "deltaBS": "", "deltaPA": "", "gammaBS": "", "gammaPA": "", "idxPx": mark,
                  "imr": "", "instId": inst_id, "instType": position["instType"], "interest": "", "last": mark,
                  "lever": "" if option else "10", "liab": "", "liabCcy": "", "liqPx": "" if option else "0",
                  "margin": "", "markPx": mark,
                  "mgnMode": "cross", "mgnRatio": "", "mmr": "0", "notionalUsd": "0", "optVal": "", "pTime": stamp,
                  "pendingCloseOrdLiabVal": "", "pos": plain(position["pos"]), "posCcy": "", "posId": inst_id,
                  "posSide": "net", "quoteBorrowed": "", "quoteInterest": "", "spotInUseAmt": "",
                  "spotInUseCcy": "", "thetaBS": "", "thetaPA": "", "tradeId": "1", "uTime": stamp, "upl": "0",
                  "uplRatio": "0", "uplRatioLastPx": "0", "usdPx": "", "vegaBS": "", "vegaPA": ""}
        for session, arg in self.private_sessions(api_key, "positions", position["instType"], inst_id):
            session.push({"arg": arg, "data": [record]})


UID = "44705892343619584"
PUBLIC_CHANNELS = ("books", "books5", "bbo-tbt", "books50-l2-tbt", "books-l2-tbt", "trades", "tickers",
                   "funding-rate", "mark-price", "index-tickers")
FAMILY_CHANNELS = ("option-trades", "opt-summary")
CANDLE_CHANNELS = tuple(f"candle{bar}" for bar in ("1s", "1m", "3m", "5m", "15m", "30m", "1H", "2H", "4H", "6H", "12H",
                                                  "1D", "2D", "3D", "1W", "1M", "6Hutc", "12Hutc", "1Dutc", "2Dutc",
                                                  "3Dutc", "1Wutc", "1Mutc"))
PRIVATE_CHANNELS = ("orders", "positions", "account", "balance_and_position")
# The business stream's channels that need a login.
BUSINESS_PRIVATE_CHANNELS = ("orders-algo", "algo-advance")


def average_price(position: dict, mark: str) -> str:
    """A swap position's average open price; the mark for other positions."""
    return plain(position["avgPx"]) if position.get("avgPx") else mark


def order_type_of(instrument: dict, body: dict) -> str:
    """The instrument type OKX gives an order: a spot instrument traded in a
    margin mode ("cross", "isolated") is a margin order."""
    if instrument["instType"] == "SPOT" and body.get("tdMode") in ("cross", "isolated"):
        return "MARGIN"
    return instrument["instType"]


def available_position(position: dict) -> str:
    """"availPos": "Only applicable to MARGIN and OPTION", blank otherwise."""
    if position["instType"] in ("MARGIN", "OPTION"):
        return plain(abs(position["pos"]))
    return ""


def topic_of(arg: dict) -> str:
    """The fake's name of a subscription: "books5:BTC-USDT", "orders:SPOT",
    and a private channel's one instrument under its type,
    "orders:MARGIN:BTC-USDT"."""
    if arg.get("instId") and arg.get("instType"):
        return f"{arg.get('channel')}:{arg['instType']}:{arg['instId']}"
    value = arg.get("instId") or arg.get("instFamily") or arg.get("instType") or ""
    return f"{arg.get('channel')}:{value}"


def make_server() -> FakeServer:
    return FakeServer(FakeOkx())


if __name__ == "__main__":
    run_process(FakeOkx)
