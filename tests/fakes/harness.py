"""Shared machinery of the fake exchanges.

A fake exchange is a venue object (routes, signature check, state) served by
`FakeServer`: HTTPS on loopback with a trustme CA, every request recorded,
and faults scripted per route path. Tests in Python drive the objects
directly; other tests run the fake as a process (`run_process`) and drive it
with one JSON command per line on standard input, each answered with one
JSON line on standard output. The process ends when its input closes.

Faults (the `fault` of a script entry), applied before the venue answers:
  {"delay": seconds}                 wait first, then go on (alone: answer normally);
                                     a reset drops a request still waiting
  {"gather": name, "count": N, "timeout": seconds}
                                     hold the request until N requests of the gather
                                     `name` (across paths) have arrived, then answer
                                     them all; one still held after `timeout` seconds
                                     goes on alone, and the gather counts as timed out
                                     (`gathered(name)`); a reset drops those held
  {"method": "DELETE", ...}          (with any of these) taken only by a request of
                                     that method; others on the path pass it by
  {"reset": true}                    drop the connection without an answer
  {"status": 503, "raw": "text"}     answer these bytes with that status
  {"retCode": 110007, "retMsg": ".."}  the venue's error body: any of the venue's
                                     `error_keys` (status `error_status` unless given)
  {"headers": {...}}                 extra reply headers (with any of the above)
  {"executed": true, ...}            the venue carries the request out first (an order
                                     is placed, its pushes sent), and only then is its
                                     answer the fault's: the status or error body, a
                                     reset, or with {"hold": seconds} the venue's own
                                     answer that late (a reset drops it)
  anything else                      handed to the venue's handler (request[FAULT])

Venue behaviour as data, beside the faults: {"cmd": "query_lag", "seconds": 3}
(Binance, Bybit, OKX) makes the order queries not know an order for that long
after it was placed, in the venue's own "does not exist", while it stands and
its pushes go out; {"cmd": "stream_lag", ...} (every venue's streams, see
StreamHub.fault_command) sends pushes late.

A script entry is taken `times` times, or by every request for `seconds`
seconds from when it was scripted (a venue down for a while). A path ending
in "*" is taken by every path that starts with what comes before it (a route
that names an order's id).
"""

from __future__ import annotations

import argparse
import asyncio
import json
import os
import ssl
import sys
import time
from dataclasses import dataclass, field
from decimal import Decimal, InvalidOperation
from typing import Awaitable, Callable

import trustme
from aiohttp import web

Handler = Callable[[web.Request], Awaitable[web.StreamResponse]]


def _key(name: str, kind: type):
    """A typed request-storage key where aiohttp has them, else the name."""
    maker = getattr(web, "RequestKey", None)
    return maker(name, kind) if maker is not None else name


# What the middleware leaves on each request for the venue's handlers.
BODY = _key("body", str)
SIGNATURE_OK = _key("signature_ok", object)
FAULT = _key("fault", dict)
FAULT_HEADERS = _key("fault_headers", dict)


def json_object_body(request: web.Request) -> dict | None:
    """The request's body read as one JSON object ({} when empty), or None."""
    try:
        value = json.loads(request[BODY] or "{}")
    except json.JSONDecodeError:
        return None
    return value if isinstance(value, dict) else None


@dataclass
class Script:
    fault: dict
    remaining: int  # -1: every request from now on
    until: float | None = None  # monotonic time: taken by every request until then


@dataclass
class Recorded:
    method: str
    path: str
    query: str  # raw, as sent
    params: dict
    headers: dict
    body: str
    signature_ok: bool | None
    time_ms: int
    # How many requests the fake had received when it answered this one
    # (None until then): a later request whose index is at least this came
    # after the answer.
    answered_after: int | None = None

    def as_dict(self) -> dict:
        return {
            "answered_after": self.answered_after,
            "method": self.method,
            "path": self.path,
            "query": self.query,
            "params": self.params,
            "headers": self.headers,
            "body": self.body,
            "signature_ok": self.signature_ok,
            "time_ms": self.time_ms,
        }


@dataclass
class Gather:
    """Requests held until `count` of them have arrived (a gather fault)."""

    count: int
    arrived: list[int] = field(default_factory=list)  # indexes into the recorded requests
    timed_out: bool = False
    full: asyncio.Event = field(default_factory=asyncio.Event)

    def as_dict(self) -> dict:
        return {"count": self.count, "arrived": list(self.arrived), "timed_out": self.timed_out}


class Venue:
    """What a fake exchange supplies; see bybit.FakeBybit."""

    name = "venue"
    # Keys of a fault that ask for the venue's own error body, and the HTTP
    # status that body comes with unless the fault names one.
    error_keys: tuple[str, ...] = ()
    error_status = 200

    def add_routes(self, app: web.Application) -> None:
        raise NotImplementedError

    def verify(self, request: web.Request, body: str) -> bool | None:
        """True or False when the request carries a signature that was
        checked, None when there was nothing to check."""
        return None

    def error_body(self, fault: dict) -> dict:
        raise NotImplementedError

    def fault_headers(self, fault: dict) -> dict:
        """Reply headers a fault asks for in the venue's own terms."""
        return {}

    def reset(self) -> None:
        pass

    def command(self, cmd: dict) -> dict:
        raise KeyError(cmd.get("cmd"))

    # An order query that lags the venue's matching engine, as venues warn
    # theirs may: an order made less than `query_lag` seconds ago is not
    # known to the order queries yet (they answer the venue's own "does not
    # exist"), while it stands and its pushes go out. 0: no lag.
    query_lag: float = 0.0

    def query_lag_command(self, cmd: dict) -> dict | None:
        """{"cmd": "query_lag", "seconds": 3.0} (0 ends it); None for any other command."""
        if cmd.get("cmd") != "query_lag":
            return None
        seconds = float(cmd["seconds"])
        if not 0.0 <= seconds < 3600.0:
            raise ValueError(f"a query lag is 0 to 3600 seconds, not {cmd['seconds']!r}")
        self.query_lag = seconds
        return {}

    def queried_too_soon(self, created_ms) -> bool:
        """Whether an order made at `created_ms` (epoch milliseconds, as the
        venue's records give it) is still unknown to the order queries."""
        return self.query_lag > 0.0 and time.time() * 1000.0 - float(created_ms) < self.query_lag * 1000.0


class KeyedVenue(Venue):
    """A venue whose private routes take API keys: its accounts (key ->
    secret) and whether request timestamps are checked, both settable by
    command ({"cmd": "set_accounts", "accounts": {...}},
    {"cmd": "set_check_timestamps", "value": false}). The venue's own
    commands go to `venue_command`."""

    default_accounts = {"test-key": "test-secret", "": ""}

    def __init__(self) -> None:
        self.accounts: dict[str, str] = dict(self.default_accounts)
        self.check_timestamps = True
        self.reset()

    def command(self, cmd: dict) -> dict:
        name = cmd.get("cmd")
        if name == "set_accounts":
            self.accounts = dict(cmd["accounts"])
            return {}
        if name == "set_check_timestamps":
            self.check_timestamps = bool(cmd["value"])
            return {}
        return self.venue_command(cmd)

    def venue_command(self, cmd: dict) -> dict:
        raise KeyError(f"unknown command {cmd.get('cmd')!r}")


def decimal_of(text) -> Decimal | None:
    """A finite decimal from a non-empty decimal text, else None."""
    if not isinstance(text, str) or not text:
        return None
    try:
        number = Decimal(text)
    except (InvalidOperation, ValueError):
        return None
    return number if number.is_finite() else None


@dataclass
class FakeServer:
    venue: Venue
    ca: trustme.CA = field(default_factory=trustme.CA)
    requests: list[Recorded] = field(default_factory=list)
    scripts: dict[str, list[Script]] = field(default_factory=dict)
    port: int = 0
    _runner: web.AppRunner | None = None
    # Requests held by a delay fault. A reset drops them: one the client gave
    # up on would otherwise act (place an order, say) in a later test's state.
    _held: set[asyncio.Task] = field(default_factory=set)
    _gathers: dict[str, Gather] = field(default_factory=dict)

    # --- scripting -----------------------------------------------------

    def script(self, path: str, fault: dict, times: int = 1, seconds: float | None = None) -> None:
        until = time.monotonic() + seconds if seconds is not None else None
        self.scripts.setdefault(path, []).append(Script(dict(fault), -1 if until is not None else times, until))

    def clear(self) -> None:
        for task in list(self._held):
            # Commands may come from another thread than the server's loop.
            if not task.done() and not task.get_loop().is_closed():
                task.get_loop().call_soon_threadsafe(task.cancel)
        self._held.clear()
        self._gathers.clear()
        self.requests.clear()
        self.scripts.clear()
        self.venue.query_lag = 0.0
        self.venue.reset()

    def gathered(self, name: str) -> dict | None:
        """What the gather `name` held: the indexes of its requests, its
        count and whether it timed out; None before any arrived."""
        gather = self._gathers.get(name)
        return gather.as_dict() if gather is not None else None

    def _take_fault(self, path: str, method: str) -> dict | None:
        queues = [queue for scripted, queue in self.scripts.items()
                  if scripted == path or (scripted.endswith("*") and path.startswith(scripted[:-1]))]
        now = time.monotonic()
        for queue in queues:
            queue[:] = [entry for entry in queue if entry.until is None or entry.until > now]
            for position, entry in enumerate(queue):
                if entry.fault.get("method", method) != method:
                    continue
                if entry.remaining > 0:
                    entry.remaining -= 1
                    if entry.remaining == 0:
                        queue.pop(position)
                return entry.fault
        return None

    async def _hold(self, wait: Awaitable) -> None:
        """Waits in a way a reset ends (the request is dropped)."""
        task = asyncio.current_task()
        self._held.add(task)
        try:
            await wait
        finally:
            self._held.discard(task)

    async def _gather(self, fault: dict, index: int) -> None:
        gather = self._gathers.setdefault(str(fault["gather"]), Gather(int(fault.get("count", 2))))
        gather.arrived.append(index)
        if len(gather.arrived) >= gather.count:
            gather.full.set()
            return
        try:
            await self._hold(asyncio.wait_for(gather.full.wait(), float(fault.get("timeout", 5))))
        except asyncio.TimeoutError:
            gather.timed_out = True

    # --- serving -------------------------------------------------------

    @web.middleware
    async def _middleware(self, request: web.Request, handler: Handler) -> web.StreamResponse:
        body = await request.text()
        request[BODY] = body
        signature_ok = self.venue.verify(request, body)
        request[SIGNATURE_OK] = signature_ok
        recorded = Recorded(
            method=request.method,
            path=request.path,
            query=request.rel_url.raw_query_string,
            params=dict(request.query),
            headers={k: v for k, v in request.headers.items()},
            body=body,
            signature_ok=signature_ok,
            time_ms=int(time.time() * 1000),
        )
        self.requests.append(recorded)
        try:
            return await self._answer(request, handler, len(self.requests) - 1)
        finally:
            recorded.answered_after = len(self.requests)

    async def _answer(self, request: web.Request, handler: Handler, index: int) -> web.StreamResponse:
        fault = self._take_fault(request.path, request.method)
        request[FAULT] = fault or {}
        if fault and fault.get("executed"):
            return await self._answer_executed(request, handler, fault)
        if fault:
            if "delay" in fault:
                await self._hold(asyncio.sleep(float(fault["delay"])))
            if "gather" in fault:
                await self._gather(fault, index)
            headers = {str(k): str(v) for k, v in fault.get("headers", {}).items()}
            headers.update(self.venue.fault_headers(fault))
            if fault.get("reset"):
                if request.transport is not None:
                    request.transport.abort()
                raise asyncio.CancelledError()
            if "raw" in fault:
                return web.Response(status=int(fault.get("status", 200)), text=str(fault["raw"]), headers=headers,
                                    content_type="application/json")
            if any(key in fault for key in self.venue.error_keys) or "status" in fault:
                return web.json_response(self.venue.error_body(fault),
                                         status=int(fault.get("status", self.venue.error_status)), headers=headers)
            request[FAULT_HEADERS] = headers
        response = await handler(request)
        for name, value in request.get(FAULT_HEADERS, {}).items():
            response.headers[name] = value
        return response

    async def _answer_executed(self, request: web.Request, handler: Handler, fault: dict) -> web.StreamResponse:
        """The venue's own answer is made (its state changed), then replaced
        by the fault's or held back."""
        request[FAULT] = {}
        response = await handler(request)
        if "hold" in fault:
            await self._hold(asyncio.sleep(float(fault["hold"])))
            return response
        if fault.get("reset"):
            if request.transport is not None:
                request.transport.abort()
            raise asyncio.CancelledError()
        headers = {str(k): str(v) for k, v in fault.get("headers", {}).items()}
        headers.update(self.venue.fault_headers(fault))
        if "raw" in fault:
            return web.Response(status=int(fault.get("status", 200)), text=str(fault["raw"]), headers=headers,
                                content_type="application/json")
        return web.json_response(self.venue.error_body(fault), status=int(fault.get("status", self.venue.error_status)),
                                 headers=headers)

    def server_ssl_context(self) -> ssl.SSLContext:
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        self.ca.issue_cert("127.0.0.1", "localhost", "::1").configure_cert(context)
        return context

    def client_ssl_context(self) -> ssl.SSLContext:
        context = ssl.create_default_context()
        self.ca.configure_trust(context)
        return context

    async def start(self, host: str = "127.0.0.1", port: int = 0) -> int:
        app = web.Application(middlewares=[self._middleware])
        self.venue.add_routes(app)
        self._runner = web.AppRunner(app, access_log=None, handle_signals=False)
        await self._runner.setup()
        site = web.TCPSite(self._runner, host, port, ssl_context=self.server_ssl_context())
        await site.start()
        self.port = site._server.sockets[0].getsockname()[1]  # type: ignore[union-attr]
        return self.port

    async def stop(self) -> None:
        if self._runner is not None:
            await self._runner.cleanup()
            self._runner = None

    @property
    def base_url(self) -> str:
        return f"https://127.0.0.1:{self.port}"

    # --- the line protocol -------------------------------------------

    def handle_command(self, cmd: dict) -> dict:
        name = cmd.get("cmd")
        if name == "reset":
            self.clear()
            return {"ok": True}
        if name == "requests":
            return {"ok": True, "requests": [r.as_dict() for r in self.requests]}
        if name == "clear_requests":
            self.requests.clear()
            return {"ok": True}
        if name == "script":
            seconds = cmd.get("seconds")
            self.script(cmd["path"], cmd.get("fault", {}), int(cmd.get("times", 1)),
                        float(seconds) if seconds is not None else None)
            return {"ok": True}
        if name == "gathered":
            return {"ok": True, "gathered": self.gathered(str(cmd["name"]))}
        return {"ok": True, **self.venue.command(cmd)}


async def serve_commands(command: Callable[[dict], Awaitable[dict]]) -> None:
    """Answers each JSON command on standard input with one JSON line, until
    standard input closes (the process mode of every fake)."""
    loop = asyncio.get_running_loop()
    reader = asyncio.StreamReader()
    await loop.connect_read_pipe(lambda: asyncio.StreamReaderProtocol(reader), sys.stdin)
    while True:
        line = await reader.readline()
        if not line:
            return
        try:
            reply = await command(json.loads(line))
        except Exception as error:  # noqa: BLE001 - every fault goes back to the test
            reply = {"ok": False, "error": f"{type(error).__name__}: {error}"}
        sys.stdout.write(json.dumps(reply) + "\n")
        sys.stdout.flush()


def process_arguments() -> argparse.ArgumentParser:
    """The options every fake's process mode takes."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--ca-out", help="write the CA certificate (PEM) to this file")
    return parser


def announce_ready(port: int, ca: trustme.CA, ca_out: str | None) -> None:
    """Writes the CA file when asked for, then the line the launchers wait for."""
    if ca_out:
        ca.cert_pem.write_to_path(ca_out)
    sys.stdout.write(json.dumps({"ready": True, "port": port, "ca": ca_out}) + "\n")
    sys.stdout.flush()


def run_process(make_venue: Callable[[], Venue], argv: list[str] | None = None) -> None:
    """The process mode: serve until standard input closes."""
    args = process_arguments().parse_args(argv)

    async def main() -> None:
        server = FakeServer(make_venue())
        announce_ready(await server.start(args.host, args.port), server.ca, args.ca_out)

        async def command(cmd: dict) -> dict:
            return server.handle_command(cmd)

        await serve_commands(command)
        end_process()

    asyncio.run(main())


def end_process() -> None:
    """Standard input closed: the owner is done with this fake. aiohttp's
    cleanup would wait for the handler of every stream still open (seconds,
    until the owner kills it), so the process ends at once."""
    sys.stdout.flush()
    os._exit(0)


# --- streams ------------------------------------------------------------------


@dataclass
class StreamSession:
    """One WebSocket connection of a fake stream endpoint. Frames go out in
    the order they are pushed, through one writer task."""

    path: str
    ws: web.WebSocketResponse
    transport: asyncio.BaseTransport | None
    conn_id: str
    queue: asyncio.Queue = field(default_factory=asyncio.Queue)
    topics: set[str] = field(default_factory=set)
    api_key: str | None = None  # set once a login was accepted
    props: dict = field(default_factory=dict)  # what the venue keeps per connection
    # How late a push made now goes out (the hub's stream lag), in seconds.
    lag: Callable[[], float] | None = None
    loop: asyncio.AbstractEventLoop | None = None  # the server's
    _due: float = 0.0  # loop time the latest late push goes out at

    def push(self, payload: dict | str, count: int = 1) -> None:
        text = payload if isinstance(payload, str) else json.dumps(payload, separators=(",", ":"))
        if count == 1:
            self._put(text)
        elif count > 1:
            # A burst goes out as ready-made frames in one write, so that the
            # fake's own pace does not limit what a benchmark measures.
            self._put(_text_frame(text.encode()) * count)

    def _put(self, item) -> None:
        delay = self.lag() if self.lag is not None else 0.0
        if delay <= 0.0 and self._due == 0.0:
            self.queue.put_nowait(item)
            return
        # Late pushes keep their order, and nothing overtakes them.
        loop = self.loop or asyncio.get_running_loop()
        due = max(loop.time() + delay, self._due)
        self._due = due

        def release() -> None:
            self.queue.put_nowait(item)
            if self._due == due:
                self._due = 0.0
        loop.call_at(due, release)

    def drop(self) -> None:
        """Cuts the connection without a close frame, as a network fault does."""
        if self.transport is not None:
            self.transport.abort()

    def close(self, code: int, reason: str = "") -> None:
        """Sends a close frame with `code` after what is queued, as a venue
        does on maintenance (1001 "going away")."""
        self.queue.put_nowait(("close", code, reason))


def _text_frame(data: bytes) -> bytes:
    """One unmasked WebSocket text frame (server to client, RFC 6455)."""
    size = len(data)
    if size < 126:
        header = bytes([0x81, size])
    elif size < 1 << 16:
        header = bytes([0x81, 126]) + size.to_bytes(2, "big")
    else:
        header = bytes([0x81, 127]) + size.to_bytes(8, "big")
    return header + data


StreamHandler = Callable[[StreamSession, dict], None]


@dataclass
class StreamHub:
    """The stream side of a fake: sessions per endpoint, every text frame
    received (in order), and pushes to the sessions that hold a topic. The
    venue decides what a frame means (on_message) and what it answers."""

    sessions: list[StreamSession] = field(default_factory=list)
    received: list[dict] = field(default_factory=list)
    connections: int = 0
    # Scripted refusals: the next logins (a count, or every one while
    # `login_refusals` is -1) and topic refusals that run out after a count.
    login_refusals: int = 0
    login_refusal_text: str = "Invalid apikey"
    topic_refusal_times: dict[str, int] = field(default_factory=dict)
    # Endpoint path -> the monotonic time until which new connections are
    # refused (an outage: see `outage`).
    down_until: dict[str, float] = field(default_factory=dict)
    # Endpoint path -> the HTTP status and body that every upgrade on it, or
    # under it (a listen key's path), is refused with until stream_accept.
    handshake_refusals: dict[str, tuple[int, str]] = field(default_factory=dict)
    # The upgrades refused that way: path and query as they arrived.
    refused_handshakes: list[dict] = field(default_factory=list)
    # Endpoint path (or a prefix of it) -> the seconds its pushes go out late,
    # and the monotonic time until which pushes are made late (see stream_lag).
    lags: dict[str, tuple[float, float]] = field(default_factory=dict)

    async def serve(self, request: web.Request, on_message: StreamHandler,
                    on_open: Callable[[StreamSession], None] | None = None,
                    on_text: Callable[[StreamSession, str], None] | None = None) -> web.StreamResponse:
        """`on_open` sees each session as it opens (a venue that greets or
        pushes unasked); `on_text` takes the text frames that are no JSON
        object (OKX's "ping"), when the venue has such frames."""
        if time.monotonic() < self.down_until.get(request.path, 0.0):
            raise web.HTTPServiceUnavailable(text="down for maintenance")
        refusal = self.handshake_refusal(request.path)
        if refusal is not None:
            self.refused_handshakes.append({"path": request.path, "query": request.query_string})
            status, body = refusal
            return web.Response(status=status, text=body)
        ws = web.WebSocketResponse(autoping=True)
        await ws.prepare(request)
        self.connections += 1
        session = StreamSession(path=request.path, ws=ws, transport=request.transport,
                                conn_id=f"conn-{self.connections}")
        session.lag = lambda: self.lag_of(session.path)
        session.loop = asyncio.get_running_loop()
        if on_open is not None:
            on_open(session)
        self.sessions.append(session)
        writer = asyncio.create_task(self._write(session))
        try:
            async for message in ws:
                if message.type != web.WSMsgType.TEXT:
                    continue
                self.received.append({"path": session.path, "conn_id": session.conn_id, "text": message.data})
                try:
                    frame = json.loads(message.data)
                except json.JSONDecodeError:
                    frame = None
                if isinstance(frame, dict):
                    on_message(session, frame)
                elif on_text is not None:
                    on_text(session, message.data)
        finally:
            writer.cancel()
            if session in self.sessions:
                self.sessions.remove(session)
        return ws

    @staticmethod
    async def _write(session: StreamSession) -> None:
        try:
            while True:
                item = await session.queue.get()
                if isinstance(item, tuple):
                    _, code, reason = item
                    await session.ws.close(code=code, message=reason.encode())
                    return
                if isinstance(item, bytes):
                    if session.transport is not None:
                        session.transport.write(item)
                else:
                    await session.ws.send_str(item)
        except (ConnectionError, RuntimeError, asyncio.CancelledError):
            return

    def push(self, path: str, topic: str, payload: dict | str, count: int = 1) -> int:
        """Sends the payload `count` times to every session of `path` that
        holds `topic`; returns how many sessions got it."""
        reached = 0
        for session in self.sessions:
            if session.path == path and topic in session.topics:
                session.push(payload, count)
                reached += 1
        return reached

    def drop(self, path: str | None = None) -> int:
        dropped = [s for s in self.sessions if path is None or s.path == path]
        for session in dropped:
            session.drop()
        return len(dropped)

    def outage(self, path: str, seconds: float) -> int:
        """Cuts the path's connections and refuses new ones (HTTP 503) for
        `seconds`; returns how many were cut."""
        self.down_until[path] = time.monotonic() + seconds
        return self.drop(path)

    def lag_of(self, path: str) -> float:
        """How late a push made now on `path` goes out."""
        if not self.lags:
            return 0.0
        now = time.monotonic()
        for prefix, (seconds, until) in list(self.lags.items()):
            if until <= now:
                del self.lags[prefix]
            elif path.startswith(prefix):
                return seconds
        return 0.0

    def clear(self) -> None:
        self.received.clear()
        self.down_until.clear()
        self.lags.clear()
        self.refused_handshakes.clear()
        self.accept()

    def accept(self) -> None:
        """Ends every scripted login, topic and handshake refusal."""
        self.login_refusals = 0
        self.topic_refusal_times.clear()
        self.handshake_refusals.clear()

    def refuse_handshake(self, path: str, status: int, body: str = "") -> None:
        """Refuses every upgrade on `path` and under it with `status` (a
        redirect or an error, 300 to 599) and `body`, until accept()."""
        if not isinstance(path, str) or not path.startswith("/"):
            raise ValueError(f"a handshake refusal needs an absolute path, not {path!r}")
        if isinstance(status, bool) or not isinstance(status, int) or not 300 <= status <= 599:
            raise ValueError(f"a handshake refusal's status is 300 to 599, not {status!r}")
        if not isinstance(body, str):
            raise ValueError(f"a handshake refusal's body is text, not {body!r}")
        self.handshake_refusals[path] = (status, body)

    def handshake_refusal(self, path: str) -> tuple[int, str] | None:
        """The status and body to refuse an upgrade on `path` with, if any."""
        for refused, refusal in self.handshake_refusals.items():
            if path == refused or path.startswith(refused.rstrip("/") + "/"):
                return refusal
        return None

    def take_login_refusal(self) -> str | None:
        """The text to refuse this login with, when one is scripted."""
        if self.login_refusals == 0:
            return None
        if self.login_refusals > 0:
            self.login_refusals -= 1
        return self.login_refusal_text

    def take_topic_refusal(self, refused_topics: dict[str, str], topic: str) -> str | None:
        """The text to refuse `topic` with, if scripted; a refusal with a
        count is gone once used that many times."""
        refusal = refused_topics.get(topic)
        if refusal is not None and topic in self.topic_refusal_times:
            self.topic_refusal_times[topic] -= 1
            if self.topic_refusal_times[topic] <= 0:
                del self.topic_refusal_times[topic]
                del refused_topics[topic]
        return refusal

    def close(self, path: str | None, code: int, reason: str) -> int:
        closing = [s for s in self.sessions if path is None or s.path == path]
        for session in closing:
            session.close(code, reason)
        return len(closing)

    def fault_command(self, cmd: dict, refused_topics: dict[str, str]) -> dict | None:
        """The scripted stream faults, for every venue:
          {"cmd": "stream_close", "path": ..., "code": 1001, "reason": "going away"}
          {"cmd": "stream_oversized", "path": ..., "size": 5242880}   one text frame of that many bytes
          {"cmd": "stream_refuse_login", "times": N | null, "ret_msg": ...}   null: until stream_accept
          {"cmd": "stream_refuse", "topic": ..., "ret_msg": ..., "times": N}  the count is optional
          {"cmd": "stream_refuse_handshake", "path": ..., "status": 403, "body": ...}   upgrades on the path
              and under it answered with that status and body (optional) until stream_accept
          {"cmd": "stream_refused_handshakes"}                  the upgrades refused so far: path and query
          {"cmd": "stream_lag", "path": ..., "seconds": 2.5, "for": 10}   what is pushed on the path (or under
              it) within the next `for` seconds goes out `seconds` late, in order (a venue's stream that lags)
          {"cmd": "stream_accept"}                              logins, topics and handshakes accepted again
        None for any other command."""
        name = cmd.get("cmd")
        if name == "stream_close":
            return {"closed": self.close(cmd.get("path"), int(cmd.get("code", 1001)), str(cmd.get("reason", "")))}
        if name == "stream_oversized":
            size = int(cmd["size"])
            text = '{"topic":"oversized","data":"' + "x" * max(0, size - 32) + '"}'
            reached = 0
            for session in self.sessions:
                if cmd.get("path") is None or session.path == cmd["path"]:
                    session.push(text)
                    reached += 1
            return {"reached": reached}
        if name == "stream_refuse_login":
            times = cmd.get("times")
            self.login_refusals = -1 if times is None else int(times)
            self.login_refusal_text = str(cmd.get("ret_msg", "Invalid apikey"))
            return {}
        if name == "stream_refuse_handshake":
            self.refuse_handshake(cmd["path"], cmd["status"], cmd.get("body", ""))
            return {}
        if name == "stream_refused_handshakes":
            return {"refused": self.refused_handshakes}
        if name == "stream_lag":
            seconds, lasting = float(cmd["seconds"]), float(cmd.get("for", 60.0))
            if not (0.0 <= seconds <= 60.0 and 0.0 < lasting <= 3600.0):
                raise ValueError(f"a stream lag is 0 to 60 s late for up to an hour, not {cmd!r}")
            self.lags[str(cmd.get("path", "/"))] = (seconds, time.monotonic() + lasting)
            return {}
        if name == "stream_refuse" and "times" in cmd:
            self.topic_refusal_times[cmd["topic"]] = int(cmd["times"])
            return None  # the venue stores the refusal text itself
        if name == "stream_accept":
            self.accept()
            refused_topics.clear()
            return {}
        return None

    def command(self, cmd: dict, refused_topics: dict[str, str], default_path: str) -> dict | None:
        """The stream commands (stream_push, stream_drop, stream_refuse,
        stream_state) in the venue's terms; None for any other command."""
        fault = self.fault_command(cmd, refused_topics)
        if fault is not None:
            return fault
        name = cmd.get("cmd")
        if name == "stream_push":
            return {"reached": self.push(cmd.get("path", default_path), cmd["topic"], cmd["message"],
                                         int(cmd.get("count", 1)))}
        if name == "stream_drop":
            return {"dropped": self.drop(cmd.get("path"))}
        if name == "stream_outage":
            return {"dropped": self.outage(cmd.get("path", default_path), float(cmd["seconds"]))}
        if name == "stream_refuse":
            refused_topics[cmd["topic"]] = str(cmd.get("ret_msg", "refused"))
            return {}
        if name == "stream_state":
            return {"sessions": self.state(), "received": self.received, "connections": self.connections}
        return None

    def state(self) -> list[dict]:
        return [{"path": s.path, "conn_id": s.conn_id, "topics": sorted(s.topics), "logged_in": s.api_key is not None}
                for s in self.sessions]
