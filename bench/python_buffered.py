"""Sequential Python awaits of engine data that is already there, per second:

- order updates: `Trader.listen_order_update` over order pushes the engine has
  read in and keeps (the fake Bybit served on this loop writes them all at
  once, then stays idle while the listens run);
- aggregated books: `MarketCollector.listen_aggregated_order_book` over books
  waiting in the collector's data channel (one exchange, depth 20, each
  pushed delta a new book);
- strategy reads: `StrategyTrader.get_current_equity` and `position` from a
  paper run's `on_init`, one after another.

Each case runs a few rounds; the median and the rounds are printed.

Run: PYTHONPATH=build/dev/bindings/python python bench/python_buffered.py [rounds]
"""

from __future__ import annotations

import asyncio
import json
import os
import statistics
import sys
import tempfile
import time
import uuid
from pathlib import Path

REPO = Path(__file__).resolve().parents[1]
for folder in (REPO, REPO / "examples"):
    if str(folder) not in sys.path:
        sys.path.insert(0, str(folder))

ORDERS = 20_000
BOOKS = 20_000
READS = 5_000
BOOK_TOPIC = "orderbook.50.BTCUSDT"


def report(name: str, rates: list[float]) -> None:
    print(f"{name + ':':<48}{statistics.median(rates) / 1000:8.1f} k/s  "
          f"(rounds: {', '.join(f'{r / 1000:.1f}' for r in rates)})", flush=True)


async def wait_until(predicate, timeout: float = 30.0) -> None:
    deadline = time.monotonic() + timeout
    while not predicate():
        if time.monotonic() > deadline:
            raise TimeoutError("the engine did not take the pushes in")
        await asyncio.sleep(0.02)


async def start_fakes():
    from offline_exchange import bybit_environment
    from tests.fakes.bybit import FakeBybit
    from tests.fakes.harness import FakeServer
    from tests.fakes.management import FakeManagement, exchange_secret

    bybit = FakeServer(FakeBybit())
    port = await bybit.start()
    ca = Path(tempfile.mkdtemp(prefix="zorvane-bench-")) / "ca.pem"
    bybit.ca.cert_pem.write_to_path(str(ca))
    os.environ.update(bybit_environment(port, ca))
    management = FakeManagement()
    management.store("tok", exchange_secret("s", "bybit_linear", "testnet", "test-key", "test-secret"))
    management.start()
    os.environ["MANAGEMENT_API_URL"] = management.url
    return bybit


async def order_updates(bybit, rounds: int) -> list[float]:
    from tests.fakes.harness import _text_frame
    from zorvane.models import Environment, Exchange
    from zorvane.trader import Trader

    trader = await Trader.connect("s", "tok", Exchange.BybitLinear, Environment.Testnet)
    await asyncio.to_thread(trader.subscribe_order_update)

    def session():
        return next((s for s in bybit.venue.streams.sessions
                     if s.path == "/v5/private" and s.api_key and "order" in s.topics), None)

    await wait_until(lambda: session() is not None)
    template = dict(bybit.venue.visible(bybit.venue.new_order("linear", "BTCUSDT", "Buy", "Limit", "0.01", "20000",
                                                               "GTC", False, "", 0)), category="linear")
    rates = []
    for round_ in range(rounds):
        frames = []
        for i in range(ORDERS):
            step = dict(template, orderId=str(uuid.uuid4()), orderLinkId=f"b{round_}-{i}")
            frames.append(_text_frame(json.dumps({"id": str(uuid.uuid4()), "topic": "order",
                                                  "creationTime": 1700000000000, "data": [step]},
                                                 separators=(",", ":")).encode()))
        session().transport.write(b"".join(frames))
        # The first one waited for; then time for the engine to read in the rest.
        first = await trader.listen_order_update()
        assert first.client_order_id == f"b{round_}-0", first.client_order_id
        await asyncio.sleep(max(0.5, ORDERS / 20_000))
        start = time.perf_counter()
        for _ in range(ORDERS - 1):
            last = await trader.listen_order_update()
        rates.append((ORDERS - 1) / (time.perf_counter() - start))
        assert last.client_order_id == f"b{round_}-{ORDERS - 1}", last.client_order_id
    return rates


async def books(bybit, rounds: int) -> list[float]:
    from zorvane import market_collector
    from zorvane.market_collector import MarketCollector
    from zorvane.models import Environment, Exchange, ExchangeConfig, OrderBookSubscriptionParams, Symbol

    collector = await MarketCollector.connect([ExchangeConfig(Exchange.BybitLinear, Environment.Mainnet)])
    await collector.subscribe_aggregated_order_book(
        Symbol("BTC", "USDT"), 20, [(Exchange.BybitLinear, OrderBookSubscriptionParams(50))])
    await wait_until(lambda: any(BOOK_TOPIC in s.topics for s in bybit.venue.streams.sessions))

    def push(kind: str, bids, asks, count: int = 1) -> None:
        message = {"topic": BOOK_TOPIC, "type": kind, "ts": int(time.time() * 1000),
                   "data": {"s": "BTCUSDT", "b": bids, "a": asks, "u": 1, "seq": 1}}
        bybit.venue.streams.push("/v5/public/linear", BOOK_TOPIC, message, count)

    push("snapshot", [[f"{65000 - 0.1 * i:.1f}", "1"] for i in range(50)],
         [[f"{65000.1 + 0.1 * i:.1f}", "1"] for i in range(50)])
    await collector.listen_aggregated_order_book()
    rates = []
    for _ in range(rounds):
        push("delta", [[f"{65000 - 0.1 * i:.1f}", "1.5"] for i in range(5)],
             [[f"{65000.1 + 0.1 * i:.1f}", "1.5"] for i in range(5)], BOOKS)
        # The aggregator keeps only the newest book for a reader that is
        # behind, so what is queued stops growing below the pushes.
        queued = -1
        while market_collector._queued(collector)[1] != queued:
            queued = market_collector._queued(collector)[1]
            await asyncio.sleep(0.3)
        start = time.perf_counter()
        for _ in range(queued):
            updates = await collector.listen_aggregated_order_book()
        rates.append(queued / (time.perf_counter() - start))
        assert queued >= 1000, queued
        assert len(updates) == 1 and len(updates[0].bids) == 20, updates
    return rates


async def strategy_reads(rounds: int) -> list[float]:
    from tests.fakes.tardis_machine import FakeTardisMachine
    from tests.scenarios import Base
    from zorvane.models import (DatahubConfig, Exchange, Interval, OrderSize, OrderSizeUnit, RuntimeConfig,
                                RuntimeMode, Symbol)
    from zorvane.runtime import Runtime

    tardis = FakeTardisMachine()
    await tardis.start()
    bundle = Path(tempfile.mkdtemp(prefix="zorvane-bench-")) / "ca.pem"
    bundle.write_bytes(Path(os.environ["SSL_CERT_FILE"]).read_bytes() + tardis.ca.cert_pem.bytes())
    os.environ["SSL_CERT_FILE"] = str(bundle)
    os.environ["TARDIS_MACHINE_WS_URL"] = tardis.base_url
    rates: list[float] = []
    done = asyncio.Event()

    class Reading(Base):
        async def on_init(self, trader):
            equity, position = await trader.get_current_equity(), await trader.position()
            assert equity == 10000.0 and position.long.quantity == 0.0, (equity, position)
            for _ in range(rounds):
                start = time.perf_counter()
                for _ in range(READS // 2):
                    await trader.get_current_equity()
                    await trader.position()
                rates.append(READS / (time.perf_counter() - start))
            done.set()

    config = RuntimeConfig(RuntimeMode.Paper, DatahubConfig(), Symbol("BTC", "USDT"), Exchange.BybitLinear,
                           [Interval.OneMinute], 0.00055, 1.0, 10000.0, OrderSize(OrderSizeUnit.Base, 0.01),
                           candle_length=5)
    run = await Runtime.connect(config, Reading())
    running = asyncio.ensure_future(run.start())
    await asyncio.wait([running, asyncio.ensure_future(done.wait())], return_when=asyncio.FIRST_COMPLETED)
    running.cancel()
    try:
        await running
    except BaseException:
        pass
    if not rates:
        raise RuntimeError("the paper run ended before its reads")
    return rates


async def main(rounds: int) -> None:
    import logging

    logging.getLogger("vx_core").setLevel(logging.ERROR)
    bybit = await start_fakes()
    report("order updates, Trader.listen_order_update", await order_updates(bybit, rounds))
    report("aggregated books, listen_aggregated_order_book", await books(bybit, rounds))
    report("paper run reads, StrategyTrader", await strategy_reads(rounds))
    os._exit(0)  # the trader's and the collector's connections stay open; nothing else to wait for


if __name__ == "__main__":
    asyncio.run(main(int(sys.argv[1]) if len(sys.argv) > 1 else 3))
