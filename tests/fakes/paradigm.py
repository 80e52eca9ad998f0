"""A fake Paradigm future-spread REST interface (the strategy catalogue, orders,
cancels and order books), written from Paradigm's public API documentation,
not from the connector it tests.

Authentication as Paradigm documents it: every request carries
Paradigm-API-Timestamp (milliseconds), Authorization "Bearer <access key>"
and Paradigm-API-Signature, the Base64 HMAC-SHA256 of
  timestamp "\\n" METHOD "\\n" path[?query] "\\n" body
keyed with the Base64-DECODED secret of the account (GET and DELETE sign an
empty body). The fake recomputes every signature itself. Refusals come with
an HTTP error status and Paradigm's body {"code": n, "message": "..."}:
401 for an unknown key, a bad signature or a stale timestamp (more than 30 s
off), 400 for a bad order, 404 for an unknown order or strategy.

State: the strategies below (listed a page at a time, following an opaque
cursor), the account's resting orders (limit orders rest; market orders
fill at once) and a fixed book per strategy.

Stream (WSS on the same port, path /v1/fs, JSON-RPC 2.0 as Paradigm documents
its future-spread WebSocket API):
  - the "api-key" query parameter must name a known account, else the upgrade
    is refused with HTTP 401 and {"code": 4000, "message": "Invalid access key"};
  - {"id", "jsonrpc": "2.0", "method": "heartbeat"} -> {"id", "jsonrpc", "result": {}};
  - {"id", "jsonrpc", "method": "subscribe"|"unsubscribe", "params": {"channel"}}
    -> {"id", "jsonrpc", "result": {"channel"}}, or {"id", "jsonrpc", "error":
    {"code": -32602, "message": ...}} for an unknown channel or strategy or a
    channel refused by command; a request without an id gets no reply;
  - channels: order_book.{strategy id}.{L1|L2}, orders.ALL.ALL.ALL; data comes
    as {"jsonrpc", "method": "subscription", "params": {"channel", "data"}},
    pushed by command (books with their seq_id, order notifications).

Run as a process:  python -m tests.fakes.paradigm --port 0 --ca-out ca.pem
Venue commands (besides reset, requests and script of the harness):
  {"cmd": "set_accounts", "accounts": {"key": "<Base64 secret>"}}
  {"cmd": "set_check_timestamps", "value": false}
  {"cmd": "set_paging", "page_size": 2, "last_cursor": null}   last_cursor "" ends
      with an empty cursor; "loop" makes every page point at itself again
  {"cmd": "open_orders"}
  {"cmd": "stream_push", "path": "/v1/fs", "topic": <channel>, "message": {...}, "count": 1}
  {"cmd": "stream_drop", "path": "/v1/fs"}, {"cmd": "stream_refuse", "topic", "ret_msg"}, {"cmd": "stream_state"}
Faults in Paradigm's terms: {"code": 3008, "message": "..", "status": 400}.
"""

from __future__ import annotations

import base64
import binascii
import copy
import hashlib
import hmac
import itertools
import json
import time
from decimal import Decimal

from aiohttp import web

from tests.fakes.harness import (BODY, SIGNATURE_OK, FakeServer, KeyedVenue, StreamHub, StreamSession, decimal_of,
                                 run_process)

MAX_SKEW_MS = 30_000


def leg(instrument: str, base: str, quote: str, side: str) -> dict:
    return {"instrumentId": instrument + "-id", "instrumentName": instrument, "venueInstrumentName": instrument,
            "kind": "FUTURE", "baseCurrency": base, "clearingCurrency": base, "quoteCurrency": quote,
            "settlementCurrency": base, "minTickSize": "0.5", "minOrderSizeDecimal": "0.1",
            "minBlockSizeDecimal": "25", "marginType": "INVERSE", "state": "ACTIVE",
            "expiresAt": 1735286400000, "createdAt": 1700000000000, "ratio": "1", "side": side,
            "contractSize": 1, "productCode": "BT"}


def strategy(sid: str, name: str, base: str, quote: str, tick) -> dict:
    return {"id": sid, "venue": "DBT", "name": name, "state": "ACTIVE", "kind": "FUTURE", "baseCurrency": base,
            "clearingCurrency": base, "quoteCurrency": quote, "settlementCurrency": base, "minTickSize": tick,
            "minOrderSizeDecimal": 0.1, "minBlockSizeDecimal": "25", "createdAt": 1700000000000,
            "expiresAt": -1, "lastUpdated": 1700000001000, "marginType": "INVERSE",
            "legs": [leg(f"{base}-27DEC24", base, quote, "SELL"), leg(f"{base}-PERPETUAL", base, quote, "BUY")]}


STRATEGIES = [
    strategy("s_btc_dec", "DBT-BTC-FS-27DEC24_PERP", "BTC", "USD", "0.5"),
    strategy("s_eth_dec", "DBT-ETH-FS-27DEC24_PERP", "ETH", "USD", 0.05),
    strategy("s_btc_mar", "DBT-BTC-FS-28MAR25_PERP", "BTC", "USD", "0.5"),
]
TYPES = {"LIMIT", "MARKET"}
TIF = {"GOOD_TILL_CANCELED", "IMMEDIATE_OR_CANCEL", "FOK"}


def plain(number: Decimal) -> str:
    return format(number.normalize(), "f")


class ParadigmError(Exception):
    def __init__(self, status: int, code: int, message: str) -> None:
        super().__init__(message)
        self.status = status
        self.code = code
        self.message = message


class FakeParadigm(KeyedVenue):
    name = "paradigm"
    error_keys = ("code",)
    error_status = 400
    default_accounts = {"test-key": base64.b64encode(b"test-secret").decode()}

    def __init__(self) -> None:
        self.streams = StreamHub()
        super().__init__()

    def reset(self) -> None:
        self.refused_topics: dict[str, str] = {}
        if hasattr(self, "streams"):
            self.streams.clear()
            self.streams.connections = 0
        self.orders: list[dict] = []  # resting, oldest first
        self.ids = itertools.count(1)
        self.page_size = 2
        self.last_cursor: str | None = None

    def venue_command(self, cmd: dict) -> dict:
        name = cmd.get("cmd")
        if name == "set_paging":
            self.page_size = int(cmd.get("page_size", 2))
            self.last_cursor = cmd.get("last_cursor")
            return {}
        if name == "open_orders":
            return {"orders": self.orders}
        answered = self.streams.command(cmd, self.refused_topics, "/v1/fs")
        if answered is not None:
            return answered
        return super().venue_command(cmd)

    def error_body(self, fault: dict) -> dict:
        return {"code": int(fault.get("code", 3000)), "message": str(fault.get("message", "error"))}

    # --- authentication ---------------------------------------------------

    @staticmethod
    def key_of(request: web.Request) -> str | None:
        header = request.headers.get("Authorization", "")
        return header[len("Bearer "):] if header.startswith("Bearer ") else None

    def verify(self, request: web.Request, body: str) -> bool | None:
        stamp = request.headers.get("Paradigm-API-Timestamp")
        sign = request.headers.get("Paradigm-API-Signature")
        secret = self.accounts.get(self.key_of(request) or "\0")
        if stamp is None or sign is None or secret is None:
            return None
        try:
            key = base64.b64decode(secret, validate=True)
        except binascii.Error:
            return False
        path = request.rel_url.raw_path
        query = request.rel_url.raw_query_string
        target = f"{path}?{query}" if query else path
        payload = body if request.method in ("POST", "PUT", "PATCH") else ""
        message = f"{stamp}\n{request.method}\n{target}\n{payload}"
        expected = base64.b64encode(hmac.new(key, message.encode(), hashlib.sha256).digest()).decode()
        return hmac.compare_digest(expected, sign)

    def private(self, request: web.Request) -> None:
        if self.key_of(request) not in self.accounts:
            raise ParadigmError(401, 4000, "Invalid access key")
        stamp = request.headers.get("Paradigm-API-Timestamp", "")
        if not stamp.isdigit():
            raise ParadigmError(401, 4001, "Invalid timestamp")
        if self.check_timestamps and abs(time.time() * 1000 - int(stamp)) > MAX_SKEW_MS:
            raise ParadigmError(401, 4001, "Timestamp outside the allowed window")
        if request[SIGNATURE_OK] is not True:
            raise ParadigmError(401, 4002, "Invalid signature")

    # --- routes -----------------------------------------------------------

    def add_routes(self, app: web.Application) -> None:
        add = app.router.add_route
        add("GET", "/v1/fs/strategies", self.wrap(self.strategies))
        add("GET", "/v1/fs/strategies/{strategy_id}/order-book", self.wrap(self.order_book))
        add("POST", "/v1/fs/orders", self.wrap(self.create_order))
        add("GET", "/v1/fs/orders", self.wrap(self.list_orders))
        add("DELETE", "/v1/fs/orders", self.wrap(self.cancel_all))
        add("DELETE", "/v1/fs/orders/{order_id}", self.wrap(self.cancel_order))
        add("POST", "/v1/fs/orders/{order_id}/replace", self.wrap(self.replace_order))
        app.router.add_get("/v1/fs", self.stream)

    def wrap(self, handler):
        async def route(request: web.Request) -> web.StreamResponse:
            try:
                self.private(request)
                result = handler(request)
                if result is None:
                    return web.Response(status=204)
                return web.json_response(result)
            except ParadigmError as error:
                return web.json_response({"code": error.code, "message": error.message}, status=error.status)
        return route

    def page(self, request: web.Request, items: list) -> dict:
        cursor = request.query.get("cursor")
        if cursor == "loop":
            return {"prev": None, "next": "loop", "results": []}
        start = 0
        if cursor is not None:
            try:
                start = int(base64.b64decode(cursor).decode())
            except (binascii.Error, ValueError):
                raise ParadigmError(400, 3001, "Invalid cursor") from None
        end = start + self.page_size
        following = base64.b64encode(str(end).encode()).decode() if end < len(items) else self.last_cursor
        previous = base64.b64encode(str(max(start - self.page_size, 0)).encode()).decode() if start else None
        return {"prev": previous, "next": following, "results": items[start:end]}

    # GET /v1/fs/strategies
    def strategies(self, request: web.Request) -> dict:
        return self.page(request, copy.deepcopy(STRATEGIES))

    @staticmethod
    def find_strategy(sid: str | None) -> dict | None:
        return next((s for s in STRATEGIES if s["id"] == sid), None)

    # GET /v1/fs/strategies/{strategy_id}/order-book
    def order_book(self, request: web.Request) -> dict:
        if self.find_strategy(request.match_info["strategy_id"]) is None:
            raise ParadigmError(404, 3404, "Strategy not found")
        return {"id": "1700000000123", "seq_id": 7,
                "bids": [{"price": "10.5", "amount_decimal": "100"}, {"price": "10", "amount_decimal": "50"}],
                "asks": [{"price": "11", "amount_decimal": "25", "action": "Add"}]}

    @staticmethod
    def body_of(request: web.Request) -> dict:
        try:
            body = json.loads(request[BODY] or "{}")
        except ValueError:
            raise ParadigmError(400, 3000, "Invalid JSON body") from None
        if not isinstance(body, dict):
            raise ParadigmError(400, 3000, "Invalid JSON body")
        return body

    @staticmethod
    def amount(body: dict, key: str) -> Decimal:
        value = body.get(key)
        number = decimal_of(value) if isinstance(value, str) else None
        if number is None or number < 0:
            raise ParadigmError(400, 3003, f"Invalid {key}")
        return number

    # POST /v1/fs/orders
    def create_order(self, request: web.Request) -> dict:
        body = self.body_of(request)
        item = self.find_strategy(body.get("strategy_id"))
        if item is None:
            raise ParadigmError(400, 3002, "Invalid strategy_id")
        if body.get("side") not in ("BUY", "SELL") or body.get("type") not in TYPES:
            raise ParadigmError(400, 3003, "Invalid side or type")
        if body.get("time_in_force") not in TIF or not isinstance(body.get("post_only"), bool):
            raise ParadigmError(400, 3003, "Invalid time_in_force or post_only")
        if not isinstance(body.get("account_name"), str):
            raise ParadigmError(400, 3003, "account_name is required")
        amount = self.amount(body, "amount_decimal")
        price = self.amount(body, "price")
        if amount < Decimal("0.1") or amount % Decimal("0.1") != 0:
            raise ParadigmError(400, 3005, "Invalid amount_decimal")
        now = time.time_ns()
        order = {"id": f"o{next(self.ids):06d}", "strategy_id": item["id"], "side": body["side"],
                 "price": plain(price), "amount_decimal": plain(amount), "time_in_force": body["time_in_force"],
                 "created_at": now // 1_000_000, "type": body["type"], "label": body.get("label"),
                 "account_name": body["account_name"], "state": "OPEN", "post_only": body["post_only"]}
        if body["type"] == "LIMIT" and body["time_in_force"] == "GOOD_TILL_CANCELED":
            self.orders.append(order)
        else:
            order["state"] = "CLOSED"
        return dict(order)

    def find_order(self, order_id: str) -> dict:
        for order in self.orders:
            if order["id"] == order_id:
                return order
        raise ParadigmError(404, 3404, "Order not found")

    # POST /v1/fs/orders/{order_id}/replace
    def replace_order(self, request: web.Request) -> dict:
        order = self.find_order(request.match_info["order_id"])
        body = self.body_of(request)
        if body.get("type") not in TYPES:
            raise ParadigmError(400, 3003, "Invalid type")
        order["price"] = plain(self.amount(body, "price"))
        order["amount_decimal"] = plain(self.amount(body, "amount_decimal"))
        return dict(order)

    # DELETE /v1/fs/orders/{order_id}
    def cancel_order(self, request: web.Request) -> None:
        self.orders.remove(self.find_order(request.match_info["order_id"]))
        return None

    # DELETE /v1/fs/orders
    def cancel_all(self, request: web.Request) -> None:
        self.orders.clear()
        return None

    # GET /v1/fs/orders
    def list_orders(self, request: web.Request) -> dict:
        listed = []
        for order in self.orders:
            listed.append({"id": order["id"], "strategy_id": order["strategy_id"], "state": order["state"],
                           "side": order["side"], "type": order["type"], "time_in_force": order["time_in_force"],
                           "created_at": order["created_at"], "venue": "DBT",
                           "amount_decimal": order["amount_decimal"], "price": order["price"],
                           "label": order["label"], "pending_fill_amount_decimal": order["amount_decimal"],
                           "filled_amount_decimal": "0", "canceled_amount_decimal": "0",
                           "account_name": order["account_name"], "post_only": order["post_only"],
                           "events": [{"datetime": order["created_at"], "state": "OPEN", "reason": None,
                                       "description": "Order created"}]})
        return self.page(request, listed)


# --- stream ------------------------------------------------------------------


def _channel_problem(self: "FakeParadigm", channel) -> str | None:
    if not isinstance(channel, str):
        return "Invalid params: channel is required"
    if channel in self.refused_topics:
        return self.refused_topics[channel]
    if channel == "orders.ALL.ALL.ALL":
        return None
    parts = channel.split(".")
    if len(parts) == 3 and parts[0] == "order_book" and parts[2] in ("L1", "L2") and \
            self.find_strategy(parts[1]) is not None:
        return None
    return f"Invalid channel: {channel}"


async def _stream(self: "FakeParadigm", request: web.Request) -> web.StreamResponse:
    key = request.query.get("api-key")
    if key not in self.accounts or key == "":
        return web.json_response({"code": 4000, "message": "Invalid access key"}, status=401)

    def on_open(session: StreamSession) -> None:
        session.api_key = key

    def on_message(session: StreamSession, frame: dict) -> None:
        method = frame.get("method")
        reply = {"jsonrpc": "2.0"}
        if "id" in frame:
            reply["id"] = frame["id"]
        if method == "heartbeat":
            reply["result"] = {}
        elif method in ("subscribe", "unsubscribe"):
            channel = (frame.get("params") or {}).get("channel")
            problem = _channel_problem(self, channel)
            if problem is not None:
                reply["error"] = {"code": -32602, "message": problem}
            else:
                if method == "subscribe":
                    session.topics.add(channel)
                else:
                    session.topics.discard(channel)
                reply["result"] = {"channel": channel}
        else:
            reply["error"] = {"code": -32601, "message": f"Method not found: {method}"}
        if "id" in frame:
            session.push(reply)

    return await self.streams.serve(request, on_message, on_open)


FakeParadigm.stream = _stream


def make_server() -> FakeServer:
    return FakeServer(FakeParadigm())


if __name__ == "__main__":
    run_process(FakeParadigm)
