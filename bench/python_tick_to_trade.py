"""Tick to trade of a live run: from a private order push leaving the fake
Bybit to the first bytes of the order request that a Python strategy's
`on_order_update` placed in reply, over loopback TLS.

The fakes (Bybit, Tardis Machine, management) run in a process of their own,
so that their Python work does not share the run's event loop. Each round the
peer writes one "order" frame of another bot's order straight to the private
stream's transport and stamps the moment the write returned; it stamps the
request's arrival when its HTTP protocol first gets bytes of the connection
(after its event loop woke and decrypted the first TLS record: that part of
the peer's time is still in the figure). The strategy answers each push with
a resting limit entry, which the peer then cancels on its own side (as the
venue would, with a "Cancelled" push), so margin and order pools stay the
same size. Rounds run one at a time, each after the previous one settled.
Each round is also split at the handler's start (both processes read the
same monotonic clock). A live run closes its candles on its own timer, not
on a frame, so the private push is the frame that starts a handler here.

Run: PYTHONPATH=build/dev/bindings/python python bench/python_tick_to_trade.py [rounds]
"""

from __future__ import annotations

import asyncio
import json
import os
import signal
import statistics
import subprocess
import sys
import tempfile
import time
import uuid
from pathlib import Path

REPO = Path(__file__).resolve().parents[1]
for folder in (REPO, REPO / "examples"):
    if str(folder) not in sys.path:
        sys.path.insert(0, str(folder))

WARMUP = 200
SETTLE = 0.003  # after the answer: the engine takes the answer and its pushes in
TRIGGER = "tick-"
ORDERS = "/v5/order/create"


# --- the peer's process -------------------------------------------------

async def peer(rounds: int) -> None:
    from aiohttp import web_protocol

    from tests.fakes.bybit import FakeBybit
    from tests.fakes.harness import FakeServer, _text_frame
    from tests.fakes.management import FakeManagement, exchange_secret
    from tests.fakes.tardis_machine import FakeTardisMachine
    from tests.scenarios import wait_for

    arrival: dict = {"future": None}
    original = web_protocol.RequestHandler.data_received

    def data_received(self, data: bytes) -> None:
        # Stamped before the HTTP parser runs; the streams' own traffic
        # (upgraded connections) is left out.
        future = arrival["future"]
        if future is not None and not future.done() and not self._upgraded and self._payload_parser is None:
            future.set_result(time.perf_counter_ns())
        original(self, data)

    web_protocol.RequestHandler.data_received = data_received

    bybit = FakeServer(FakeBybit())
    port = await bybit.start()
    tardis = FakeTardisMachine()
    await tardis.start()
    bundle = Path(tempfile.mkdtemp(prefix="zorvane-bench-")) / "ca.pem"
    bundle.write_bytes(bybit.ca.cert_pem.bytes() + tardis.ca.cert_pem.bytes())
    management = FakeManagement()
    management.store("tok", exchange_secret("s", "bybit_linear", "testnet", "test-key", "test-secret"))
    management.start()
    print(json.dumps({"port": port, "ca": str(bundle), "tardis": tardis.base_url, "management": management.url}),
          flush=True)

    await tardis.wait_open(timeout=30)
    stamp = int(time.time() * 1000)
    start = stamp - stamp % 60_000

    def iso(ms: int) -> str:
        return time.strftime("%Y-%m-%dT%H:%M:%S", time.gmtime(ms / 1000)) + f".{ms % 1000:03d}Z"

    await tardis.send_bars([{"openTimestamp": iso(start), "closeTimestamp": iso(start + 60_000),
                             "close": 30000.0, "volume": 1.0}])

    def private():
        return [s for s in bybit.venue.streams.sessions
                if s.path == "/v5/private" and s.api_key and "order" in s.topics]

    await wait_for(lambda: private(), timeout=30)
    session = private()[0]
    loop = asyncio.get_running_loop()
    latencies = []
    stamps = []
    wrong = missed = 0
    for index in range(WARMUP + rounds):
        order = bybit.venue.new_order("linear", "BTCUSDT", "Buy", "Limit", "0.01", "20000", "GTC", False,
                                      f"{TRIGGER}{index}", 0)
        step = dict(bybit.venue.visible(order), category="linear", orderStatus="New")
        frame = _text_frame(json.dumps({"id": str(uuid.uuid4()), "topic": "order", "creationTime": stamp,
                                        "data": [step]}, separators=(",", ":")).encode())
        seen = len(bybit.requests)
        arrival["future"] = loop.create_future()
        session.transport.write(frame)
        sent = time.perf_counter_ns()
        try:
            arrived = await asyncio.wait_for(arrival["future"], 5)
            await until(lambda: any(r.path == ORDERS for r in bybit.requests[seen:]))
        except TimeoutError:
            missed += 1
            continue
        if bybit.requests[seen].path != ORDERS:
            wrong += 1
        elif index >= WARMUP:
            latencies.append((arrived - sent) / 1000)
            stamps.append((index, sent, arrived))
        # The entry taken back, so that margin and the order pools stay as they were.
        await until(lambda: bool(bybit.venue.orders))
        resting = bybit.venue.orders.pop()
        bybit.venue.emit_orders("test-key", "linear", resting, ["Cancelled"])
        await asyncio.sleep(SETTLE)
    print(json.dumps({"latencies": latencies, "stamps": stamps, "wrong": wrong, "missed": missed}), flush=True)
    await asyncio.get_running_loop().run_in_executor(None, sys.stdin.read)


async def until(predicate, timeout: float = 5.0) -> None:
    # Polled finely: the rounds are short.
    deadline = time.monotonic() + timeout
    while not predicate():
        if time.monotonic() > deadline:
            raise TimeoutError("the round did not settle")
        await asyncio.sleep(0.0001)


# --- the run's process --------------------------------------------------

async def run(rounds: int) -> dict:
    from zorvane.models import (DatahubConfig, Exchange, Interval, OrderParams, OrderSide, OrderSize,
                                OrderSizeUnit, RuntimeConfig, RuntimeMode, Symbol)
    from zorvane.runtime import Runtime

    from offline_exchange import bybit_environment

    from tests.scenarios import Base

    process = subprocess.Popen([sys.executable, __file__, "--peer", str(rounds)], cwd=REPO,
                               stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    try:
        loop = asyncio.get_running_loop()
        ready = json.loads(await loop.run_in_executor(None, process.stdout.readline))
        os.environ.update(bybit_environment(ready["port"], Path(ready["ca"])))
        os.environ.update({"TARDIS_MACHINE_WS_URL": ready["tardis"], "MANAGEMENT_API_URL": ready["management"]})

        class Replying(Base):
            failures: list[str] = []
            called: dict[int, int] = {}

            async def on_order_update(self, trader, update):
                entered = time.perf_counter_ns()
                cid = update.client_order_id
                if not cid.startswith(TRIGGER):
                    return
                index = int(cid[len(TRIGGER):])
                self.called[index] = entered
                try:
                    await trader.entry(OrderParams(f"t{index}", OrderSide.Buy, 0.01, limit=20000.0))
                except Exception as error:  # counted: one late answer must not end the run
                    self.failures.append(str(error))

        config = RuntimeConfig(RuntimeMode.LiveTestnet, DatahubConfig(), Symbol("BTC", "USDT"), Exchange.BybitLinear,
                               [Interval.OneMinute], 0.00055, 1.0, 5000.0, OrderSize(OrderSizeUnit.Base, 0.01),
                               candle_length=5, secret_id="s", access_token="tok")
        strategy = Replying()
        runtime = await Runtime.connect(config, strategy)
        running = asyncio.ensure_future(runtime.start())
        line = loop.run_in_executor(None, process.stdout.readline)
        done, _ = await asyncio.wait([running, line], return_when=asyncio.FIRST_COMPLETED)
        if running in done:
            raise RuntimeError(f"the run ended early: {running.result()!r}")
        result = json.loads(line.result())
        os.kill(os.getpid(), signal.SIGINT)
        await asyncio.wait_for(running, 10)
        result["failures"] = strategy.failures
        # Both processes read the same monotonic clock: the round splits at
        # the handler's start.
        result["split"] = [((strategy.called[index] - sent) / 1000, (arrived - strategy.called[index]) / 1000)
                           for index, sent, arrived in result["stamps"] if index in strategy.called]
        return result
    finally:
        process.stdin.close()
        try:
            process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            process.kill()


def percentile(values: list[float], share: float) -> float:
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(share * len(ordered)))]


def main() -> None:
    if len(sys.argv) > 2 and sys.argv[1] == "--peer":
        asyncio.run(peer(int(sys.argv[2])))
        return
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 10_000
    result = asyncio.run(run(rounds))
    values = result["latencies"]
    print(f"tick to trade, private order push -> order request, {len(values):,} rounds "
          f"({result['wrong']} answered with another request first, {result['missed']} without a request in 5 s, "
          f"{len(result['failures'])} orders refused):")
    for part, name in ((0, "push -> handler called"), (1, "handler called -> request")):
        share = [split[part] for split in result["split"]]
        print(f"  {name}: p50 {statistics.median(share):.1f} us   p99 {percentile(share, 0.99):.1f} us")
    for text in sorted(set(result["failures"]))[:3]:
        print(f"  refused: {text}")
    print("  " + "   ".join(f"p{int(share * 100)} {percentile(values, share):.1f} us" for share in (0.1, 0.25, 0.75, 0.9)))
    print(f"  p50 {statistics.median(values):8.1f} us   p99 {percentile(values, 0.99):8.1f} us   "
          f"max {max(values):8.1f} us   min {min(values):8.1f} us")


if __name__ == "__main__":
    main()
