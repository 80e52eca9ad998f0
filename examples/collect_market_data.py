"""Collects live candles and an aggregated order book from the exchanges named
on the command line and prints them as they come:

    python examples/collect_market_data.py BybitLinear --symbol BTC/USDT --depth 5
    python examples/collect_market_data.py --offline --count 20   # the local fake Bybit and a made-up market

Ctrl-C stops it (or --count items). Exchanges whose public streams are not
built yet are refused when the collector connects.
"""

from __future__ import annotations

import argparse
import asyncio
import contextlib
import gc
import os
import random
import sys
import time
from pathlib import Path

REPO = Path(__file__).resolve().parents[1]
for folder in (REPO, REPO / "examples"):
    if str(folder) not in sys.path:
        sys.path.insert(0, str(folder))

from zorvane.market_collector import MarketCollector  # noqa: E402
from zorvane.models import (  # noqa: E402
    Environment, Exchange, ExchangeConfig, Interval, OrderBookSubscriptionParams, Symbol)

LINEAR = "/v5/public/linear"


def name(exchange) -> str:
    return str(exchange).strip('"')


def candle_line(candle) -> str:
    state = "closed" if candle.is_closed else "open  "
    return (f"candle {name(candle.exchange)} {candle.symbol.base}/{candle.symbol.quote} {candle.start_time:%H:%M} {state} "
            f"o={candle.open:.2f} h={candle.high:.2f} l={candle.low:.2f} c={candle.close:.2f} v={candle.volume:g}")


def book_line(updates) -> str:
    parts = []
    for u in updates:
        bids = " ".join(f"{level.price:.2f}x{level.quantity:g}" for level in u.bids)
        asks = " ".join(f"{level.price:.2f}x{level.quantity:g}" for level in u.asks)
        parts.append(f"{name(u.exchange)} bid {u.best_bid:.2f} ask {u.best_ask:.2f} spread {u.spread:.2f} "
                     f"| bids {bids} | asks {asks}")
    return "book   " + " || ".join(parts)


async def play_made_up_market(fake, symbol: str) -> None:
    """Klines and order-book snapshots and deltas around a random walk."""
    noise = random.Random(7)
    price, opened = 65_000.0, int(time.time() // 60 * 60_000)

    def push(topic, data, kind="snapshot"):
        message = {"topic": topic, "type": kind, "ts": int(time.time() * 1000), "data": data}
        fake.venue.command({"cmd": "stream_push", "path": LINEAR, "topic": topic, "message": message})

    update_id = 0
    bids, asks = [], []
    while True:
        update_id += 1
        if update_id % 10 == 1:
            # A new snapshot around the walk's price every tenth message ...
            price += noise.uniform(-20, 20)
            bids = [round(price - 0.5 - i, 1) for i in range(10)]
            asks = [round(price + 0.5 + i, 1) for i in range(10)]
            kind, sides = "snapshot", (bids, asks)
        else:
            # ... and new quantities at two of its levels in between.
            kind, sides = "delta", (noise.sample(bids, 2), noise.sample(asks, 2))
        quoted = [[[str(p), str(round(noise.uniform(0.1, 3), 3))] for p in side] for side in sides]
        push(f"orderbook.50.{symbol}", {"s": symbol, "b": quoted[0], "a": quoted[1], "u": update_id, "seq": update_id},
             kind)
        push(f"kline.1.{symbol}", [{"start": opened, "end": opened + 59_999, "interval": "1", "open": "65000",
                                    "high": str(round(max(price, 65000) + 5, 1)), "low": str(round(min(price, 65000) - 5, 1)),
                                    "close": str(round(price, 1)), "volume": str(update_id), "turnover": "0",
                                    "confirm": False, "timestamp": int(time.time() * 1000)}])
        await asyncio.sleep(0.1)


async def run(args) -> int:
    fake = None
    if args.offline:
        from offline_exchange import serve_bybit_here
        fake = await serve_bybit_here()
    environment = Environment.Testnet if args.testnet else Environment.Mainnet
    exchanges = [getattr(Exchange, name) for name in args.exchanges]
    base, quote = args.symbol.split("/")
    symbol = Symbol(base, quote)
    collector = await MarketCollector.connect([ExchangeConfig(e, environment) for e in exchanges])
    print(f"Collecting {args.symbol} from {', '.join(args.exchanges)}; Ctrl-C stops", flush=True)
    for exchange in exchanges:
        await collector.subscribe_candle(symbol, getattr(Interval, args.interval), exchange)
    await collector.subscribe_aggregated_order_book(
        symbol, args.depth, [(e, OrderBookSubscriptionParams(50)) for e in exchanges])

    player = None
    if fake is not None:
        # Pushes begin once the subscriptions have reached the fake.
        while len([t for s in fake.venue.command({"cmd": "stream_state"})["sessions"] for t in s["topics"]]) < 2:
            await asyncio.sleep(0.01)
        player = asyncio.ensure_future(play_made_up_market(fake, base + quote))

    done = asyncio.Event()
    printed = 0

    def show(line: str) -> None:
        nonlocal printed
        print(line, flush=True)
        printed += 1
        if args.count is not None and printed >= args.count:
            done.set()

    async def candles():
        while True:
            show(candle_line(await collector.listen_candle()))

    async def books():
        while True:
            show(book_line(await collector.listen_aggregated_order_book()))

    tasks = [asyncio.ensure_future(candles()), asyncio.ensure_future(books())]
    try:
        finished = asyncio.ensure_future(done.wait())
        await asyncio.wait([finished, *tasks], return_when=asyncio.FIRST_COMPLETED)
        for task in tasks:
            if task.done():
                task.result()  # a listen that failed
    finally:
        finished.cancel()
        for task in tasks:
            task.cancel()
        if player is not None:
            player.cancel()
        await asyncio.gather(*tasks, return_exceptions=True)
        # Dropping the collector stops it and closes its connections; the fake
        # goes only after that, or the collector would see a lost connection
        # and reconnect.
        del collector, tasks
        gc.collect()
        if fake is not None:
            deadline = time.monotonic() + 2
            while fake.venue.command({"cmd": "stream_state"})["sessions"] and time.monotonic() < deadline:
                await asyncio.sleep(0.01)
            with contextlib.suppress(asyncio.TimeoutError):
                await asyncio.wait_for(fake.stop(), 1)
    return 0


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("exchanges", nargs="*", default=["BybitLinear"], help="Exchange values, e.g. BybitLinear")
    parser.add_argument("--symbol", default="BTC/USDT")
    parser.add_argument("--interval", default="OneMinute", help="an Interval value name")
    parser.add_argument("--depth", type=int, default=5, help="levels per side of the aggregated book")
    parser.add_argument("--testnet", action="store_true")
    parser.add_argument("--count", type=int, default=None, help="stop after this many printed lines")
    parser.add_argument("--offline", action="store_true", help="the local fake Bybit and a made-up market")
    args = parser.parse_args()
    unknown = [name for name in args.exchanges if not hasattr(Exchange, name)]
    if unknown:
        parser.error(f"unknown exchange {unknown[0]} (use an Exchange value such as BybitLinear)")
    if args.offline and args.count is None:
        args.count = 20
    with contextlib.suppress(KeyboardInterrupt):
        sys.exit(asyncio.run(run(args)))


if __name__ == "__main__":
    main()
