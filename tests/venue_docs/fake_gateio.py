"""A fake Gate.io API v4, written from Gate.io's public API documentation alone
(gate.com/docs/developers/apiv4, its English and Chinese pages and the change
log as published up to 2026-12-27): HTTPS REST for spot and BTC-settled
futures.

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

Every request is recorded (credentials redacted); every departure from the
documented contract is added to `violations`, every path not served to
`unknown`.
"""

from __future__ import annotations

import hashlib
import hmac
import itertools
import json
import time
import urllib.parse

from aiohttp import web
import websockets

from common import FakeServer, dumps, fmt, redact, sni_of

REST_HOSTS = {"mainnet": ["api.gateio.ws", "fx-api.gateio.ws"], "testnet": ["api-testnet.gateapi.io",
                                                                           "fx-api-testnet.gateio.ws"]}
STREAM_HOSTS = ["fx-ws.gateio.ws"]
PREFIX = "/api/v4"
USER_ID = 10001
MODES = ("classic", "multi_currency", "portfolio", "single_currency")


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


class FakeGateio(FakeServer):
    """One Gate.io account (key, secret) in one account mode; thread-safe control from tests."""

    def __init__(self, api_key: str = "outside-gate-key", api_secret: str = "outside-gate-secret") -> None:
        self.api_key, self.api_secret = api_key, api_secret
        super().__init__("fake-gateio")
        self._init_state("classic", 1000.0)
        self.lt.call(self._start())

    def _init_state(self, mode: str, usdt: float) -> None:
        assert mode in MODES, mode
        self.mode = mode
        self.coins = {"USDT": usdt}
        self.mark = 30_000.0
        self.orders: dict[str, dict] = {}
        self.positions: dict[str, dict] = {}
        self._new_records()
        self.ids = itertools.count(1852454420)
        self.subs: list[tuple] = []

    async def _start(self) -> None:
        runner = await self._rest_runner()
        self.ports = {env: await self._listen_rest(runner, names) for env, names in REST_HOSTS.items()}
        self.ws_port = await self._listen_ws(STREAM_HOSTS)

    def hosts(self) -> dict[str, int]:
        out = {h: self.ports[env] for env, names in REST_HOSTS.items() for h in names}
        out.update({h: self.ws_port for h in STREAM_HOSTS})
        return out

    # ------------------------------------------------------------------ futures stream
    async def _ws(self, ws) -> None:
        path = ws.request.path
        self.ws_log.append({"dir": "open", "path": path})
        if path.rstrip("/") != "/v4/ws/btc":
            self.violations.append(f"stream path not documented for BTC-settled futures: {path}")
            await ws.close(1008, "not found")
            return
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

    def _ws_reply(self, ws, msg: dict) -> dict:
        channel, event, t = msg.get("channel"), msg.get("event"), msg.get("time")
        self.ws_log.append({"dir": "in", "channel": channel, "event": event, "payload": msg.get("payload")})
        base = {"time": int(time.time()), "time_ms": int(time.time() * 1000), "channel": channel, "event": event}
        if "id" in msg:
            base["id"] = msg["id"]
        if channel == "futures.ping":
            return dict(base, channel="futures.pong", event="", result=None)
        if not isinstance(t, int) or abs(t - time.time()) > 60:
            self.violations.append(f"stream {channel} {event}: time {t!r} is not Unix seconds of now")
        if channel == "futures.positions" and event in ("subscribe", "unsubscribe"):
            auth = msg.get("auth") or {}
            want = hmac.new(self.api_secret.encode(), f"channel={channel}&event={event}&time={t}".encode(),
                            hashlib.sha512).hexdigest()
            if auth.get("method") != "api_key" or auth.get("KEY") != self.api_key or auth.get("SIGN") != want:
                self.violations.append(f"stream {channel} {event}: auth missing or signature mismatch")
                return dict(base, error={"code": 2, "message": "Invalid sign"}, result={"status": "failed"})
            payload = msg.get("payload") or []
            if len(payload) != 2 or str(payload[0]) != str(USER_ID):
                self.violations.append(f"stream {channel}: payload {payload!r}, documented [user id, contract]")
            if event == "subscribe":
                self.subs.append((ws, channel, payload[-1] if payload else None))
            return dict(base, payload=payload, error=None, result={"status": "success"})
        return dict(base, error={"code": 1, "message": f"unknown channel {channel}"}, result=None)

    def push_position(self, contract: str) -> None:
        """The channel's example shape: numbers, no `value`."""
        async def go():
            p = self.positions[contract]
            row = {"contract": contract, "cross_leverage_limit": 0, "entry_price": p["entry"],
                   "history_pnl": 0, "history_point": 0, "last_close_pnl": 0, "leverage": 0,
                   "leverage_max": 100, "liq_price": 0.1, "maintenance_rate": 0.005,
                   "margin": abs(p["size"]) / self.mark / 10, "mode": "single", "realised_pnl": 0,
                   "realised_point": 0, "risk_limit": 100, "size": p["size"], "time": int(time.time()),
                   "time_ms": int(time.time() * 1000), "user": str(USER_ID), "update_id": 170919}
            msg = {"time": int(time.time()), "time_ms": int(time.time() * 1000), "channel": "futures.positions",
                   "event": "update", "result": [row]}
            for ws, channel, want in list(self.subs):
                if channel == "futures.positions" and want in (contract, "!all"):
                    await ws.send(dumps(msg))
        self.lt.call(go())

    def subscribed(self, channel: str) -> bool:
        return any(c == channel for _, c, _ in self.subs)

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
        body_text = (await request.read()).decode()
        ssl_obj = request.transport.get_extra_info("ssl_object") if request.transport else None
        record = {"t": time.time(), "sni": sni_of(ssl_obj), "method": request.method, "path": request.path,
                  "query": request.query_string, "body": body_text, "key": redact(request.headers.get("KEY", ""))}
        self.requests.append(record)
        if not request.path.startswith(PREFIX + "/"):
            self.unknown.append(f"{request.method} {request.path}")
            return self._error("NOT_FOUND", "Not found", 404)
        path = request.path[len(PREFIX):]
        parts = path.strip("/").split("/")
        public = path.startswith(("/spot/currency_pairs", "/spot/tickers", "/spot/time", "/spot/order_book",
                                  "/spot/candlesticks", "/futures/btc/contracts", "/futures/usdt/contracts",
                                  "/futures/btc/tickers", "/futures/btc/order_book"))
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
    def _position_json(self, contract: str) -> dict:
        p = self.positions.get(contract, {"size": 0, "entry": 0.0})
        size = p["size"]
        # "Position value calculated in settlement currency": contracts of 1 USD, in BTC at the mark price.
        value = abs(size) / self.mark
        return {"user": 10001, "contract": contract, "size": size, "leverage": "0", "risk_limit": "100",
                "leverage_max": "100", "maintenance_rate": "0.005", "value": fmt(value, 10),
                "margin": fmt(value / 10, 10), "entry_price": fmt(p["entry"]), "liq_price": "0",
                "mark_price": fmt(self.mark), "initial_margin": "0", "maintenance_margin": "0",
                "unrealised_pnl": "0", "realised_pnl": "0", "pnl_pnl": "0", "pnl_fund": "0", "pnl_fee": "0",
                "history_pnl": "0", "last_close_pnl": "0", "realised_point": "0", "history_point": "0",
                "adl_ranking": 5 if size else 6, "pending_orders": 0,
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
            return self._json({"user": USER_ID, "currency": "BTC", "total": "1", "unrealised_pnl": "0",
                               "position_margin": "0", "order_margin": "0", "available": "1", "point": "0",
                               "bonus": "0", "in_dual_mode": False, "position_mode": "single",
                               "enable_credit": False, "position_initial_margin": "0",
                               "maintenance_margin": "0", "enable_evolved_classic": True,
                               "cross_initial_margin": "0", "cross_maintenance_margin": "0",
                               "cross_order_margin": "0", "cross_unrealised_pnl": "0", "cross_available": "1",
                               "cross_margin_balance": "1", "cross_mmr": "0", "cross_imr": "0",
                               "isolated_position_margin": "0", "enable_new_dual_mode": False,
                               "margin_mode": 0, "enable_tiered_mm": True,
                               "history": {"dnw": "1", "pnl": "0", "fee": "0", "refr": "0", "fund": "0",
                                           "point_dnw": "0", "point_fee": "0", "point_refr": "0",
                                           "bonus_dnw": "0", "bonus_offset": "0"}})
        if m == "GET" and rest == ["positions"]:
            rows = [self._position_json(c) for c, p in self.positions.items()
                    if p["size"] or q.get("holding") != "true"]
            return self._json(rows)
        if m == "GET" and rest[:1] == ["positions"] and len(rest) == 2:
            return self._json(self._position_json(rest[1]))
        if m == "GET" and rest == ["orders"]:
            return self._json([])
        self.unknown.append(f"{m} /futures/btc/{'/'.join(rest)}")
        return self._error("NOT_FOUND", "Not found", 404)

    # ------------------------------------------------------------------ test controls (any thread)
    def reset(self, mode: str = "classic", usdt: float = 1000.0) -> None:
        self.lt.run(self._init_state, mode, usdt)

    def hold(self, contract: str, size: int, entry: float, mark: float) -> None:
        def go():
            self.positions[contract] = {"size": size, "entry": entry}
            self.mark = mark
        self.lt.run(go)

    def spot_orders_placed(self) -> list[dict]:
        return [r.get("params", {}) for r in self.requests if r["method"] == "POST"
                and r["path"] == PREFIX + "/spot/orders"]

    def asked(self, path: str) -> bool:
        return any(r["path"] == PREFIX + path for r in self.requests)
