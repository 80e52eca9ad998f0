"""The stream side of the fake Gate.io: the WebSocket APIs v4 of spot
("/ws/v4/", on the test network "/v4/ws/spot"), USDT- and BTC-settled futures ("/v4/ws/usdt", "/v4/ws/btc")
and options ("/v4/ws"), written from Gate.io's public documentation
(https://www.gate.io/docs/developers/apiv4/ws/en/,
https://www.gate.io/docs/developers/futures/ws/en/,
https://www.gate.io/docs/developers/options/ws/en/).

A request is {"time", "id"?, "channel", "event", "payload", "auth"?}:
  - "<family>.ping" is answered on "<family>.pong";
  - "subscribe" / "unsubscribe" are answered once, echoing "id", with
    "result": {"status": "success"}, or with Gate.io's error object
    {"error": {"code": .., "message": ..}, "result": {"status": "fail"}};
  - a private channel (orders, positions, balances, usertrades) needs
    "auth": {"method": "api_key", "KEY", "SIGN"}, SIGN being the hex
    HMAC-SHA512 under the account's secret of
    "channel=<channel>&event=<event>&time=<time>"; the fake recomputes it;
  - an unsubscribe drops the pairs its payload names; an empty payload drops
    every pair of the channel, as Gate.io does.

Topics a session holds (what stream_push names): "<channel>.<pair>" for the
per-pair channels ("spot.trades.BTC_USDT"), "<channel>.<interval>_<pair>"
for candles ("futures.candlesticks.1m_BTC_USDT"), the bare channel for the
spot account channels ("spot.orders") and futures balances, and
"<channel>.<contract>" for the futures and options account channels, "!all"
following every contract ("futures.orders.!all",
"options.orders.BTC_USDT-20300628-60000-C"). A futures account channel's
payload is [user id, contract] (balances: [user id]), the user id being
the account's (GET /futures/{settle}/accounts gives it); anything else is
refused. An options account channel takes [user id, contract] likewise
(https://www.gate.io/docs/developers/options/ws/en/#orders-channel), the
user id being the options account's (GET /options/accounts gives it).

There is no login: each private request carries its own signature. A login
refusal scripted with stream_refuse_login refuses the signed requests of
the private channels with its text, as Gate.io refuses a bad key.

Orders placed through the REST interface are pushed on "spot.orders",
"futures.orders" and (for fills) "futures.positions", or "options.orders" and
(for fills) "options.positions", to the sessions of the same key; an options
session gets the records of the contracts it follows. Options pushes carry no
envelope "time_ms", as Gate.io's options stream sends them.

Stream commands:
  {"cmd": "stream_push", "path": "/ws/v4/", "topic": "spot.trades.BTC_USDT", "message": {...}, "count": 1}
  {"cmd": "stream_drop", "path": "/v4/ws/usdt"}     cut the connections without a close frame
  {"cmd": "stream_outage", "path": "/v4/ws/usdt", "seconds": 1}   cut them and refuse new ones (503) meanwhile
  {"cmd": "stream_refuse", "topic": "spot.order_book_update.BTC_USDT", "ret_msg": "..."}
  {"cmd": "stream_state"}                           sessions, their topics and every frame received
"""

from __future__ import annotations

import hashlib
import hmac
import time

from aiohttp import web

from tests.fakes.harness import StreamHub, StreamSession

# The spot stream; the test network's is at /v4/ws/spot (Gate.io's spot stream page).
SPOT_PATHS = ("/ws/v4/", "/v4/ws/spot")
# The USDT-settled testnet host serves its stream under /v4/ws/futures/usdt.
FUTURES_PATHS = {"/v4/ws/usdt": "usdt", "/v4/ws/futures/usdt": "usdt", "/v4/ws/btc": "btc"}
OPTIONS_PATHS = ("/v4/ws", "/v4/ws/")

PUBLIC_CHANNELS = ("trades", "order_book_update", "candlesticks", "tickers", "order_book", "book_ticker",
                   "contract_tickers", "ul_tickers")
PRIVATE_CHANNELS = ("orders", "positions", "balances", "usertrades", "cross_balances", "autoorders")
INTERVALS = ("10s", "1m", "5m", "15m", "30m", "1h", "4h", "8h", "1d", "7d")
FREQUENCIES = ("20ms", "100ms", "1000ms")
MAX_SKEW_SECONDS = 60


def now_ms() -> int:
    return int(time.time() * 1000)


class GateIoStreams:
    """Mixed into FakeGateIo: needs `accounts`, `check_timestamps`, the
    pair lookups `stream_pairs(family, settle)` and `user_id_of(key)`."""

    def init_streams(self) -> None:
        self.streams = StreamHub()
        self.refused_topics: dict[str, str] = {}

    def reset_streams(self) -> None:
        if hasattr(self, "streams"):
            self.streams.clear()
            self.refused_topics = {}

    def stream_command(self, cmd: dict) -> dict | None:
        fault = self.streams.fault_command(cmd, self.refused_topics)
        if fault is not None:
            return fault
        name = cmd.get("cmd")
        if name == "stream_push":
            return {"reached": self.streams.push(cmd["path"], cmd["topic"], cmd["message"], int(cmd.get("count", 1)))}
        if name == "stream_drop":
            return {"dropped": self.streams.drop(cmd.get("path"))}
        if name == "stream_outage":
            return {"dropped": self.streams.outage(cmd["path"], float(cmd["seconds"]))}
        if name == "stream_refuse":
            self.refused_topics[cmd["topic"]] = str(cmd.get("ret_msg", "refused"))
            return {}
        if name == "stream_state":
            return {"sessions": self.streams.state(), "received": self.streams.received,
                    "connections": self.streams.connections}
        return None

    def add_stream_routes(self, app: web.Application) -> None:
        for path in SPOT_PATHS:
            app.router.add_get(path, self.spot_stream)
        for path in FUTURES_PATHS:
            app.router.add_get(path, self.futures_stream)
        for path in OPTIONS_PATHS:
            app.router.add_get(path, self.options_stream)

    async def spot_stream(self, request: web.Request) -> web.StreamResponse:
        return await self.streams.serve(request, lambda s, f: self.on_frame(s, f, "spot", None))

    async def futures_stream(self, request: web.Request) -> web.StreamResponse:
        settle = FUTURES_PATHS[request.path]
        # A USDT-settled connection asks for decimal sizes on its upgrade.
        decimal = settle == "usdt" and request.headers.get("X-Gate-Size-Decimal") == "1"

        def on_frame(session: StreamSession, frame: dict) -> None:
            session.props["decimal_sizes"] = decimal
            self.on_frame(session, frame, "futures", settle)
        return await self.streams.serve(request, on_frame)

    async def options_stream(self, request: web.Request) -> web.StreamResponse:
        return await self.streams.serve(request, lambda s, f: self.on_frame(s, f, "options", None))

    # --- requests --------------------------------------------------------

    @staticmethod
    def answer(frame: dict, session: StreamSession, error: tuple[int, str] | None = None) -> dict:
        out = {"time": int(time.time()), "time_ms": now_ms(), "conn_id": session.conn_id,
               "channel": frame.get("channel"), "event": frame.get("event"), "payload": frame.get("payload")}
        if "id" in frame:
            out["id"] = frame["id"]
        if error is None:
            out["result"] = {"status": "success"}
        else:
            out["error"] = {"code": error[0], "message": error[1]}
            out["result"] = {"status": "fail"}
        return out

    def on_frame(self, session: StreamSession, frame: dict, family: str, settle: str | None) -> None:
        channel = frame.get("channel")
        if not isinstance(channel, str) or not channel.startswith(family + "."):
            session.push(self.answer(frame, session, (1, f"unknown channel {channel}")))
            return
        kind = channel[len(family) + 1:]
        if kind == "ping":
            # "time": the request time in seconds, as every request carries it.
            stamp = frame.get("time")
            if stamp is not None and (not isinstance(stamp, int) or isinstance(stamp, bool)
                                      or abs(time.time() - stamp) > MAX_SKEW_SECONDS):
                session.push(self.answer(frame, session, (2, "time must be the request time in seconds")))
                return
            session.push({"time": int(time.time()), "time_ms": now_ms(), "channel": f"{family}.pong",
                          "event": "", "result": None})
            return
        event = frame.get("event")
        if event not in ("subscribe", "unsubscribe"):
            session.push(self.answer(frame, session, (1, f"unknown event {event}")))
            return
        payload = frame.get("payload", [])
        if not isinstance(payload, list) or not all(isinstance(p, str) for p in payload):
            session.push(self.answer(frame, session, (2, "payload must be a list of strings")))
            return
        if kind in PRIVATE_CHANNELS:
            problem = self.auth_problem(frame, channel, event)
            if problem is not None:
                session.push(self.answer(frame, session, (4, problem)))
                return
            if family == "options":
                topics, problem = self.options_account_topics(channel, payload, frame["auth"]["KEY"])
            elif family == "futures":
                topics, problem = self.futures_account_topics(channel, kind, payload, settle, frame["auth"]["KEY"])
            else:
                topics, problem = [channel], None
            if problem is not None:
                session.push(self.answer(frame, session, (2, problem)))
                return
            session.api_key = frame["auth"]["KEY"]
        elif kind in PUBLIC_CHANNELS:
            topics, problem = self.public_topics(channel, kind, payload, family, settle, event)
            if problem is not None:
                session.push(self.answer(frame, session, (2, problem)))
                return
        else:
            session.push(self.answer(frame, session, (2, f"unknown channel {channel}")))
            return
        for topic in topics:
            if event == "subscribe" and topic in self.refused_topics:
                session.push(self.answer(frame, session, (2, self.refused_topics[topic])))
                return
        if event == "subscribe":
            session.topics.update(topics)
        elif topics:
            session.topics.difference_update(topics)
        else:
            # No payload: every pair of the channel goes.
            session.topics = {t for t in session.topics if t != channel and not t.startswith(channel + ".")}
        session.push(self.answer(frame, session))

    def public_topics(self, channel: str, kind: str, payload: list[str], family: str, settle: str | None,
                      event: str) -> tuple[list[str], str | None]:
        if event == "unsubscribe" and not payload:
            return [], None
        listed = self.stream_pairs(family, settle)
        noun = "currency pair" if family == "spot" else "contract"
        if kind == "candlesticks":
            if len(payload) != 2 or payload[0] not in INTERVALS:
                return [], "candlesticks take [interval, pair]"
            if payload[1] not in listed:
                return [], f"unknown {noun} {payload[1]}"
            return [f"{channel}.{payload[0]}_{payload[1]}"], None
        if kind == "order_book_update":
            if len(payload) < 2 or payload[1] not in FREQUENCIES:
                return [], "order_book_update takes [pair, frequency]"
            if payload[0] not in listed:
                return [], f"unknown {noun} {payload[0]}"
            return [f"{channel}.{payload[0]}"], None
        if not payload:
            return [], f"{kind} needs at least one {noun}"
        for pair in payload:
            if pair not in listed:
                return [], f"unknown {noun} {pair}"
        return [f"{channel}.{pair}" for pair in payload], None

    def options_account_topics(self, channel: str, payload: list[str], key: str) -> tuple[list[str], str | None]:
        """[user id, contract], "!all" for every contract."""
        if len(payload) != 2:
            return [], "payload must be [user id, contract]"
        user = str(self.user_id_of(key))
        if payload[0] != user:
            return [], f"user id {payload[0]} is not this account's"
        contract = payload[1]
        if contract != "!all" and contract not in self.stream_pairs("options", None):
            return [], f"unknown contract {contract}"
        return [f"{channel}.{contract}"], None

    def futures_account_topics(self, channel: str, kind: str, payload: list[str], settle: str | None,
                               key: str) -> tuple[list[str], str | None]:
        """The futures account channels name the account's user id first:
        [user id, contract] (balances: [user id]), "!all" for every contract."""
        user = str(self.user_id_of(key))
        if kind == "balances":
            if payload != [user]:
                return [], f"payload must be [user id], the user id being {user}"
            return [channel], None
        if len(payload) != 2:
            return [], "payload must be [user id, contract]"
        if payload[0] != user:
            return [], f"user id {payload[0]} is not this account's"
        contract = payload[1]
        if contract != "!all" and contract not in self.stream_pairs("futures", settle):
            return [], f"unknown contract {contract}"
        return [f"{channel}.{contract}"], None

    def auth_problem(self, frame: dict, channel: str, event: str) -> str | None:
        auth = frame.get("auth")
        if not isinstance(auth, dict) or auth.get("method") != "api_key":
            return "authentication required"
        key = auth.get("KEY")
        secret = self.accounts.get(key) if isinstance(key, str) and key else None
        if secret is None:
            return "invalid key"
        refusal = self.streams.take_login_refusal()
        if refusal is not None:
            return refusal
        stamp = frame.get("time")
        if not isinstance(stamp, int) or isinstance(stamp, bool):
            return "time must be an integer of seconds"
        if self.check_timestamps and abs(time.time() - stamp) > MAX_SKEW_SECONDS:
            return "request expired"
        expected = hmac.new(secret.encode(), f"channel={channel}&event={event}&time={stamp}".encode(),
                            hashlib.sha512).hexdigest()
        if not hmac.compare_digest(expected, str(auth.get("SIGN", ""))):
            return "signature mismatch"
        return None

    # --- pushes of the account -------------------------------------------

    def push_account(self, path_of, key: str | None, channel: str, result: list) -> int:
        message = {"time": int(time.time()), "time_ms": now_ms(), "channel": channel, "event": "update",
                   "result": result}
        pushed = 0
        for session in self.streams.sessions:
            if path_of(session.path) and session.api_key == key and channel in session.topics:
                session.push(message)
                pushed += 1
        return pushed

    def push_contract_account(self, path_of, key: str | None, channel: str, result: list,
                              with_time_ms: bool = True, shape=None, contract_of=lambda r: r["contract"]) -> int:
        """Pushes the records of the contracts each session follows ("!all":
        every one; a record's contract is `contract_of(record)`), each shaped
        for its session by `shape(records, session)` where given; returns how
        many sessions were told."""
        now = time.time()
        pushed = 0
        for session in self.streams.sessions:
            if not path_of(session.path) or session.api_key != key:
                continue
            if f"{channel}.!all" in session.topics:
                records = result
            else:
                records = [r for r in result if f"{channel}.{contract_of(r)}" in session.topics]
            if records and shape is not None:
                records = shape(records, session)
            if records:
                message = {"time": int(now), "channel": channel, "event": "update", "result": records}
                if with_time_ms:
                    message["time_ms"] = int(now * 1000)
                session.push(message)
                pushed += 1
        return pushed

    def push_options_account(self, key: str | None, channel: str, result: list) -> int:
        return self.push_contract_account(lambda path: path in OPTIONS_PATHS, key, channel, result, with_time_ms=False)
