"""Serves Bybit from the fake exchange in tests/fakes on loopback, for
machines without internet: a backtest reads the traded pair's trading rules
from the exchange before it starts, and a live run on the fake also trades
through its REST interface and private stream."""

from __future__ import annotations

import contextlib
import os
import sys
from pathlib import Path

REPO = Path(__file__).resolve().parents[1]
if str(REPO) not in sys.path:
    sys.path.insert(0, str(REPO))

from tests.fakes.launch import started  # noqa: E402

# REST and stream hosts of mainnet and testnet.
BYBIT_HOSTS = ("api.bybit.com", "api-testnet.bybit.com", "stream.bybit.com", "stream-testnet.bybit.com")


def bybit_environment(port: int, ca_file: Path) -> dict[str, str]:
    """What points the engine at a fake Bybit on 127.0.0.1:port."""
    return {"ZORVANE_HOST_OVERRIDES": ",".join(f"{host}=127.0.0.1:{port}" for host in BYBIT_HOSTS),
            "SSL_CERT_FILE": str(ca_file)}


@contextlib.contextmanager
def offline_bybit():
    """Starts the fake exchange and points the engine at it (ZORVANE_HOST_OVERRIDES,
    SSL_CERT_FILE) until the block ends. Must be entered before the engine's
    first request."""
    with started("bybit") as (port, ca):
        settings = bybit_environment(port, ca)
        saved = {key: os.environ.get(key) for key in settings}
        os.environ.update(settings)
        try:
            yield port
        finally:
            for key, value in saved.items():
                if value is None:
                    os.environ.pop(key, None)
                else:
                    os.environ[key] = value


async def serve_bybit_here():
    """The fake Bybit served on the running event loop, with the engine pointed
    at it (needs the test requirements: aiohttp, trustme). Returns the server,
    whose `venue.command(...)` pushes stream messages; call before the engine's
    first request."""
    import tempfile

    from tests.fakes.bybit import FakeBybit
    from tests.fakes.harness import FakeServer

    server = FakeServer(FakeBybit())
    port = await server.start()
    ca = Path(tempfile.mkdtemp(prefix="zorvane-bybit-")) / "ca.pem"
    server.ca.cert_pem.write_to_path(str(ca))
    os.environ.update(bybit_environment(port, ca))
    return server
