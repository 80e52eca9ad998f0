"""Shared plumbing of the venue-docs checks: a test CA, a fake venue's event loop
on its own thread (the engine's subscribe calls block the caller's thread, so
a fake must not share the test's loop), and HMAC helpers."""

from __future__ import annotations

import asyncio
import hashlib
import hmac
import json
import os
import ssl
import tempfile
import threading
import time
from pathlib import Path

import logging

import trustme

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


def engine_environment(overrides: dict[str, int]) -> None:
    """Points the engine at the fakes: must run before the engine's first request."""
    _, ca_file = venue_ca()
    os.environ["ZORVANE_HOST_OVERRIDES"] = ",".join(f"{h}=127.0.0.1:{p}" for h, p in overrides.items())
    os.environ["SSL_CERT_FILE"] = str(ca_file)
