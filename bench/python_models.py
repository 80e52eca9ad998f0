"""Throughput of the model classes: candle histories handed to
`on_candle_closed` (domain candles to a dict of lists of Candle), single
candle conversions, JSON text forms and property reads.

Run: PYTHONPATH=build/dev/bindings/python python bench/python_models.py
"""

import time

import zorvane


def rate(label: str, count: int, seconds: float, unit: str = "/s") -> None:
    print(f"{label:<48}{count / seconds:>14,.0f} {unit}")


def main() -> None:
    for length in (100, 1000):
        entries = [(1, length), (6, length)]  # one-minute and one-hour histories
        calls = 200_000 // length
        start = time.perf_counter()
        for _ in range(calls):
            zorvane._domain_candle_history(entries)
        elapsed = time.perf_counter() - start
        rate(f"candle history, 2 x {length} candles", calls, elapsed, "histories/s")
        rate("  candles converted", calls * 2 * length, elapsed, "candles/s")

    n = 200_000
    start = time.perf_counter()
    for _ in range(n):
        zorvane._domain_candle(5, 1, 0, 60_000_000_000, 42)
    rate("single candle from the domain", n, time.perf_counter() - start)

    candle = zorvane._domain_candle(5, 1, 0, 60_000_000_000, 42)
    start = time.perf_counter()
    for _ in range(n):
        repr(candle)
    rate("repr(candle)", n, time.perf_counter() - start)

    start = time.perf_counter()
    for _ in range(n):
        candle.close
        candle.start_time
        candle.symbol
        candle.interval
    rate("property reads (close, start_time, symbol, interval)", n * 4, time.perf_counter() - start)

    performance = zorvane._engine_performance(1_500_000_000)
    start = time.perf_counter()
    for _ in range(n // 10):
        repr(performance)
    rate("repr(performance), 1 trade of each kind", n // 10, time.perf_counter() - start)


if __name__ == "__main__":
    main()
