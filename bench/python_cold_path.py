"""How much slower a short piece of work runs after a pause, on this host.

Tick to trade pays for whatever its path touches that is no longer cached
when the next frame comes: cache lines, and the address translations of
their pages. This measures how fast a host loses them: the same small piece
of work (an order's parameters built through the module, as a handler does
before `entry`) timed right after the previous one, after the thread spun
for a while (as a polling lane or event loop does between rounds), and after
it slept. On a quiet machine the spinning rows
stay near the first; where other work shares the cores' caches, or the
hypervisor clears them, they grow with the pause.

Then whether a cold path pays by cache line or by page: 512 bytes read one
per 64-byte line, the lines either each in a page of its own or packed into
8 pages, after the thread slept. Where the two differ by far more than the
back-to-back times do, a path costs what its distinct pages cost (address
translation), and code or data laid out together is what makes it faster.

Run: PYTHONPATH=build/dev/bindings/python python bench/python_cold_path.py [samples]
"""

from __future__ import annotations

import statistics
import sys
import time


def main() -> None:
    from zorvane.models import OrderParams, OrderSide

    samples = int(sys.argv[1]) if len(sys.argv) > 1 else 300

    class Update:
        client_order_id = "tick-123"

    update = Update()

    def work() -> OrderParams | None:
        cid = update.client_order_id
        if cid.startswith("tick-"):
            return OrderParams(f"o{int(cid[5:])}", OrderSide.Buy, 0.01, limit=20000.0)
        return None

    def timed(task, pause: float, spin: bool) -> float:
        """Median µs of `task` run after each pause, spun or slept."""
        took = []
        for _ in range(samples):
            if spin:
                until = time.perf_counter() + pause
                while time.perf_counter() < until:
                    pass
            elif pause:
                time.sleep(pause)
            start = time.perf_counter_ns()
            task()
            took.append(time.perf_counter_ns() - start)
        return statistics.median(took) / 1000

    hot = timed(work, 0.0, True)
    print(f"the same work, median of {samples} (µs; × the back-to-back time):")
    print(f"  back to back             {hot:8.2f}")
    for pause in (0.0001, 0.0003, 0.001, 0.003):
        spun = timed(work, pause, True)
        print(f"  after {pause * 1e6:6.0f} µs spinning  {spun:8.2f}   × {spun / hot:5.1f}")
    for pause in (0.001, 0.003):
        slept = timed(work, pause, False)
        print(f"  after {pause * 1e6:6.0f} µs asleep    {slept:8.2f}   × {slept / hot:5.1f}")

    lines, page, line = 512, 4096, 64
    memory = memoryview(bytearray(lines * page))
    spread = memory[::page]  # one line in each of 512 pages
    packed = memory[: lines * line : line]  # 512 lines in 8 pages
    for view in (spread, packed):
        sum(view)

    print(f"{lines} bytes, one per cache line (µs):")
    for pause, label in ((0.0, "back to back"), (0.003, "after 3 ms asleep")):
        print(f"  {label:<18} lines in {lines} pages {timed(lambda: sum(spread), pause, False):8.2f}   "
              f"lines in {lines * line // page} pages {timed(lambda: sum(packed), pause, False):8.2f}")


if __name__ == "__main__":
    main()
