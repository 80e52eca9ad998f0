"""A fake Bybit V5 REST interface (linear, inverse, spot and option) and the
V3 copy-trading interface, written from Bybit's public API documentation
(https://bybit-exchange.github.io/docs/v5/intro,
https://bybit-exchange.github.io/docs/v3/copytrade), not from the connector it
tests.

It checks the authentication headers of every signed request on its own:
the HMAC-SHA256 of timestamp + key + receive window + payload (the JSON body
of a POST, the raw query of a GET) under the account's secret, and the
timestamp against the receive window; a private route refuses a bad request
with Bybit's error body (10003 unknown key, 10004 wrong signature, 10002
stale timestamp). Public routes check a signature when they know the key.

State: the instrument lists of tests/fakes/data/bybit, the open orders of the
account (Limit orders rest, Market orders fill at once and move the
position; spot has no positions), positions and wallet balances. Spot takes
a market buy's qty in the quote coin (its order value) unless it names
marketUnit baseCoin, and holds an order to what Bybit checks today
(docs/v5/market/instrument): its value at least minOrderAmt, its base
quantity at most maxLimitOrderQty (five times that post-only) or
maxMarketOrderQty; the retired minOrderQty, maxOrderQty and maxOrderAmt
are not checked. Spot order records carry no cumExecFee and no feeCurrency
(deprecated for cumFeeDetail), the REST ones basePrice and no
lastPriceOnCreated ("Spot is not applicable"), the pushed ones
lastPriceOnCreated. A spot conditional order is
placed with orderFilter "StopOrder" and a triggerPrice (orderType Market or
Limit, no triggerDirection): it waits "Untriggered" (stopOrderType "Stop")
holding no coins, fills or rests once triggered, and is listed, cancelled
and cancelled all under that filter only; spot's plain orders are "Order",
the default of its cancels, and a spot cancel of an order it does not hold
is refused with 170213. A linear or inverse conditional order (in the
base coin or in contracts of one USD) is placed with a triggerPrice, a price
text above 0, and its triggerDirection, 1 rise or 2 fall (orderFilter is
spot's only): it waits "Untriggered" among the plain orders, is listed and
cancelled with them, and once triggered fills (moving the position) or
rests. Options want an
orderLinkId on every order. Copy trading keeps its own orders: a market
order fills at once and stays listed as "OpenOrderFilled" until it is
closed; a limit order rests as "OpenOrderNew".

Run as a process:  python -m tests.fakes.bybit --port 0 --ca-out ca.pem
Venue commands (besides reset, requests and script of the harness):
  {"cmd": "add_orders", "category": "linear", "symbol": "BTCUSDT", "count": 107}
      resting orders, limit buys of 0.001 at 20000 unless "side", "orderType", "qty", "price",
      "marketUnit" or "orderLinkId" say otherwise: a spot market order so added is one still being
      filled, listed as "New" with its qty in its marketUnit (a buy's quoteCoin by default)
  {"cmd": "set_accounts", "accounts": {"key": "secret"}}
  {"cmd": "set_check_timestamps", "value": false}
  {"cmd": "fill_copy_orders"}                  every resting copy-trading order fills
Streams (WSS on the same port, https://bybit-exchange.github.io/docs/v5/ws/connect):
  /v5/public/{linear,inverse,spot,option} and /v5/private. The login
  ({"op":"auth","args":[key, expires, signature]}) is checked here: a known
  key, an expiry in the future and the HMAC-SHA256 of "GET/realtime" +
  expires under the key's secret. Pings are answered, subscriptions
  acknowledged or refused as Bybit does (one answer per request, echoing
  "req_id"); private topics need an accepted login. Orders placed or
  cancelled through REST (one by one or all at once) emit "order" frames
  (New, then PartiallyFilled and Filled for market orders; Cancelled) to the
  account's private sessions.
Stream commands:
  {"cmd": "stream_push", "path": "/v5/public/linear", "topic": "orderbook.50.BTCUSDT", "message": {...}, "count": 1}
  {"cmd": "stream_drop", "path": "/v5/private"}      cut the connections without a close frame
  {"cmd": "stream_outage", "path": "/v5/private", "seconds": 2}  cut them and refuse new ones (503) meanwhile
  {"cmd": "stream_refuse", "topic": "tickers.BTCUSDT", "ret_msg": "..."}
  {"cmd": "stream_state"}                            sessions, their topics and every frame received
  and the scripted stream faults of harness.StreamHub.fault_command (close frame with a code, oversized
  frame, refused logins, refusals that run out, stream_accept)
Venue faults (script entries) on /v5/market/instruments-info:
  {"page_size": 2}             the default page size in place of Bybit's 500
Orders and the account (the trades are booked as Bybit would: the position,
and on the USDT wallet the fee of every fill at `fee_rate` and the realised
profit of every closing fill; on spot the coins, a buy's fee taken from the
coin bought, a sell's from the quote received):
  {"cmd": "fill_order", "orderLinkId": "..", "qty": "0.004"}  a resting order trades (all of it without qty),
      with a "position" push for linear and inverse
  {"cmd": "order_pushes", "statuses": ["Filled", "New"]}  the "order" frames of the next order placed,
                                                           in this order, in place of its usual ones
  {"cmd": "trigger_order", "orderLinkId": "..", "price": "30520"}  the market reaches a conditional order's
      trigger: Triggered, then a market one fills (at the mark, or "price"), a limit one rests as New; a
      spot one the account cannot pay for then is Cancelled
  {"cmd": "end_conditional", "orderLinkId": ".." | "orderId": "..", "status": "Deactivated" | "Rejected",
   "rejectReason": "EC_Others"}
      a conditional order waiting for its trigger ends without a fill, as CONDITIONAL_ENDS tells:
      cancelled in Bybit's app before its trigger, or triggered and refused (with that reason)
  {"cmd": "set_fee_rate", "value": "0.00055"}
  {"cmd": "set_recent_ended", "value": 1}  how many ended orders /v5/order/realtime still lists (500)
  {"cmd": "account_state"}      open orders, ended orders, positions, the USDT wallet and each coin's balance
A conditional order cancelled before its trigger (over REST too) ends
Deactivated, as docs/v5/enum.mdx says of UTA conditional orders.
Ended orders (Filled, Cancelled, Deactivated, Rejected) are kept, the 500 most recent, and
/v5/order/realtime lists them when asked by orderId or orderLinkId, as Bybit
does (openOnly is ignored then); /v5/order/history lists every ended order.
Venue faults (script entries) on /v5/order/realtime:
  {"orders_only": true}        a list asked without orderFilter holds the plain orders only, as a
                               classic account's spot list did (docs/v5/order/open-order until 2025-11)
  {"cursor_loop": true}        every page full, with the same next cursor
  {"full_page_no_cursor": true} a full page with an empty next cursor
  {"endless": true}            every page full, each naming a new next page
"""

from __future__ import annotations

import base64
import copy
import hashlib
import hmac
import json
import time
import uuid
from decimal import ROUND_DOWN, Decimal, InvalidOperation
from pathlib import Path

from aiohttp import web

from tests.fakes.harness import BODY, FAULT, SIGNATURE_OK, FakeServer, StreamHub, StreamSession, Venue, run_process

DATA = Path(__file__).parent / "data" / "bybit"

DEFAULT_ACCOUNTS = {"test-key": "test-secret", "": ""}
PRIVATE_PREFIXES = ("/v5/order/", "/v5/position/", "/v5/account/", "/contract/v3/private/")
COPY = "/contract/v3/private/copytrading"
MARK_PRICES = {"BTCUSDT": "30000", "ETHUSDT": "2000", "XRPUSDT": "0.5", "BTCUSD": "30000", "ETHUSD": "2000"}
# How a conditional order waiting for its trigger ends without a fill
# (docs/v5/enum.mdx, orderStatus): the statuses pushed, in order, and its
# cancelType. "Deactivated": "conditional order ... cancelled before they are
# triggered"; "Rejected" (a closed status) once "Triggered", the
# "instantaneous state for conditional orders from Untriggered to New", found
# the order refused, its rejectReason one of the enum's.
CONDITIONAL_ENDS = {"Deactivated": (("Deactivated",), "CancelByUser"),
                    "Rejected": (("Triggered", "Rejected"), "UNKNOWN")}
REJECT_REASONS = ("EC_Others", "EC_NoEnoughQtyToFill", "EC_NoImmediateQtyToFill", "EC_InvalidSymbolStatus",
                  "EC_ReachRiskPriceLimit", "EC_ReachMarketPriceLimit")
# The kinds of order that orderFilter names (docs/v5/order/open-order): a
# list asked without one holds every kind; spot places, cancels and cancels
# all under "Order" unless told otherwise (order/create-order, order/cancel-
# order, order/cancel-all). This fake keeps plain and conditional orders.
ORDER_FILTERS = ("Order", "StopOrder", "tpslOrder", "OcoOrder", "BidirectionalTpslOrder")
INTERVAL_MINUTES = {"1": 1, "3": 3, "5": 5, "15": 15, "30": 30, "60": 60, "120": 120, "240": 240, "360": 360,
                    "720": 720, "D": 1440, "W": 10080, "M": 43200}


# The request fields of POST /v5/order/create
# (https://bybit-exchange.github.io/docs/v5/order/create-order).
ORDER_CREATE_FIELDS = frozenset((
    "category", "symbol", "isLeverage", "side", "orderType", "qty", "marketUnit", "rpiTakerAccess",
    "slippageToleranceType", "slippageTolerance", "price", "triggerDirection", "orderFilter", "triggerPrice",
    "triggerBy", "orderIv", "timeInForce", "positionIdx", "orderLinkId", "takeProfit", "stopLoss", "tpTriggerBy",
    "slTriggerBy", "reduceOnly", "closeOnTrigger", "smpType", "mmp", "tpslMode", "tpLimitPrice", "slLimitPrice",
    "tpOrderType", "slOrderType", "bboSideType", "bboLevel"))


def now_ms() -> int:
    return int(time.time() * 1000)


def load(name: str) -> list:
    return json.loads((DATA / name).read_text())


def decimal_of(value) -> Decimal | None:
    try:
        number = Decimal(str(value))
    except (InvalidOperation, ValueError):
        return None
    return number if number.is_finite() else None


def plain(number: Decimal) -> str:
    text = format(number.normalize(), "f")
    return text


def truthy(value) -> bool | None:
    """reduceOnly and closeOnTrigger as Bybit takes them: a JSON boolean or its text."""
    if isinstance(value, bool):
        return value
    if value in ("true", "false"):
        return value == "true"
    return None


def encode_cursor(offset: int) -> str:
    return base64.urlsafe_b64encode(f"offset={offset}".encode()).decode()


def decode_cursor(cursor: str) -> int | None:
    try:
        text = base64.urlsafe_b64decode(cursor.encode()).decode()
    except (ValueError, UnicodeDecodeError):
        return None
    if not text.startswith("offset="):
        return None
    try:
        return int(text[len("offset="):])
    except ValueError:
        return None


# --- copy trading (V3) ---------------------------------------------------------
# The request fields of the copy-trading "Create Order" (Bybit's docs-legacy,
# copy trading, POST /contract/v3/private/copytrading/order/create).
COPY_ORDER_CREATE_FIELDS = frozenset((
    "side", "symbol", "orderType", "qty", "price", "takeProfit", "stopLoss", "tpTriggerBy", "slTriggerBy",
    "orderLinkId"))


def copy_symbol(venue, symbol: str) -> dict | None:
    for item in venue.copytrading_symbols:
        if item["symbol"] == symbol:
            return item
    return None

def copy_order(symbol, side, order_type, qty, price, link_id, status, exits: dict) -> dict:
    """An order of the copy-trading list as Bybit's "Get Order List" example
    shows it: take-profit and stop-loss (with their trigger kinds) only on an
    order that has them."""
    stamp = str(now_ms())
    order = {"orderId": str(uuid.uuid4()), "orderLinkId": link_id, "symbol": symbol, "price": price, "qty": qty,
             "side": side, "isIsolated": False, "leverage": "10",
             "leavesQty": "0" if status.endswith("Filled") else qty, "leavesValue": "0", "cumExecValue": "0",
             "cumExecFee": "0", "timeInForce": "GoodTillCancel", "copyTradeOrderStatus": status,
             "createdTime": stamp, "updatedTime": stamp, "orderType": order_type}
    for key, trigger in (("takeProfit", "tpTriggerBy"), ("stopLoss", "slTriggerBy")):
        if key in exits:
            order[key] = exits[key]
            order[trigger] = "LastPrice"
    return order

def copy_find(venue, body: dict, id_key: str, link_key: str) -> dict | None:
    for order in venue.copy_orders:
        if order["symbol"] != body.get("symbol"):
            continue
        if body.get(id_key) and order["orderId"] == body[id_key]:
            return order
        if body.get(link_key) and order["orderLinkId"] == body[link_key]:
            return order
    return None


class CopyTradingRoutes:
    """The V3 copy-trading routes of FakeBybit (its orders live in
    self.copy_orders)."""

    async def copy_order_create(self, request: web.Request) -> web.Response:
        if (refused := self.auth_error(request)) is not None:
            return refused
        body = self.body_json(request)
        if body is None:
            return self.fail(10001, "params error: request body is not JSON")
        unknown = sorted(set(body) - COPY_ORDER_CREATE_FIELDS)
        if unknown:
            return self.fail(10001, f"params error: unknown parameter {unknown[0]}")
        instrument = copy_symbol(self, body.get("symbol", ""))
        if instrument is None:
            return self.fail(10001, "params error: symbol invalid")
        side, order_type = body.get("side"), body.get("orderType")
        if side not in ("Buy", "Sell"):
            return self.fail(10001, "params error: side invalid")
        if order_type not in ("Market", "Limit"):
            return self.fail(10001, "params error: orderType invalid")
        if (problem := self.check_qty(instrument, body.get("qty"))) is not None:
            return self.fail(10001, problem)
        for key in ("stopLoss", "takeProfit"):
            if key in body and (not isinstance(body[key], str) or decimal_of(body[key]) is None):
                return self.fail(10001, f"params error: {key} invalid")
        price = MARK_PRICES.get(body["symbol"], "100")
        if order_type == "Limit":
            number = decimal_of(body.get("price")) if isinstance(body.get("price"), str) else None
            if number is None or number <= 0 or number % Decimal(instrument["priceFilter"]["tickSize"]) != 0:
                return self.fail(10001, "params error: price invalid")
            price = body["price"]
        link_id = body.get("orderLinkId", "")
        if link_id and any(o["orderLinkId"] == link_id for o in self.copy_orders):
            return self.fail(10001, "params error: orderLinkId is duplicate")
        status = "OpenOrderNew" if order_type == "Limit" else "OpenOrderFilled"
        order = copy_order(body["symbol"], side, order_type, body["qty"], price, link_id, status,
                           {k: body[k] for k in ("takeProfit", "stopLoss") if k in body})
        self.copy_orders.append(order)
        return self.reply({"orderId": order["orderId"], "orderLinkId": link_id})

    async def copy_order_cancel(self, request: web.Request) -> web.Response:
        if (refused := self.auth_error(request)) is not None:
            return refused
        body = self.body_json(request) or {}
        order = copy_find(self, body, "orderId", "orderLinkId")
        if order is None or order["copyTradeOrderStatus"] != "OpenOrderNew":
            return self.fail(110001, "Order does not exist")
        self.copy_orders.remove(order)
        return self.reply({"orderId": order["orderId"], "orderLinkId": order["orderLinkId"]})

    async def copy_order_close(self, request: web.Request) -> web.Response:
        if (refused := self.auth_error(request)) is not None:
            return refused
        body = self.body_json(request) or {}
        order = copy_find(self, body, "parentOrderId", "parentOrderLinkId")
        if order is None or order["copyTradeOrderStatus"] != "OpenOrderFilled":
            return self.fail(110001, "Order does not exist")
        self.copy_orders.remove(order)
        return self.reply({"orderId": str(uuid.uuid4()), "orderLinkId": ""})

    async def copy_order_list(self, request: web.Request) -> web.Response:
        if (refused := self.auth_error(request)) is not None:
            return refused
        symbol = request.query.get("symbol")
        listed = [{k: v for k, v in o.items() if k != "orderType"} for o in self.copy_orders
                  if not symbol or o["symbol"] == symbol]
        return self.reply({"list": listed})

    async def copy_position_list(self, request: web.Request) -> web.Response:
        if (refused := self.auth_error(request)) is not None:
            return refused
        wanted = request.query.get("symbol")
        sizes: dict[str, Decimal] = {}
        for order in self.copy_orders:
            if order["copyTradeOrderStatus"] == "OpenOrderFilled" and (not wanted or order["symbol"] == wanted):
                signed = Decimal(order["qty"]) if order["side"] == "Buy" else -Decimal(order["qty"])
                sizes[order["symbol"]] = sizes.get(order["symbol"], Decimal(0)) + signed
        listed = []
        for symbol, size in sizes.items():
            mark = Decimal(MARK_PRICES.get(symbol, "100"))
            listed.append({"positionIdx": "0", "positionValue": plain(abs(size) * mark), "symbol": symbol,
                           "side": "None" if size == 0 else ("Buy" if size > 0 else "Sell"), "size": plain(abs(size)),
                           "markPrice": plain(mark), "entryPrice": plain(mark), "leverage": "10", "isIsolated": False,
                           "positionMargin": plain(abs(size) * mark / 10), "occClosingFee": "0", "occFundingFee": "0",
                           "freeQty": plain(abs(size)), "cumRealisedPnl": "0", "unrealisedPnl": "0",
                           "createdTime": "1676538056258",
                           "updatedTime": str(now_ms()), "liqPrice": "", "bustPrice": ""})
        return self.reply({"list": listed})

    async def copy_wallet_balance(self, request: web.Request) -> web.Response:
        if (refused := self.auth_error(request)) is not None:
            return refused
        return self.reply({"availableBalance": "9500", "usedMargin": "500", "orderMargin": "0", "positionMargin": "500",
                           "walletBalance": "10000", "realisedPnl": "0", "unrealisedPnl": "0", "cumRealisedPnl": "0",
                           "equity": "10000", "coin": "USDT"})


class FakeBybit(CopyTradingRoutes, Venue):
    name = "bybit"
    error_keys = ("retCode",)
    private_prefixes = PRIVATE_PREFIXES
    # Where the private stream listens (a venue running it elsewhere names its own).
    private_stream_path = "/v5/private"
    # What a conditional order cancelled before its trigger ends as.
    untriggered_cancel_status = "Deactivated"

    def __init__(self) -> None:
        self.accounts: dict[str, str] = dict(DEFAULT_ACCOUNTS)
        self.check_timestamps = True
        self.streams = StreamHub()
        self.refused_topics: dict[str, str] = {}
        self.reset()

    # --- state ---------------------------------------------------------

    def reset(self) -> None:
        self.instruments = {
            "linear": load("instruments_linear.json"),
            "inverse": load("instruments_inverse.json"),
            "spot": load("instruments_spot.json"),
            "option": load("instruments_option.json"),
        }
        self.copytrading_symbols = load("copytrading_symbols.json")
        self.orders: list[dict] = []  # open orders, oldest first
        self.ended: list[dict] = []  # ended orders, newest last, at most `recent_ended`
        self.recent_ended = 500
        self.history: list[dict] = []  # every ended order, newest last (/v5/order/history)
        self.push_script: list[list[str]] = []  # statuses pushed for the next orders
        self.fee_rate = Decimal(0)
        self.copy_orders: list[dict] = []  # copy-trading orders, oldest first
        if hasattr(self, "streams"):
            self.streams.clear()
            self.refused_topics = {}
        self.positions: dict[tuple[str, str], dict] = {}
        self.wallet = {
            "accountType": "UNIFIED", "accountIMRate": "0", "accountMMRate": "0", "totalEquity": "10000",
            "totalWalletBalance": "10000", "totalMarginBalance": "10000", "totalAvailableBalance": "10000",
            "totalPerpUPL": "0", "totalInitialMargin": "0", "totalMaintenanceMargin": "0", "accountLTV": "0",
            "coin": [
                self.coin_entry("USDT", "10000", "9500"),
                self.coin_entry("BTC", "0.5", "0.5"),
            ],
        }

    @staticmethod
    def coin_entry(coin: str, wallet: str, available: str) -> dict:
        """A unified account's coin: availableToWithdraw and availableToBorrow
        are deprecated there (blank); what is not available is held as order
        margin."""
        held = plain(Decimal(wallet) - Decimal(available))
        return {"coin": coin, "equity": wallet, "usdValue": wallet, "walletBalance": wallet, "borrowAmount": "0",
                "availableToBorrow": "", "availableToWithdraw": "", "accruedInterest": "0",
                "totalOrderIM": held, "totalPositionIM": "0", "totalPositionMM": "0", "unrealisedPnl": "0",
                "cumRealisedPnl": "0", "bonus": "0", "locked": "0", "spotBorrow": "0", "collateralSwitch": True,
                "marginCollateral": True}

    def instrument(self, category: str, symbol: str) -> dict | None:
        for item in self.instruments.get(category, []):
            if item["symbol"] == symbol:
                return item
        return None

    def command(self, cmd: dict) -> dict:
        if (lagged := self.query_lag_command(cmd)) is not None:
            return lagged
        name = cmd.get("cmd")
        if name == "add_orders":
            order_type = cmd.get("orderType", "Limit")
            for _ in range(int(cmd.get("count", 1))):
                order = self.new_order(cmd.get("category", "linear"), cmd.get("symbol", "BTCUSDT"),
                                       cmd.get("side", "Buy"), order_type, cmd.get("qty", "0.001"),
                                       "0" if order_type == "Market" else cmd.get("price", "20000"),
                                       "IOC" if order_type == "Market" else "GTC", False,
                                       cmd.get("orderLinkId", ""), 0, market_unit=cmd.get("marketUnit", ""))
                self.orders.append(order)
            return {"open_orders": len(self.orders)}
        if name == "set_accounts":
            self.accounts = dict(cmd["accounts"])
            return {}
        if name == "set_check_timestamps":
            self.check_timestamps = bool(cmd["value"])
            return {}
        if name == "open_orders":
            return {"orders": self.orders}
        fault = self.streams.fault_command(cmd, self.refused_topics)
        if fault is not None:
            return fault
        if name == "stream_push":
            reached = self.streams.push(cmd["path"], cmd["topic"], cmd["message"], int(cmd.get("count", 1)))
            return {"reached": reached}
        if name == "stream_drop":
            return {"dropped": self.streams.drop(cmd.get("path"))}
        if name == "stream_outage":
            return {"dropped": self.streams.outage(cmd.get("path", self.private_stream_path), float(cmd["seconds"]))}
        if name == "fill_order":
            return self.fill_resting(cmd)
        if name == "trigger_order":
            return self.trigger_resting(cmd)
        if name == "end_conditional":
            return self.end_conditional(cmd)
        if name == "order_pushes":
            self.push_script.append([str(status) for status in cmd["statuses"]])
            return {}
        if name == "set_recent_ended":
            self.recent_ended = int(cmd["value"])
            del self.ended[:-self.recent_ended]
            return {}
        if name == "set_fee_rate":
            self.fee_rate = Decimal(str(cmd["value"]))
            return {}
        if name == "account_state":
            usdt = next(c for c in self.wallet["coin"] if c["coin"] == "USDT")
            return {"orders": [self.visible(o) for o in self.orders], "ended": [self.visible(o) for o in self.ended],
                    "positions": {f"{cat}:{symbol}": {"size": plain(p["size"]), "avg": plain(p["avg"])}
                                  for (cat, symbol), p in self.positions.items() if p["size"] != 0},
                    "wallet": usdt["walletBalance"],
                    "coins": {c["coin"]: c["walletBalance"] for c in self.wallet["coin"]}}
        if name == "stream_refuse":
            self.refused_topics[cmd["topic"]] = str(cmd.get("ret_msg", f"error:handler not found,topic:{cmd['topic']}"))
            return {}
        if name == "stream_state":
            return {"sessions": self.streams.state(), "received": self.streams.received,
                    "connections": self.streams.connections}
        if name == "copy_orders":
            return {"orders": self.copy_orders}
        if name == "fill_copy_orders":
            # Every resting copy-trading order fills, as the market reaching it would.
            for order in self.copy_orders:
                order["copyTradeOrderStatus"] = "OpenOrderFilled"
            return {"orders": len(self.copy_orders)}
        raise KeyError(f"unknown command {name!r}")

    # --- envelope and errors ---------------------------------------------

    @staticmethod
    def envelope(result, ret_code: int = 0, ret_msg: str = "OK") -> dict:
        return {"retCode": ret_code, "retMsg": ret_msg, "result": result, "retExtInfo": {}, "time": now_ms()}

    def error_body(self, fault: dict) -> dict:
        return self.envelope({}, int(fault.get("retCode", 10001)), str(fault.get("retMsg", "error")))

    def fault_headers(self, fault: dict) -> dict:
        if "limit_reset_in_ms" in fault:
            return {"X-Bapi-Limit-Reset-Timestamp": str(now_ms() + int(fault["limit_reset_in_ms"]))}
        return {}

    def reply(self, result, ret_code: int = 0, ret_msg: str = "OK") -> web.Response:
        return web.json_response(self.envelope(result, ret_code, ret_msg),
                                 headers={"X-Bapi-Limit": "10", "X-Bapi-Limit-Status": "9",
                                          "X-Bapi-Limit-Reset-Timestamp": str(now_ms() + 1000)})

    def fail(self, ret_code: int, ret_msg: str) -> web.Response:
        return self.reply({}, ret_code, ret_msg)

    # --- authentication ------------------------------------------------

    def payload(self, request: web.Request, body: str) -> str:
        return body if request.method in ("POST", "PUT", "PATCH") else request.rel_url.raw_query_string

    def verify(self, request: web.Request, body: str) -> bool | None:
        key = request.headers.get("X-BAPI-API-KEY")
        sign = request.headers.get("X-BAPI-SIGN")
        if key is None and sign is None:
            return None
        secret = self.accounts.get(key) if key is not None else None
        if secret is None:
            return None  # no key to check against; private routes refuse it as unknown
        if sign is None:
            return False
        stamp = request.headers.get("X-BAPI-TIMESTAMP", "")
        window = request.headers.get("X-BAPI-RECV-WINDOW", "5000")
        origin = f"{stamp}{key}{window}{self.payload(request, body)}"
        expected = hmac.new(secret.encode(), origin.encode(), hashlib.sha256).hexdigest()
        return hmac.compare_digest(expected, sign)

    def auth_error(self, request: web.Request) -> web.Response | None:
        private = request.path.startswith(self.private_prefixes)
        key = request.headers.get("X-BAPI-API-KEY")
        if private and (key is None or key not in self.accounts):
            return self.fail(10003, "API key is invalid.")
        if request[SIGNATURE_OK] is False:
            stamp = request.headers.get("X-BAPI-TIMESTAMP", "")
            window = request.headers.get("X-BAPI-RECV-WINDOW", "5000")
            origin = f"{stamp}{key}{window}{self.payload(request, request[BODY])}"
            return self.fail(10004, f"error sign! origin_string[{origin}]")
        if private and self.check_timestamps:
            stamp = request.headers.get("X-BAPI-TIMESTAMP", "")
            window = request.headers.get("X-BAPI-RECV-WINDOW", "5000")
            if not stamp.isdigit() or not window.isdigit():
                return self.fail(10002, "invalid request, please check your timestamp or recv_window param")
            server = now_ms()
            if not (server - int(window) <= int(stamp) < server + 1000):
                return self.fail(10002, "invalid request, please check your server timestamp or recv_window param. "
                                        f"req_timestamp[{stamp}],server_timestamp[{server}],recv_window[{window}]")
        return None

    @staticmethod
    def body_json(request: web.Request) -> dict | None:
        try:
            value = json.loads(request[BODY] or "{}")
        except json.JSONDecodeError:
            return None
        return value if isinstance(value, dict) else None

    # --- routes --------------------------------------------------------

    @staticmethod
    def pushed_order(row: dict) -> dict:
        """An order as the "order" topic pushes it (a venue leaving fields out trims it)."""
        return row

    def add_contract_routes(self, app: web.Application, prefix: str) -> None:
        """The V5 trading routes under `prefix` (a venue that documents the
        same interface elsewhere names its own prefix and handlers)."""
        app.router.add_get(f"{prefix}/market/instruments-info", self.instruments_info)
        app.router.add_post(f"{prefix}/order/create", self.order_create)
        app.router.add_post(f"{prefix}/order/amend", self.order_amend)
        app.router.add_post(f"{prefix}/order/cancel", self.order_cancel)
        app.router.add_post(f"{prefix}/order/cancel-all", self.order_cancel_all)
        app.router.add_get(f"{prefix}/order/realtime", self.open_orders_route)
        app.router.add_get(f"{prefix}/order/history", self.order_realtime)
        app.router.add_get(f"{prefix}/position/list", self.position_list)
        app.router.add_get(f"{prefix}/account/wallet-balance", self.wallet_route)

    async def open_orders_route(self, request: web.Request) -> web.Response:
        return await self.order_realtime(request)

    async def wallet_route(self, request: web.Request) -> web.Response:
        return await self.wallet_balance(request)

    def add_routes(self, app: web.Application) -> None:
        self.add_contract_routes(app, "/v5")
        app.router.add_get("/v5/market/kline", self.kline)
        app.router.add_get("/contract/v3/public/copytrading/symbol/list", self.copytrading_symbol_list)
        app.router.add_get("/v5/public/{category}", self.public_stream)
        app.router.add_get("/v5/private", self.private_stream)
        app.router.add_post(f"{COPY}/order/create", self.copy_order_create)
        app.router.add_post(f"{COPY}/order/cancel", self.copy_order_cancel)
        app.router.add_post(f"{COPY}/order/close", self.copy_order_close)
        app.router.add_get(f"{COPY}/order/list", self.copy_order_list)
        app.router.add_get(f"{COPY}/position/list", self.copy_position_list)
        app.router.add_get(f"{COPY}/wallet/balance", self.copy_wallet_balance)

    # GET /v5/market/instruments-info
    async def instruments_info(self, request: web.Request) -> web.Response:
        if (refused := self.auth_error(request)) is not None:
            return refused
        category = request.query.get("category")
        if category not in self.instruments:
            return self.fail(10001, "params error: category invalid")
        items = self.instruments[category]
        if "symbol" in request.query:
            items = [i for i in items if i["symbol"] == request.query["symbol"]]
        if "baseCoin" in request.query:
            items = [i for i in items if i["baseCoin"] == request.query["baseCoin"]]
        if category == "spot":
            # Spot has no pages: limit and cursor are not read.
            return self.reply({"category": category, "list": items})
        # Bybit's default page holds 500; a script's page_size stands in for
        # it, so that a test needs no 500 instruments to see a second page.
        limit = request.query.get("limit", str(request[FAULT].get("page_size", 500)))
        if not limit.isdigit() or not 1 <= int(limit) <= 1000:
            return self.fail(10001, "params error: limit invalid")
        offset = 0
        if request.query.get("cursor"):
            decoded = decode_cursor(request.query["cursor"])
            if decoded is None:
                return self.fail(10001, "params error: cursor invalid")
            offset = decoded
        page = items[offset:offset + int(limit)]
        more = offset + int(limit) < len(items)
        return self.reply({"category": category, "list": page,
                           "nextPageCursor": encode_cursor(offset + int(limit)) if more else ""})

    # GET /contract/v3/public/copytrading/symbol/list
    async def copytrading_symbol_list(self, request: web.Request) -> web.Response:
        return web.json_response({"retCode": 0, "retMsg": "success", "result": {"list": self.copytrading_symbols},
                                  "retExtInfo": None, "time": now_ms()})

    # GET /v5/market/kline
    async def kline(self, request: web.Request) -> web.Response:
        if (refused := self.auth_error(request)) is not None:
            return refused
        q = request.query
        category = q.get("category", "linear")
        symbol = q.get("symbol", "")
        if self.instrument(category, symbol) is None:
            return self.fail(10001, "params error: symbol invalid")
        minutes = INTERVAL_MINUTES.get(q.get("interval", ""))
        if minutes is None:
            return self.fail(10001, "params error: interval invalid")
        limit = int(q.get("limit", "200"))
        if not 1 <= limit <= 1000:
            return self.fail(10001, "params error: limit invalid")
        step = minutes * 60_000
        end = int(q["end"]) if "end" in q else now_ms()
        start = int(q["start"]) if "start" in q else end - step * limit
        first = -(-start // step) * step
        starts = list(range(first, end + 1, step))[-limit:]
        rows = []
        for t in reversed(starts):  # newest first, as Bybit lists them
            base = Decimal(30000) + Decimal((t // step) % 500)
            rows.append([str(t), plain(base), plain(base + 25), plain(base - 25), plain(base + 5),
                         plain(Decimal("1.5") + Decimal((t // step) % 7)), plain(base * 3)])
        return self.reply({"symbol": symbol, "category": category, "list": rows})

    # --- orders ----------------------------------------------------------

    def new_order(self, category, symbol, side, order_type, qty, price, tif, reduce_only, link_id, trigger_direction,
                  trigger_price="", market_unit="") -> dict:
        stamp = str(now_ms())
        order = {
            "orderId": str(uuid.uuid4()), "orderLinkId": link_id, "blockTradeId": "", "symbol": symbol,
            "price": price, "qty": qty, "side": side, "isLeverage": "", "positionIdx": 0, "orderStatus": "New",
            "cancelType": "UNKNOWN", "rejectReason": "EC_NoError", "avgPrice": "", "leavesQty": qty,
            "leavesValue": "0", "cumExecQty": "0", "cumExecValue": "0", "cumExecFee": "0", "timeInForce": tif,
            "orderType": order_type, "stopOrderType": "", "orderIv": "", "triggerPrice": trigger_price,
            "takeProfit": "", "stopLoss": "", "tpTriggerBy": "", "slTriggerBy": "",
            "triggerDirection": trigger_direction, "triggerBy": "", "lastPriceOnCreated": "",
            "reduceOnly": reduce_only, "closeOnTrigger": False, "smpType": "None", "smpGroup": 0, "smpOrderId": "",
            "tpslMode": "", "tpLimitPrice": "", "slLimitPrice": "", "placeType": "", "createdTime": stamp,
            "updatedTime": stamp, "_category": category, "_filter": "Order",
        }
        if category == "spot":
            # cumExecFee and feeCurrency are deprecated for spot: cumFeeDetail
            # tells the fee. A market order's unit; the last price when placed.
            del order["cumExecFee"]
            mark = MARK_PRICES.get(symbol, "100")
            order.update(cumFeeDetail={}, basePrice=mark, lastPriceOnCreated=mark,
                         marketUnit=(market_unit or ("quoteCoin" if side == "Buy" else "baseCoin"))
                         if order_type == "Market" else "")
        return order

    @staticmethod
    def visible(order: dict) -> dict:
        return {k: v for k, v in order.items() if not k.startswith("_")}

    def find_order(self, category: str, body: dict, order_filter: str | None = None) -> dict | None:
        """An open order by orderId or orderLinkId; with `order_filter`, only
        among the orders of that kind."""
        for order in self.orders:
            if order["_category"] != category or order["symbol"] != body.get("symbol"):
                continue
            if order_filter is not None and order["_filter"] != order_filter:
                continue
            if body.get("orderId") and order["orderId"] == body["orderId"]:
                return order
            if body.get("orderLinkId") and order["orderLinkId"] == body["orderLinkId"]:
                return order
        return None

    def check_qty(self, instrument: dict, qty) -> str | None:
        lot = instrument["lotSizeFilter"]
        number = decimal_of(qty) if isinstance(qty, str) else None
        if number is None:
            return "params error: qty invalid"
        if number < Decimal(lot["minOrderQty"]) or number > Decimal(lot["maxOrderQty"]):
            return "The number of contracts exceeds minimum limit allowed"
        if number % Decimal(lot["qtyStep"]) != 0:
            return "Qty invalid"
        return None

    @staticmethod
    def check_spot_qty(instrument: dict, body: dict) -> str | None:
        """A spot qty as Bybit checks it today: the order value in the quote
        coin for a market buy (unless marketUnit is baseCoin), else the base
        quantity; the value at least minOrderAmt (a market order valued at
        the mark), the base quantity at most maxLimitOrderQty (five times
        that post-only) or maxMarketOrderQty."""
        lot = instrument["lotSizeFilter"]
        qty = body.get("qty")
        number = decimal_of(qty) if isinstance(qty, str) else None
        if number is None or number <= 0:
            return "params error: qty invalid"
        market = body.get("orderType") == "Market"
        in_quote = market and body.get("side") == "Buy" and body.get("marketUnit", "quoteCoin") == "quoteCoin"
        if number % Decimal(lot["quotePrecision" if in_quote else "basePrecision"]) != 0:
            return "Order quantity has too many decimals."
        mark = Decimal(MARK_PRICES.get(instrument["symbol"], "100"))
        price = decimal_of(body.get("price")) if not market and isinstance(body.get("price"), str) else mark
        base, value = (number / mark, number) if in_quote else (number, number * (price or mark))
        if value < Decimal(lot["minOrderAmt"]):
            return "Order value exceeded lower limit."
        if market:
            most = Decimal(lot["maxMarketOrderQty"])
        else:
            most = Decimal(lot["maxLimitOrderQty"]) * (5 if body.get("timeInForce") == "PostOnly" else 1)
        if base > most:
            return "Order quantity exceeded upper limit."
        return None

    def move_position(self, category: str, symbol: str, side: str, qty: Decimal, price: Decimal | None = None) -> None:
        position = self.positions.setdefault((category, symbol), {"size": Decimal(0), "avg": Decimal(0)})
        signed = qty if side == "Buy" else -qty
        mark = price if price is not None else Decimal(MARK_PRICES.get(symbol, "100"))
        new_size = position["size"] + signed
        if new_size == 0:
            position.update(size=Decimal(0), avg=Decimal(0))
        elif position["size"] == 0 or (position["size"] > 0) == (signed > 0):
            total = abs(position["size"]) + abs(signed)
            position["avg"] = (position["avg"] * abs(position["size"]) + mark * abs(signed)) / total
            position["size"] = new_size
        else:
            position["size"] = new_size

    def book_fill(self, category: str, order: dict, qty: Decimal, price: Decimal) -> None:
        """One fill of `order`: the position moves (on spot, the coins), the
        order's executed quantities grow, and the USDT wallet pays the fee
        and takes the realised profit of the part that closes a position."""
        if category == "spot":
            self.book_spot_part(order, qty, price)
            return
        position = self.positions.get((category, order["symbol"]), {"size": Decimal(0), "avg": Decimal(0)})
        signed = qty if order["side"] == "Buy" else -qty
        realised = Decimal(0)
        if position["size"] != 0 and (position["size"] > 0) != (signed > 0):
            closing = min(abs(signed), abs(position["size"]))
            direction = 1 if position["size"] > 0 else -1
            realised = closing * (price - position["avg"]) * direction
        self.move_position(category, order["symbol"], order["side"], qty, price)
        executed = Decimal(order["cumExecQty"]) + qty
        value = Decimal(order["cumExecValue"]) + qty * price
        fee = qty * price * self.fee_rate
        order.update(cumExecQty=plain(executed), cumExecValue=plain(value), avgPrice=plain(value / executed),
                     leavesQty=plain(Decimal(order["qty"]) - executed), updatedTime=str(now_ms()))
        order["cumExecFee"] = plain(Decimal(order["cumExecFee"]) + fee)
        if category == "linear":  # USDT-settled
            usdt = next(c for c in self.wallet["coin"] if c["coin"] == "USDT")
            usdt["walletBalance"] = plain(Decimal(usdt["walletBalance"]) + realised - fee)

    def coin(self, name: str) -> dict:
        found = next((c for c in self.wallet["coin"] if c["coin"] == name), None)
        if found is None:
            found = self.coin_entry(name, "0", "0")
            self.wallet["coin"].append(found)
        return found

    def spot_fill(self, order: dict, price: Decimal | None = None) -> tuple[Decimal, Decimal, Decimal, str]:
        """A spot market order's fill at the mark (or `price`): base
        quantity, price, fee and the fee's coin. A market buy's qty is its
        value in the quote coin; the fee of a buy is taken from the base coin
        bought, of a sell from the quote coin received (docs/v5/enum "Spot
        fee currency instruction", a positive fee rate)."""
        if price is None:
            price = Decimal(MARK_PRICES.get(order["symbol"], "100"))
        instrument = self.instrument("spot", order["symbol"])
        step = Decimal(instrument["lotSizeFilter"]["basePrecision"])
        qty = Decimal(order["qty"])
        if order["side"] == "Buy":
            base = qty if order.get("marketUnit") == "baseCoin" else (qty / price).quantize(step, rounding=ROUND_DOWN)
            return base, price, base * self.fee_rate, instrument["baseCoin"]
        return qty, price, qty * price * self.fee_rate, instrument["quoteCoin"]

    def spot_affordable(self, order: dict, price: Decimal | None = None) -> bool:
        instrument = self.instrument("spot", order["symbol"])
        base, price, _, _ = self.spot_fill(order, price)
        if order["side"] == "Buy":
            return Decimal(self.coin(instrument["quoteCoin"])["walletBalance"]) >= base * price
        return Decimal(self.coin(instrument["baseCoin"])["walletBalance"]) >= base

    def move_coins(self, order: dict, base: Decimal, price: Decimal, fee: Decimal, fee_coin: str) -> None:
        """A spot fill of `base` at `price`: the coins change hands and the fee leaves its coin."""
        instrument = self.instrument("spot", order["symbol"])
        sign = 1 if order["side"] == "Buy" else -1
        for name, change in ((instrument["baseCoin"], sign * base), (instrument["quoteCoin"], -sign * base * price),
                             (fee_coin, -fee)):
            entry = self.coin(name)
            wallet = plain(Decimal(entry["walletBalance"]) + change)
            entry.update(walletBalance=wallet, equity=wallet, usdValue=wallet)

    def book_spot_fill(self, order: dict, price: Decimal | None = None) -> None:
        base, price, fee, fee_coin = self.spot_fill(order, price)
        self.move_coins(order, base, price, fee, fee_coin)
        order.update(cumExecQty=plain(base), cumExecValue=plain(base * price), avgPrice=plain(price),
                     cumFeeDetail={fee_coin: plain(fee)} if fee else {}, leavesQty="0", updatedTime=str(now_ms()))

    def book_spot_part(self, order: dict, qty: Decimal, price: Decimal) -> None:
        """A fill of `qty` base coins of a spot order resting in the base
        coin (a limit order), at `price`; a buy's fee in the coin bought, a
        sell's in the quote received."""
        instrument = self.instrument("spot", order["symbol"])
        buy = order["side"] == "Buy"
        fee_coin = instrument["baseCoin"] if buy else instrument["quoteCoin"]
        fee = qty * self.fee_rate * (1 if buy else price)
        self.move_coins(order, qty, price, fee, fee_coin)
        executed = Decimal(order["cumExecQty"]) + qty
        value = Decimal(order["cumExecValue"]) + qty * price
        order.update(cumExecQty=plain(executed), cumExecValue=plain(value), avgPrice=plain(value / executed),
                     leavesQty=plain(Decimal(order["qty"]) - executed), updatedTime=str(now_ms()))
        if fee:
            detail = order["cumFeeDetail"]
            detail[fee_coin] = plain(Decimal(detail.get(fee_coin, "0")) + fee)

    def cancelled_status(self, order: dict) -> str:
        """What a cancel ends the order as: a conditional one still waiting for its trigger is deactivated."""
        return self.untriggered_cancel_status if order["orderStatus"] == "Untriggered" else "Cancelled"

    def end_order(self, order: dict, status: str) -> None:
        order.update(orderStatus=status, updatedTime=str(now_ms()))
        if order in self.orders:
            self.orders.remove(order)
        self.ended.append(order)
        del self.ended[:-self.recent_ended]
        self.history.append(order)

    def fill_resting(self, cmd: dict) -> dict:
        order = next((o for o in self.orders if o["orderLinkId"] == cmd.get("orderLinkId")
                      or o["orderId"] == cmd.get("orderId")), None)
        if order is None:
            raise KeyError("no such open order")
        leaves = Decimal(order["leavesQty"])
        qty = min(Decimal(str(cmd["qty"])), leaves) if "qty" in cmd else leaves
        self.book_fill(order["_category"], order, qty, Decimal(order["price"]))
        done = Decimal(order["leavesQty"]) == 0
        if done:
            self.end_order(order, "Filled")
        else:
            order["orderStatus"] = "PartiallyFilled"
        sent = self.emit_orders(order.get("_key"), order["_category"], order, ["Filled" if done else "PartiallyFilled"])
        if order["_category"] in ("linear", "inverse"):
            self.emit_position(order.get("_key"), order["_category"], order["symbol"])
        return {"status": order["orderStatus"], "cumExecQty": order["cumExecQty"], "pushed": sent}

    # POST /v5/order/create
    async def order_create(self, request: web.Request) -> web.Response:
        if (refused := self.auth_error(request)) is not None:
            return refused
        body = self.body_json(request)
        if body is None:
            return self.fail(10001, "params error: request body is not JSON")
        unknown = sorted(set(body) - ORDER_CREATE_FIELDS)
        if unknown:
            return self.fail(10001, f"params error: unknown parameter {unknown[0]}")
        for key in ("positionIdx", "isLeverage", "triggerDirection"):
            if key in body and (not isinstance(body[key], int) or isinstance(body[key], bool)):
                return self.fail(10001, f"params error: {key} must be an integer")
        category = body.get("category")
        if category not in ("linear", "inverse", "spot", "option"):
            return self.fail(10001, "params error: category invalid")
        instrument = self.instrument(category, body.get("symbol", ""))
        if instrument is None:
            return self.fail(10001, "params error: symbol invalid")
        side = body.get("side")
        if side not in ("Buy", "Sell"):
            return self.fail(10001, "params error: side invalid")
        order_type = body.get("orderType")
        if order_type not in ("Market", "Limit"):
            return self.fail(10001, "params error: OrderType invalid")
        conditional = False
        if category == "spot":
            order_filter = body.get("orderFilter", "Order")
            if order_filter not in ORDER_FILTERS:
                return self.fail(10001, "params error: orderFilter invalid")
            if order_filter not in ("Order", "StopOrder"):
                return self.fail(10001, f"params error: orderFilter {order_filter} is not served by this fake")
            # A conditional order's trigger; a plain one has none.
            conditional = order_filter == "StopOrder"
            trigger = body.get("triggerPrice")
            if conditional and (not isinstance(trigger, str) or (decimal_of(trigger) or 0) <= 0):
                return self.fail(10001, "params error: triggerPrice invalid")
            if not conditional and "triggerPrice" in body:
                return self.fail(10001, "params error: triggerPrice needs orderFilter StopOrder")
            problem = self.check_spot_qty(instrument, body)
            if body.get("marketUnit", "quoteCoin") not in ("baseCoin", "quoteCoin"):
                return self.fail(10001, "params error: marketUnit invalid")
            if body.get("isLeverage", 0) not in (0, 1):
                return self.fail(10001, "params error: isLeverage invalid")
        else:
            problem = self.check_qty(instrument, body.get("qty"))
            # A linear or inverse conditional order: its triggerPrice a price
            # text above 0, its triggerDirection 1 (rise) or 2 (fall).
            if "triggerPrice" in body:
                trigger = body["triggerPrice"]
                if not isinstance(trigger, str) or (decimal_of(trigger) or 0) <= 0:
                    return self.fail(10001, "params error: triggerPrice invalid")
                if body.get("triggerDirection") not in (1, 2):
                    return self.fail(10001, "params error: triggerDirection invalid")
        if problem is not None:
            return self.fail(10001, problem)
        if category == "option" and not body.get("orderLinkId"):
            return self.fail(10001, "params error: orderLinkId is required for options")
        reduce_only = truthy(body.get("reduceOnly", False))
        if reduce_only is None:
            return self.fail(10001, "params error: reduceOnly invalid")
        tif = body.get("timeInForce", "GTC")
        if tif not in ("GTC", "IOC", "FOK", "PostOnly"):
            return self.fail(10001, "params error: timeInForce invalid")
        price = ""
        if order_type == "Limit":
            number = decimal_of(body.get("price")) if isinstance(body.get("price"), str) else None
            if number is None or number <= 0:
                return self.fail(10001, "params error: price invalid")
            if number % Decimal(instrument["priceFilter"]["tickSize"]) != 0:
                return self.fail(10001, "params error: price invalid")
            price = body["price"]
        link_id = body.get("orderLinkId", "")
        if link_id and any(o["orderLinkId"] == link_id for o in self.orders):
            return self.fail(110072, "OrderLinkedID is duplicate")
        trigger_price = body.get("triggerPrice", "")
        order = self.new_order(category, body["symbol"], side, order_type, body["qty"], price or "0", tif,
                               reduce_only, link_id, int(body.get("triggerDirection", 0) or 0),
                               str(trigger_price), str(body.get("marketUnit", "")))
        key = request.headers.get("X-BAPI-API-KEY")
        order["_key"] = key
        script = self.push_script.pop(0) if self.push_script else None
        if conditional:
            # A spot conditional order holds no coins until its trigger
            # (order/create-order, orderFilter): it waits untriggered.
            order.update(orderStatus="Untriggered", stopOrderType="Stop", _filter="StopOrder")
            self.orders.append(order)
            self.emit_orders(key, category, order, script if script is not None else ["Untriggered"])
        elif order_type == "Market" and category == "spot":
            # Filled at once; spot keeps no position, the coins move.
            if not self.spot_affordable(order):
                return self.fail(170131, "Balance insufficient ")
            self.emit_orders(key, category, order, script if script is not None else ["New", "PartiallyFilled", "Filled"])
            self.book_spot_fill(order)
            self.end_order(order, "Filled")
        elif order_type == "Market" and not trigger_price:
            pushes = script if script is not None else ["New", "PartiallyFilled", "Filled"]
            self.emit_orders(key, category, order, pushes)
            mark = Decimal(MARK_PRICES.get(body["symbol"], "100"))
            self.book_fill(category, order, Decimal(body["qty"]), mark)
            self.end_order(order, "Filled")
        elif trigger_price:
            # A conditional order waits untriggered until the market reaches
            # its trigger (docs/v5/enum#orderstatus).
            order.update(orderStatus="Untriggered", stopOrderType="Stop", _filter="StopOrder")
            self.orders.append(order)
            self.emit_orders(key, category, order, script if script is not None else ["Untriggered"])
        else:
            self.orders.append(order)
            self.emit_orders(key, category, order, script if script is not None else ["New"])
        return self.reply({"orderId": order["orderId"], "orderLinkId": link_id})

    def untriggered(self, cmd: dict) -> dict:
        order = next((o for o in self.orders if o["orderStatus"] == "Untriggered"
                      and (o["orderLinkId"] == cmd.get("orderLinkId") or o["orderId"] == cmd.get("orderId"))), None)
        if order is None:
            raise KeyError("no such untriggered order")
        return order

    def end_conditional(self, cmd: dict) -> dict:
        """A conditional order ends without a fill, by itself (CONDITIONAL_ENDS)."""
        status = str(cmd["status"])
        if status not in CONDITIONAL_ENDS:
            raise KeyError(f"a conditional order does not end {status!r}; it ends one of {sorted(CONDITIONAL_ENDS)}")
        reason = str(cmd.get("rejectReason", "EC_Others"))
        if status == "Rejected" and reason not in REJECT_REASONS:
            raise KeyError(f"{reason!r} is no rejectReason of docs/v5/enum.mdx this fake tells")
        order = self.untriggered(cmd)
        steps, cancel_type = CONDITIONAL_ENDS[status]
        order["cancelType"] = cancel_type
        if status == "Rejected":
            order["rejectReason"] = reason
        pushed = 0
        for step in steps[:-1]:
            order["orderStatus"] = step
            pushed += self.emit_orders(order.get("_key"), order["_category"], order, [step])
        self.end_order(order, status)
        pushed += self.emit_orders(order.get("_key"), order["_category"], order, [status])
        return {"status": status, "pushed": pushed, "order": self.visible(order)}

    def trigger_resting(self, cmd: dict) -> dict:
        """The market reached a conditional order's trigger: it is Triggered,
        then a market one fills at once at the mark (or `price`), a limit one
        rests as New at its price. A spot one takes its coins only now; one
        the account cannot pay for is cancelled (order/create-order, "How to
        create a conditional order")."""
        order = self.untriggered(cmd)
        key, category = order.get("_key"), order["_category"]
        order.update(orderStatus="Triggered", updatedTime=str(now_ms()))
        if order["orderType"] == "Limit":
            order["orderStatus"] = "New"
            sent = self.emit_orders(key, category, order, ["Triggered", "New"])
            return {"status": "New", "pushed": sent}
        price = Decimal(str(cmd.get("price", MARK_PRICES.get(order["symbol"], "100"))))
        pushed = self.emit_orders(key, category, order, ["Triggered"])
        if category == "spot":
            if not self.spot_affordable(order, price):
                self.end_order(order, "Cancelled")
                pushed += self.emit_orders(key, category, order, ["Cancelled"])
                return {"status": "Cancelled", "pushed": pushed}
            self.book_spot_fill(order, price)
        else:
            self.book_fill(category, order, Decimal(order["leavesQty"]), price)
        self.end_order(order, "Filled")
        pushed += self.emit_orders(key, category, order, ["Filled"])
        if category in ("linear", "inverse"):
            self.emit_position(key, category, order["symbol"])
        return {"status": "Filled", "pushed": pushed}

    # POST /v5/order/amend
    async def order_amend(self, request: web.Request) -> web.Response:
        if (refused := self.auth_error(request)) is not None:
            return refused
        body = self.body_json(request) or {}
        category = body.get("category")
        order = self.find_order(category, body)
        if order is None:
            return self.fail(110001, "Order does not exist")
        instrument = self.instrument(category, order["symbol"])
        if "qty" in body:
            if (problem := self.check_qty(instrument, body["qty"])) is not None:
                return self.fail(10001, problem)
            order["qty"] = order["leavesQty"] = body["qty"]
        if "price" in body:
            order["price"] = body["price"]
        order["updatedTime"] = str(now_ms())
        return self.reply({"orderId": order["orderId"], "orderLinkId": order["orderLinkId"]})

    # POST /v5/order/cancel
    async def order_cancel(self, request: web.Request) -> web.Response:
        if (refused := self.auth_error(request)) is not None:
            return refused
        body = self.body_json(request) or {}
        if not body.get("orderId") and not body.get("orderLinkId"):
            return self.fail(10001, "params error: orderId or orderLinkId is required")
        category = body.get("category")
        # Spot cancels the kind its orderFilter names, a plain order unless told.
        spot = category == "spot"
        if spot and body.get("orderFilter", "Order") not in ORDER_FILTERS:
            return self.fail(10001, "params error: orderFilter invalid")
        order = self.find_order(category, body, body.get("orderFilter", "Order") if spot else None)
        if order is None:
            # docs/v5/error: spot's own code.
            return self.fail(170213, "Order does not exist.") if spot else self.fail(110001, "Order does not exist")
        ended = self.cancelled_status(order)
        order["cancelType"] = "CancelByUser"
        self.end_order(order, ended)
        self.emit_orders(request.headers.get("X-BAPI-API-KEY"), body.get("category"), order, [ended])
        return self.reply({"orderId": order["orderId"], "orderLinkId": order["orderLinkId"]})

    # POST /v5/order/cancel-all
    async def order_cancel_all(self, request: web.Request) -> web.Response:
        if (refused := self.auth_error(request)) is not None:
            return refused
        body = self.body_json(request) or {}
        category = body.get("category")
        if category in ("linear", "inverse") and not (body.get("symbol") or body.get("baseCoin")
                                                       or body.get("settleCoin")):
            return self.fail(10001, "Missing some parameters that must be filled in, symbol or settleCoin or "
                                    "baseCoin")
        kind = body.get("orderFilter", "Order") if category == "spot" else body.get("orderFilter")
        cancelled = [o for o in self.orders if o["_category"] == category
                     and (not body.get("symbol") or o["symbol"] == body["symbol"])
                     and (kind is None or o["_filter"] == kind)]
        for order in cancelled:
            ended = self.cancelled_status(order)
            order["cancelType"] = "CancelByUser"
            self.end_order(order, ended)
            self.emit_orders(request.headers.get("X-BAPI-API-KEY"), category, order, [ended])
        return self.reply({"list": [{"orderId": o["orderId"], "orderLinkId": o["orderLinkId"]} for o in cancelled],
                           "success": "1"})

    def page_window(self, q) -> tuple[int, int] | web.Response:
        """The order lists' `limit` (1-50, 20 by default) and the offset their cursor names."""
        limit_text = q.get("limit", "20")
        if not limit_text.isdigit() or not 1 <= int(limit_text) <= 50:
            return self.fail(10001, "params error: limit invalid")
        offset = 0
        if q.get("cursor"):
            decoded = decode_cursor(q["cursor"])
            if decoded is None:
                return self.fail(10001, "params error: cursor invalid")
            offset = decoded
        return int(limit_text), offset

    # GET /v5/order/realtime, and GET /v5/order/history (every ended order,
    # newest first)
    async def order_realtime(self, request: web.Request) -> web.Response:
        if (refused := self.auth_error(request)) is not None:
            return refused
        q = request.query
        category = q.get("category")
        if category not in ("linear", "inverse", "spot", "option"):
            return self.fail(10001, "params error: category invalid")
        history = request.path.endswith("/order/history")
        # https://bybit-exchange.github.io/docs/v5/order/open-order: "For
        # linear, either symbol, baseCoin, settleCoin is required".
        if not history and category == "linear" and not (
                q.get("symbol") or q.get("baseCoin") or q.get("settleCoin")):
            return self.fail(10001, "Missing some parameters that must be filled in, symbol or settleCoin or "
                                    "baseCoin")
        window = self.page_window(q)
        if isinstance(window, web.Response):
            return window
        limit, offset = window
        order_filter = q.get("orderFilter")
        if order_filter is not None and order_filter not in ORDER_FILTERS:
            return self.fail(10001, "params error: orderFilter invalid")
        if order_filter is None and request[FAULT].get("orders_only"):
            order_filter = "Order"
        if history:
            pool = list(reversed(self.history))
        elif q.get("orderId") or q.get("orderLinkId"):
            # Asked by id, Bybit also lists the order once it has ended.
            pool = self.orders + list(reversed(self.ended))
        else:
            pool = self.orders
        orders = [o for o in pool if o["_category"] == category and order_filter in (None, o["_filter"])
                  and not self.queried_too_soon(o.get("createdTime", 0))]
        for key in ("symbol", "orderId", "orderLinkId"):
            if q.get(key):
                orders = [o for o in orders if o[key] == q[key]]
        for key in ("baseCoin", "settleCoin"):
            if q.get(key) and not q.get("symbol"):
                orders = [o for o in orders if (self.instrument(category, o["symbol"]) or {}).get(key) == q[key]]
        fault = request[FAULT]
        if fault.get("cursor_loop") or fault.get("full_page_no_cursor") or fault.get("endless"):
            template = orders[0] if orders else self.new_order(category, q.get("symbol", "BTCUSDT"), "Buy", "Limit",
                                                                "0.001", "20000", "GTC", False, "", 0)
            page = [dict(template, orderId=str(uuid.uuid4())) for _ in range(limit)]
            # A looping venue names the same next page again and again.
            cursor = encode_cursor(limit) if fault.get("cursor_loop") else ""
            if fault.get("endless"):
                cursor = encode_cursor(offset + limit)
            return self.reply({"category": category, "list": [self.visible(o) for o in page],
                               "nextPageCursor": cursor})
        page = orders[offset:offset + limit]
        # Like Bybit, a full page names the next one even when nothing follows.
        cursor = encode_cursor(offset + limit) if len(page) == limit else ""
        return self.reply({"category": category, "list": [self.listed(o) for o in page], "nextPageCursor": cursor})

    def listed(self, order: dict) -> dict:
        """An order as the REST lists give it: lastPriceOnCreated is "not
        applicable" to spot there (basePrice is)."""
        row = self.visible(order)
        if order["_category"] == "spot":
            row.pop("lastPriceOnCreated", None)
        return row

    # GET /v5/position/list
    async def position_list(self, request: web.Request) -> web.Response:
        if (refused := self.auth_error(request)) is not None:
            return refused
        q = request.query
        category = q.get("category")
        if category not in ("linear", "inverse", "option"):
            return self.fail(10001, "params error: category invalid")
        if category == "linear" and not (q.get("symbol") or q.get("settleCoin")):
            return self.fail(10001, "Missing some parameters that must be filled in, symbol or settleCoin")
        # limit 1-200 (20 by default) and the cursor of the page before.
        limit_text = q.get("limit", "20")
        if not limit_text.isdigit() or not 1 <= int(limit_text) <= 200:
            return self.fail(10001, "params error: limit invalid")
        offset = decode_cursor(q["cursor"]) if q.get("cursor") else 0
        if offset is None:
            return self.fail(10001, "params error: cursor invalid")
        listed = []
        for (cat, symbol), position in self.positions.items():
            if cat != category or (q.get("symbol") and symbol != q["symbol"]) or position["size"] == 0:
                continue
            instrument = self.instrument(cat, symbol)
            if q.get("settleCoin") and instrument and instrument["settleCoin"] != q["settleCoin"]:
                continue
            size = abs(position["size"])
            value = size * position["avg"] if category == "linear" else size / position["avg"]
            listed.append({
                "positionIdx": 0, "riskId": 1, "riskLimitValue": "2000000", "symbol": symbol,
                "side": "Buy" if position["size"] > 0 else "Sell", "size": plain(size),
                "avgPrice": plain(position["avg"]), "positionValue": plain(value), "tradeMode": 0,
                "positionStatus": "Normal", "autoAddMargin": 0, "adlRankIndicator": 2, "leverage": "10",
                "positionBalance": "0", "markPrice": MARK_PRICES.get(symbol, "100"), "liqPrice": "",
                "bustPrice": "", "positionMM": "0", "positionIM": "0", "tpslMode": "Full", "takeProfit": "0.00",
                "stopLoss": "0.00", "trailingStop": "0.00", "unrealisedPnl": "0", "cumRealisedPnl": "-1.5",
                "seq": 1, "isReduceOnly": False, "mmrSysUpdatedTime": "", "leverageSysUpdatedTime": "",
                "createdTime": "1676538056258", "updatedTime": str(now_ms()),
            })
        limit = int(limit_text)
        page = listed[offset:offset + limit]
        cursor = encode_cursor(offset + limit) if offset + limit < len(listed) else ""
        return self.reply({"category": category, "list": page, "nextPageCursor": cursor})

    # GET /v5/account/wallet-balance
    async def wallet_balance(self, request: web.Request) -> web.Response:
        if (refused := self.auth_error(request)) is not None:
            return refused
        q = request.query
        # Bybit's accounts are unified trading accounts now: the docs list
        # UNIFIED only.
        if q.get("accountType") != "UNIFIED":
            return self.fail(10001, "accountType only support UNIFIED.")
        account = copy.deepcopy(self.wallet)
        account["accountType"] = q["accountType"]
        if q.get("coin"):
            wanted = q["coin"].split(",")
            account["coin"] = [c for c in account["coin"] if c["coin"] in wanted]
        return self.reply({"list": [account]})


# --- streams -----------------------------------------------------------------

PUBLIC_TOPIC_DEPTHS = {"linear": ("1", "50", "200", "500"), "inverse": ("1", "50", "200", "500"),
                       "spot": ("1", "50", "200"), "option": ("25", "100")}
PRIVATE_TOPICS = ("order", "position", "wallet", "execution", "greeks")


def _answer(session: StreamSession, frame: dict, success: bool, ret_msg: str) -> dict:
    answer = {"success": success, "ret_msg": ret_msg, "conn_id": session.conn_id, "op": frame.get("op")}
    if "req_id" in frame:
        answer["req_id"] = frame["req_id"]
    return answer


def _public_topic_problem(self: "FakeBybit", category: str, topic: str) -> str | None:
    parts = topic.split(".")
    symbol = parts[-1]
    # Options trade per base coin (publicTrade.BTC), every other topic per symbol.
    if category == "option" and parts[0] == "publicTrade":
        listed = any(item.get("baseCoin") == symbol for item in self.instruments.get(category, []))
    else:
        listed = self.instrument(category, symbol) is not None
    if not listed:
        return f"error:handler not found,topic:{topic}"
    if parts[0] == "orderbook" and len(parts) == 3 and parts[1] in PUBLIC_TOPIC_DEPTHS[category]:
        return None
    if parts[0] in ("publicTrade", "tickers") and len(parts) == 2:
        return None
    # Options have no kline stream.
    if parts[0] == "kline" and len(parts) == 3 and parts[1] in INTERVAL_MINUTES and category != "option":
        return None
    return f"error:handler not found,topic:{topic}"


def _on_subscription(self: "FakeBybit", session: StreamSession, frame: dict, problem) -> None:
    op = frame.get("op")
    args = frame.get("args")
    if not isinstance(args, list) or not args or not all(isinstance(a, str) for a in args):
        session.push(_answer(session, frame, False, "error:args invalid"))
        return
    for topic in args:
        refusal = self.streams.take_topic_refusal(self.refused_topics, topic) or problem(topic)
        if refusal is None and op == "subscribe" and topic in session.topics:
            refusal = f"error:already subscribed,topic:{topic}"
        if refusal is None and op == "unsubscribe" and topic not in session.topics:
            refusal = f"error:not subscribed,topic:{topic}"
        if refusal is not None:
            session.push(_answer(session, frame, False, refusal))
            return
    for topic in args:
        if op == "subscribe":
            session.topics.add(topic)
        else:
            session.topics.discard(topic)
    session.push(_answer(session, frame, True, "subscribe" if session.path.startswith("/v5/public") else ""))


async def _public_stream(self: "FakeBybit", request: web.Request) -> web.StreamResponse:
    category = request.match_info["category"]
    if category not in PUBLIC_TOPIC_DEPTHS:
        raise web.HTTPNotFound()

    def on_message(session: StreamSession, frame: dict) -> None:
        op = frame.get("op")
        if op == "ping":
            session.push(_answer(session, frame, True, "pong"))
        elif op in ("subscribe", "unsubscribe"):
            _on_subscription(self, session, frame, lambda topic: _public_topic_problem(self, category, topic))
        else:
            session.push(_answer(session, frame, False, f"error:unknown op {op}"))

    return await self.streams.serve(request, on_message)


def _login_problem(self: "FakeBybit", args) -> str | None:
    if not isinstance(args, list) or len(args) != 3:
        return "Params Error"
    key, expires, signature = args
    secret = self.accounts.get(key) if isinstance(key, str) else None
    if secret is None or key == "":
        return "Invalid apikey"
    # Documented as a number of milliseconds: {"op":"auth","args":[key, 1662350400000, signature]}.
    if isinstance(expires, bool) or not isinstance(expires, int) or expires <= now_ms():
        return "Params Error"
    expected = hmac.new(secret.encode(), f"GET/realtime{expires}".encode(), hashlib.sha256).hexdigest()
    if not hmac.compare_digest(expected, signature):
        return "Invalid sign"
    return None


async def _private_stream(self: "FakeBybit", request: web.Request) -> web.StreamResponse:
    def on_message(session: StreamSession, frame: dict) -> None:
        op = frame.get("op")
        if op == "ping":
            pong = {"op": "pong", "args": [str(now_ms())], "conn_id": session.conn_id}
            if "req_id" in frame:
                pong["req_id"] = frame["req_id"]
            session.push(pong)
        elif op == "auth":
            if session.api_key is not None:
                session.push(_answer(session, frame, False, "Repeat auth"))
                return
            problem = self.streams.take_login_refusal() or _login_problem(self, frame.get("args"))
            if problem is None:
                session.api_key = str(frame["args"][0])
            session.push(_answer(session, frame, problem is None, problem or ""))
        elif op in ("subscribe", "unsubscribe"):
            if session.api_key is None:
                session.push(_answer(session, frame, False, "Request not authorized"))
                return
            _on_subscription(self, session, frame,
                             lambda topic: None if topic in PRIVATE_TOPICS else f"error:handler not found,topic:{topic}")
        else:
            session.push(_answer(session, frame, False, f"error:unknown op {op}"))

    return await self.streams.serve(request, on_message)


def _emit_orders(self: "FakeBybit", api_key: str | None, category: str, order: dict, statuses: list[str]) -> int:
    """The account's private "order" frames for an order's steps."""
    qty = Decimal(order["qty"])
    reached = 0
    for index, status in enumerate(statuses):
        step = dict(self.visible(order), category=category, orderStatus=status, updatedTime=str(now_ms()))
        if category == "spot":
            step.pop("basePrice", None)  # a REST field; the push has lastPriceOnCreated
        booked = Decimal(order["cumExecQty"]) > 0  # the order's own fills, as booked
        if category == "spot" and order["orderType"] == "Market" and not booked:
            # In the base coin, with the fee so far in its coin.
            base, price, fee, fee_coin = self.spot_fill(order)
            share = {"PartiallyFilled": Decimal(1) / 2, "Filled": Decimal(1)}.get(status, Decimal(0))
            charged = plain(fee * share)
            step.update(cumExecQty=plain(base * share), leavesQty=plain(base * (1 - share)),
                        cumExecValue=plain(base * share * price), avgPrice=plain(price) if share else "",
                        cumFeeDetail={fee_coin: charged} if share and fee else {})
        elif status == "PartiallyFilled" and not booked:
            filled = qty / 2
            step.update(cumExecQty=plain(filled), leavesQty=plain(qty - filled))
        elif status == "Filled" and not booked:
            step.update(cumExecQty=plain(qty), leavesQty="0")
        if status in ("PartiallyFilled", "Filled") and not booked:
            mark = MARK_PRICES.get(order["symbol"], "100")
            step.update(avgPrice=order["price"] if order["orderType"] == "Limit" else mark,
                        cumExecValue=plain(Decimal(step["cumExecQty"]) * Decimal(mark)))
        message = {"id": f"{uuid.uuid4()}-{index}", "topic": "order", "creationTime": now_ms(),
                   "data": [self.pushed_order(step)]}
        reached += _push_private(self, api_key, "order", message)
    return reached


def _push_private(self: "FakeBybit", api_key: str | None, topic: str, message: dict) -> int:
    """Pushes to the account's private sessions that hold the topic; returns how many."""
    reached = 0
    for session in self.streams.sessions:
        if session.path == self.private_stream_path and session.api_key == api_key and topic in session.topics:
            session.push(message)
            reached += 1
    return reached


FakeBybit.public_stream = _public_stream
FakeBybit.private_stream = _private_stream
FakeBybit.emit_orders = _emit_orders


def _emit_position(self: "FakeBybit", api_key: str | None, category: str, symbol: str) -> int:
    """The account's private "position" frame for a position a fill moved, in
    Bybit's shape (https://bybit-exchange.github.io/docs/v5/websocket/private/position):
    "size" in the contract's own unit (the base coin on linear, USD on inverse)."""
    position = self.positions.get((category, symbol), {"size": Decimal(0), "avg": Decimal(0)})
    size = abs(position["size"])
    avg = position["avg"]
    value = size * avg if category == "linear" else (size / avg if avg else Decimal(0))
    record = {"category": category, "symbol": symbol, "side": "Buy" if position["size"] > 0 else
              "Sell" if position["size"] < 0 else "", "size": plain(size), "positionIdx": 0, "tradeMode": 0,
              "positionValue": plain(value), "riskId": 1, "riskLimitValue": "2000000", "entryPrice": plain(avg),
              "markPrice": MARK_PRICES.get(symbol, "100"), "leverage": "10", "positionBalance": "0",
              "autoAddMargin": 0, "positionIM": "0", "positionMM": "0", "liqPrice": "", "bustPrice": "",
              "tpslMode": "Full", "takeProfit": "0", "stopLoss": "0", "trailingStop": "0", "unrealisedPnl": "0",
              "curRealisedPnl": "0", "cumRealisedPnl": "0", "sessionAvgPrice": "", "createdTime": "1676538056258",
              "updatedTime": str(now_ms()), "positionStatus": "Normal", "adlRankIndicator": 2,
              "isReduceOnly": False, "mmrSysUpdatedTime": "", "leverageSysUpdatedTime": "", "seq": 1}
    message = {"id": str(uuid.uuid4()), "topic": "position", "creationTime": now_ms(), "data": [record]}
    return _push_private(self, api_key, "position", message)


FakeBybit.emit_position = _emit_position


def make_server() -> FakeServer:
    return FakeServer(FakeBybit())


if __name__ == "__main__":
    run_process(FakeBybit)
