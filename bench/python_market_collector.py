"""Aggregated order-book updates per second as Python sees them: the fake Bybit
(its own process) pushes order-book deltas in bursts as fast as it can write them,
through the connector, the market collector and the aggregator (depth 20, one
exchange), to `listen_aggregated_order_book` loops (one, then several in
flight). Lists the reader is too slow for are dropped by the aggregator, so
the figure is what Python gets while the stream is saturated. Each case runs a
few rounds; the median is printed.

Run: PYTHONPATH=build/dev/bindings/python python bench/python_market_collector.py [rounds]
"""

from __future__ import annotations

import asyncio
import json
import os
import statistics
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

REPO = Path(__file__).resolve().parents[1]
for folder in (REPO, REPO / "examples"):
    if str(folder) not in sys.path:
        sys.path.insert(0, str(folder))

SECONDS = 2.0
TOPIC = "orderbook.50.BTCUSDT"
LINEAR = "/v5/public/linear"


class Fake:
    """The fake Bybit as a process, steered by JSON lines on its standard input."""

    def __init__(self) -> None:
        from offline_exchange import bybit_environment

        folder = Path(tempfile.mkdtemp(prefix="zorvane-bench-"))
        ca = folder / "ca.pem"
        self.process = subprocess.Popen([sys.executable, "-m", "tests.fakes.bybit", "--port", "0", "--ca-out", str(ca)],
                                        cwd=REPO, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        port = json.loads(self.process.stdout.readline())["port"]
        os.environ.update(bybit_environment(port, ca))
        self.lock = threading.Lock()

    def command(self, cmd: dict) -> dict:
        with self.lock:
            self.process.stdin.write(json.dumps(cmd) + "\n")
            self.process.stdin.flush()
            return json.loads(self.process.stdout.readline())

    def subscribed(self) -> bool:
        return any(TOPIC in s["topics"] for s in self.command({"cmd": "stream_state"})["sessions"])

    def push(self, kind: str, bids, asks, count: int = 1) -> None:
        message = {"topic": TOPIC, "type": kind, "ts": int(time.time() * 1000),
                   "data": {"s": "BTCUSDT", "b": bids, "a": asks, "u": 1, "seq": 1}}
        self.command({"cmd": "stream_push", "path": LINEAR, "topic": TOPIC, "message": message, "count": count})


async def measure(collector, fake, listeners: int) -> float:
    stop = False
    received = 0

    def feed():
        # A thread of its own: the pushes cost this loop nothing.
        delta_bids = [[f"{65000 - 0.1 * i:.1f}", "1.5"] for i in range(5)]
        delta_asks = [[f"{65000.1 + 0.1 * i:.1f}", "1.5"] for i in range(5)]
        while not stop:
            fake.push("delta", delta_bids, delta_asks, count=2000)
            time.sleep(0.005)

    async def listen():
        nonlocal received
        while not stop:
            updates = await collector.listen_aggregated_order_book()
            received += len(updates) > 0

    feeder = threading.Thread(target=feed)
    feeder.start()
    readers = [asyncio.ensure_future(listen()) for _ in range(listeners)]
    await asyncio.sleep(0.3)  # warm up
    start, before = time.perf_counter(), received
    await asyncio.sleep(SECONDS)
    rate = (received - before) / (time.perf_counter() - start)
    stop = True
    feeder.join()
    for reader in readers:
        reader.cancel()
    return rate


async def main(rounds: int) -> None:
    import logging

    # The aggregator says when it drops pictures for the slow reader; here it always does.
    logging.getLogger("vx_core").setLevel(logging.ERROR)
    from zorvane.market_collector import MarketCollector
    from zorvane.models import Environment, Exchange, ExchangeConfig, OrderBookSubscriptionParams, Symbol

    fake = Fake()
    collector = await MarketCollector.connect([ExchangeConfig(Exchange.BybitLinear, Environment.Mainnet)])
    await collector.subscribe_aggregated_order_book(
        Symbol("BTC", "USDT"), 20, [(Exchange.BybitLinear, OrderBookSubscriptionParams(50))])
    while not fake.subscribed():
        await asyncio.sleep(0.01)
    fake.push("snapshot", [[f"{65000 - 0.1 * i:.1f}", "1"] for i in range(50)],
         [[f"{65000.1 + 0.1 * i:.1f}", "1"] for i in range(50)])
    await collector.listen_aggregated_order_book()

    for listeners in (1, 4):
        rates = [await measure(collector, fake, listeners) for _ in range(rounds)]
        print(f"aggregated book updates seen by Python, {listeners} listener(s): "
              f"{statistics.median(rates) / 1000:.1f} k/s (rounds: {', '.join(f'{r / 1000:.1f}' for r in rates)})",
              flush=True)
    fake.process.stdin.close()
    try:
        fake.process.wait(timeout=2)
    except subprocess.TimeoutExpired:
        fake.process.kill()  # it waits for the collector's connection to close
    os._exit(0)  # the collector's connection stays open; nothing else to wait for


if __name__ == "__main__":
    asyncio.run(main(int(sys.argv[1]) if len(sys.argv) > 1 else 3))
