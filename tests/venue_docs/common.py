"""Shared plumbing of the venue-docs checks: a test CA, a fake venue's event loop
on its own thread (the engine's subscribe calls block the caller's thread, so
a fake must not share the test's loop), the serving mechanics the fakes share
(FakeServer), and HMAC helpers."""

from __future__ import annotations

import asyncio
import contextlib
import hashlib
import hmac
import json
import os
import ssl
import tempfile
import threading
import time
import urllib.error
import urllib.request
from dataclasses import dataclass
from pathlib import Path

import logging

import trustme
import websockets
from aiohttp import web
from websockets.asyncio.server import serve as ws_serve

# The fakes' own libraries log frames at DEBUG, stream logins included: keep them quiet so that no
# credential reaches a log line of the fakes.
logging.getLogger("websockets").setLevel(logging.WARNING)
logging.getLogger("aiohttp").setLevel(logging.WARNING)

_CA = None
_CA_FILE = None
_SCRATCH = None


def scratch_dir() -> Path:
    """One temporary folder per process for what the fakes write (the CA's PEM, generated message
    classes); it is removed when the process exits."""
    global _SCRATCH
    if _SCRATCH is None:
        _SCRATCH = tempfile.TemporaryDirectory(prefix="venue-docs-")
    return Path(_SCRATCH.name)


def venue_ca() -> tuple[trustme.CA, Path]:
    """One CA per process; its PEM file is what SSL_CERT_FILE points at."""
    global _CA, _CA_FILE
    if _CA is None:
        _CA = trustme.CA()
        _CA_FILE = scratch_dir() / "ca.pem"
        _CA.cert_pem.write_to_path(str(_CA_FILE))
    return _CA, _CA_FILE


SNI_SEEN: dict[int, str | None] = {}


def server_context(hosts: list[str]) -> ssl.SSLContext:
    ca, _ = venue_ca()
    cert = ca.issue_cert(*hosts, "127.0.0.1", "localhost")
    ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    cert.configure_cert(ctx)

    def remember(ssl_object, server_name, _ctx):
        SNI_SEEN[id(ssl_object)] = server_name
    ctx.sni_callback = remember
    return ctx


def sni_of(ssl_object) -> str | None:
    """The server name the client asked for in its TLS hello (None: no SNI sent)."""
    return SNI_SEEN.get(id(ssl_object)) if ssl_object is not None else None


def hmac_hex(secret: str, text: str) -> str:
    return hmac.new(secret.encode(), text.encode(), hashlib.sha256).hexdigest()


def now_ms() -> int:
    return int(time.time() * 1000)


def redact(value: str) -> str:
    """What a record shows of a credential: never the value."""
    return f"<{len(value)} chars>" if value else "<none>"


class LoopThread:
    """An asyncio loop on a daemon thread; call(coro) runs a coroutine on it
    from any thread and returns its result."""

    def __init__(self, name: str) -> None:
        self.loop = asyncio.new_event_loop()
        self.thread = threading.Thread(target=self.loop.run_forever, name=name, daemon=True)
        self.thread.start()

    def call(self, coro, timeout: float = 30):
        return asyncio.run_coroutine_threadsafe(coro, self.loop).result(timeout)

    def run(self, fn, *args):
        """Runs a plain function on the loop (where the fake's state lives) and returns its result."""
        async def go():
            return fn(*args)
        return self.call(go())

    def soon(self, fn, *args) -> None:
        self.loop.call_soon_threadsafe(fn, *args)

    def stop(self) -> None:
        self.loop.call_soon_threadsafe(self.loop.stop)
        self.thread.join(5)


def dumps(obj) -> str:
    return json.dumps(obj, separators=(",", ":"))


async def _settled(reply):
    """A handler's reply, awaited where the handler is a coroutine."""
    return await reply if asyncio.iscoroutine(reply) else reply


def fmt(x: float, places: int = 8) -> str:
    """A number as the venues write it in their string fields: fixed point, no trailing zeros, never "-0"."""
    text = f"{x:.{places}f}".rstrip("0").rstrip(".")
    return text if text not in ("", "-0") else "0"


@dataclass(frozen=True)
class Fault:
    """What becomes of a request's answer, as data. `carry_out`: the venue does what the request asks before the
    answer goes wrong (a placement stands, its pushes go out), or not at all. Then the answer is held back `hold`
    seconds and is either the connection cut (`cut`, no answer at all), an error (`status` with `body`, the venue's
    own error shape: an object sent as JSON), or, with neither, the venue's own reply, late."""
    status: int = 0
    body: dict | list | None = None
    carry_out: bool = True
    hold: float = 0.0
    cut: bool = False

    def __post_init__(self) -> None:
        if self.status and self.cut:
            raise ValueError("a fault either answers an error or cuts the connection, not both")
        if self.status and self.body is None:
            raise ValueError(f"an error answer ({self.status}) needs the venue's error body")
        if not self.carry_out and not (self.status or self.cut):
            raise ValueError("a request not carried out has no reply of its own: give a status or cut")
        if self.hold < 0:
            raise ValueError(f"hold {self.hold} is negative")

    def label(self) -> str:
        done = "carried out" if self.carry_out else "not carried out"
        then = "cut" if self.cut else f"answered {self.status}" if self.status else "answered"
        return f"{done}, {then}" + (f" after {self.hold:g}s" if self.hold else "")


@dataclass
class Script:
    """A fault for the requests of one route: the next `times` of them, or every one until `until` (time.time())."""
    method: str
    path: str
    fault: Fault
    times: int | None
    until: float | None

    def takes(self, method: str, path: str, now: float) -> bool:
        if (method, path) != (self.method, self.path):
            return False
        return self.times > 0 if self.times is not None else now < self.until


class FakeServer:
    """The mechanics a fake venue serves with, none of its behaviour: its loop thread `lt`, TLS
    listeners on free loopback ports (REST through aiohttp runners, streams through websockets
    servers), their shutdown, and the book-keeping of stream connections (`connections`, `ws_log`).
    A subclass serves REST in `_rest` and streams in `_ws`."""

    def __init__(self, thread_name: str) -> None:
        self.lt = LoopThread(thread_name)
        self.env_of_port: dict[int, str] = {}
        self._runners: list[web.AppRunner] = []
        self._ws_servers: list = []

    def _new_records(self) -> None:
        """Empty records of what the fake saw: requests, stream events, departures from the docs and
        what it does not serve; no scripted answers."""
        self.requests: list[dict] = []
        self.ws_log: list[dict] = []
        self.violations: list[str] = []
        self.unknown: list[str] = []
        self.scripts: list[Script] = []
        self._lag_and_delay_off()

    # ------------------------------------------------------------------ a lagging order query, late pushes (data)
    # `query_lag`: for that many seconds after an order is placed, the venue's order queries do not know it (each
    # fake answers in its venue's own not-found shape) while the order stands and its pushes go out; the venues
    # document that their order query may lag their matching engine. `push_delay`: every private push goes out that
    # many seconds after it was made, in the order made.
    query_lag = 0.0
    push_delay = 0.0
    _late_epoch = 0
    _last_due = 0.0

    def _lag_and_delay_off(self) -> None:
        """Both knobs off; a push still waiting from before is dropped (it belongs to the old account)."""
        self.query_lag = self.push_delay = 0.0
        self._late_epoch += 1
        self._last_due = 0.0

    def lag_queries(self, seconds: float) -> None:
        if seconds < 0:
            raise ValueError(f"query lag {seconds} is negative")
        self.lt.run(setattr, self, "query_lag", float(seconds))

    def delay_pushes(self, seconds: float) -> None:
        if seconds < 0:
            raise ValueError(f"push delay {seconds} is negative")
        self.lt.run(setattr, self, "push_delay", float(seconds))

    def unknown_yet(self, placed_ms: int) -> bool:
        """Whether the order queries do not know yet an order placed at `placed_ms` (ms, the venue's clock)."""
        return self.query_lag > 0 and now_ms() - placed_ms < self.query_lag * 1000

    # ------------------------------------------------------------------ listening (on the loop)
    async def _rest_runner(self, app: web.Application | None = None) -> web.AppRunner:
        """A set-up runner of `app`, by default one that hands every path to `_rest`; stop() cleans it up."""
        if app is None:
            app = web.Application()
            app.router.add_route("*", "/{tail:.*}", self._rest)
        runner = web.AppRunner(app, access_log=None)
        await runner.setup()
        self._runners.append(runner)
        return runner

    async def _listen_rest(self, runner: web.AppRunner, hosts: list[str], env: str | None = None) -> int:
        """A TLS site of the runner with a certificate for `hosts`; its port (tied to `env` if given)."""
        site = web.TCPSite(runner, "127.0.0.1", 0, ssl_context=server_context(hosts))
        await site.start()
        port = site._server.sockets[0].getsockname()[1]
        if env is not None:
            self.env_of_port[port] = env
        return port

    async def _listen_ws(self, hosts: list[str] | None, env: str | None = None, **options) -> int:
        """A stream server handing connections to `_ws`, without server pings, TLS with a certificate
        for `hosts` (plain ws without); its port (tied to `env` if given)."""
        server = await ws_serve(self._ws, "127.0.0.1", 0, ssl=server_context(hosts) if hosts else None,
                                ping_interval=None, **options)
        self._ws_servers.append(server)
        port = list(server.sockets)[0].getsockname()[1]
        if env is not None:
            self.env_of_port[port] = env
        return port

    def _env_of(self, transport) -> str | None:
        """The environment of the port a connection or request came in on."""
        sock = transport.get_extra_info("sockname") if transport else None
        return self.env_of_port.get(sock[1]) if sock else None

    def stop(self) -> None:
        async def down():
            for server in self._ws_servers:
                server.close()
            for runner in self._runners:
                await runner.cleanup()
        try:
            self.lt.call(down(), timeout=10)
        finally:
            self.lt.stop()

    # ------------------------------------------------------------------ answers gone wrong (on the loop)
    def script(self, method: str, path: str, fault: Fault, times: int | None = 1,
               seconds: float | None = None) -> None:
        """The next `times` requests of `method` `path` (the full path, as the venue documents it), or every one for
        the next `seconds`, meet `fault`."""
        if not isinstance(fault, Fault):
            raise TypeError(f"fault {fault!r} is not a Fault")
        if (times is None) == (seconds is None):
            raise ValueError("a script lasts a number of requests or a time, one of them")
        if times is not None and times < 1:
            raise ValueError(f"times {times} is below 1")
        if seconds is not None and not seconds > 0:
            raise ValueError(f"seconds {seconds} is not above 0")
        until = time.time() + seconds if seconds is not None else None
        self.lt.run(self.scripts.append, Script(method.upper(), path, fault, times, until))

    def faulted(self, method: str, path: str) -> list[dict]:
        """The requests of a route that met a scripted fault, each labelled with it."""
        return [r for r in self.requests if r["method"] == method.upper() and r["path"] == path and "fault" in r]

    async def _answer(self, request: web.Request, record: dict, reply) -> web.StreamResponse:
        """The answer to a request the fake accepted (signature checked): `reply()` carries it out and gives the
        venue's own reply (a response, or an awaitable of one); a script of the route makes something else of it."""
        now = time.time()
        script = next((s for s in self.scripts if s.takes(request.method, request.path, now)), None)
        if script is None:
            return await _settled(reply())
        if script.times is not None:
            script.times -= 1
        fault = script.fault
        record["fault"] = fault.label()
        own = await _settled(reply()) if fault.carry_out else None
        if fault.hold:
            await asyncio.sleep(fault.hold)
        if fault.cut:
            if request.transport is not None:
                request.transport.abort()
            return web.Response(status=500)   # never written: the connection is gone
        record["answered"] = time.time()
        if fault.status:
            return web.Response(status=fault.status, text=dumps(fault.body), content_type="application/json")
        return own

    # ------------------------------------------------------------------ stream connections (on the loop)
    holding = False

    def _turned_away(self, connection):
        """While `drop_streams(hold=True)` holds them back, a stream's upgrade is answered 503; else None."""
        return connection.respond(503, "Service Unavailable\n") if self.holding else None

    def _opened(self, ws, **entry) -> None:
        self.ws_log.append({"dir": "open", **entry, "t": time.time()})
        self.connections.append(ws)

    def _closed(self, ws, *held, **entry) -> None:
        """Logs the close and forgets the connection: in `connections` and in each per-connection
        set or map of `held`."""
        self.ws_log.append({"dir": "closed", "t": time.time(), **entry})
        if ws in self.connections:
            self.connections.remove(ws)
        for place in held:
            if isinstance(place, set):
                place.discard(ws)
            else:
                place.pop(ws, None)

    def _fresh(self, *state) -> None:
        """A fresh account (`_init_state(*state)`); the old account's stream connections are closed."""
        async def go():
            connections = list(self.connections)
            self._init_state(*state)
            for ws in connections:
                await ws.close(1000, "reset")
        self.lt.call(go())

    def drop_streams(self, hold: bool = False) -> None:
        """Closes every stream connection, as a broken link would end it (close code 1011); with `hold`, new
        connections are turned away until `release_streams`, so that what the venue does meanwhile is missed by
        the streams."""
        async def go():
            self.holding = hold
            for ws in list(self.connections):
                await ws.close(1011, "dropped")
        self.lt.call(go())

    def release_streams(self) -> None:
        self.lt.run(setattr, self, "holding", False)

    # ------------------------------------------------------------------ pushes muted or held (on the loop)
    _muted = False
    _held: list | None = None

    @contextlib.contextmanager
    def _pushing(self, push: bool):
        """`push=False`: what happens inside reaches no stream, as while the streams are down."""
        self._muted = not push
        try:
            yield
        finally:
            self._muted = False

    @contextlib.contextmanager
    def _pushes_in_order(self, order: tuple[str, ...] | None):
        """Holds the pushes made inside, then sends them ranked by `order`, a tuple of the parts they are of (each
        part in the order its pushes were made); None sends them as they are made."""
        if order is None or self._held is not None:
            yield
            return
        self._held = []
        try:
            yield
        finally:
            held, self._held = self._held, None
            rank = {part: i for i, part in enumerate(order)}
            for _, send in sorted(held, key=lambda h: rank.get(h[0], len(rank))):
                self._go(send)

    def _out(self, part: str, send) -> None:
        """A push (`send`, of `part`) goes out now (or `push_delay` late), is dropped while muted, or waits while
        pushes are held."""
        if self._muted:
            return
        if self._held is not None:
            self._held.append((part, send))
        else:
            self._go(send)

    def _go(self, send) -> None:
        if self.push_delay <= 0:
            send()
            return
        loop = asyncio.get_running_loop()
        # Strictly later than the push before, so that late pushes keep the order they were made in.
        due = max(loop.time() + self.push_delay, self._last_due + 1e-6)
        self._last_due = due
        epoch = self._late_epoch

        def late():
            if epoch == self._late_epoch:
                send()
        loop.call_at(due, late)

    async def _send(self, ws, text: str, **label) -> None:
        """A push; logged as sent only if it went out (a push may race the connection's close)."""
        try:
            await ws.send(text)
            self.ws_log.append({"dir": "out", **label, "t": time.time()})
        except websockets.ConnectionClosed:
            pass


def wait_until(predicate, timeout: float = 10.0, step: float = 0.02, what: str = "condition"):
    """Polls a predicate from a plain thread; returns its truthy value or raises."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(step)
    raise AssertionError(f"timed out after {timeout}s waiting for {what}")


async def async_wait_until(predicate, timeout: float = 10.0, step: float = 0.02, what: str = "condition"):
    deadline = time.time() + timeout
    while time.time() < deadline:
        value = predicate()
        if value:
            return value
        await asyncio.sleep(step)
    raise AssertionError(f"timed out after {timeout}s waiting for {what}")


def client_ssl() -> ssl.SSLContext:
    """A plain client's TLS context that trusts the fakes' CA."""
    return ssl.create_default_context(cafile=str(venue_ca()[1]))


def https_json(port: int, path: str, method: str = "GET", data: bytes | None = None, headers: dict | None = None,
               timeout: float | None = None) -> tuple[int, object]:
    """A plain client's request to a fake on loopback: the HTTP status and the JSON reply (None if
    empty), a refusal's too."""
    request = urllib.request.Request(f"https://127.0.0.1:{port}{path}", data=data, method=method,
                                     headers=headers or {})
    wait = {"timeout": timeout} if timeout is not None else {}
    try:
        with urllib.request.urlopen(request, context=client_ssl(), **wait) as reply:
            status, text = reply.status, reply.read()
    except urllib.error.HTTPError as error:
        status, text = error.code, error.read()
    return status, json.loads(text) if text else None


@contextlib.contextmanager
def fake_saw(*records):
    """An engine error inside becomes a failure that shows the fake's records, so a refusal says why."""
    try:
        yield
    except Exception as error:
        raise AssertionError(f"{error}; the fake saw: {' '.join(str(r) for r in records)}") from error


def clean(venue) -> None:
    """The fake saw nothing it does not document."""
    assert venue.violations == [], venue.violations
    assert venue.unknown == [], venue.unknown


def engine_environment(overrides: dict[str, int]) -> None:
    """Points the engine at the fakes: must run before the engine's first request."""
    _, ca_file = venue_ca()
    os.environ["ZORVANE_HOST_OVERRIDES"] = ",".join(f"{h}=127.0.0.1:{p}" for h, p in overrides.items())
    os.environ["SSL_CERT_FILE"] = str(ca_file)
