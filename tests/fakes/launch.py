"""Starts a fake venue of this folder as a process (standard library only, so
examples and benchmarks can use it without the fakes' own dependencies).

    with started("bybit") as (port, ca_file):
        ...  # the fake serves on 127.0.0.1:port with a certificate of ca_file
"""

from __future__ import annotations

import contextlib
import json
import subprocess
import sys
import tempfile
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]


@contextlib.contextmanager
def started(module: str, *args: str):
    """Runs `python -m tests.fakes.<module> --port 0 --ca-out ...` until the block
    ends (closing its standard input stops it); yields its port and CA file."""
    with tempfile.TemporaryDirectory(prefix=f"zorvane-fake-{module}-") as folder:
        ca = Path(folder) / "ca.pem"
        process = subprocess.Popen(
            [sys.executable, "-m", f"tests.fakes.{module}", "--port", "0", "--ca-out", str(ca), *args],
            cwd=REPO, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        try:
            line = process.stdout.readline()
            if not line:
                raise RuntimeError(f"the fake {module} did not start (are the test requirements installed?)")
            yield json.loads(line)["port"], ca
        finally:
            process.stdin.close()
            try:
                process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                process.kill()
