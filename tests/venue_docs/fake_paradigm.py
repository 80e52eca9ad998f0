"""A fake Paradigm future-spread venue (FSPD), written from Paradigm's own
published material alone:

- [S] github.com/tradeparadigm/code-samples @2667761b77b60e09e2a708d445ec47e2be7930d4
  python/api/signature.py and python/api/fspd/auto_maker.py:
  hosts https://api.fs.{env}.paradigm.co and wss://ws.api.fs.{env}.paradigm.co/v1/fs
  (env "test" in 2022), the stream keyed by "?api-key=<key>"; headers
  Authorization "Bearer <key>", Paradigm-API-Timestamp (ms),
  Paradigm-API-Signature = Base64(HMAC-SHA256(Base64-decoded secret,
  timestamp \\n METHOD \\n path-with-query \\n body)); GET
  /v1/fs/strategies?page_size=100 -> {"results": [...]} with id, venue,
  min_order_size, min_tick_size, min_block_size; POST /v1/fs/orders -> 201 {"id"}
  with side BUY/SELL, strategy_id, price, amount, type LIMIT, label,
  time_in_force GOOD_TILL_CANCELED, account_name; POST
  /v1/fs/orders/{id}/replace -> 201 {"id"}, or 403 {"code": 4003} when a
  taker took the order; DELETE /v1/fs/orders -> 204; JSON-RPC 2.0 over the
  stream: {"id","jsonrpc":"2.0","method":"subscribe","params":{"channel"}},
  answered {"id","result":{"channel"}}, "heartbeat" requests, pushes
  {"params":{"channel","data"}}; channel orders.ALL.ALL.ALL with data id,
  label, state.
- [M] github.com/tradeparadigm/mcp-paradigm-py @2fefef6a853bd07d93b909ab0cdd2f42781214eb
  DESIGN.md, src/mcp_paradigm/utils/{config,signing,paradigm_client,errors}.py,
  tools/fspd/{orders,orderbook,reference}.py: FSPD host
  api.fs.{prod|testnet}.paradigm.co, prefix /v1/fs/; the signature as above,
  timestamp within 30 s of Paradigm's clock; DELETE /v1/fs/orders/{id}
  cancels one order (no body read); GET /v1/fs/instruments/{id}/order-book;
  GET /v1/fs/orders lists the desk's orders (states OPEN, CLOSED, PENDING);
  error bodies {"code", "error", "message", "data"}; the order size also as
  "amount_decimal".
- [C] code-samples python/api/drfqv2/auto-market-services/interface_clients/rest.py:
  Paradigm's list replies page by {"next": <cursor or null>, "results"},
  the next page asked with "&cursor=<next>" until "next" is null.

Whatever the engine sends that these sources do not name is recorded in
`violations` (or `unknown` for a path), not guessed at.
"""

from __future__ import annotations

import asyncio
import base64
import hashlib
import hmac
import itertools
import json
import time
import urllib.parse

from aiohttp import WSMsgType, web

from common import FakeServer, dumps, now_ms, redact

PREFIX = "/v1/fs"
# The hosts Paradigm publishes [S][M], and no other: each name gets its own port, so the fake sees
# which name the engine dialled, and a name Paradigm does not publish reaches nothing.
PUBLISHED = {"api.fs.prod.paradigm.co": "mainnet", "ws.api.fs.prod.paradigm.co": "mainnet",
             "api.fs.testnet.paradigm.co": "testnet", "ws.api.fs.testnet.paradigm.co": "testnet"}
ORDER_CHANNEL = "orders.ALL.ALL.ALL"


def paradigm_signature(secret_b64: str, timestamp: str, method: str, path: str, body: bytes) -> str:
    """[S] signature.py: Base64(HMAC-SHA256(b64decode(secret), ts\\nMETHOD\\npath\\nbody))."""
    message = b"\n".join([timestamp.encode(), method.upper().encode(), path.encode(), body])
    return base64.b64encode(hmac.new(base64.b64decode(secret_b64), message, hashlib.sha256).digest()).decode()


def strategy(n: int) -> dict:
    """A catalogue row with the fields [S] reads, plus the name [M] filters by."""
    months = ["27MAR26", "26JUN26", "25SEP26", "25DEC26"]
    near, far = months[n % 3], months[n % 3 + 1]
    return {"id": f"s_{n:04d}", "name": f"DBT-BTC-FS-{near}_{far}", "venue": "DBT", "kind": "FUTURE",
            "state": "ACTIVE", "min_order_size": 10, "min_block_size": 100, "min_tick_size": "0.5",
            "margin_type": "INVERSE", "clearing_currency": "USD", "settlement_currency": "BTC"}


class FakeParadigm(FakeServer):
    def __init__(self, api_key: str = "outside-pdgm-key",
                 api_secret: str = base64.b64encode(b"outside-paradigm-signing-key-32b").decode(),
                 strategies: int = 5, page_size: int = 2) -> None:
        self.api_key, self.api_secret = api_key, api_secret
        self.catalogue = [strategy(n) for n in range(strategies)]
        self.page_size = page_size
        super().__init__("fake-paradigm")
        self._ids = itertools.count(1_000_001)
        self.sockets: list[web.WebSocketResponse] = []
        self.reset()
        self.lt.call(self._start())

    def reset(self) -> None:
        self._new_records()
        self.signatures: list[str] = []  # kept only so a scenario can look for them in the engine's logs
        self.orders: dict[str, dict] = {}
        self.subscriptions: dict[object, set[str]] = {ws: set() for ws in self.sockets}
        self.book_seq = 100
        self.book = {"bids": [["-12.5", "1000"], ["-13", "500"]], "asks": [["-11.5", "300"]]}

    async def _start(self) -> None:
        app = web.Application()
        app.router.add_route("GET", PREFIX, self._ws)
        app.router.add_route("GET", PREFIX + "/", self._ws)
        app.router.add_route("*", "/{tail:.*}", self._rest)
        runner = await self._rest_runner(app)
        self.port_of: dict[str, int] = {}
        self.host_of_port: dict[int, str] = {}
        for host in PUBLISHED:
            port = await self._listen_rest(runner, [host])
            self.port_of[host], self.host_of_port[port] = port, host

    def hosts(self) -> dict[str, int]:
        return dict(self.port_of)

    # ------------------------------------------------------------------ REST
    def _host(self, request: web.Request) -> str:
        sock = request.transport.get_extra_info("sockname") if request.transport else None
        return self.host_of_port.get(sock[1], "?") if sock else "?"

    @staticmethod
    def _error(status: int, code: int, error: str, message: str) -> web.Response:
        # [M] errors.py: Paradigm's error body.
        return web.Response(status=status, text=dumps({"code": code, "error": error, "message": message}),
                            content_type="application/json")

    def _check_auth(self, request: web.Request, signed_path: str, body: bytes) -> web.Response | None:
        h = request.headers
        where = f"{request.method} {request.path}"
        if h.get("Authorization") != f"Bearer {self.api_key}":
            self.violations.append(f"{where}: Authorization is not 'Bearer <key>'")
            return self._error(401, 401, "unauthorized", "Invalid credentials")
        if h.get("Paradigm-API-Signature"):
            self.signatures.append(h["Paradigm-API-Signature"])
        ts = h.get("Paradigm-API-Timestamp", "")
        if not ts.isdigit() or abs(int(ts) - now_ms()) > 30_000:
            self.violations.append(f"{where}: Paradigm-API-Timestamp {ts!r} is not ms within 30 s")
            return self._error(401, 401, "unauthorized", "Invalid timestamp")
        if h.get("Paradigm-API-Signature") != paradigm_signature(self.api_secret, ts, request.method,
                                                                  signed_path, body):
            self.violations.append(f"{where}: Paradigm-API-Signature does not match")
            return self._error(401, 401, "unauthorized", "Invalid signature")
        return None

    async def _rest(self, request: web.Request) -> web.Response:
        body = await request.read()
        host = self._host(request)
        signed_path = request.path + (f"?{request.query_string}" if request.query_string else "")
        record = {"t": time.time(), "host": host, "env": PUBLISHED.get(host),
                  "method": request.method, "path": request.path, "query": request.query_string,
                  "body": body.decode(errors="replace"), "key": redact(request.headers.get("Authorization", ""))}
        self.requests.append(record)
        refused = self._check_auth(request, signed_path, body)
        if refused is not None:
            record["refused"] = True
            return refused
        if body and not request.headers.get("Content-Type", "").startswith("application/json"):
            self.violations.append(f"{request.method} {request.path}: body without Content-Type application/json")
        try:
            payload = json.loads(body) if body else {}
        except ValueError:
            return self._error(400, 400, "validation_failed", "Body is not JSON")
        record["json"] = payload
        q = dict(urllib.parse.parse_qsl(request.query_string, keep_blank_values=True))
        return self._route(request.method, request.path.rstrip("/"), q, payload)

    def _route(self, method: str, path: str, q: dict, body: dict) -> web.Response:
        parts = path.split("/")[3:]  # after /v1/fs
        if method == "GET" and parts == ["strategies"]:
            return self._strategies(q)
        if parts[:1] == ["orders"]:
            if method == "POST" and len(parts) == 1:
                return self._create(body)
            if method == "POST" and len(parts) == 3 and parts[2] == "replace":
                return self._replace(parts[1], body)
            if method == "DELETE" and len(parts) == 2:
                return self._cancel(parts[1])
            if method == "GET" and len(parts) == 1:
                rows = [o for o in self.orders.values() if o["state"] == "OPEN"]
                return web.json_response({"count": len(rows), "next": None, "results": rows})
        if method == "GET" and len(parts) == 3 and parts[0] == "instruments" and parts[2] == "order-book":
            return self._book(parts[1])
        self.unknown.append(f"{method} {path}")
        return self._error(404, 404, "not_found", "Not found.")

    def _strategies(self, q: dict) -> web.Response:
        start = int(q.get("cursor") or 0)
        size = min(int(q.get("page_size") or self.page_size), self.page_size)
        rows = self.catalogue[start:start + size]
        more = start + size < len(self.catalogue)
        return web.json_response({"count": len(self.catalogue), "next": str(start + size) if more else None,
                                  "results": rows})

    def _book(self, strategy_id: str) -> web.Response:
        if strategy_id not in {s["id"] for s in self.catalogue}:
            return self._error(404, 404, "not_found", "Strategy not found.")
        return web.json_response({"seq_num": self.book_seq, "bids": self.book["bids"], "asks": self.book["asks"],
                                  "strategy_id": strategy_id})

    def _order_fields(self, body: dict, where: str) -> None:
        """Every field [S]/[M] name for an order body, with its documented values."""
        allowed = {"side", "strategy_id", "price", "amount", "amount_decimal", "type", "label", "time_in_force",
                   "account_name", "post_only", "order_id"}
        for key in body:
            if key not in allowed:
                self.violations.append(f"{where}: field {key!r} is not in Paradigm's order body")
        checks = {"side": ("BUY", "SELL"), "type": ("LIMIT", "MARKET"),
                  "time_in_force": ("GOOD_TILL_CANCELED", "IMMEDIATE_OR_CANCEL")}
        for key, values in checks.items():
            if key in body and body[key] not in values:
                self.violations.append(f"{where}: {key}={body[key]!r} is not one of {values}")
        if "amount" not in body and "amount_decimal" not in body:
            self.violations.append(f"{where}: no amount")
        if not body.get("account_name"):
            self.violations.append(f"{where}: no account_name")

    def _create(self, body: dict) -> web.Response:
        self._order_fields(body, "POST /v1/fs/orders")
        if body.get("strategy_id") not in {s["id"] for s in self.catalogue}:
            return self._error(400, 400, "validation_failed", "Unknown strategy_id.")
        order = self._new_order(body)
        self._push(order)
        return web.json_response(order, status=201)

    def _new_order(self, body: dict) -> dict:
        oid = str(next(self._ids))
        amount = str(body.get("amount_decimal", body.get("amount")))
        order = {"id": oid, "label": body.get("label", ""), "state": "OPEN", "side": body.get("side"),
                 "strategy_id": body.get("strategy_id"), "price": str(body.get("price")), "amount": amount,
                 "filled_amount": "0", "type": body.get("type"), "time_in_force": body.get("time_in_force"),
                 "account_name": body.get("account_name"), "created_at": now_ms()}
        self.orders[oid] = order
        return order

    def _replace(self, oid: str, body: dict) -> web.Response:
        self._order_fields(body, f"POST /v1/fs/orders/{oid}/replace")
        old = self.orders.get(oid)
        if old is None or old["state"] != "OPEN":
            # [S] auto_maker.py: 403 with code 4003 when a taker took the order first.
            return self._error(403, 4003, "order_not_open", f"Order {oid} is not open.")
        old["state"] = "CLOSED"
        self._push(old)
        order = self._new_order({**old, **body, "strategy_id": old["strategy_id"], "side": old["side"]})
        self._push(order)
        return web.json_response(order, status=201)

    def _cancel(self, oid: str) -> web.Response:
        order = self.orders.get(oid)
        if order is None or order["state"] != "OPEN":
            return self._error(404, 404, "not_found", f"Order {oid} not found.")
        order["state"] = "CLOSED"
        self._push(order)
        return web.Response(status=204)

    # ------------------------------------------------------------------ stream
    async def _ws(self, request: web.Request) -> web.StreamResponse:
        host = self._host(request)
        key = request.query.get("api-key")
        self.ws_log.append({"dir": "connect", "host": host, "path": request.path, "has_key": key is not None,
                            "query_keys": sorted(request.query.keys()), "t": time.time()})
        if request.headers.get("Upgrade", "").lower() != "websocket":
            return await self._rest(request)
        if key != self.api_key:
            self.violations.append("stream opened without the account's api-key")
            return web.Response(status=401, text="Invalid api-key")
        ws = web.WebSocketResponse(autoping=True)
        await ws.prepare(request)
        self.sockets.append(ws)
        self.subscriptions[ws] = set()
        try:
            async for msg in ws:
                if msg.type != WSMsgType.TEXT:
                    continue
                try:
                    frame = json.loads(msg.data)
                except ValueError:
                    self.violations.append("stream frame is not JSON")
                    continue
                self.ws_log.append({"dir": "in", "frame": frame, "t": time.time()})
                await self._rpc(ws, frame)
        finally:
            self.ws_log.append({"dir": "closed", "t": time.time()})
            if ws in self.sockets:
                self.sockets.remove(ws)
            self.subscriptions.pop(ws, None)
        return ws

    async def _rpc(self, ws, frame: dict) -> None:
        mid, method = frame.get("id"), frame.get("method")
        if frame.get("jsonrpc") != "2.0" or mid is None:
            self.violations.append(f"stream request without jsonrpc 2.0 and an id: {frame}")
        if method == "heartbeat":
            await ws.send_str(dumps({"id": mid, "jsonrpc": "2.0", "result": {"receivedAt": now_ms()}}))
            return
        channel = (frame.get("params") or {}).get("channel", "")
        if method == "subscribe":
            if channel != ORDER_CHANNEL and not channel.startswith("order_book."):
                await ws.send_str(dumps({"id": mid, "jsonrpc": "2.0",
                                         "error": {"code": -32602, "message": f"Invalid channel: {channel}"}}))
                return
            self.subscriptions[ws].add(channel)
            await ws.send_str(dumps({"id": mid, "jsonrpc": "2.0", "result": {"channel": channel}}))
        elif method == "unsubscribe":
            self.subscriptions[ws].discard(channel)
            await ws.send_str(dumps({"id": mid, "jsonrpc": "2.0", "result": {"channel": channel}}))
        else:
            await ws.send_str(dumps({"id": mid, "jsonrpc": "2.0",
                                     "error": {"code": -32601, "message": f"Method not found: {method}"}}))

    def _push(self, order: dict) -> None:
        self._notify(ORDER_CHANNEL, dict(order))

    def _notify(self, channel: str, data: dict) -> None:
        text = dumps({"jsonrpc": "2.0", "method": "subscription", "params": {"channel": channel, "data": data}})
        for ws in list(self.sockets):
            if channel in self.subscriptions.get(ws, ()):
                asyncio.ensure_future(ws.send_str(text))

    # ------------------------------------------------------------------ test controls (any thread)
    def clear(self) -> None:
        self.lt.run(self.reset)

    def subscribed(self, prefix: str = ORDER_CHANNEL) -> bool:
        return any(c.startswith(prefix) for ws in self.sockets for c in self.subscriptions.get(ws, ()))

    def book_channels(self) -> list[str]:
        return sorted({c for ws in self.sockets for c in self.subscriptions.get(ws, ()) if c.startswith("order_book.")})

    def push_book(self, channel: str, data: dict) -> None:
        self.lt.run(self._notify, channel, data)

    def close_streams(self, code: int = 1001, reason: str = "going away") -> None:
        async def go():
            for ws in list(self.sockets):
                await ws.close(code=code, message=reason.encode())
        self.lt.call(go())

    def take(self, oid: str) -> None:
        """A taker fills the whole order (its push says CLOSED with the amount filled)."""
        def go():
            order = self.orders[oid]
            order.update(state="CLOSED", filled_amount=order["amount"])
            self._push(order)
        self.lt.run(go)

    def stream_connects(self) -> list[dict]:
        return [e for e in self.ws_log if e["dir"] == "connect"]

    def sent(self, method: str, path_prefix: str) -> list[dict]:
        return [r for r in self.requests if r["method"] == method and r["path"].startswith(path_prefix)]
