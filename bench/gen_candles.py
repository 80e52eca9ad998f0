"""Writes a candle file in the CSV source's format (no header; open time,
open, high, low, close, volume, close time, quote volume, trade count; times
in milliseconds): a seeded random walk of one-minute candles.

    python bench/gen_candles.py out.csv --count 1000000 [--start 2024-01-01] [--seed 7]
"""

from __future__ import annotations

import argparse
import datetime as dt
import random

MINUTE_MS = 60_000


def write_candles(path: str, count: int, start: dt.datetime, seed: int = 7, price: float = 42_000.0) -> tuple[int, int]:
    """Returns the first open time and the end of the last candle, in ms."""
    rng = random.Random(seed)
    first = int(start.replace(tzinfo=dt.timezone.utc).timestamp() * 1000)
    with open(path, "w", encoding="ascii") as out:
        open_time = first
        for _ in range(count):
            # Small drifts with occasional trends, so crossovers happen.
            change = rng.gauss(0.0, 0.0008) * price
            close = max(1.0, price + change)
            high = max(price, close) * (1 + abs(rng.gauss(0.0, 0.0003)))
            low = min(price, close) * (1 - abs(rng.gauss(0.0, 0.0003)))
            volume = round(abs(rng.gauss(5.0, 2.0)) + 0.1, 3)
            out.write(f"{open_time},{price:.2f},{high:.2f},{low:.2f},{close:.2f},{volume},"
                      f"{open_time + MINUTE_MS - 1},{volume * close:.2f},{rng.randint(20, 400)}\n")
            price = close
            open_time += MINUTE_MS
    return first, open_time


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("path")
    parser.add_argument("--count", type=int, default=1_000_000)
    parser.add_argument("--start", default="2024-01-01")
    parser.add_argument("--seed", type=int, default=7)
    args = parser.parse_args()
    start = dt.datetime.fromisoformat(args.start)
    write_candles(args.path, args.count, start, args.seed)


if __name__ == "__main__":
    main()
