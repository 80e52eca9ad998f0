"""Tick to trade of a live run: from a venue frame leaving the peer to the
first bytes of the order request that a Python strategy's handler placed in
reply, over loopback TLS, for two triggers:

- order: a private order push of another bot's order on the fake Bybit's
  private stream, answered by `on_order_update`;
- candle: a public trade bar from the fake Tardis Machine, answered by
  `on_candle_closed` (the bar goes to the strategy, into the history and to
  the handler, as every live candle does).

The fakes (Bybit, Tardis Machine, management) run in a process of their own,
so that their Python work does not share the run's event loop. Each round the
peer writes one frame straight to the stream's transport and stamps the
moment the write returned; it stamps the request's arrival when its HTTP
protocol first gets bytes of the connection (after its event loop woke and
decrypted the first TLS record: that part of the peer's time is still in the
figure). The strategy answers each trigger with a resting limit entry, which
the peer then cancels on its own side (as the venue would, with a
"Cancelled" push), so margin and order pools stay the same size. Rounds run
one at a time, each after the previous one settled.

The engine's own time leaves the peer out: the engine stamps (a bench-only
probe, `zorvane._latency_probe`) the moment the frame's bytes came up from
the socket, after TLS, and the moment the order request was handed to the
socket; the handler reads both. Both processes read the same monotonic
clock, so each round also splits at the handler's start.

The engine drops bars from the future, so the run's clock (a test hook) moves
with the bars: each bar's handler sets it to the last second of the next
bar's period.

Run: PYTHONPATH=build/dev/bindings/python python bench/python_tick_to_trade.py [rounds] [order|candle|both]

With TICK_TRACE=1 the engine also stamps the path's intermediate points
(zorvane._latency_marks) and the report splits each round's engine time
between them, showing where a step changed thread or CPU. The points cost
time of their own, so the engine time of a traced run reads a little high;
without TICK_TRACE they are not marked.

Side by side with another build, in one invocation (runs alternate between
the builds, each in a fresh process; the medians of the runs' percentiles and
their ratios are printed):

    python bench/python_tick_to_trade.py --compare OLD_MODULE_DIR NEW_MODULE_DIR [rounds] [runs] [trigger]

With --paired instead of --compare, each pair of runs goes at once and their
rounds take turns, one round of one build, then one of the other, so that
the host's changes of speed (on a shared host, from one minute to the next)
fall on both builds alike; the idle run polls meanwhile (with
ZORVANE_BUSY_POLL_US), so compare the builds with each other rather than
with a run alone. It also prints the ratio of each pair's p50.

TICK_CANDLES sets the run's candle history length (5 when unset): each bar
goes into that history and to the handler with it.

With ZORVANE_BUSY_POLL_US set (e.g. 100000), the run's lane and its event
loop poll between rounds instead of sleeping: the figures then leave the
wake-ups out. A build that does not know the setting ignores it. A polling
lane also rehearses the last order every 200 µs while idle, and reads a
profiled build's hot code through, so with the setting the callgrind modes
below count that work too.

The machine instructions one round costs, per build, counted by valgrind's
callgrind (repeatable whatever else the machine does, unlike the times): each
build runs twice, with 100 and with 400 rounds, and the difference over the
300 rounds between is divided out, so start-up and warm-up fall away. Printed
for the event loop's thread and for the busiest engine thread (the run's lane):

    python bench/python_tick_to_trade.py --instructions OLD_MODULE_DIR NEW_MODULE_DIR [trigger]

The code a round touches, per build: on a host where a path left alone for a
few milliseconds runs several times slower (bench/python_cold_path.py), a
round costs what its distinct cache lines cost more than what its
instructions do. Counted by callgrind (every instruction's count over one run
of 400 rounds after the warm-up): the 64-byte lines holding an instruction
that ran at least once a round on average, and the 4 KiB pages they lie
in, for the event loop's thread and for the busiest engine thread, by
library:

    python bench/python_tick_to_trade.py --footprint OLD_MODULE_DIR NEW_MODULE_DIR [trigger]
"""

from __future__ import annotations

import asyncio
import json
import os
import select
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
# TICK_TRACE=1: each round also reads the engine's intermediate points and the
# report splits the engine's time between them (CPU and thread changes shown).
TRACE = os.environ.get("TICK_TRACE")
CANDLES = int(os.environ.get("TICK_CANDLES", "5"))
# The points of zorvane._latency_marks(), in its order.
POINTS = ["venue frame", "unified record", "order stream", "orders loop", "strategy: update", "update applied",
          "handler posted", "handler started", "feed candle", "candle applied", "engine call", "lane started",
          "request made", "request sent", "strategy: request", "place order", "create order", "run request",
          "attempt", "take connection", "connection taken", "lane awaits reply", "reply came", "gave way"]
SETTLE = 0.003  # after the answer: the engine takes the answer and its pushes in
TRIGGER = "tick-"
ORDERS = "/v5/order/create"
MINUTE = 60_000
# A trigger bar's volume carries its round: far above the volumes of primed
# and flat candles.
BAR_VOLUME = 1_000_000


# --- the peer's process -------------------------------------------------

async def peer(rounds: int, triggers: list[str]) -> None:
    from aiohttp import web_protocol

    from tests.fakes.bybit import FakeBybit
    from tests.fakes.harness import FakeServer, _text_frame
    from tests.fakes.management import FakeManagement, exchange_secret
    from tests.fakes.tardis_machine import FakeTardisMachine, make_bar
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

    def order_frame(index: int) -> bytes:
        order = bybit.venue.new_order("linear", "BTCUSDT", "Buy", "Limit", "0.01", "20000", "GTC", False,
                                      f"{TRIGGER}{index}", 0)
        step = dict(bybit.venue.visible(order), category="linear", orderStatus="New")
        return _text_frame(json.dumps({"id": str(uuid.uuid4()), "topic": "order", "creationTime": stamp,
                                       "data": [step]}, separators=(",", ":")).encode())

    def bar_frame(index: int) -> bytes:
        # The bars follow the first one, a minute apart.
        opened = start + (index + 1) * MINUTE
        bar = make_bar(tardis.open_connections()[0].options,
                       {"openTimestamp": iso(opened), "closeTimestamp": iso(opened + MINUTE),
                        "timestamp": iso(opened + MINUTE), "open": 30000.0, "high": 30010.0, "low": 29990.0,
                        "close": 30000.0, "volume": float(BAR_VOLUME + index)})
        return _text_frame(json.dumps(bar).encode())

    # Paired with another build's run (--paired): the two peers take turns,
    # one round each, through a pipe each way.
    baton = baton_fds() or None

    async def take_turn() -> None:
        if baton is None:
            return
        readable, _, _ = await loop.run_in_executor(None, select.select, [baton[0]], [], [], 60)
        if not readable or not os.read(baton[0], 1):
            raise RuntimeError("the paired run gave no turn in 60 s")

    def pass_turn() -> None:
        if baton is None:
            return
        try:
            os.write(baton[1], b"t")
        except BrokenPipeError:  # the other run is done
            pass

    results = {}
    for trigger in triggers:
        transport = session.transport if trigger == "order" else tardis.open_connections()[0].socket.transport
        frame_of = order_frame if trigger == "order" else bar_frame
        latencies = []
        stamps = []
        wrong = missed = 0
        for index in range(WARMUP + rounds):
            await take_turn()
            try:
                frame = frame_of(index)
                seen = len(bybit.requests)
                arrival["future"] = loop.create_future()
                transport.write(frame)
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
            finally:
                pass_turn()
        results[trigger] = {"latencies": latencies, "stamps": stamps, "wrong": wrong, "missed": missed}
    print(json.dumps(results), flush=True)
    await asyncio.get_running_loop().run_in_executor(None, sys.stdin.read)


async def until(predicate, timeout: float = 5.0) -> None:
    # Polled finely: the rounds are short.
    deadline = time.monotonic() + timeout
    while not predicate():
        if time.monotonic() > deadline:
            raise TimeoutError("the round did not settle")
        await asyncio.sleep(0.0001)


# --- the run's process --------------------------------------------------

async def run(rounds: int, triggers: list[str]) -> dict:
    import zorvane
    from zorvane import runtime as engine
    from zorvane.models import (DatahubConfig, Exchange, Interval, OrderParams, OrderSide, OrderSize,
                                OrderSizeUnit, RuntimeConfig, RuntimeMode, Symbol)
    from zorvane.runtime import Runtime

    from offline_exchange import bybit_environment

    from tests.scenarios import Base

    process = subprocess.Popen([sys.executable, __file__, "--peer", str(rounds), ",".join(triggers)], cwd=REPO,
                               stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, pass_fds=baton_fds())
    try:
        loop = asyncio.get_running_loop()
        ready = json.loads(await loop.run_in_executor(None, process.stdout.readline))
        os.environ.update(bybit_environment(ready["port"], Path(ready["ca"])))
        os.environ.update({"TARDIS_MACHINE_WS_URL": ready["tardis"], "MANAGEMENT_API_URL": ready["management"]})

        class Replying(Base):
            failures: list[str] = []
            # Per trigger and round: (frame read, handler called, request written).
            called: dict[str, dict[int, tuple[int, int, int]]] = {"order": {}, "candle": {}}

            marks: dict[str, dict[int, list]] = {"order": {}, "candle": {}}

            async def answer(self, trader, trigger, index, entered):
                read = zorvane._latency_stamps()[0]
                before = zorvane._latency_marks() if TRACE else None
                try:
                    await trader.entry(OrderParams(f"{trigger[0]}{index}", OrderSide.Buy, 0.01, limit=20000.0))
                except Exception as error:  # counted: one late answer must not end the run
                    self.failures.append(f"{trigger} round {index}: {error}")
                self.called[trigger][index] = (read, entered, zorvane._latency_stamps()[1])
                if TRACE:
                    self.marks[trigger][index] = (read, entered, before, zorvane._latency_marks(),
                                                  zorvane._latency_stamps()[1])

            async def on_order_update(self, trader, update):
                entered = time.perf_counter_ns()
                cid = update.client_order_id
                if cid.startswith(TRIGGER):
                    await self.answer(trader, "order", int(cid[len(TRIGGER):]), entered)

            async def on_candle_closed(self, trader, candle, candles):
                entered = time.perf_counter_ns()
                # The next bar opens a minute after this one.
                engine._set_clock(int(candle.start_time.timestamp() * 1000) + 2 * MINUTE - 1000)
                if candle.volume >= BAR_VOLUME:
                    await self.answer(trader, "candle", int(candle.volume) - BAR_VOLUME, entered)

        config = RuntimeConfig(RuntimeMode.LiveTestnet, DatahubConfig(), Symbol("BTC", "USDT"), Exchange.BybitLinear,
                               [Interval.OneMinute], 0.00055, 1.0, 5000.0, OrderSize(OrderSizeUnit.Base, 0.01),
                               candle_length=CANDLES, secret_id="s", access_token="tok")
        strategy = Replying()
        try:
            zorvane._latency_probe(True, bool(TRACE))
        except TypeError:  # a build that marks the points whenever it stamps
            zorvane._latency_probe(True)
        runtime = await Runtime.connect(config, strategy)
        running = asyncio.ensure_future(runtime.start())
        line = loop.run_in_executor(None, process.stdout.readline)
        done, _ = await asyncio.wait([running, line], return_when=asyncio.FIRST_COMPLETED)
        if running in done:
            raise RuntimeError(f"the run ended early: {running.result()!r}")
        results = json.loads(line.result())
        os.kill(os.getpid(), signal.SIGINT)
        await asyncio.wait_for(running, 10)
        for trigger, result in results.items():
            if TRACE:
                result["trace"] = strategy.marks[trigger]
            result["failures"] = strategy.failures
            called = strategy.called[trigger]
            # Both processes read the same monotonic clock: the round splits at
            # the handler's start.
            result["split"] = [((called[index][1] - sent) / 1000, (arrived - called[index][1]) / 1000)
                               for index, sent, arrived in result["stamps"] if index in called]
            # The engine's own time: frame read -> handler called -> request written.
            result["engine"] = [((entered - read) / 1000, (written - entered) / 1000)
                                for index, _, _ in result["stamps"] if index in called
                                for read, entered, written in [called[index]] if 0 < read <= entered <= written]
        return results
    finally:
        process.stdin.close()
        try:
            process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            process.kill()


def percentile(values: list[float], share: float) -> float:
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(share * len(ordered)))]


def report(trigger: str, result: dict) -> None:
    values = result["latencies"]
    what = "private order push" if trigger == "order" else "public trade bar"
    print(f"tick to trade, {what} -> order request, {len(values):,} rounds "
          f"({result['wrong']} answered with another request first, {result['missed']} without a request in 5 s, "
          f"{len(result['failures'])} orders refused):")
    if not values:
        return
    print(f"  peer to peer:       p50 {statistics.median(values):8.1f} us   p99 {percentile(values, 0.99):8.1f} us   "
          f"max {max(values):8.1f} us   min {min(values):8.1f} us")
    for part, name in ((0, "push -> handler called"), (1, "handler called -> request")):
        share = [split[part] for split in result["split"]]
        print(f"    {name + ':':<28}p50 {statistics.median(share):8.1f} us   p99 {percentile(share, 0.99):8.1f} us")
    engine = [a + b for a, b in result["engine"]]
    if engine:
        print(f"  engine's own time:  p50 {statistics.median(engine):8.1f} us   p99 {percentile(engine, 0.99):8.1f} us   "
              f"max {max(engine):8.1f} us   ({len(engine):,} rounds stamped)")
        for part, name in ((0, "frame read -> handler called"), (1, "handler called -> request")):
            share = [split[part] for split in result["engine"]]
            print(f"    {name + ':':<28}p50 {statistics.median(share):8.1f} us   p99 {percentile(share, 0.99):8.1f} us")
    if result.get("trace"):
        trace(result["trace"])
    for text in sorted(set(result["failures"]))[:3]:
        print(f"  refused: {text}")


def trace(rounds: dict) -> None:
    """Where each round's engine time went: median time between consecutive
    points, how often the step changed thread (a hop) or CPU."""
    steps: dict = {}
    for read, entered, before, after, written in rounds.values():
        seq = [("frame read", read, None, None)]
        seq += [(POINTS[i], ns, cpu, tid) for i, (ns, cpu, tid) in enumerate(before) if ns and read <= ns <= entered]
        seq.append(("handler called (Python)", entered, None, None))
        seq += [(POINTS[i], ns, cpu, tid) for i, (ns, cpu, tid) in enumerate(after) if ns and entered <= ns <= written]
        seq.append(("request written", written, None, None))
        seq.sort(key=lambda point: point[1])
        for a, b in zip(seq, seq[1:]):
            hop = a[3] is not None and b[3] is not None and a[3] != b[3]
            moved = a[2] is not None and b[2] is not None and a[2] != b[2]
            steps.setdefault((a[0], b[0]), []).append(((b[1] - a[1]) / 1000, hop, moved))
    print("  steps (median us, share of rounds, thread hops, CPU changes):")
    for (a, b), values in sorted(steps.items(), key=lambda kv: -sum(v[0] for v in kv[1])):
        if len(values) < len(rounds) / 10:
            continue
        print(f"    {a:>24} -> {b:<24} {statistics.median(v[0] for v in values):7.1f}  "
              f"{len(values) / len(rounds):4.0%}  hops {sum(v[1] for v in values) / len(values):4.0%}  "
              f"cpu {sum(v[2] for v in values) / len(values):4.0%}")


def summary(results: dict) -> dict:
    """Engine time and peer-to-peer percentiles of each trigger, in µs."""
    out = {}
    for trigger, result in results.items():
        engine = [a + b for a, b in result["engine"]]
        values = result["latencies"]
        if not engine or not values:
            continue
        out[trigger] = {"engine_p50": statistics.median(engine), "engine_p99": percentile(engine, 0.99),
                        "peer_p50": statistics.median(values), "peer_p99": percentile(values, 0.99),
                        "handler_p50": statistics.median([a for a, _ in result["engine"]]),
                        "request_p50": statistics.median([b for _, b in result["engine"]])}
    return out


def module_env(module_dir: str, **extra: str) -> dict:
    """The environment of a run of the build in `module_dir`."""
    return dict(os.environ, PYTHONPATH=os.pathsep.join([module_dir, os.environ.get("PYTHONPATH", "")]), **extra)


def medians(runs_of: dict, which: str, heading: str) -> None:
    """The medians of both builds' runs and their ratios, then the ratio of
    each pair's p50 (the i-th run of one build and the i-th of the other ran
    next to each other)."""
    print(f"\n{heading}:")
    triggers = ["order", "candle"] if which == "both" else [which]
    for trigger in triggers:
        for key in ("engine_p50", "engine_p99", "handler_p50", "request_p50", "peer_p50", "peer_p99"):
            values = {name: statistics.median(r[trigger][key] for r in runs if trigger in r)
                      for name, runs in runs_of.items()}
            print(f"  {trigger:<7}{key:<13} old {values['old']:8.1f}   new {values['new']:8.1f}   "
                  f"new/old {values['new'] / values['old']:5.2f}")
        pairs = [new[trigger]["engine_p50"] / old[trigger]["engine_p50"]
                 for old, new in zip(runs_of["old"], runs_of["new"]) if trigger in old and trigger in new]
        if pairs:
            print(f"  {trigger:<7}engine_p50 new/old of each pair: " + " ".join(f"{ratio:.2f}" for ratio in pairs)
                  + f" (median {statistics.median(pairs):.2f})")


def compare(old: str, new: str, rounds: int, runs: int, which: str) -> None:
    builds = {"old": old, "new": new}
    runs_of: dict = {name: [] for name in builds}
    for run_index in range(runs):
        # Alternate which build goes first, so a drift of the machine's load
        # falls on both.
        order = list(builds) if run_index % 2 == 0 else list(reversed(builds))
        for name in order:
            done = subprocess.run([sys.executable, __file__, str(rounds), which, "--json"], cwd=REPO,
                                  env=module_env(builds[name]), capture_output=True, text=True, timeout=1800)
            if done.returncode != 0:
                raise RuntimeError(f"the {name} build's run failed: {done.stderr[-2000:]}")
            runs_of[name].append(json.loads(done.stdout.strip().splitlines()[-1]))
            print(f"run {run_index + 1}/{runs} {name}: {json.dumps(runs_of[name][-1])}", flush=True)
    medians(runs_of, which, f"medians of {runs} runs of {rounds:,} rounds each, µs (old = {old}, new = {new})")


def baton_fds() -> tuple[int, ...]:
    """The turn pipe's ends a paired run's peer inherits (none unpaired)."""
    baton = os.environ.get("TICK_BATON")
    return tuple(int(fd) for fd in baton.split(",")) if baton else ()


def paired(old: str, new: str, rounds: int, runs: int, which: str) -> None:
    """Both builds' runs at once, their rounds taking turns one by one, so
    that a change of the machine's speed falls on both within milliseconds
    rather than between runs a minute apart. The idle run's polling (with
    ZORVANE_BUSY_POLL_US) goes on meanwhile, so the figures read higher than
    a run alone: compare them with each other."""
    builds = {"old": old, "new": new}
    runs_of: dict = {name: [] for name in builds}
    for run_index in range(runs):
        # old reads its turns from one pipe and hands them on through the other.
        to_old = os.pipe()
        to_new = os.pipe()
        ends = {"old": (to_old[0], to_new[1]), "new": (to_new[0], to_old[1])}
        first = "old" if run_index % 2 == 0 else "new"
        os.write((to_old if first == "old" else to_new)[1], b"t")
        processes = {}
        # Into files: a run whose output pipe filled while the other was read
        # would stop taking turns.
        outputs = {name: (tempfile.TemporaryFile("w+"), tempfile.TemporaryFile("w+")) for name in builds}
        for name in builds:
            env = module_env(builds[name], TICK_BATON=",".join(map(str, ends[name])))
            processes[name] = subprocess.Popen([sys.executable, __file__, str(rounds), which, "--json"], cwd=REPO,
                                               env=env, stdout=outputs[name][0], stderr=outputs[name][1],
                                               pass_fds=ends[name])
        for fd in (*to_old, *to_new):
            os.close(fd)
        try:
            for name, process in processes.items():
                process.wait(timeout=1800)
                out, err = outputs[name]
                out.seek(0)
                err.seek(0)
                if process.returncode != 0:
                    raise RuntimeError(f"the {name} build's run failed: {err.read()[-2000:]}")
                runs_of[name].append(json.loads(out.read().strip().splitlines()[-1]))
                print(f"run {run_index + 1}/{runs} {name}: {json.dumps(runs_of[name][-1])}", flush=True)
        finally:
            # One run failing leaves the other waiting for its turn.
            for process in processes.values():
                if process.poll() is None:
                    process.kill()
                    process.wait()
            for files in outputs.values():
                for file in files:
                    file.close()
    medians(runs_of, which, f"medians of {runs} paired runs of {rounds:,} rounds each, rounds taking turns, µs "
                            f"(old = {old}, new = {new})")


def callgrind_run(module_dir: str, rounds: int, trigger: str, read, *options: str):
    """One run of `rounds` rounds under callgrind with the build in
    `module_dir`; `read` gets the run's dumps by thread number ("01" is the
    event loop's) and its answer is returned. The dumps are removed after."""
    import shutil

    if shutil.which("valgrind") is None:
        raise RuntimeError("callgrind counts need valgrind (apt-get install valgrind)")
    # The interpreter itself, not a launcher script that valgrind would trace instead.
    python = os.path.realpath(sys.executable)
    folder = Path(tempfile.mkdtemp(prefix="zorvane-callgrind-"))
    env = module_env(module_dir)
    try:
        subprocess.run(["valgrind", "--tool=callgrind", "--separate-threads=yes", *options,
                        f"--callgrind-out-file={folder}/cg.%p", python, __file__, str(rounds), trigger, "--json"],
                       cwd=REPO, env=env, capture_output=True, text=True, timeout=3600, check=True)
        return read({dump.name.rsplit("-", 1)[1]: dump for dump in folder.glob("cg.*-*")})
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def instructions(builds: dict[str, str], trigger: str) -> None:
    """Instructions per round of the loop thread and of the busiest engine
    thread, for each build (see the module's text)."""
    import concurrent.futures
    import re

    def totals(dumps: dict[str, Path]) -> dict[str, int]:
        out = {}
        for thread, dump in dumps.items():
            match = re.search(r"^summary: (\d+)", dump.read_text(errors="replace"), re.M)
            if match:
                out[thread] = int(match.group(1))
        return out

    def counted(name: str, rounds: int) -> dict[str, int]:
        return callgrind_run(builds[name], rounds, trigger, totals)

    jobs = {(name, rounds): None for name in builds for rounds in (100, 400)}
    with concurrent.futures.ThreadPoolExecutor(len(jobs)) as pool:
        futures = {key: pool.submit(counted, *key) for key in jobs}
        jobs = {key: future.result() for key, future in futures.items()}
    print(f"instructions per round, {trigger} trigger (callgrind, rounds 100 -> 400):")
    for name in builds:
        few, many = jobs[(name, 100)], jobs[(name, 400)]
        per_round = {thread: (many[thread] - few.get(thread, 0)) // 300 for thread in many}
        loop = per_round.pop("01", 0)
        engine = max(per_round.values(), default=0)
        print(f"  {name:<4} loop thread {loop:>9,}   busiest engine thread {engine:>9,}   ({builds[name]})")


def code_lines(dump: Path, at_least: int) -> dict[str, set[int]]:
    """The 64-byte code lines, by object, holding an instruction that ran at
    least `at_least` times (a callgrind dump made with --dump-instr=yes)."""
    import re

    names: dict[str, str] = {}  # ob= and cob= share one table of compressed names
    lines: dict[str, set[int]] = {}
    counts: dict[tuple[str, int], int] = {}
    obj = ""
    last = 0
    after_call = False
    for line in dump.open(errors="replace"):
        head = line[:1]
        if head in "0123456789+-*":
            parts = line.split()
            position = parts[0]
            if position.startswith("0x"):
                address = int(position, 16)
            elif position[0] == "+":
                address = last + int(position[1:])
            elif position[0] == "-":
                address = last - int(position[1:])
            elif position == "*":
                address = last
            else:
                address = int(position)
            last = address
            if after_call:  # a call's line: the cost is the callee's, inclusive
                after_call = False
                continue
            if len(parts) > 1:
                counts[(obj, address)] = counts.get((obj, address), 0) + int(parts[-1])
            continue
        if line.startswith("calls="):
            after_call = True
            continue
        match = re.match(r"(c?ob)=\((\d+)\)(?: (.*))?", line.strip())
        if match:
            kind, key, name = match.groups()
            if name:
                names[key] = name.rsplit("/", 1)[-1]
            if kind == "ob":
                obj = names.get(key, key)
    for (name, address), count in counts.items():
        if count >= at_least:
            lines.setdefault(name, set()).add(address >> 6)
    return lines


def footprint(builds: dict[str, str], trigger: str) -> None:
    """Distinct code lines a round runs, per build (see the module's text)."""
    import concurrent.futures

    rounds = 400

    def lines_by_thread(dumps: dict[str, Path]) -> dict[str, dict[str, set[int]]]:
        # The busiest engine thread: the largest dump but the loop's.
        engine = max((d for key, d in dumps.items() if key != "01"), key=lambda d: d.stat().st_size)
        # Warm-up rounds included: an instruction of every round ran at least this often.
        return {thread: code_lines(dump, rounds + WARMUP)
                for thread, dump in (("loop thread", dumps["01"]), ("busiest engine thread", engine))}

    def counted(name: str) -> dict[str, dict[str, set[int]]]:
        return callgrind_run(builds[name], rounds, trigger, lines_by_thread, "--dump-instr=yes")

    with concurrent.futures.ThreadPoolExecutor(len(builds)) as pool:
        results = dict(zip(builds, pool.map(counted, builds)))
    print(f"code lines run every round, {trigger} trigger (callgrind, {rounds} rounds after {WARMUP} of warm-up):")
    for thread in ("loop thread", "busiest engine thread"):
        print(f"  {thread}:")
        for name in builds:
            by_object = results[name][thread]
            # 4 KiB pages too: laid out together, the same lines take fewer.
            pages = {obj: {line >> 6 for line in lines} for obj, lines in by_object.items()}
            total = sum(len(v) for v in by_object.values())
            top = sorted(by_object, key=lambda obj: -len(by_object[obj]))[:5]
            shown = ", ".join(f"{obj} {len(by_object[obj]) * 64 // 1024} KiB in {len(pages[obj])} pages" for obj in top)
            print(f"    {name:<4} {total * 64 // 1024:>6} KiB ({total:,} lines) in "
                  f"{sum(len(v) for v in pages.values()):,} pages: {shown}")


def main() -> None:
    if len(sys.argv) > 3 and sys.argv[1] == "--instructions":
        instructions({"old": sys.argv[2], "new": sys.argv[3]}, sys.argv[4] if len(sys.argv) > 4 else "order")
        return
    if len(sys.argv) > 3 and sys.argv[1] == "--footprint":
        footprint({"old": sys.argv[2], "new": sys.argv[3]}, sys.argv[4] if len(sys.argv) > 4 else "order")
        return
    if len(sys.argv) > 3 and sys.argv[1] == "--peer":
        asyncio.run(peer(int(sys.argv[2]), sys.argv[3].split(",")))
        return
    if len(sys.argv) > 3 and sys.argv[1] in ("--compare", "--paired"):
        side_by_side = compare if sys.argv[1] == "--compare" else paired
        side_by_side(sys.argv[2], sys.argv[3], int(sys.argv[4]) if len(sys.argv) > 4 else 3000,
                     int(sys.argv[5]) if len(sys.argv) > 5 else 3, sys.argv[6] if len(sys.argv) > 6 else "both")
        return
    as_json = "--json" in sys.argv
    arguments = [a for a in sys.argv[1:] if a != "--json"]
    rounds = int(arguments[0]) if len(arguments) > 0 else 10_000
    which = arguments[1] if len(arguments) > 1 else "both"
    triggers = ["order", "candle"] if which == "both" else [which]
    results = asyncio.run(run(rounds, triggers))
    if as_json:
        print(json.dumps(summary(results)))
        return
    for trigger in triggers:
        report(trigger, results[trigger])


if __name__ == "__main__":
    main()
