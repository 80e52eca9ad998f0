"""What the examples share: their logging set-up, and the made-up market the
offline demos play through the fake Tardis Machine."""

from __future__ import annotations

import argparse
import asyncio
import datetime as dt
import logging
import math
import os
import random
import signal


# The roots of every logger the engine writes to.
ENGINE_LOGGERS = ("zorvane", "vx_core", "vx_exchanges", "market_collector")


def set_up_logging(verbose: bool) -> None:
    """The engine's info log with --verbose; otherwise only its errors (it
    notes every completed trade, and every stream it closes on the way out,
    at warning level)."""
    logging.basicConfig(level=logging.INFO if verbose else logging.WARNING,
                        format="%(asctime)s %(levelname)s %(name)s: %(message)s")
    if not verbose:
        for name in ENGINE_LOGGERS:
            logging.getLogger(name).setLevel(logging.ERROR)


def _stamp(ms: int) -> str:
    return dt.datetime.fromtimestamp(ms / 1000, dt.timezone.utc).isoformat(timespec="milliseconds").replace(
        "+00:00", "Z")


async def play_made_up_market(fake, seen: asyncio.Event, bars: int, seed: int, linger: float = 0.0) -> None:
    """One bar per 50 ms, each the next minute's, closes along a noisy wave;
    waits for the strategy to `seen.set()` after each. The engine drops bars
    from the future, so its clock (a hook for offline demos) moves with the
    made-up market: to the last second of each bar's period. The priming may
    read that clock too (it runs while the stream is open), so the market
    starts a minute ahead: whichever clock the priming read, its history ends
    before the first bar. After `linger` seconds more it stops the run as
    Ctrl-C would."""
    from zorvane import runtime as engine
    await fake.wait_open(timeout=30)
    noise = random.Random(seed)
    now_ms = int(dt.datetime.now(dt.timezone.utc).timestamp() * 1000)
    start = now_ms - now_ms % 60_000 + 60_000
    close = 30_000.0
    for i in range(bars):
        opened = start + i * 60_000
        price = 30_000.0 + 150.0 * math.sin(i / 6) + noise.uniform(-20, 20)
        seen.clear()
        engine._set_clock(opened + 59_000)
        await fake.send_bars([{"openTimestamp": _stamp(opened), "closeTimestamp": _stamp(opened + 60_000),
                               "open": close, "high": max(close, price) + 5, "low": min(close, price) - 5,
                               "close": price, "volume": 1.0 + noise.random()}])
        await asyncio.wait_for(seen.wait(), 30)
        close = price
        await asyncio.sleep(0.05)
    await asyncio.sleep(linger)
    os.kill(os.getpid(), signal.SIGINT)


def live_arguments(description: str, offline_help: str, bars: int) -> argparse.Namespace:
    """The command line of the examples on live bars."""
    parser = argparse.ArgumentParser(description=description, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--offline", action="store_true", help=offline_help)
    parser.add_argument("--bars", type=int, default=bars, help="bars the offline market plays before stopping")
    parser.add_argument("--quiet", action="store_true", help="print only the summary")
    parser.add_argument("--verbose", action="store_true", help="show the engine's info log")
    args = parser.parse_args()
    set_up_logging(args.verbose)
    return args


async def run_on_live_bars(config, strategy, banner: str, args, seed: int, linger: float = 0.0) -> None:
    """Connects the run and drives it until it stops. With --offline a fake
    Tardis Machine on this loop (plain ws, as the real one serves) plays the
    made-up market to `strategy.seen`, then stops the run."""
    from zorvane.runtime import Runtime
    fake = None
    if args.offline:
        from tests.fakes.tardis_machine import FakeTardisMachine
        fake = FakeTardisMachine(plain=True)
        await fake.start()
        os.environ["TARDIS_MACHINE_WS_URL"] = fake.base_url
    try:
        runtime = await Runtime.connect(config, strategy)
        print(banner, flush=True)
        running = asyncio.ensure_future(runtime.start())
        if fake is not None:
            player = asyncio.ensure_future(play_made_up_market(fake, strategy.seen, args.bars, seed, linger))
            await asyncio.wait({running, player}, return_when=asyncio.FIRST_COMPLETED)
            if player.done():
                player.result()  # its failure, if any
        await running
    finally:
        if fake is not None:
            await fake.stop()
