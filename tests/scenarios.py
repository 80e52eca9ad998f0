"""What the run scenarios share: each runs in a fresh interpreter (the engine
reads its environment once), reports one JSON value on a line of its own, and
builds its strategy on `Base`."""

from __future__ import annotations

import json
import os
import signal
import subprocess
import sys
import textwrap
import time
from pathlib import Path

REPO = Path(__file__).resolve().parents[1]


def report(value) -> None:
    print("RESULT " + json.dumps(value), flush=True)


def python_ctrl_c_works() -> bool:
    """Whether Ctrl-C (SIGINT) reaches Python as KeyboardInterrupt."""
    try:
        os.kill(os.getpid(), signal.SIGINT)
        time.sleep(1)
        return False
    except KeyboardInterrupt:
        return True


async def wait_for(predicate, timeout: float = 20.0) -> None:
    """Polls `predicate` every 20 ms until it holds; TimeoutError after
    `timeout` seconds."""
    import asyncio

    deadline = asyncio.get_running_loop().time() + timeout
    while not predicate():
        if asyncio.get_running_loop().time() > deadline:
            raise TimeoutError("the run did not get there in time")
        await asyncio.sleep(0.02)


class Base:
    """Every handler, doing nothing: a missing one would end the run."""

    async def on_init(self, trader): pass
    async def on_candle_closed(self, trader, candle, candles): pass
    async def on_order_update(self, trader, update): pass
    async def on_backtest_complete(self, trader, performance): pass
    async def on_opened_trade(self, trader, trade): pass
    async def on_closed_trade(self, trader, trade): pass
    async def on_market_update(self, trader, first, second): pass
    async def on_copy_trade_update(self, trader, update): pass


def run_scenario(prelude: str, body: str, env: dict[str, str | None]) -> dict:
    """Runs prelude + body in a fresh interpreter with `env` added (None: left
    out); the value it reported last. Fails with its output when it fails or
    reports nothing."""
    code = prelude + textwrap.dedent(body)
    full_env = dict(os.environ)
    for key, value in env.items():
        if value is None:
            full_env.pop(key, None)
        else:
            full_env[key] = value
    full_env["PYTHONPATH"] = os.pathsep.join(filter(None, [str(REPO), *sys.path, full_env.get("PYTHONPATH")]))
    result = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=120,
                            env=full_env, cwd=REPO)
    lines = [line for line in result.stdout.splitlines() if line.startswith("RESULT ")]
    assert result.returncode == 0 and lines, result.stdout + result.stderr
    return json.loads(lines[-1][len("RESULT "):])
