"""A fake Tardis Machine: the normalized real-time stream over WSS on loopback
(plain ws with --plain).

Clients open `/ws-stream-normalized?options=<url-encoded JSON list>`; every
connection and the options it asked for are recorded. The fake sends nothing
on its own: tests (or the process's standard input, one JSON command per
line, each answered with one JSON line) tell it what to send.

Commands:
  {"cmd": "bars", "bars": [{...}, ...]}     a trade bar per entry to every open
        connection; keys left out are filled in from the connection's first
        subscription (exchange, symbol, data type and its interval) and a
        fixed bar; {"name": "trade_bar_5m"} picks another subscribed data type
  {"cmd": "raw", "text": "..."}             this text frame to every open connection
  {"cmd": "close", "code": 1001, "reason": "bye"}   close every open connection
        (without "code": a close frame that carries no code)
  {"cmd": "drop"}                           cut every open connection without a close
  {"cmd": "misbehave", "how": ..., "code": 1001, "reason": "bye"}   what a hostile server
        does to every open connection, writing frames by hand:
        "close_reset"  a close frame, then a TCP reset at once (before the reply)
        "close_fin"    a close frame, then TCP closed at once
        "close_hold"   a close frame, then nothing: the reply is not read and TCP stays open
        "violate_hold" a frame with a reserved opcode, then as "close_hold"
        "violate_fin"  a frame with a reserved opcode, then TCP closed at once
        "silent"       stop reading (pings go unanswered), TCP stays open
  {"cmd": "flood", "text": "...", "count": N}   this text frame N times to every open connection
  {"cmd": "script", "on_connect": "close"|"reject"|"stall", "times": N, "status": 400, "reason": "...", "text": "..."}
        the next N connections are closed right after the upgrade (close
        code/reason as for "close"; with "text", that text frame first) or
        refused with that HTTP status and body, or ("stall") never answered
  {"cmd": "connections"}                    {"connections": [{"path", "query", "options", "open", "time_ms"}]}
  {"cmd": "reset"}                          forget recordings and scripts, close every connection
"""

from __future__ import annotations

import asyncio
import json
import ssl
import time
from dataclasses import dataclass, field
from datetime import datetime, timedelta, timezone
from http import HTTPStatus
from urllib.parse import parse_qs, urlsplit

import trustme
from websockets.asyncio.server import ServerConnection, serve
from websockets.datastructures import Headers
from websockets.http11 import Request, Response

from tests.fakes.harness import announce_ready, end_process, process_arguments, serve_commands

PATH = "/ws-stream-normalized"

# A trade bar of the real server, before a test's overrides.
BASE_BAR = {
    "type": "trade_bar",
    "open": 42000.5,
    "high": 42100.0,
    "low": 41950.25,
    "close": 42050.75,
    "volume": 12.5,
    "buyVolume": 7.25,
    "sellVolume": 5.25,
    "trades": 321,
    "vwap": 42031.1,
}


def interval_ms(data_type: str) -> int:
    """trade_bar_5m -> 300000; trade_bar_0m is Tardis' half-second tick."""
    amount = data_type.rsplit("_", 1)[-1]
    for suffix, scale in (("ms", 1), ("s", 1000), ("m", 60_000)):
        if amount.endswith(suffix):
            millis = int(amount[: -len(suffix)]) * scale
            return millis if millis else 500
    raise ValueError(f"not a trade bar data type: {data_type}")


def iso(moment: datetime) -> str:
    return moment.astimezone(timezone.utc).isoformat(timespec="milliseconds").replace("+00:00", "Z")


def make_bar(options: list, overrides: dict) -> dict:
    """A full trade bar for a connection's options with the test's overrides."""
    first = options[0] if options else {"exchange": "bybit", "symbols": ["BTCUSDT"], "dataTypes": ["trade_bar_1m"]}
    name = overrides.get("name", first["dataTypes"][0])
    entry = next((o for o in options if name in o.get("dataTypes", [])), first)
    length = interval_ms(name)
    now = datetime.now(timezone.utc)
    now_ms = int(now.timestamp() * 1000)
    close = datetime.fromtimestamp((now_ms - now_ms % length) / 1000, timezone.utc)
    bar = dict(BASE_BAR)
    bar.update(
        {
            "symbol": entry["symbols"][0],
            "exchange": entry["exchange"],
            "name": name,
            "interval": length,
            "openTimestamp": iso(close - timedelta(milliseconds=length)),
            "closeTimestamp": iso(close),
            "timestamp": iso(close),
            "localTimestamp": iso(now),
        }
    )
    bar.update(overrides)
    return bar


@dataclass
class Connection:
    socket: ServerConnection
    path: str
    query: str
    options: list
    time_ms: int
    open: bool = True

    def as_dict(self) -> dict:
        return {"path": self.path, "query": self.query, "options": self.options, "open": self.open,
                "time_ms": self.time_ms}


@dataclass
class Script:
    action: str  # "close" or "reject"
    remaining: int
    code: int | None = None
    reason: str = ""
    status: int = 400
    text: str | None = None  # sent before the close


@dataclass
class FakeTardisMachine:
    ca: trustme.CA = field(default_factory=trustme.CA)
    connections: list[Connection] = field(default_factory=list)
    scripts: list[Script] = field(default_factory=list)
    port: int = 0
    plain: bool = False  # ws instead of wss, as Tardis Machine itself serves
    _server: object | None = None
    _tasks: set = field(default_factory=set)
    _held: list = field(default_factory=list)  # misbehaving links kept open, until reset

    # --- serving -------------------------------------------------------

    def server_ssl_context(self) -> ssl.SSLContext:
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        self.ca.issue_cert("127.0.0.1", "localhost", "::1").configure_cert(context)
        return context

    def client_ssl_context(self) -> ssl.SSLContext:
        context = ssl.create_default_context()
        self.ca.configure_trust(context)
        return context

    @property
    def base_url(self) -> str:
        return f"{'ws' if self.plain else 'wss'}://127.0.0.1:{self.port}"

    def _take_script(self) -> Script | None:
        if not self.scripts:
            return None
        script = self.scripts[0]
        script.remaining -= 1
        if script.remaining <= 0:
            self.scripts.pop(0)
        return script

    async def _process_request(self, connection: ServerConnection, request: Request) -> Response | None:
        split = urlsplit(request.path)
        if split.path != PATH:
            return connection.respond(HTTPStatus.NOT_FOUND, "Not found\n")
        raw = parse_qs(split.query).get("options", [None])[0]
        try:
            options = json.loads(raw) if raw is not None else None
        except json.JSONDecodeError:
            options = None
        if not isinstance(options, list):
            return connection.respond(HTTPStatus.BAD_REQUEST, "Invalid options\n")
        if self.scripts and self.scripts[0].action == "stall":
            self._take_script()
            await asyncio.sleep(3600)  # the upgrade is never answered
        if self.scripts and self.scripts[0].action == "reject":
            script = self._take_script()
            assert script is not None
            return Response(script.status, HTTPStatus(script.status).phrase, Headers(),
                            (script.reason or "Rejected").encode())
        return None

    async def _handler(self, socket: ServerConnection) -> None:
        split = urlsplit(socket.request.path)  # type: ignore[union-attr]
        options = json.loads(parse_qs(split.query)["options"][0])
        conn = Connection(socket, split.path, split.query, options, int(time.time() * 1000))
        self.connections.append(conn)
        try:
            if self.scripts and self.scripts[0].action == "close":
                script = self._take_script()
                assert script is not None
                if script.text is not None:
                    await socket.send(script.text)
                await self._close(conn, script.code, script.reason)
                return
            await socket.wait_closed()
        finally:
            conn.open = False

    async def start(self, host: str = "127.0.0.1", port: int = 0) -> int:
        tls = None if self.plain else self.server_ssl_context()
        self._server = await serve(self._handler, host, port, ssl=tls,
                                   process_request=self._process_request, ping_interval=None)
        self.port = self._server.sockets[0].getsockname()[1]  # type: ignore[attr-defined]
        return self.port

    async def stop(self) -> None:
        if self._server is not None:
            self._server.close()  # type: ignore[attr-defined]
            await self._server.wait_closed()  # type: ignore[attr-defined]
            self._server = None

    # --- actions -------------------------------------------------------

    def open_connections(self) -> list[Connection]:
        return [c for c in self.connections if c.open]

    async def wait_open(self, count: int = 1, timeout: float = 5.0) -> None:
        """Until `count` connections are open: a client's handshake completes
        a moment before the fake has recorded the connection."""
        deadline = asyncio.get_running_loop().time() + timeout
        while len(self.open_connections()) < count:
            if asyncio.get_running_loop().time() > deadline:
                raise TimeoutError(f"{len(self.open_connections())} of {count} connections open")
            await asyncio.sleep(0.005)

    async def send_bars(self, bars: list[dict]) -> int:
        sent = 0
        for conn in self.open_connections():
            for overrides in bars:
                await conn.socket.send(json.dumps(make_bar(conn.options, overrides)))
            sent += 1
        return sent

    async def send_raw(self, text: str) -> int:
        targets = self.open_connections()
        for conn in targets:
            await conn.socket.send(text)
        return len(targets)

    @staticmethod
    async def _close(conn: Connection, code: int | None, reason: str) -> None:
        conn.open = False
        socket = conn.socket
        if code is None:
            # websockets' close() always names a code; a bare close frame
            # goes through the protocol object.
            async with socket.send_context():
                socket.protocol.send_close()
        else:
            await socket.close(code, reason)

    async def close_all(self, code: int | None, reason: str) -> int:
        """Starts the closing handshakes and returns at once: the client
        answers only when it reads, and it may be waiting on this reply."""
        targets = self.open_connections()
        for conn in targets:
            task = asyncio.create_task(self._close(conn, code, reason))
            self._tasks.add(task)
            task.add_done_callback(self._tasks.discard)
        return len(targets)

    @staticmethod
    def _frame(opcode: int, payload: bytes) -> bytes:
        """A server frame (unmasked), FIN set."""
        head = bytes([0x80 | opcode])
        if len(payload) < 126:
            return head + bytes([len(payload)]) + payload
        return head + bytes([126]) + len(payload).to_bytes(2, "big") + payload

    def misbehave_all(self, how: str, code: int | None, reason: str) -> int:
        if how not in ("close_reset", "close_fin", "close_hold", "violate_hold", "violate_fin", "silent"):
            raise ValueError(f"unknown misbehaviour {how!r}")
        targets = self.open_connections()
        for conn in targets:
            transport = conn.socket.transport
            # The library must not see (or answer) what the client sends back.
            transport.pause_reading()
            if how.startswith("close"):
                payload = b"" if code is None else code.to_bytes(2, "big") + reason.encode()
                transport.write(self._frame(0x8, payload))
            elif how.startswith("violate"):
                transport.write(self._frame(0x3, b""))
            # No longer a link the fake serves, whatever the client makes of it.
            conn.open = False
            if how.endswith("reset"):
                transport.abort()
            elif how.endswith("fin"):
                transport.close()
            else:
                self._held.append(conn)
        return len(targets)

    async def flood(self, text: str, count: int) -> int:
        targets = self.open_connections()
        for conn in targets:
            for _ in range(count):
                await conn.socket.send(text)
        return len(targets)

    def drop_all(self) -> int:
        targets = self.open_connections()
        for conn in targets:
            conn.socket.transport.abort()
            conn.open = False
        return len(targets)

    async def command(self, cmd: dict) -> dict:
        name = cmd.get("cmd")
        if name == "bars":
            return {"ok": True, "sent": await self.send_bars(list(cmd.get("bars", [{}])))}
        if name == "raw":
            return {"ok": True, "sent": await self.send_raw(str(cmd["text"]))}
        if name == "close":
            code = cmd.get("code")
            return {"ok": True, "closed": await self.close_all(None if code is None else int(code),
                                                               str(cmd.get("reason", "")))}
        if name == "drop":
            return {"ok": True, "dropped": self.drop_all()}
        if name == "misbehave":
            code = cmd.get("code")
            return {"ok": True, "sent": self.misbehave_all(str(cmd.get("how")), None if code is None else int(code),
                                                            str(cmd.get("reason", "")))}
        if name == "flood":
            return {"ok": True, "sent": await self.flood(str(cmd["text"]), int(cmd.get("count", 1)))}
        if name == "script":
            action = cmd.get("on_connect")
            if action not in ("close", "reject", "stall"):
                raise ValueError(f"unknown on_connect {action!r}")
            code = cmd.get("code")
            self.scripts.append(Script(action, int(cmd.get("times", 1)), None if code is None else int(code),
                                       str(cmd.get("reason", "")), int(cmd.get("status", 400)), cmd.get("text")))
            return {"ok": True}
        if name == "connections":
            return {"ok": True, "connections": [c.as_dict() for c in self.connections]}
        if name == "reset":
            self.scripts.clear()
            for conn in self._held:
                conn.socket.transport.abort()
            self._held.clear()
            self.drop_all()
            self.connections.clear()
            return {"ok": True}
        raise KeyError(name)


def main(argv: list[str] | None = None) -> None:
    """The process mode: serve until standard input closes."""
    parser = process_arguments()
    parser.add_argument("--plain", action="store_true", help="serve ws instead of wss")
    args = parser.parse_args(argv)

    async def run() -> None:
        fake = FakeTardisMachine(plain=args.plain)
        announce_ready(await fake.start(args.host, args.port), fake.ca, args.ca_out)
        await serve_commands(fake.command)
        end_process()

    asyncio.run(run())


if __name__ == "__main__":
    main()
