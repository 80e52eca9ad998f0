"""A fake Zoomex REST interface (OpenAPI v1: the public symbol list, USDT and
inverse perpetual orders, the wallet), written from Zoomex's public API
description, not from the connector it tests.

Authentication as Zoomex documents it for v1 ("Create A Request"): a
private request carries api_key, timestamp (milliseconds) and optionally
recv_window among its parameters, and "sign": the HMAC-SHA256 (lower-case
hex) under the account's secret of all the other parameters in alphabetical
order, concatenated in query-string form name=value&... A GET carries them
in its query with "sign" as the last pair; a POST carries them all, "sign"
included, as the members of one JSON object in its body (Content-Type:
application/json), its own parameters in the JSON types of the endpoint's
table. In the signed text a string member stands as its text, a number as
it is written in the body, a flag as true or false. The fake recomputes
every signature itself from the raw query or the raw body; a POST member
that the sign does not cover, or authentication in a POST's query, is
refused (10004 and 10003). Every answer, refusals included, is HTTP 200 with Zoomex's envelope
{"ret_code", "ret_msg", "ext_code", "ext_info", "result", "time_now",
"rate_limit_status", "rate_limit", "rate_limit_reset_ms"}: 10003 unknown
key, 10004 bad signature, 10002 timestamp outside the receive window,
10001 a bad parameter, 10006 "Too many visits!" (with the reset time),
30031 insufficient balance, 20001 unknown order.

State: the symbols below, the account's resting orders per market (limit
orders rest; market, IOC and FOK orders fill at once), and the wallet.

Run as a process:  python -m tests.fakes.zoomex --port 0 --ca-out ca.pem
Venue commands (besides reset, requests and script of the harness):
  {"cmd": "set_accounts", "accounts": {"key": "secret"}}
  {"cmd": "set_check_timestamps", "value": false}
  {"cmd": "open_orders"}
  {"cmd": "fill_order", "market": "usdt", "order_id": ...}   fill a resting order whole
Filled and cancelled orders are kept: both lists give every status unless
"order_status" names some (split by ","), and the USDT list filters by
"order_id" or "order_link_id".
Faults in Zoomex's terms, besides the harness's own:
  {"ret_code": 30031, "ret_msg": ".."}              Zoomex's error body
  {"ret_code": 10006, "ret_msg": "Too many visits!", "reset_in_ms": 2000}
"""

from __future__ import annotations

import copy
import hashlib
import hmac
import itertools
import json
import time
from decimal import Decimal

from aiohttp import web

from tests.fakes.harness import BODY, SIGNATURE_OK, FakeServer, KeyedVenue, run_process


def symbol(name: str, base: str, quote: str, tick: str, min_qty: float, max_qty: float, step: float) -> dict:
    """One record of GET /public/v1/symbols."""
    return {"name": name, "alias": name, "status": "Trading", "base_currency": base, "quote_currency": quote,
            "price_scale": 2, "taker_fee": "0.0006", "maker_fee": "0.0001", "funding_interval": 480,
            "leverage_filter": {"min_leverage": 1, "max_leverage": 100, "leverage_step": "0.01"},
            "price_filter": {"min_price": tick, "max_price": "999999", "tick_size": tick},
            "lot_size_filter": {"max_trading_qty": max_qty, "min_trading_qty": min_qty, "qty_step": step,
                                "post_only_max_trading_qty": str(max_qty * 10)}}


SYMBOLS = [
    symbol("BTCUSDT", "BTC", "USDT", "0.5", 0.001, 100, 0.001),
    symbol("ETHUSDT", "ETH", "USDT", "0.05", 0.01, 1000, 0.01),
    symbol("BTCUSD", "BTC", "USD", "0.5", 1, 1000000, 1),
]
# Both markets' enumeration of "time_in_force" (inverse_perpetual/_enums.md
# and its linear twin): the long words only.
TIME_IN_FORCE = {"GoodTillCancel", "ImmediateOrCancel", "FillOrKill", "PostOnly"}
ORDER_TYPES = {"Limit", "Market"}
TRIGGERS = {"LastPrice", "IndexPrice", "MarkPrice"}
USER_ID = 160861


def now_ms() -> int:
    return int(time.time() * 1000)


def plain(number: Decimal) -> str:
    return format(number.normalize(), "f")


class Number:
    """A JSON number of a request body, kept as the text it was written in."""

    def __init__(self, text: str) -> None:
        self.text = text
        self.integer = not any(c in text for c in ".eE")

    def decimal(self) -> Decimal:
        return Decimal(self.text)


def body_members(body: str) -> dict | None:
    """A POST body as one JSON object with numbers as Number, else None."""
    try:
        value = json.loads(body or "null", parse_int=Number, parse_float=Number)
    except ValueError:
        return None
    return value if isinstance(value, dict) else None


def signed_text(value) -> str | None:
    """A member's value in the signed text; None for what cannot be signed."""
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, str):
        return value
    if isinstance(value, Number):
        return value.text
    return None


class ZoomexError(Exception):
    def __init__(self, code: int, message: str) -> None:
        super().__init__(message)
        self.code = code
        self.message = message


class FakeZoomex(KeyedVenue):
    name = "zoomex"
    error_keys = ("ret_code",)
    error_status = 200

    def reset(self) -> None:
        self.orders: dict[str, list[dict]] = {"usdt": [], "inverse": []}  # resting, oldest first
        self.ended: dict[str, list[dict]] = {"usdt": [], "inverse": []}  # filled or cancelled, oldest first
        self.ids = itertools.count(1)
        self.wallet = {"USDT": self.coin(10000, 9500), "BTC": self.coin(0.5, 0.5)}

    @staticmethod
    def coin(wallet: float, available: float) -> dict:
        return {"equity": wallet, "available_balance": available, "used_margin": wallet - available,
                "order_margin": wallet - available, "position_margin": 0, "occ_closing_fee": 0,
                "occ_funding_fee": 0, "wallet_balance": wallet, "realised_pnl": 0, "unrealised_pnl": 0,
                "cum_realised_pnl": 0, "given_cash": 0, "service_cash": 0}

    def venue_command(self, cmd: dict) -> dict:
        if cmd.get("cmd") == "open_orders":
            return {"orders": self.orders}
        if cmd.get("cmd") == "fill_order":
            market = cmd.get("market", "usdt")
            order = next(o for o in self.orders[market] if o["order_id"] == cmd["order_id"])
            self.end(market, order, "Filled")
            return {}
        return super().venue_command(cmd)

    def end(self, market: str, order: dict, status: str) -> None:
        """An order filled whole or cancelled, kept among the ended ones."""
        if order in self.orders[market]:
            self.orders[market].remove(order)
        order["order_status"] = status
        filled = order["qty"] if status == "Filled" else "0"
        if market == "usdt":
            order["cum_exec_qty"] = float(filled)
        else:
            order.update(cum_exec_qty=filled, leaves_qty="0")
        order["updated_time" if market == "usdt" else "updated_at"] = time.strftime("%Y-%m-%dT%H:%M:%SZ",
                                                                                    time.gmtime())
        self.ended[market].append(order)

    # --- envelope and errors --------------------------------------------

    @staticmethod
    def envelope(result, code: int = 0, message: str = "OK", reset_ms: int | None = None) -> dict:
        return {"ret_code": code, "ret_msg": message, "ext_code": "", "ext_info": "", "result": result,
                "time_now": f"{time.time():.6f}", "rate_limit_status": 99, "rate_limit": 100,
                "rate_limit_reset_ms": reset_ms if reset_ms is not None else now_ms()}

    def error_body(self, fault: dict) -> dict:
        reset = now_ms() + int(fault.get("reset_in_ms", 0))
        return self.envelope(None, int(fault.get("ret_code", 10001)), str(fault.get("ret_msg", "error")), reset)

    # --- authentication ---------------------------------------------------

    @staticmethod
    def pairs(request: web.Request) -> list[tuple[str, str]]:
        raw = request.rel_url.raw_query_string
        return [tuple(item.split("=", 1)) if "=" in item else (item, "") for item in raw.split("&") if item]

    def verify(self, request: web.Request, body: str) -> bool | None:
        if request.method == "POST":
            return self.verify_body(body)
        pairs = self.pairs(request)
        names = [name for name, _ in pairs]
        if "sign" not in names:
            return None
        secret = self.accounts.get(request.query.get("api_key", "\0"))
        if secret is None:
            return None
        if names[-1] != "sign" or names.count("sign") != 1:
            return False
        signed = "&".join(f"{name}={value}" for name, value in sorted(pairs[:-1]))
        expected = hmac.new(secret.encode(), signed.encode(), hashlib.sha256).hexdigest()
        return hmac.compare_digest(expected, pairs[-1][1])

    def verify_body(self, body: str) -> bool | None:
        members = body_members(body)
        if members is None or "sign" not in members:
            return None
        secret = self.accounts.get(members.get("api_key")) if isinstance(members.get("api_key"), str) else None
        if secret is None:
            return None
        texts = {name: signed_text(value) for name, value in members.items() if name != "sign"}
        if not isinstance(members["sign"], str) or any(text is None for text in texts.values()):
            return False
        signed = "&".join(f"{name}={texts[name]}" for name in sorted(texts))
        expected = hmac.new(secret.encode(), signed.encode(), hashlib.sha256).hexdigest()
        return hmac.compare_digest(expected, members["sign"])

    @staticmethod
    def auth_params(request: web.Request) -> dict:
        """The parameters that authenticate: the query of a GET, the body of a POST."""
        if request.method != "POST":
            return {name: value for name, value in request.query.items()}
        members = body_members(request[BODY])
        if members is None:
            raise ZoomexError(10001, "request body is not a JSON object")
        return members

    def private(self, request: web.Request) -> None:
        params = self.auth_params(request)
        key = params.get("api_key")
        if not isinstance(key, str) or key not in self.accounts:
            raise ZoomexError(10003, "Invalid api_key.")
        stamp = params.get("timestamp", "")
        window = params.get("recv_window", "5000")
        stamp = stamp.text if isinstance(stamp, Number) else stamp
        window = window.text if isinstance(window, Number) else window
        if not isinstance(stamp, str) or not isinstance(window, str) or not stamp.isdigit() or not window.isdigit():
            raise ZoomexError(10001, "timestamp and recv_window must be integers")
        if self.check_timestamps:
            server = now_ms()
            if int(stamp) >= server + 1000 or server - int(stamp) > int(window):
                raise ZoomexError(10002, "invalid request, please check your timestamp and recv_window param")
        if request[SIGNATURE_OK] is not True:
            raise ZoomexError(10004, "error sign!")

    # --- routes -------------------------------------------------------------

    def add_routes(self, app: web.Application) -> None:
        add = app.router.add_route
        add("GET", "/public/v1/symbols", self.wrap(self.symbols, public=True))
        for market in ("usdt", "inverse"):
            add("POST", f"/private/v1/order/create/{market}", self.wrap(self.create_order))
            add("POST", f"/private/v1/order/cancel/{market}", self.wrap(self.cancel_order))
            add("GET", f"/private/v1/order/list/{market}", self.wrap(self.list_orders))
        add("GET", "/private/v1/asset/wallet/balance", self.wrap(self.wallet_balance))

    def wrap(self, handler, public: bool = False):
        async def route(request: web.Request) -> web.StreamResponse:
            try:
                if not public:
                    self.private(request)
                return web.json_response(self.envelope(handler(request)))
            except ZoomexError as error:
                return web.json_response(self.envelope(None, error.code, error.message))
        return route

    @staticmethod
    def market(request: web.Request) -> str:
        return request.path.rsplit("/", 1)[1]

    @staticmethod
    def find_symbol(name: str | None, market: str) -> dict:
        for item in SYMBOLS:
            if item["name"] == name and (item["quote_currency"] == "USDT") == (market == "usdt"):
                return item
        raise ZoomexError(10001, f"symbol {name} not exists")

    # GET /public/v1/symbols
    def symbols(self, request: web.Request) -> list:
        return copy.deepcopy(SYMBOLS)

    @staticmethod
    def number(params: dict, key: str, integer: bool = False) -> Decimal | None:
        """A numeric member in the JSON type the endpoint's table gives it
        ("number", or "integer"); None when absent."""
        if key not in params:
            return None
        value = params[key]
        if not isinstance(value, Number) or (integer and not value.integer):
            raise ZoomexError(10001, f"{key} must be {'an integer' if integer else 'a number'}")
        return value.decimal()

    # POST /private/v1/order/create/{usdt,inverse}
    def create_order(self, request: web.Request) -> dict:
        market = self.market(request)
        params = body_members(request[BODY])
        item = self.find_symbol(params.get("symbol"), market)
        side = params.get("side")
        order_type = params.get("order_type")
        # Required on both markets.
        tif = params.get("time_in_force")
        if side not in ("Buy", "Sell"):
            raise ZoomexError(10001, "side invalid")
        if order_type not in ORDER_TYPES:
            raise ZoomexError(10001, "order_type invalid")
        if tif not in TIME_IN_FORCE:
            raise ZoomexError(10001, "time_in_force invalid")
        lot = item["lot_size_filter"]
        # USDT quantities are a number of coins, inverse ones whole contracts.
        qty = self.number(params, "qty", integer=market == "inverse")
        step = Decimal(str(lot["qty_step"]))
        if qty is None or qty < Decimal(str(lot["min_trading_qty"])) or qty > Decimal(str(lot["max_trading_qty"])) \
                or qty % step != 0:
            raise ZoomexError(10001, "Order quantity is invalid")
        price = self.number(params, "price")
        if order_type == "Limit" and (price is None or price <= 0):
            raise ZoomexError(10001, "price invalid")
        take_profit = self.number(params, "take_profit")
        stop_loss = self.number(params, "stop_loss")
        for key in ("tp_trigger_by", "sl_trigger_by"):
            if key in params and params[key] not in TRIGGERS:
                raise ZoomexError(10001, f"{key} invalid")
        # Flags are JSON booleans; the USDT table requires both.
        for key in ("reduce_only", "close_on_trigger"):
            if key not in params and market == "usdt":
                raise ZoomexError(10001, f"{key} is required")
            if key in params and not isinstance(params[key], bool):
                raise ZoomexError(10001, f"{key} must be a boolean")
        position_idx = self.number(params, "position_idx", integer=True)
        if position_idx is not None and position_idx not in (0, 1, 2):
            raise ZoomexError(10001, "position_idx invalid")
        link_id = params.get("order_link_id", "")
        if not isinstance(link_id, str):
            raise ZoomexError(10001, "order_link_id must be a string")
        rests = order_type == "Limit" and tif not in ("ImmediateOrCancel", "FillOrKill")
        stamp = time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime())
        order = {"user_id": USER_ID, "order_id": f"z-{next(self.ids):08d}", "symbol": item["name"], "side": side,
                 "order_type": order_type, "price": plain(price) if price is not None else "0",
                 "qty": plain(qty), "time_in_force": tif,
                 "order_status": "New" if rests else "Filled", "last_exec_price": 0,
                 "cum_exec_qty": 0 if rests else float(qty), "cum_exec_value": 0, "cum_exec_fee": 0,
                 "order_link_id": link_id,
                 "take_profit": plain(take_profit) if take_profit is not None else "0",
                 "stop_loss": plain(stop_loss) if stop_loss is not None else "0",
                 "tp_trigger_by": params.get("tp_trigger_by", "LastPrice"),
                 "sl_trigger_by": params.get("sl_trigger_by", "LastPrice")}
        if market == "usdt":
            order.update({"reduce_only": bool(params.get("reduce_only", False)), "close_on_trigger": False,
                          "created_time": stamp, "updated_time": stamp,
                          "position_idx": int(position_idx or 0)})
        else:
            # As the inverse pages show it: blanks for a take-profit or stop-loss
            # not set, the last trade's time in seconds with a fraction.
            order.update({"leaves_qty": "0" if not rests else plain(qty), "leaves_value": "0",
                          "last_exec_time": 0 if rests else round(time.time(), 5), "reject_reason": "EC_NoError",
                          "created_at": stamp, "updated_at": stamp,
                          "take_profit": plain(take_profit) if take_profit is not None else "",
                          "stop_loss": plain(stop_loss) if stop_loss is not None else "",
                          "tp_trigger_by": params.get("tp_trigger_by", ""),
                          "sl_trigger_by": params.get("sl_trigger_by", "")})
        if rests:
            self.orders[market].append(order)
        else:
            self.ended[market].append(copy.deepcopy(order))
        return self.placement_answer(order, market)

    @staticmethod
    def placement_answer(order: dict, market: str) -> dict:
        answer = {key: value for key, value in order.items() if key not in ("leaves_value",)}
        if market == "usdt":
            answer["last_exec_price"] = str(answer["last_exec_price"])
        return answer

    # POST /private/v1/order/cancel/{usdt,inverse}
    def cancel_order(self, request: web.Request) -> dict:
        market = self.market(request)
        query = body_members(request[BODY])
        self.find_symbol(query.get("symbol"), market)
        if ("order_id" in query) == ("order_link_id" in query):
            raise ZoomexError(10001, "order_id or order_link_id is required")
        for order in self.orders[market]:
            if order["symbol"] == query["symbol"] and (order["order_id"] == query.get("order_id") or
                                                       order["order_link_id"] == query.get("order_link_id", "\0")):
                self.end(market, order, "Cancelled")
                return {"order_id": order["order_id"]}
        raise ZoomexError(20001, "order not exists or too late to cancel")

    # GET /private/v1/order/list/{usdt,inverse}
    def list_orders(self, request: web.Request) -> dict:
        market = self.market(request)
        query = request.query
        wanted = query.get("symbol")
        status = query.get("order_status")
        # Every status unless "order_status" names some ("Filled,New"), as
        # the list pages say; an ended order is listed newest first.
        statuses = None if status is None else status.split(",")
        by_id = market == "usdt" and ("order_id" in query or "order_link_id" in query)
        listed = list(reversed(self.orders[market] + self.ended[market]))
        data = [copy.deepcopy(o) for o in listed
                if (wanted is None or o["symbol"] == wanted) and (statuses is None or o["order_status"] in statuses)
                and (not by_id or o["order_id"] == query.get("order_id")
                     or o["order_link_id"] == query.get("order_link_id", "\0"))]
        for order in data:
            if market == "inverse":
                order.pop("updated_at", None)
                order.pop("last_exec_time", None)
                order.pop("last_exec_price", None)
        if market == "inverse":
            # The inverse list pages by cursor (inverse_perpetual/_account_data.md).
            return {"data": data, "cursor": ""}
        return {"current_page": 1, "last_page": 1, "data": data}

    # GET /private/v1/asset/wallet/balance
    def wallet_balance(self, request: web.Request) -> dict:
        return copy.deepcopy(self.wallet)


def make_server() -> FakeServer:
    return FakeServer(FakeZoomex())


if __name__ == "__main__":
    run_process(FakeZoomex)
