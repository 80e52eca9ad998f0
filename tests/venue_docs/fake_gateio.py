"""A fake Gate.io API v4, written from Gate.io's public API documentation alone
(gate.com/docs/developers/apiv4, its English and Chinese pages and the change
log as published up to 2026-12-27, the futures WebSocket v4 page): HTTPS REST
for spot and futures of both settlements, and the futures streams.

- Signatures as "Authentication" says: headers KEY, Timestamp (Unix seconds)
  and SIGN = hex HMAC-SHA512(secret, METHOD "\\n" /api/v4path "\\n" query
  "\\n" hex SHA-512(body) "\\n" Timestamp); a timestamp more than 60 s off is
  REQUEST_EXPIRED, a wrong signature INVALID_SIGNATURE (HTTP 401), a wrong key
  INVALID_KEY. Refusals are `{"label", "message"}`.
- Account modes, `GET /unified/unified_mode`: `classic` ("Classic account
  mode"), `multi_currency`, `portfolio`, `single_currency`. A classic account
  keeps its coins in the spot account (`GET /spot/accounts`: `currency`,
  `available`, `locked`, `update_id`); a unified one in the unified account
  (`GET /unified/accounts`: `balances` per coin with `available`, `freeze`,
  ...; their `available` is "valid in single-currency / cross-currency /
  portfolio margin mode", so not in classic mode: a classic account's unified
  balances are empty here).
- `POST /spot/orders`, `account`: "Account type, spot - spot account, margin -
  leveraged account, unified - unified account", default `spot`; "Default is
  `spot`, which means using the spot account to place orders. If the user has
  a `unified` account, the default is to place orders with the unified
  account." So a classic account's order names `spot` (or nothing), a unified
  account's `unified` (or nothing). An order naming the unified account of a
  classic account is refused (the label is the fake's: Gate.io documents no
  answer for it) and recorded as a violation. A limit order's `amount` is base.
- BTC-settled futures (`/futures/btc/...`): BTC_USD is `type` `inverse`,
  `quanto_multiplier` "0" ("1 contract is always 1 USD"), sizes in contracts;
  a position's `value` is "Position value calculated in settlement currency":
  |size| x 1 USD / mark price, in BTC. The futures stream (`/v4/ws/btc`):
  `futures.positions` subscribed with `[user id, contract]` and its own
  `auth` (`method` api_key, KEY, SIGN = hex HMAC-SHA512 of
  "channel=<channel>&event=<event>&time=<time>"); its push carries no
  `value`, as the channel's example shows. `futures.ping` is answered
  `futures.pong`.

- USDT-settled futures (`/futures/usdt/...`, stream `/v4/ws/usdt`): BTC_USDT
  is `type` `direct`, `quanto_multiplier` "0.0001" (a contract is 0.0001
  BTC), whole contracts (`enable_decimal` false); a request or stream upgrade
  with `X-Gate-Size-Decimal: 1` reads and gets sizes as text ("Changes to
  Futures Size-Related Field Types", 2025-12-18), without it as integers. A
  classic account's USDT is its futures account (`GET /futures/usdt/accounts`).
  Orders (`POST`, `GET`, `DELETE /futures/usdt/orders[/{id}]`; the one-order
  route takes the id, or the `text` while the order rests and for 60 s after
  it ended; `text` "t-" + up to 28 of [0-9A-Za-z_.-]); a market order (price
  "0", `tif` ioc or fok) fills at the mark price at once, a limit one rests
  until `move_price` crosses it. Price-triggered orders (FuturesPriceTriggeredOrder:
  `POST`/`GET /futures/usdt/price_orders`, `GET`/`DELETE
  /futures/usdt/price_orders/{id}`, the list by `status` open or finished)
  wait `open`; a price that reaches `trigger.price` by `rule` (1: >=, 2: <=;
  the trigger must lie above, or below, the price when placed) or
  `trigger_price_order` fires them: `finished`, `finish_as` `succeeded`,
  `trade_id` the id of the futures order they placed, whose `text` is the
  source "api" (FuturesInitialOrder: "The source of the order ... api: API
  call"), never a client id. `fail_price_order` (or `fail_triggers`) ends one
  at its trigger `failed` with a `reason`, placing nothing;
  `cancel_price_order_in_app` ends one `cancelled` as a cancel in Gate.io's
  app would. The stream pushes `futures.autoorders` (the "Auto orders
  notification" example's shape: on create `open`, on end `finished` with
  `finish_as`, `reason` and `trade_id`), `futures.orders`, `futures.usertrades`
  and `futures.positions`, each to `[user id, contract or "!all"]`
  subscriptions with their own signed `auth`; when a trigger fires, its
  `futures.autoorders` end and its order's `futures.orders` go out in the
  order `trigger_push_order` names. Each push tells the state the order was
  in when it was made, so one made before a fire still says `open`.
- Pushes go out 50 ms after the change they tell, so by default after the
  HTTP answer. Gate.io's docs promise no order between a placement's answer
  and the pushes about what it placed: `late_replies` (per route, "POST
  /futures/usdt/price_orders", a `LateReply`) holds a route's answer
  `after` seconds past the moment it was served, so its pushes come first,
  and with `price` moves the price there at once, so that a trigger just
  placed fires and its order fills before the answer. Ids go on across
  resets, as Gate.io never gives one twice.

Every request is recorded (credentials redacted); every departure from the
documented contract is added to `violations`, every path not served to
`unknown`.
"""

from __future__ import annotations

import asyncio
import copy
import hashlib
import hmac
import itertools
import json
import re
import time
import urllib.parse

from dataclasses import dataclass

from aiohttp import web
import websockets

from common import FakeServer, dumps, fmt, now_ms, redact, sni_of

REST_HOSTS = {"mainnet": ["api.gateio.ws", "fx-api.gateio.ws"], "testnet": ["api-testnet.gateapi.io",
                                                                           "fx-api-testnet.gateio.ws"]}
STREAM_HOSTS = ["fx-ws.gateio.ws"]
PREFIX = "/api/v4"
USER_ID = 10001
MODES = ("classic", "multi_currency", "portfolio", "single_currency")
RECORD = web.RequestKey("record", dict)  # a request's record, for what is done after it was served


def gate_sign(secret: str, method: str, path: str, query: str, body: str, ts: str) -> str:
    body_hash = hashlib.sha512(body.encode()).hexdigest()
    text = f"{method}\n{path}\n{query}\n{body_hash}\n{ts}"
    return hmac.new(secret.encode(), text.encode(), hashlib.sha512).hexdigest()


# GET /spot/currency_pairs/{currency_pair}: the documented example's keys (spot page of 2026-11-21), for BTC_USDT.
PAIR_BTC_USDT = {
    "id": "BTC_USDT", "base": "BTC", "base_name": "Bitcoin", "quote": "USDT", "quote_name": "Tether", "fee": "0.2",
    "min_base_amount": "0.00001", "min_quote_amount": "3", "max_base_amount": "10000", "max_quote_amount": "10000000",
    "amount_precision": 6, "precision": 1, "trade_status": "tradable", "sell_start": 1516378650,
    "buy_start": 1516378650, "delisting_time": 0, "type": "normal", "trade_url": "https://www.gate.io/trade/BTC_USDT",
    "st_tag": False, "trade_quotes": None, "up_rate": "0.05", "down_rate": "0.02", "slippage": "0.05",
    "market_order_max_stock": "100000", "market_order_max_money": "1000000",
}

# GET /futures/{settle}/contracts: the documented example's keys; BTC_USD is the BTC-settled inverse one.
CONTRACT_BTC_USD = {
    "name": "BTC_USD", "type": "inverse", "quanto_multiplier": "0", "ref_discount_rate": "0",
    "order_price_deviate": "0.5", "maintenance_rate": "0.005", "mark_type": "index", "last_price": "30000",
    "mark_price": "30000", "index_price": "30000", "funding_rate_indicative": "0.0001", "mark_price_round": "0.1",
    "funding_offset": 0, "in_delisting": False, "risk_limit_base": "100", "interest_rate": "0.0003",
    "order_price_round": "0.1", "order_size_min": 1, "ref_rebate_rate": "0.2", "funding_interval": 28800,
    "risk_limit_step": "50", "leverage_min": "1", "leverage_max": "100", "risk_limit_max": "900",
    "maker_fee_rate": "-0.00025", "taker_fee_rate": "0.00075", "funding_rate": "0.0001", "order_size_max": 1000000,
    "funding_next_apply": 1610035200, "short_users": 977, "config_change_time": 1609899548, "trade_size": 28530850594,
    "position_size": 5223816, "long_users": 455, "funding_impact_value": "60000", "orders_limit": 50,
    "trade_id": 10851092, "orderbook_id": 2129638396, "enable_bonus": True, "enable_credit": True,
    "create_time": 1669688556, "funding_cap_ratio": "0.75", "status": "trading", "launch_time": 1609899548,
    "enable_decimal": False,
}



# BTC_USDT, the USDT-settled perpetual: contracts of 0.0001 BTC, whole contracts only.
CONTRACT_BTC_USDT = dict(CONTRACT_BTC_USD, **{
    "name": "BTC_USDT", "type": "direct", "quanto_multiplier": "0.0001", "order_size_min": 1,
    "order_size_max": 1000000, "risk_limit_base": "1000000", "risk_limit_step": "1000000",
    "risk_limit_max": "8000000", "funding_impact_value": "60000", "enable_decimal": False})

SETTLES = {"btc": CONTRACT_BTC_USD, "usdt": CONTRACT_BTC_USDT}
STREAM_SETTLE = {"/v4/ws/btc": "btc", "/v4/ws/usdt": "usdt"}

# The futures stream's private channels ("Authentication required"): `[user id, contract or "!all"]`, the balances
# channel `[user id]` alone.
PRIVATE_CHANNELS = ("futures.orders", "futures.usertrades", "futures.liquidates", "futures.auto_deleverages",
                    "futures.position_closes", "futures.balances", "futures.reduce_risk_limits",
                    "futures.positions", "futures.autoorders")

# FuturesOrder `text`: "Prefixed with `t-`", "No longer than 28 bytes without `t-` prefix", "0-9, A-Z, a-z,
# underscore(_), hyphen(-) or dot(.)".
TEXT_RULE = re.compile(r"t-[0-9A-Za-z_.\-]{1,28}")
ORDER_KEYS = {"contract", "size", "iceberg", "price", "close", "reduce_only", "tif", "text", "auto_size", "stp_act",
              "amount", "market_order_slip_ratio", "pos_margin_mode"}
# FuturesPriceTriggeredOrder as a request: `initial`, `trigger`, `order_type`, and the position's margin mode.
TRIGGER_KEYS = {"initial", "trigger", "order_type", "pos_margin_mode"}
INITIAL_KEYS = {"contract", "size", "amount", "price", "close", "tif", "text", "reduce_only", "auto_size"}
PRICE_TRIGGER_KEYS = {"strategy_type", "price_type", "price", "rule", "expiration"}
# "The two types of order take-profit/stop-loss are read-only and cannot be passed in requests".
ORDER_TYPES = ("close-long-position", "close-short-position", "plan-close-long-position",
               "plan-close-short-position")

# The Futures WebSocket page's "Auto orders notification" example, as published.
AUTOORDER_EXAMPLE = {
    "user": 123456,
    "trigger": {"strategy_type": 0, "price_type": 0, "price": "10000", "rule": 2, "expiration": 86400},
    "initial": {"contract": "BTC_USDT", "size": 10, "price": "10000", "tif": "gtc", "text": "web", "iceberg": 0,
                "is_close": False, "is_reduce_only": False, "auto_size": ""},
    "id": 9256, "trade_id": 0, "status": "open", "reason": "", "create_time": 1596798126,
    "name": "price_autoorders", "is_stop_order": False,
    "stop_trigger": {"rule": 0, "trigger_price": "", "order_price": ""},
    "order_type": "close-long-order", "me_order_id": "213867453823",
}

# The same page's "Orders notification" example.
ORDER_PUSH_EXAMPLE = {
    "contract": "BTC_USD", "create_time": 1628736847, "create_time_ms": 1628736847325, "fill_price": 40000.4,
    "finish_as": "filled", "finish_time": 1628736848, "finish_time_ms": 1628736848321, "iceberg": 0, "id": 4872460,
    "is_close": False, "is_liq": False, "is_reduce_only": False, "left": 0, "mkfr": -0.00025, "price": 40000.4,
    "refr": 0, "refu": 0, "size": 1, "status": "finished", "text": "-", "tif": "gtc", "tkfr": 0.0005,
    "user": "110xxxxx",
}

# What a failed trigger tells in `reason` ("Additional description of how the order was completed"): Gate.io
# documents no wording, so this one is the fake's.
TRIGGER_FAILED = "insufficient available balance to place the initial order"


@dataclass(frozen=True)
class LateReply:
    """A route whose HTTP reply goes out `after` seconds once the request is served, so that the pushes it caused
    (sent 50 ms in) reach the client first, as they may on Gate.io; with `price`, the price moves there as soon as the
    request is served, so that what it placed can fire, fill and be pushed before its answer."""
    after: float
    price: float | None = None


class FakeGateio(FakeServer):
    """One Gate.io account (key, secret) in one account mode; thread-safe control from tests."""

    def __init__(self, api_key: str = "outside-gate-key", api_secret: str = "outside-gate-secret") -> None:
        self.api_key, self.api_secret = api_key, api_secret
        super().__init__("fake-gateio")
        self._init_state("classic", 1000.0, 10_000.0)
        self.lt.call(self._start())

    def _init_state(self, mode: str, usdt: float, futures_usdt: float) -> None:
        assert mode in MODES, mode
        # A push scheduled before a reset belongs to the old account and is dropped.
        self.generation = getattr(self, "generation", 0) + 1
        self.mode = mode
        self.coins = {"USDT": usdt}
        self.futures_usdt = futures_usdt
        self.mark = 30_000.0
        self.orders: dict[str, dict] = {}
        self.positions: dict[str, dict] = {}
        self.forders: dict[str, dict] = {}
        self.price_orders: dict[str, dict] = {}
        self.leverage: dict[str, str] = {}
        self._new_records()
        self.connections: list = []
        self.conn_info: dict = {}
        if not hasattr(self, "ids"):
            # Gate.io never gives an id twice, and a client may keep ids beyond one account's life here (the engine
            # keeps its trigger orders per process): ids go on across resets.
            self.ids = itertools.count(1852454420)
            self.fids = itertools.count(58828851208)
            self.pids = itertools.count(1432329)
            self.trade_ids = itertools.count(121518932)
        self.update_ids = itertools.count(1)
        self.subs: list[tuple] = []
        self.trigger_push_order = ("futures.autoorders", "futures.orders")
        self.fail_triggers: str | None = None
        # Replies held back past their pushes, per route ("POST /futures/usdt/price_orders").
        self.late_replies: dict[str, LateReply] = {}
        self.holding = False  # a reset lets held-back streams in again

    async def _start(self) -> None:
        runner = await self._rest_runner()
        self.ports = {env: await self._listen_rest(runner, names) for env, names in REST_HOSTS.items()}
        self.ws_port = await self._listen_ws(STREAM_HOSTS, process_request=self._ws_gate)

    def hosts(self) -> dict[str, int]:
        out = {h: self.ports[env] for env, names in REST_HOSTS.items() for h in names}
        out.update({h: self.ws_port for h in STREAM_HOSTS})
        return out

    # ------------------------------------------------------------------ futures stream
    async def _ws_gate(self, connection, request):
        return self._turned_away(connection)

    async def _ws(self, ws) -> None:
        path = ws.request.path
        settle = STREAM_SETTLE.get(path.rstrip("/"))
        if settle is None:
            self.ws_log.append({"dir": "open", "path": path})
            self.violations.append(f"stream path not documented for futures: {path}")
            await ws.close(1008, "not found")
            return
        decimal = ws.request.headers.get("X-Gate-Size-Decimal") == "1"
        self._opened(ws, path=path, settle=settle, decimal=decimal)
        self.conn_info[ws] = {"settle": settle, "decimal": decimal}
        try:
            async for raw in ws:
                try:
                    msg = json.loads(raw)
                except ValueError:
                    self.violations.append(f"stream message is not JSON: {raw[:60]!r}")
                    continue
                await ws.send(dumps(self._ws_reply(ws, msg)))
        except websockets.ConnectionClosed:
            pass
        finally:
            self.subs = [s for s in self.subs if s[0] is not ws]
            self._closed(ws, self.conn_info)

    def _ws_reply(self, ws, msg: dict) -> dict:
        channel, event, t = msg.get("channel"), msg.get("event"), msg.get("time")
        self.ws_log.append({"dir": "in", "channel": channel, "event": event, "payload": msg.get("payload"),
                            "settle": self.conn_info.get(ws, {}).get("settle")})
        base = {"time": int(time.time()), "time_ms": int(time.time() * 1000), "channel": channel, "event": event}
        if "id" in msg:
            base["id"] = msg["id"]
        if channel == "futures.ping":
            return dict(base, channel="futures.pong", event="", result=None)
        if not isinstance(t, int) or abs(t - time.time()) > 60:
            self.violations.append(f"stream {channel} {event}: time {t!r} is not Unix seconds of now")
        if channel in PRIVATE_CHANNELS and event in ("subscribe", "unsubscribe"):
            auth = msg.get("auth") or {}
            want = hmac.new(self.api_secret.encode(), f"channel={channel}&event={event}&time={t}".encode(),
                            hashlib.sha512).hexdigest()
            if auth.get("method") != "api_key" or auth.get("KEY") != self.api_key or auth.get("SIGN") != want:
                self.violations.append(f"stream {channel} {event}: auth missing or signature mismatch")
                return dict(base, error={"code": 4, "message": "authentication fail"}, result={"status": "failed"})
            payload = msg.get("payload") or []
            wanted = 1 if channel == "futures.balances" else 2
            if len(payload) != wanted or str(payload[0]) != str(USER_ID):
                self.violations.append(f"stream {channel}: payload {payload!r}, documented [user id"
                                       f"{', contract' if wanted == 2 else ''}]")
                return dict(base, error={"code": 2, "message": "invalid argument"}, result=None)
            want_contract = payload[1] if wanted == 2 else "!all"
            if event == "subscribe":
                self.subs.append((ws, channel, want_contract))
            else:
                self.subs = [s for s in self.subs if s != (ws, channel, want_contract)]
            return dict(base, payload=payload, error=None, result={"status": "success"})
        self.unknown.append(f"stream {channel} {event}")
        return dict(base, error={"code": 1, "message": f"unknown channel {channel}"}, result=None)

    async def _push(self, settle: str, channel: str, contract: str, rows) -> None:
        """A push of `rows(decimal)` to every subscription of the channel on the settlement's stream."""
        for ws, subscribed, want in list(self.subs):
            info = self.conn_info.get(ws)
            if subscribed != channel or info is None or info["settle"] != settle or want not in (contract, "!all"):
                continue
            result = rows(info["decimal"])
            msg = {"time": int(time.time()), "time_ms": now_ms(), "channel": channel, "event": "update",
                   "result": result}
            await self._send(ws, dumps(msg), channel=channel, ids=[r.get("id") for r in result
                                                                  if isinstance(r, dict)])

    def push_position(self, contract: str) -> None:
        """The channel's example shape: numbers, no `value`."""
        self.lt.call(self._push_position(contract))

    async def _push_position(self, contract: str) -> None:
        settle = "btc" if contract == "BTC_USD" else "usdt"
        p = self.positions.get(contract, {"size": 0, "entry": 0.0})
        qm = float(SETTLES[settle]["quanto_multiplier"]) or 1.0
        margin = abs(p["size"]) / self.mark / 10 if settle == "btc" else abs(p["size"]) * qm * self.mark / 10

        def rows(decimal):
            return [{"contract": contract, "cross_leverage_limit": 0, "entry_price": p["entry"],
                     "history_pnl": 0, "history_point": 0, "last_close_pnl": 0, "leverage": 0,
                     "leverage_max": 100, "liq_price": 0.1, "maintenance_rate": 0.005,
                     "margin": margin, "mode": "single", "realised_pnl": 0,
                     "realised_point": 0, "risk_limit": 100, "size": self._size(p["size"], decimal),
                     "time": int(time.time()), "time_ms": now_ms(), "user": str(USER_ID),
                     "update_id": next(self.update_ids)}]
        await self._push(settle, "futures.positions", contract, rows)

    def subscribed(self, channel: str, settle: str | None = None) -> bool:
        return any(c == channel and (settle is None or self.conn_info.get(ws, {}).get("settle") == settle)
                   for ws, c, _ in self.subs)

    # ------------------------------------------------------------------ REST
    @staticmethod
    def _json(obj, status: int = 200) -> web.Response:
        return web.Response(status=status, text=dumps(obj), content_type="application/json")

    def _error(self, label: str, message: str, status: int = 400) -> web.Response:
        return self._json({"label": label, "message": message}, status)

    def _check_auth(self, request: web.Request, body: str) -> web.Response | None:
        h = request.headers
        key, ts, sign = h.get("KEY", ""), h.get("Timestamp", ""), h.get("SIGN", "")
        if not key or not ts or not sign:
            self.violations.append(f"{request.method} {request.path}: KEY, Timestamp or SIGN missing")
            return self._error("MISSING_REQUIRED_HEADER", "Missing required header: KEY, Timestamp or SIGN", 401)
        if key != self.api_key:
            return self._error("INVALID_KEY", "Invalid key provided", 401)
        try:
            off = abs(float(ts) - time.time())
        except ValueError:
            self.violations.append(f"{request.method} {request.path}: Timestamp {ts!r} is not Unix seconds")
            return self._error("INVALID_SIGNATURE", "Signature mismatch", 401)
        if off > 60:
            self.violations.append(f"{request.method} {request.path}: Timestamp {ts} more than 60 s off")
            return self._error("REQUEST_EXPIRED", "Request timestamp expired", 401)
        if gate_sign(self.api_secret, request.method, request.path, request.query_string, body, ts) != sign:
            self.violations.append(f"{request.method} {request.path}: signature mismatch")
            return self._error("INVALID_SIGNATURE", "Signature mismatch", 401)
        return None

    async def _rest(self, request: web.Request) -> web.Response:
        response = await self._serve(request)
        record = request.get(RECORD)
        late = self.late_replies.get(f"{request.method} {request.path.removeprefix(PREFIX)}")
        if late is not None and response.status < 300:
            if late.price is not None:
                self._move(late.price, True)
            await asyncio.sleep(late.after)
        if record is not None:
            record["replied"] = time.time()
        return response

    async def _serve(self, request: web.Request) -> web.Response:
        body_text = (await request.read()).decode()
        ssl_obj = request.transport.get_extra_info("ssl_object") if request.transport else None
        record = {"t": time.time(), "sni": sni_of(ssl_obj), "method": request.method, "path": request.path,
                  "query": request.query_string, "body": body_text, "key": redact(request.headers.get("KEY", "")),
                  "decimal": request.headers.get("X-Gate-Size-Decimal")}
        self.requests.append(record)
        request[RECORD] = record
        if not request.path.startswith(PREFIX + "/"):
            self.unknown.append(f"{request.method} {request.path}")
            return self._error("NOT_FOUND", "Not found", 404)
        path = request.path[len(PREFIX):]
        parts = path.strip("/").split("/")
        public = path.startswith(("/spot/currency_pairs", "/spot/tickers", "/spot/time", "/spot/order_book",
                                  "/spot/candlesticks")) or (
            parts[:1] == ["futures"] and len(parts) > 2 and parts[2] in ("contracts", "tickers", "order_book",
                                                                        "candlesticks", "trades", "funding_rate"))
        if not public:
            refused = self._check_auth(request, body_text)
            if refused is not None:
                record["refused"] = True
                return refused
        q = dict(urllib.parse.parse_qsl(request.query_string, keep_blank_values=True))
        body = None
        if body_text:
            try:
                body = json.loads(body_text)
            except ValueError:
                self.violations.append(f"{request.method} {path}: body is not JSON")
                return self._error("INVALID_PARAM_VALUE", "Invalid JSON body")
        record["params"] = body if body is not None else q
        m = request.method
        if m == "GET" and path == "/spot/currency_pairs":
            return self._json([PAIR_BTC_USDT])
        if m == "GET" and parts[:2] == ["spot", "currency_pairs"] and len(parts) == 3:
            if parts[2] != "BTC_USDT":
                return self._error("INVALID_CURRENCY_PAIR", f"Invalid currency pair {parts[2]}")
            return self._json(PAIR_BTC_USDT)
        if m == "GET" and path == "/spot/time":
            return self._json({"server_time": int(time.time() * 1000)})
        if m == "GET" and path == "/spot/tickers":
            return self._json([{"currency_pair": "BTC_USDT", "last": fmt(self.mark), "lowest_ask": fmt(self.mark + 0.1),
                                "highest_bid": fmt(self.mark - 0.1), "change_percentage": "0", "base_volume": "100",
                                "quote_volume": "3000000", "high_24h": fmt(self.mark), "low_24h": fmt(self.mark)}])
        if m == "GET" and path == "/unified/unified_mode":
            return self._json({"mode": self.mode, "settings": {"usdt_futures": self.mode != "classic",
                                                                "spot_hedge": False, "use_funding": False,
                                                                "options": False}})
        if m == "GET" and path == "/spot/accounts":
            return self._spot_accounts(q)
        if m == "GET" and path == "/unified/accounts":
            return self._unified_accounts(q)
        if m == "POST" and path == "/spot/orders":
            return self._spot_place(body or {})
        if m == "GET" and path == "/spot/open_orders":
            return self._json([])
        if m == "GET" and path == "/spot/orders":
            return self._json([o for o in self.orders.values() if o["status"] == q.get("status", "open")
                               and o["currency_pair"] == q.get("currency_pair", o["currency_pair"])])
        if parts[:2] == ["futures", "btc"]:
            return self._futures_btc(m, parts[2:], q)
        if parts[:2] == ["futures", "usdt"]:
            return self._futures_usdt(m, parts[2:], q, body, record["decimal"] == "1")
        self.unknown.append(f"{m} {path}")
        return self._error("NOT_FOUND", f"Unsupported path {path}", 404)

    def _spot_accounts(self, q):
        # A unified account's coins are the unified account's; the classic spot account is where a classic one's are.
        coins = self.coins if self.mode == "classic" else {}
        rows = [{"currency": c, "available": fmt(v), "locked": "0", "update_id": 98} for c, v in coins.items()
                if q.get("currency") in (None, c)]
        return self._json(rows)

    def _unified_accounts(self, q):
        coins = {} if self.mode == "classic" else self.coins
        balances = {c: {"available": fmt(v), "freeze": "0", "borrowed": "0", "negative_liab": "0",
                        "futures_pos_liab": "0", "equity": fmt(v), "total_freeze": "0", "total_liab": "0",
                        "spot_in_use": "0", "funding": "0", "funding_version": "1", "cross_balance": fmt(v),
                        "iso_balance": "0", "im": "0", "mm": "0", "imr": "0", "mmr": "0", "margin_balance": fmt(v),
                        "available_margin": fmt(v), "enabled_collateral": True}
                    for c, v in coins.items() if q.get("currency") in (None, c)}
        total = fmt(sum(coins.values()))
        return self._json({"mode": self.mode, "user_id": 10001, "refresh_time": int(time.time() * 1000), "locked": False,
                           "balances": balances, "total": total, "borrowed": "0", "total_initial_margin": "0",
                           "total_margin_balance": total, "total_maintenance_margin": "0",
                           "total_initial_margin_rate": "0", "total_maintenance_margin_rate": "0",
                           "total_available_margin": total, "unified_account_total": total,
                           "unified_account_total_liab": "0", "unified_account_total_equity": total,
                           "leverage": "3", "spot_order_loss": "0", "spot_hedge": False, "use_funding": False,
                           "is_all_collateral": True})

    def _spot_place(self, body: dict) -> web.Response:
        for name in ("currency_pair", "side", "amount"):
            if name not in body:
                self.violations.append(f"spot order without {name}")
                return self._error("MISSING_REQUIRED_PARAM", f"Missing required parameter: {name}")
        account = body.get("account", "spot" if self.mode == "classic" else "unified")
        if account not in ("spot", "margin", "cross_margin", "unified"):
            self.violations.append(f"spot order with account {account!r}")
            return self._error("INVALID_PARAM_VALUE", f"Invalid parameter `account` with value: {account}")
        wanted = "spot" if self.mode == "classic" else "unified"
        if account != wanted:
            self.violations.append(f"{self.mode} account: spot order sent to the {account!r} account, "
                                   f"documented: {wanted!r} (or none)")
            return self._error("INVALID_PARAM_VALUE", f"Invalid parameter `account` with value: {account}")
        text = body.get("text", "")
        if text and not text.startswith("t-"):
            self.violations.append(f"spot order text {text!r} without t-")
        kind = body.get("type", "limit")
        amount, price = float(body["amount"]), float(body.get("price") or 0)
        if kind == "limit" and body["side"] == "buy" and amount * price > self.coins.get("USDT", 0):
            return self._error("BALANCE_NOT_ENOUGH", "Not enough balance")
        oid = str(next(self.ids))
        now = time.time()
        order = {"id": oid, "text": text or "apiv4", "amend_text": "-", "create_time": str(int(now)),
                 "update_time": str(int(now)), "create_time_ms": int(now * 1000), "update_time_ms": int(now * 1000),
                 "status": "open", "currency_pair": body["currency_pair"], "type": kind, "account": account,
                 "side": body["side"], "amount": body["amount"], "price": body.get("price", "0"),
                 "time_in_force": body.get("time_in_force", "gtc"), "iceberg": "0", "left": body["amount"],
                 "filled_amount": "0", "fill_price": "0", "filled_total": "0", "avg_deal_price": "0", "fee": "0",
                 "fee_currency": "BTC", "point_fee": "0", "gt_fee": "0", "gt_maker_fee": "0", "gt_taker_fee": "0",
                 "gt_discount": False, "rebated_fee": "0", "rebated_fee_currency": "USDT", "stp_id": 0,
                 "stp_act": "-", "finish_as": "open"}
        self.orders[oid] = order
        return self._json(order, 201)

    # ------------------------------------------------------------------ BTC-settled futures
    def _position_json(self, contract: str, decimal: bool = False) -> dict:
        p = self.positions.get(contract, {"size": 0, "entry": 0.0})
        size = p["size"]
        if contract == "BTC_USD":
            # "Position value calculated in settlement currency": contracts of 1 USD, in BTC at the mark price.
            value, places = abs(size) / self.mark, 10
        else:
            value, places = abs(size) * float(CONTRACT_BTC_USDT["quanto_multiplier"]) * self.mark, 8
        lever = self.leverage.get(contract, "10")
        return {"user": 10001, "contract": contract, "size": self._size(size, decimal), "leverage": lever,
                "risk_limit": "100", "leverage_max": "100", "maintenance_rate": "0.005", "value": fmt(value, places),
                "margin": fmt(value / (float(lever) or 10), places), "entry_price": fmt(p["entry"]), "liq_price": "0",
                "mark_price": fmt(self.mark), "initial_margin": "0", "maintenance_margin": "0",
                "unrealised_pnl": "0", "realised_pnl": "0", "pnl_pnl": "0", "pnl_fund": "0", "pnl_fee": "0",
                "history_pnl": "0", "last_close_pnl": "0", "realised_point": "0", "history_point": "0",
                "adl_ranking": 5 if size else 6, "pending_orders": sum(
                    1 for o in self.forders.values() if o["contract"] == contract and o["status"] == "open"),
                "close_order": None, "mode": "single", "cross_leverage_limit": "10",
                "update_time": int(time.time()), "update_id": 1, "open_time": int(time.time()) - 60,
                "risk_limit_table": "BIG_HOT_COIN_50X_V2", "average_maintenance_rate": "0.005"}

    def _futures_btc(self, m: str, rest: list[str], q: dict) -> web.Response:
        if m == "GET" and rest == ["contracts"]:
            offset = int(q.get("offset", 0))
            return self._json([CONTRACT_BTC_USD] if offset == 0 else [])
        if m == "GET" and rest[:1] == ["contracts"] and len(rest) == 2:
            if rest[1] != "BTC_USD":
                return self._error("CONTRACT_NOT_FOUND", "Contract not found", 404)
            return self._json(CONTRACT_BTC_USD)
        if m == "GET" and rest == ["accounts"]:
            return self._json(self._futures_account("BTC", 1.0))
        if m == "GET" and rest == ["positions"]:
            rows = [self._position_json(c) for c, p in self.positions.items()
                    if c == "BTC_USD" and (p["size"] or q.get("holding") != "true")]
            return self._json(rows)
        if m == "GET" and rest[:1] == ["positions"] and len(rest) == 2:
            return self._json(self._position_json(rest[1]))
        if m == "GET" and rest == ["orders"]:
            return self._json([])
        self.unknown.append(f"{m} /futures/btc/{'/'.join(rest)}")
        return self._error("NOT_FOUND", "Not found", 404)

    def _futures_account(self, currency: str, total: float, available: float | None = None) -> dict:
        available = total if available is None else available
        t, a = fmt(total), fmt(available)
        return {"user": USER_ID, "currency": currency, "total": t, "unrealised_pnl": "0",
                "position_margin": fmt(total - available), "order_margin": "0", "available": a, "point": "0",
                "bonus": "0", "in_dual_mode": False, "position_mode": "single",
                "enable_credit": False, "position_initial_margin": fmt(total - available),
                "maintenance_margin": "0", "enable_evolved_classic": True,
                "cross_initial_margin": "0", "cross_maintenance_margin": "0",
                "cross_order_margin": "0", "cross_unrealised_pnl": "0", "cross_available": a,
                "cross_margin_balance": t, "cross_mmr": "0", "cross_imr": "0",
                "isolated_position_margin": "0", "enable_new_dual_mode": False,
                "margin_mode": 0, "enable_tiered_mm": True,
                "history": {"dnw": t, "pnl": "0", "fee": "0", "refr": "0", "fund": "0",
                            "point_dnw": "0", "point_fee": "0", "point_refr": "0",
                            "bonus_dnw": "0", "bonus_offset": "0"}}

    # ------------------------------------------------------------------ USDT-settled futures
    @staticmethod
    def _size(contracts: float, decimal: bool):
        """A size as Gate.io writes it: text for a client that sent X-Gate-Size-Decimal: 1, else an integer."""
        return fmt(contracts) if decimal else int(contracts)

    def _read_size(self, value, decimal: bool, what: str) -> float | None:
        """A size sent as an integer or (decimal sizes) text; without the header Gate.io cuts it toward zero."""
        if isinstance(value, bool) or not isinstance(value, (int, float, str)):
            return None
        try:
            size = float(value)
        except ValueError:
            return None
        if isinstance(value, str) and not decimal:
            self.violations.append(f"{what}: size sent as text {value!r} without X-Gate-Size-Decimal: 1")
        return size if decimal else float(int(size))

    def _margin_used(self) -> float:
        qm = float(CONTRACT_BTC_USDT["quanto_multiplier"])
        used = 0.0
        for contract, p in self.positions.items():
            if contract != "BTC_USD":
                used += abs(p["size"]) * qm * p["entry"] / float(self.leverage.get(contract, "10"))
        for o in self.forders.values():
            if o["status"] == "open":
                used += abs(o["left"]) * qm * o["price"] / float(self.leverage.get(o["contract"], "10"))
        return used

    def _futures_usdt(self, m: str, rest: list[str], q: dict, body, decimal: bool) -> web.Response:
        if m == "GET" and rest == ["contracts"]:
            return self._json([CONTRACT_BTC_USDT] if int(q.get("offset", 0)) == 0 else [])
        if m == "GET" and rest[:1] == ["contracts"] and len(rest) == 2:
            if rest[1] != "BTC_USDT":
                return self._error("CONTRACT_NOT_FOUND", "Contract not found", 404)
            return self._json(CONTRACT_BTC_USDT)
        if m == "GET" and rest == ["tickers"]:
            return self._json([{"contract": "BTC_USDT", "last": fmt(self.mark), "mark_price": fmt(self.mark),
                                "index_price": fmt(self.mark), "funding_rate": "0.0001",
                                "funding_rate_indicative": "0.0001", "change_percentage": "0",
                                "total_size": "1000", "volume_24h": "1000", "low_24h": fmt(self.mark),
                                "high_24h": fmt(self.mark), "lowest_ask": fmt(self.mark + 0.1),
                                "highest_bid": fmt(self.mark - 0.1)}])
        if m == "GET" and rest == ["accounts"]:
            return self._json(self._futures_account("USDT", self.futures_usdt,
                                                    self.futures_usdt - self._margin_used()))
        if m == "GET" and rest == ["positions"]:
            return self._json([self._position_json(c, decimal) for c, p in self.positions.items()
                               if c != "BTC_USD" and (p["size"] or q.get("holding") != "true")])
        if m == "GET" and rest[:1] == ["positions"] and len(rest) == 2:
            if rest[1] != "BTC_USDT":
                return self._error("CONTRACT_NOT_FOUND", "Contract not found", 404)
            return self._json(self._position_json(rest[1], decimal))
        if m == "POST" and rest[:1] == ["positions"] and rest[2:] == ["leverage"]:
            if "leverage" not in q:
                self.violations.append("position leverage without the leverage query parameter")
                return self._error("MISSING_REQUIRED_PARAM", "Missing required parameter: leverage")
            self.leverage[rest[1]] = q["leverage"]
            return self._json(self._position_json(rest[1], decimal))
        if rest == ["orders"] and m == "POST":
            return self._place_futures(body if isinstance(body, dict) else {}, decimal)
        if rest == ["orders"] and m == "GET":
            return self._list_futures(q, decimal)
        if rest == ["orders"] and m == "DELETE":
            gone = [self._cancel_futures(o) for o in list(self.forders.values())
                    if o["status"] == "open" and o["contract"] == q.get("contract", o["contract"])]
            return self._json([self._forder_json(o, decimal) for o in gone])
        if rest[:1] == ["orders"] and len(rest) == 2 and m in ("GET", "DELETE"):
            order = self._find_futures(rest[1])
            if order is None or (m == "DELETE" and order["status"] != "open"):
                return self._error("ORDER_NOT_FOUND", "Order not found", 404)
            if m == "DELETE":
                self._cancel_futures(order)
            return self._json(self._forder_json(order, decimal))
        if m == "GET" and rest == ["my_trades"]:
            return self._json([t for o in self.forders.values() for t in o["trades"]
                               if q.get("order") in (None, o["id"])])
        if rest == ["price_orders"] and m == "POST":
            return self._place_trigger(body if isinstance(body, dict) else {}, decimal)
        if rest == ["price_orders"] and m == "GET":
            status = q.get("status")
            if status not in ("open", "finished"):
                self.violations.append(f"price_orders list with status {status!r}: documented as required, "
                                       "open or finished")
                return self._error("INVALID_PARAM_VALUE", f"Invalid parameter `status` with value: {status}")
            rows = [p for p in sorted(self.price_orders.values(), key=lambda p: -p["id"])
                    if p["status"] == status and q.get("contract") in (None, p["initial"]["contract"])]
            offset, limit = int(q.get("offset", 0)), int(q.get("limit", 100))
            return self._json([self._trigger_json(p, decimal) for p in rows[offset:offset + limit]])
        if rest == ["price_orders"] and m == "DELETE":
            gone = [p for p in self.price_orders.values()
                    if p["status"] == "open" and q.get("contract") in (None, p["initial"]["contract"])]
            for p in gone:
                self._end_trigger(p, "cancelled")
            return self._json([self._trigger_json(p, decimal) for p in gone])
        if rest[:1] == ["price_orders"] and len(rest) == 2 and m in ("GET", "DELETE"):
            p = self.price_orders.get(rest[1])
            if p is None:
                return self._error("ORDER_NOT_FOUND", "Order not found", 404)
            if m == "DELETE":
                if p["status"] != "open":
                    return self._error("ORDER_NOT_FOUND", "Order not found", 404)
                self._end_trigger(p, "cancelled")
            return self._json(self._trigger_json(p, decimal))
        self.unknown.append(f"{m} /futures/usdt/{'/'.join(rest)}")
        return self._error("NOT_FOUND", "Not found", 404)

    # -- plain futures orders
    def _find_futures(self, key: str) -> dict | None:
        if key.isdigit():
            order = self.forders.get(key)
        else:
            # "Operations based on custom ID can only be checked when the order is in orderbook. When the order is
            # finished, it can be checked within 60 seconds after the end of the order."
            order = next((o for o in sorted(self.forders.values(), key=lambda o: -o["create_time"])
                          if o["text"] == key and (o["status"] == "open" or time.time() - o["finish_time"] <= 60)),
                         None)
        if order is not None and self._forgotten(order):
            return None
        return order

    @staticmethod
    def _forgotten(order: dict) -> bool:
        """"Zero-fill order cannot be retrieved for 10 minutes after cancellation"."""
        return order["status"] == "finished" and order["finish_as"] == "cancelled" and order["filled"] == 0 \
            and time.time() - order["finish_time"] < 600

    def _list_futures(self, q: dict, decimal: bool) -> web.Response:
        status = q.get("status")
        if status not in ("open", "finished"):
            self.violations.append(f"futures order list with status {status!r}: documented as required")
            return self._error("INVALID_PARAM_VALUE", f"Invalid parameter `status` with value: {status}")
        rows = [o for o in sorted(self.forders.values(), key=lambda o: -o["create_time"])
                if o["status"] == status and q.get("contract") in (None, o["contract"]) and not self._forgotten(o)]
        offset, limit = int(q.get("offset", 0)), int(q.get("limit", 100))
        return self._json([self._forder_json(o, decimal) for o in rows[offset:offset + limit]])

    def _place_futures(self, body: dict, decimal: bool) -> web.Response:
        for name in body:
            if name not in ORDER_KEYS:
                self.violations.append(f"futures order: {name!r} is not a documented parameter")
        if "settle" in body:
            return self._error("INVALID_PARAM_VALUE", "Invalid parameter `settle`")
        if body.get("contract") != "BTC_USDT":
            if "contract" not in body:
                self.violations.append("futures order without contract")
            return self._error("CONTRACT_NOT_FOUND", "Contract not found")
        size = self._read_size(body.get("size", 0), decimal, "futures order")
        if size is None:
            return self._error("INVALID_PARAM_VALUE", f"Invalid parameter `size` with value: {body.get('size')}")
        text = body.get("text", "")
        if text and not TEXT_RULE.fullmatch(text):
            return self._error("INVALID_PARAM_VALUE", f"Invalid parameter `text` with value: {text}")
        try:
            price = float(body.get("price", "0"))
        except (TypeError, ValueError):
            return self._error("INVALID_PARAM_VALUE", f"Invalid parameter `price` with value: {body.get('price')}")
        tif = body.get("tif", "gtc")
        if tif not in ("gtc", "ioc", "poc", "fok"):
            return self._error("INVALID_PARAM_VALUE", f"Invalid parameter `tif` with value: {tif}")
        if price == 0 and tif not in ("ioc", "fok"):
            # "Only ioc and fok are supported when type=market".
            return self._error("INVALID_PARAM_VALUE", "Market orders support only ioc and fok")
        close = body.get("close") is True
        if close and size != 0:
            return self._error("INVALID_PARAM_VALUE", "`size` must be 0 to close the position")
        if not close and size == 0:
            return self._error("INVALID_PARAM_VALUE", "Invalid parameter `size` with value: 0")
        if size != int(size):
            return self._error("INVALID_PARAM_VALUE", f"Invalid parameter `size` with value: {body['size']}: "
                                                      "BTC_USDT trades whole contracts")
        order = self._new_futures(size, price, tif, text or "api", body.get("reduce_only") is True, close)
        if order is None:
            return self._error("INSUFFICIENT_AVAILABLE", "Insufficient available balance")
        self._later(self._after_futures, [order["id"]])
        return self._json(self._forder_json(order, decimal), 201)

    def _new_futures(self, size: float, price: float, tif: str, text: str, reduce_only: bool,
                     close: bool) -> dict | None:
        """A futures order of BTC_USDT, filled at once at the mark price where it is marketable; None when the
        account cannot pay its margin."""
        held = self.positions.get("BTC_USDT", {"size": 0})["size"]
        if close:
            size = -held
        qm = float(CONTRACT_BTC_USDT["quanto_multiplier"])
        opening = size if not held or (held > 0) == (size > 0) else max(0.0, abs(size) - abs(held))
        margin = abs(opening) * qm * (price or self.mark) / float(self.leverage.get("BTC_USDT", "10"))
        if margin > self.futures_usdt - self._margin_used() + 1e-9:
            return None
        now = time.time()
        order = {"id": str(next(self.fids)), "contract": "BTC_USDT", "size": size, "left": size, "price": price,
                 "tif": tif, "text": text, "status": "open", "finish_as": "open", "fill_price": 0.0, "filled": 0,
                 "create_time": now, "finish_time": 0.0, "is_reduce_only": reduce_only, "is_close": close,
                 "trades": []}
        self.forders[order["id"]] = order
        if reduce_only and (not held or (held > 0) == (size > 0)):
            self._finish_futures(order, "reduce_only")
        elif price == 0 or (size > 0 and price >= self.mark) or (size < 0 and price <= self.mark):
            self._fill_futures(order, self.mark if price == 0 else min(price, self.mark) if size > 0
                               else max(price, self.mark))
        elif tif in ("ioc", "fok"):
            self._finish_futures(order, tif)
        return order

    def _fill_futures(self, order: dict, px: float) -> None:
        qty = order["left"]
        held = self.positions.setdefault("BTC_USDT", {"size": 0.0, "entry": 0.0})
        qm = float(CONTRACT_BTC_USDT["quanto_multiplier"])
        if held["size"] and (held["size"] > 0) != (qty > 0):
            closed = min(abs(qty), abs(held["size"]))
            pnl = closed * qm * (px - held["entry"]) * (1 if held["size"] > 0 else -1)
            self.futures_usdt += pnl
            left_over = abs(qty) - closed
            held["size"] += qty
            if left_over and abs(held["size"]) > 0:
                held["entry"] = px
            if held["size"] == 0:
                held["entry"] = 0.0
        else:
            total = abs(held["size"]) + abs(qty)
            held["entry"] = (abs(held["size"]) * held["entry"] + abs(qty) * px) / total
            held["size"] += qty
        fee = abs(qty) * qm * px * float(CONTRACT_BTC_USDT["taker_fee_rate"])
        self.futures_usdt -= fee
        order["filled"] += qty
        order["fill_price"] = px
        order["left"] = 0.0
        order["trades"].append({"id": next(self.trade_ids), "create_time": time.time(), "contract": "BTC_USDT",
                                "order_id": order["id"], "size": qty, "price": fmt(px), "role": "taker",
                                "text": order["text"], "fee": fmt(fee), "point_fee": "0"})
        self._finish_futures(order, "filled")

    def _finish_futures(self, order: dict, finish_as: str) -> None:
        order["status"], order["finish_as"], order["finish_time"] = "finished", finish_as, time.time()

    def _cancel_futures(self, order: dict) -> dict:
        self._finish_futures(order, "cancelled")
        self._later(self._after_futures, [order["id"]])
        return order

    def _forder_json(self, o: dict, decimal: bool) -> dict:
        row = {"id": int(o["id"]), "user": USER_ID, "create_time": round(o["create_time"], 3),
               "status": o["status"], "finish_as": o["finish_as"], "contract": o["contract"],
               "size": self._size(o["size"], decimal), "iceberg": 0, "price": fmt(o["price"]),
               "is_close": o["is_close"], "is_reduce_only": o["is_reduce_only"], "is_liq": False, "tif": o["tif"],
               "left": self._size(o["left"], decimal), "fill_price": fmt(o["fill_price"]), "text": o["text"],
               "tkfr": CONTRACT_BTC_USDT["taker_fee_rate"], "mkfr": CONTRACT_BTC_USDT["maker_fee_rate"], "refu": 0,
               "auto_size": "", "stp_id": 0, "stp_act": "-", "amend_text": "-"}
        if o["status"] == "finished":
            row["finish_time"] = round(o["finish_time"], 3)
        return row

    def _forder_push(self, o: dict, decimal: bool) -> dict:
        """The "Orders notification" example's shape: prices and fees as numbers, `user` as text."""
        finished = o["status"] == "finished"
        return {"contract": o["contract"], "create_time": int(o["create_time"]),
                "create_time_ms": int(o["create_time"] * 1000), "fill_price": o["fill_price"],
                "finish_as": o["finish_as"], "finish_time": int(o["finish_time"]) if finished else 0,
                "finish_time_ms": int(o["finish_time"] * 1000) if finished else 0, "iceberg": 0, "id": int(o["id"]),
                "is_close": o["is_close"], "is_liq": False, "is_reduce_only": o["is_reduce_only"],
                "left": self._size(o["left"], decimal), "mkfr": float(CONTRACT_BTC_USDT["maker_fee_rate"]),
                "price": o["price"], "refr": 0, "refu": 0, "size": self._size(o["size"], decimal),
                "status": o["status"], "text": o["text"], "tif": o["tif"],
                "tkfr": float(CONTRACT_BTC_USDT["taker_fee_rate"]), "user": str(USER_ID), "stp_id": 0,
                "stp_act": "-", "amend_text": "-", "update_id": next(self.update_ids)}

    async def _push_futures(self, order: dict) -> None:
        """An order's `futures.orders` push, its fills' `futures.usertrades` and the position it left."""
        await self._push("usdt", "futures.orders", order["contract"], lambda d: [self._forder_push(order, d)])
        if order["trades"] and order["finish_as"] == "filled":
            await self._push("usdt", "futures.usertrades", order["contract"], lambda d: [
                {"id": str(t["id"]), "create_time": int(t["create_time"]),
                 "create_time_ms": int(t["create_time"] * 1000), "contract": t["contract"],
                 "order_id": t["order_id"], "size": self._size(t["size"], d), "price": t["price"],
                 "role": t["role"], "text": t["text"], "fee": float(t["fee"]), "point_fee": 0}
                for t in order["trades"]])
            await self._push_position(order["contract"])

    async def _after_futures(self, ids: list[str]) -> None:
        for oid in ids:
            await self._push_futures(self.forders[oid])

    # -- price-triggered orders
    def _place_trigger(self, body: dict, decimal: bool) -> web.Response:
        for name in body:
            if name not in TRIGGER_KEYS:
                self.violations.append(f"price-triggered order: {name!r} is not a documented parameter")
        initial, trigger = body.get("initial"), body.get("trigger")
        if not isinstance(initial, dict) or not isinstance(trigger, dict):
            self.violations.append("price-triggered order without an initial or a trigger object")
            return self._error("MISSING_REQUIRED_PARAM", "Missing required parameter: initial or trigger")
        for name in initial:
            if name not in INITIAL_KEYS:
                self.violations.append(f"price-triggered order: initial.{name} is not a documented parameter")
        for name in trigger:
            if name not in PRICE_TRIGGER_KEYS:
                self.violations.append(f"price-triggered order: trigger.{name} is not a documented parameter")
        if initial.get("contract") != "BTC_USDT":
            return self._error("CONTRACT_NOT_FOUND", "Contract not found")
        if "price" not in initial or "price" not in trigger or "rule" not in trigger:
            self.violations.append("price-triggered order without initial.price, trigger.price or trigger.rule")
            return self._error("MISSING_REQUIRED_PARAM", "Missing required parameter: price or rule")
        size = self._read_size(initial.get("amount", initial.get("size", 0)), decimal, "price-triggered order")
        try:
            order_price, trigger_price = float(initial["price"]), float(trigger["price"])
        except (TypeError, ValueError):
            return self._error("INVALID_PARAM_VALUE", "Invalid parameter `price`")
        if size is None or size != int(size):
            return self._error("INVALID_PARAM_VALUE", f"Invalid parameter `size` with value: {initial.get('size')}")
        tif = initial.get("tif", "gtc")
        if tif not in ("gtc", "ioc") or (order_price == 0 and tif != "ioc"):
            # "market orders currently only support ioc mode".
            return self._error("INVALID_PARAM_VALUE", f"Invalid parameter `tif` with value: {tif}")
        rule, price_type = trigger["rule"], trigger.get("price_type", 0)
        if rule not in (1, 2) or price_type not in (0, 1, 2) or trigger.get("strategy_type", 0) != 0:
            return self._error("INVALID_PARAM_VALUE", "Invalid parameter `trigger`")
        # "1: ... >= Trigger.Price ... Trigger.Price must > last_price"; "2: ... <= ..., must < last_price".
        if (rule == 1 and trigger_price <= self.mark) or (rule == 2 and trigger_price >= self.mark):
            return self._error("INVALID_PARAM_VALUE", f"Invalid trigger price {trigger['price']} for rule {rule} "
                                                      f"at price {fmt(self.mark)}")
        if size == 0 and initial.get("close") is not True:
            return self._error("INVALID_PARAM_VALUE", "Invalid parameter `size` with value: 0")
        order_type = body.get("order_type", "")
        if order_type and order_type not in ORDER_TYPES:
            return self._error("INVALID_PARAM_VALUE", f"Invalid parameter `order_type` with value: {order_type}")
        pid = next(self.pids)
        p = {"id": pid, "initial": {"contract": "BTC_USDT", "size": size, "price": order_price, "tif": tif,
                                    "text": initial.get("text") or "api", "close": initial.get("close") is True,
                                    "reduce_only": initial.get("reduce_only") is True,
                                    "auto_size": initial.get("auto_size", "")},
             "trigger": {"strategy_type": 0, "price_type": price_type, "price": trigger_price, "rule": rule,
                         "expiration": trigger.get("expiration", 0)},
             "status": "open", "finish_as": "", "reason": "", "trade_id": 0, "create_time": time.time(),
             "finish_time": 0.0, "order_type": order_type}
        self.price_orders[str(pid)] = p
        self._later(self._push_trigger, copy.deepcopy(p))
        # TriggerOrderResponse: the id alone.
        return self._json({"id": pid}, 201)

    def _trigger_json(self, p: dict, decimal: bool) -> dict:
        """FuturesPriceTriggeredOrder as the REST pages write it."""
        i, t = p["initial"], p["trigger"]
        row = {"initial": {"contract": i["contract"], "size": self._size(i["size"], decimal), "price": fmt(i["price"]),
                           "close": i["close"], "tif": i["tif"], "text": i["text"], "reduce_only": i["reduce_only"],
                           "auto_size": i["auto_size"], "is_reduce_only": i["reduce_only"], "is_close": i["close"]},
               "trigger": {"strategy_type": t["strategy_type"], "price_type": t["price_type"], "price": fmt(t["price"]),
                           "rule": t["rule"], "expiration": t["expiration"]},
               "id": p["id"], "id_string": str(p["id"]), "user": USER_ID, "create_time": round(p["create_time"], 3),
               "trade_id": p["trade_id"], "status": p["status"], "reason": p["reason"],
               "order_type": p["order_type"], "me_order_id": 0}
        if p["status"] == "finished":
            row.update(finish_time=round(p["finish_time"], 3), finish_as=p["finish_as"])
        return row

    def _trigger_push(self, p: dict, decimal: bool) -> dict:
        """The "Auto orders notification" example's keys; an ended one adds `finish_as` and `finish_time`."""
        i, t = p["initial"], p["trigger"]
        row = {"user": USER_ID,
               "trigger": {"strategy_type": t["strategy_type"], "price_type": t["price_type"], "price": fmt(t["price"]),
                           "rule": t["rule"], "expiration": t["expiration"]},
               "initial": {"contract": i["contract"], "size": self._size(i["size"], decimal), "price": fmt(i["price"]),
                           "tif": i["tif"], "text": i["text"], "iceberg": 0, "is_close": i["close"],
                           "is_reduce_only": i["reduce_only"], "auto_size": i["auto_size"]},
               "id": p["id"], "trade_id": p["trade_id"], "status": p["status"], "reason": p["reason"],
               "create_time": int(p["create_time"]), "name": "price_autoorders", "is_stop_order": False,
               "stop_trigger": {"rule": 0, "trigger_price": "", "order_price": ""},
               "order_type": p["order_type"], "me_order_id": "0"}
        if p["status"] == "finished":
            row.update(finish_as=p["finish_as"], finish_time=int(p["finish_time"]))
        return row

    async def _push_trigger(self, p: dict) -> None:
        await self._push("usdt", "futures.autoorders", p["initial"]["contract"],
                         lambda d: [self._trigger_push(p, d)])

    def _end_trigger(self, p: dict, finish_as: str, reason: str = "", push: bool = True) -> None:
        p.update(status="finished", finish_as=finish_as, reason=reason, finish_time=time.time())
        if push:
            self._later(self._push_trigger, copy.deepcopy(p))

    def _fire(self, p: dict, push: bool = True, reason: str | None = None) -> dict | None:
        """The trigger met: Gate.io places the initial order under an id of its own, `text` its source, and names
        it in the trigger's `trade_id`; or the placement fails and the trigger ends `failed`."""
        reason = reason or self.fail_triggers
        order = None
        if not reason:
            i = p["initial"]
            # FuturesInitialOrder's `text` is "The source of the order" (web, api, app): a trigger placed through
            # the API places its order as "api", whatever the trigger's own initial carried.
            order = self._new_futures(i["size"], i["price"], i["tif"], "api", i["reduce_only"], i["close"])
            reason = None if order is not None else TRIGGER_FAILED
        if order is None:
            self._end_trigger(p, "failed", reason, push=False)
        else:
            p["trade_id"] = int(order["id"])
            self._end_trigger(p, "succeeded", push=False)
        if push:
            self._later(self._push_fired, copy.deepcopy(p), order)
        return order

    async def _push_fired(self, p: dict, order: dict | None) -> None:
        for channel in self.trigger_push_order:
            if channel == "futures.autoorders":
                await self._push_trigger(p)
            elif order is not None:
                await self._push_futures(order)

    def _later(self, fn, *args) -> None:
        """Runs a push coroutine shortly after the reply, as Gate.io pushes after answering, unless the account was
        reset meanwhile."""
        generation = self.generation

        def run():
            if generation == self.generation:
                asyncio.ensure_future(fn(*args))
        asyncio.get_running_loop().call_later(0.05, run)

    def _move(self, price: float, push: bool) -> None:
        self.mark = price
        for p in sorted(self.price_orders.values(), key=lambda p: p["id"]):
            t = p["trigger"]
            if p["status"] == "open" and ((t["rule"] == 1 and price >= t["price"]) or
                                         (t["rule"] == 2 and price <= t["price"])):
                self._fire(p, push)
        for o in list(self.forders.values()):
            if o["status"] == "open" and ((o["size"] > 0 and price <= o["price"]) or
                                          (o["size"] < 0 and price >= o["price"])):
                self._fill_futures(o, o["price"])
                if push:
                    self._later(self._after_futures, [o["id"]])

    # ------------------------------------------------------------------ test controls (any thread)
    def reset(self, mode: str = "classic", usdt: float = 1000.0, futures_usdt: float = 10_000.0) -> None:
        self._fresh(mode, usdt, futures_usdt)

    def hold(self, contract: str, size: int, entry: float, mark: float) -> None:
        def go():
            self.positions[contract] = {"size": size, "entry": entry}
            self.mark = mark
        self.lt.run(go)

    def move_price(self, price: float, push: bool = True) -> None:
        """The mark, index and last price move to `price`: triggers it meets fire, limit orders it crosses fill."""
        self.lt.run(self._move, price, push)

    def trigger_price_order(self, pid: int, push: bool = True) -> None:
        self.lt.run(lambda: self._fire(self.price_orders[str(pid)], push))

    def fail_price_order(self, pid: int, reason: str = TRIGGER_FAILED, push: bool = True) -> None:
        """The trigger met, the initial order could not be placed: `finished`, `finish_as` `failed`."""
        self.lt.run(lambda: self._fire(self.price_orders[str(pid)], push, reason))

    def cancel_price_order_in_app(self, pid: int, push: bool = True) -> None:
        """The user cancels the trigger order in Gate.io's app or web page."""
        self.lt.run(lambda: self._end_trigger(self.price_orders[str(pid)], "cancelled", push=push))


    def open_futures(self) -> list[dict]:
        return self.lt.run(lambda: [dict(o) for o in self.forders.values() if o["status"] == "open"])

    def open_price_orders(self) -> list[dict]:
        return self.lt.run(lambda: [dict(p, initial=dict(p["initial"]), trigger=dict(p["trigger"]))
                                    for p in self.price_orders.values() if p["status"] == "open"])

    def contracts_held(self, contract: str = "BTC_USDT") -> float:
        return self.lt.run(lambda: self.positions.get(contract, {"size": 0})["size"])

    def spot_orders_placed(self) -> list[dict]:
        return [r.get("params", {}) for r in self.requests if r["method"] == "POST"
                and r["path"] == PREFIX + "/spot/orders"]

    def asked(self, path: str) -> bool:
        return any(r["path"] == PREFIX + path for r in self.requests)
