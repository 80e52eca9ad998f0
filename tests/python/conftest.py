import importlib.util
import os
import subprocess
import sys
from pathlib import Path

import pytest

REPO = Path(__file__).resolve().parents[2]
for folder in (REPO, REPO / "examples"):
    if str(folder) not in sys.path:
        sys.path.insert(0, str(folder))


@pytest.fixture
def run_python():
    """Runs a snippet in a fresh interpreter (start-up and logging state are
    per process) and returns the completed process."""

    def run(code: str, timeout: float = 60) -> subprocess.CompletedProcess:
        env = dict(os.environ)
        spec = importlib.util.find_spec("zorvane")
        assert spec is not None and spec.origin, "zorvane is not importable"
        env["PYTHONPATH"] = os.path.dirname(spec.origin) + os.pathsep + env.get("PYTHONPATH", "")
        return subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=timeout, env=env)

    return run


@pytest.fixture(scope="module")
def fake_bybit():
    """The fake Bybit exchange on loopback, as the environment that points a
    fresh interpreter's engine at it."""
    from offline_exchange import bybit_environment
    from tests.fakes.launch import started

    with started("bybit") as (port, ca):
        yield bybit_environment(port, ca)


@pytest.fixture
async def fake_gateio():
    """The fake Gate.io exchange served in this test's event loop."""
    from tests.fakes.gateio import make_server

    server = make_server()
    await server.start()
    try:
        yield server
    finally:
        await server.stop()


@pytest.fixture
async def http_session():
    """One aiohttp client session for the test."""
    import aiohttp

    async with aiohttp.ClientSession() as client:
        yield client
