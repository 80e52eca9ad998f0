"""Throughput of the awaitable bridge: Python awaits of engine work per second
(one at a time, and many in flight), engine-to-Python handler calls per second
(engine work awaiting a Python coroutine, one after another), and serial round
trips shaped like a backtest's candle loop (an engine-side hop to another task,
then the handler with one argument). Each case runs a few times; the median is
printed. Last, the CPU the process burns while idle just after a burst, which
shows that the bridge stops polling once work stops.

Run: PYTHONPATH=build/dev/bindings/python python bench/python_bridge.py [rounds]
"""

import asyncio
import statistics
import sys
import time

import zorvane

N = 50_000


async def handler():
    return None


async def on_candle_closed(candle):
    return None


CANDLE = (1_700_000_000_000, 100.0, 101.0, 99.0, 100.5, 12.5)


async def sequential():
    for _ in range(N):
        await zorvane._sleep(0, 1)


async def concurrent():
    await asyncio.gather(*(zorvane._sleep(0, i) for i in range(N)))


async def handler_calls():
    await zorvane._await_python(N, handler)


async def backtest_shape():
    await zorvane._round_trips(N, on_candle_closed, CANDLE)


CASES = [
    ("sequential awaits of engine work", sequential),
    ("concurrent awaits of engine work", concurrent),
    ("engine -> Python handler calls", handler_calls),
    ("serial round trips, backtest shape", backtest_shape),
]


async def idle_cpu_after_burst(window: float = 0.5) -> float:
    await zorvane._await_python(1000, handler)
    start = time.process_time()
    await asyncio.sleep(window)
    return (time.process_time() - start) / window


async def main(rounds: int) -> None:
    for name, case in CASES:
        rates = []
        for _ in range(rounds):
            start = time.perf_counter()
            await case()
            rates.append(N / (time.perf_counter() - start))
        print(f"{name + ':':<38}{statistics.median(rates):>12,.0f} /s  (median of {rounds})")
    share = statistics.median([await idle_cpu_after_burst() for _ in range(rounds)])
    print(f"{'CPU while idle after a burst:':<38}{share * 100:>12.1f} % of a core")


if __name__ == "__main__":
    asyncio.run(main(int(sys.argv[1]) if len(sys.argv) > 1 else 3))
