"""Serves Bybit's public symbol information from the fake exchange in
tests/fakes on loopback, for machines without internet: a backtest reads the
traded pair's trading rules from the exchange before it starts."""

from __future__ import annotations

import contextlib
import json
import os
import subprocess
import sys
import tempfile
from pathlib import Path

REPO = Path(__file__).resolve().parents[1]
BYBIT_HOSTS = ("api.bybit.com", "api-testnet.bybit.com")


@contextlib.contextmanager
def offline_bybit():
    """Starts the fake exchange and points the engine at it (ZORVANE_HOST_OVERRIDES,
    SSL_CERT_FILE) until the block ends. Must be entered before the engine's
    first request."""
    with tempfile.TemporaryDirectory(prefix="zorvane-fake-bybit-") as folder:
        ca = Path(folder) / "ca.pem"
        process = subprocess.Popen(
            [sys.executable, "-m", "tests.fakes.bybit", "--port", "0", "--ca-out", str(ca)],
            cwd=REPO, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        saved = {key: os.environ.get(key) for key in ("ZORVANE_HOST_OVERRIDES", "SSL_CERT_FILE")}
        try:
            line = process.stdout.readline()
            if not line:
                raise RuntimeError("the fake Bybit exchange did not start (is aiohttp installed?)")
            port = json.loads(line)["port"]
            os.environ["ZORVANE_HOST_OVERRIDES"] = ",".join(f"{host}=127.0.0.1:{port}" for host in BYBIT_HOSTS)
            os.environ["SSL_CERT_FILE"] = str(ca)
            yield port
        finally:
            for key, value in saved.items():
                if value is None:
                    os.environ.pop(key, None)
                else:
                    os.environ[key] = value
            process.stdin.close()
            try:
                process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                process.kill()
