"""Throughput of the awaitable bridge: Python awaits of engine work per second
(one at a time, and many in flight), and engine-to-Python handler calls per
second (engine work awaiting a Python coroutine, one after another).

Run: PYTHONPATH=build/dev/bindings/python python bench/python_bridge.py
"""

import asyncio
import time

import zorvane

N = 50_000


async def main() -> None:
    start = time.perf_counter()
    for _ in range(N):
        await zorvane._sleep(0, 1)
    print(f"sequential awaits of engine work:    {N / (time.perf_counter() - start):>12,.0f} /s")

    start = time.perf_counter()
    await asyncio.gather(*(zorvane._sleep(0, i) for i in range(N)))
    print(f"concurrent awaits of engine work:    {N / (time.perf_counter() - start):>12,.0f} /s")

    async def handler():
        return None

    start = time.perf_counter()
    await zorvane._await_python(N, handler)
    print(f"engine -> Python handler calls:      {N / (time.perf_counter() - start):>12,.0f} /s")


if __name__ == "__main__":
    asyncio.run(main())
