"""The awaitable bridge, driven through the package's private test hooks: engine
work that sleeps and yields a value, fails, crashes, or awaits Python code."""

import asyncio
import collections
import contextvars
import textwrap
import threading
import time

import pytest

import zorvane

var = contextvars.ContextVar("var", default="unset")


def test_call_outside_a_running_loop_raises_at_once():
    with pytest.raises(RuntimeError, match="no running event loop"):
        zorvane._sleep(0, 1)


async def test_returns_a_plain_future_of_the_callers_loop():
    future = zorvane._sleep(0.001, "value")
    assert isinstance(future, asyncio.Future)
    assert future.get_loop() is asyncio.get_running_loop()
    seen = []
    future.add_done_callback(lambda f: seen.append(f.result()))
    assert await future == "value"
    assert await future == "value"  # awaiting again yields the same result
    await asyncio.sleep(0)
    assert seen == ["value"]


@pytest.mark.parametrize("value", [None, 0, 1.5, "text", [1, 2], (1,), {"a": 1}, []])
async def test_values_come_back_unchanged(value):
    assert await zorvane._sleep(0, value) == value


async def test_work_error_raises_when_awaited_not_when_called():
    future = zorvane._sleep(0, error="exchange said no")
    with pytest.raises(Exception, match="^exchange said no$") as raised:
        await future
    assert type(raised.value) is Exception


@pytest.mark.parametrize(
    "make, text",
    [
        (lambda: zorvane._sleep(0, crash=True), "work crashed"),
        (zorvane._unconvertible, "value out of range"),
    ],
)
async def test_crash_and_failed_conversion_give_engine_panic(make, text):
    with pytest.raises(Exception) as raised:  # EnginePanic is an Exception
        await make()
    assert type(raised.value).__name__ == "EnginePanic"
    assert "panicked" in str(raised.value) and text in str(raised.value)


async def test_calls_complete_independently():
    slow = zorvane._sleep(0.2, "slow")
    fast = zorvane._sleep(0.0, "fast")
    done, pending = await asyncio.wait({slow, fast}, return_when=asyncio.FIRST_COMPLETED)
    assert done == {fast} and pending == {slow}
    assert await slow == "slow"


async def test_many_calls_in_flight():
    results = await asyncio.gather(*(zorvane._sleep(0, i) for i in range(2000)))
    assert results == list(range(2000))


async def test_wait_for_timeout_cancels_the_work_silently(capsys):
    calls = []

    async def step():
        calls.append(1)
        await asyncio.sleep(0.05)

    with pytest.raises(asyncio.TimeoutError):
        await asyncio.wait_for(zorvane._await_python(5, step), 0.02)
    await asyncio.sleep(0.2)
    assert calls == [1]  # the work stopped at its first wait
    assert capsys.readouterr().err == ""


async def test_a_call_whose_future_cannot_be_made_raises_and_its_work_stops(capsys):
    # The work is on its way before its future is made: a future that cannot
    # be made stops it as a caller giving up would.
    loop = asyncio.get_running_loop()
    calls = []

    async def step():
        calls.append(1)
        await asyncio.sleep(0.05)

    def refuse():
        raise MemoryError("no future today")

    loop.create_future = refuse
    try:
        with pytest.raises(MemoryError, match="no future today"):
            zorvane._await_python(5, step)
    finally:
        del loop.create_future
    await asyncio.sleep(0.4)  # five steps would be done by then
    assert len(calls) <= 1
    assert await zorvane._sleep(0, "after") == "after"
    assert capsys.readouterr().err == ""


async def test_engine_calls_made_within_engine_callbacks_belong_to_the_running_loop():
    loop = asyncio.get_running_loop()
    made = []

    def step():  # called by the engine, from the loop's bridge
        future = zorvane._sleep(0, len(made))
        made.append(future)
        return future

    await zorvane._await_python(3, step)
    assert [future.get_loop() for future in made] == [loop] * 3
    assert [future.result() for future in made] == [0, 1, 2]


def test_engine_callbacks_on_loops_of_several_threads_make_calls_on_their_own_loops():
    def run(results, index):
        async def main():
            loop = asyncio.get_running_loop()
            seen = []

            def step():
                future = zorvane._sleep(0, index)
                seen.append(future.get_loop() is loop)
                return future

            await zorvane._await_python(200, step)
            results[index] = (all(seen) and len(seen) == 200, await zorvane._sleep(0, index))

        asyncio.run(main())

    results = {}
    threads = [threading.Thread(target=run, args=(results, i)) for i in range(4)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join(60)
    assert results == {i: (True, i) for i in range(4)}


async def test_await_python_sees_the_callers_context():
    var.set("caller")

    async def inside(x):
        seen = var.get()
        var.set("changed inside")
        await asyncio.sleep(0)
        return x, seen

    assert await zorvane._await_python(1, inside, 7) == (7, "caller")
    assert var.get() == "caller"


async def test_await_python_passes_python_exceptions_through():
    class Custom(Exception):
        pass

    async def fails():
        raise Custom("from python")

    with pytest.raises(Custom, match="from python"):
        await zorvane._await_python(1, fails)


async def test_await_python_of_a_cancelled_task_fails_with_cancelled_error():
    async def cancels_itself():
        asyncio.current_task().cancel()
        await asyncio.sleep(1)

    with pytest.raises(asyncio.CancelledError):
        await zorvane._await_python(1, cancels_itself)


async def test_await_python_of_a_non_awaitable_fails_with_its_error():
    def not_async():
        return 1

    with pytest.raises(TypeError):
        await zorvane._await_python(1, not_async)


def test_closing_the_loop_with_work_in_flight_does_not_crash(run_python):
    result = run_python(
        textwrap.dedent(
            """
            import asyncio, time, zorvane
            loop = asyncio.new_event_loop()
            async def start():
                return zorvane._sleep(0.1, 1)
            future = loop.run_until_complete(start())
            loop.close()
            time.sleep(0.3)
            print("alive", future.done())
            """
        )
    )
    assert result.returncode == 0, result.stderr
    assert result.stdout.strip() == "alive False"


# Serial calls take a fast path while the handler answers quickly and suspend
# otherwise; each shape below is run many times in a row so both paths and the
# switches between them are crossed.
async def _immediate(n):
    return n


async def _after_loop_passes(n):
    for _ in range(3):
        await asyncio.sleep(0)
    return n


async def _after_a_timer(n):
    await asyncio.sleep(0.002)
    return n


async def _asks_the_engine(n):
    return await zorvane._sleep(0, n)


def _alternating():
    calls = []

    async def handler(n):
        calls.append(n)
        if len(calls) % 3 == 0:
            await asyncio.sleep(0.002)
        return len(calls)

    return handler


@pytest.mark.parametrize(
    "make_handler, repeat, expected",
    [
        (lambda: _immediate, 200, 7),
        (lambda: _after_loop_passes, 50, 7),
        (lambda: _after_a_timer, 10, 7),
        (lambda: _asks_the_engine, 50, 7),
        (_alternating, 30, 30),
    ],
    ids=["immediate", "after-loop-passes", "after-a-timer", "asks-the-engine", "alternating"],
)
async def test_serial_handler_calls_deliver_every_result(make_handler, repeat, expected):
    assert await zorvane._await_python(repeat, make_handler(), 7) == expected


@pytest.mark.parametrize("suspend_first", [False, True], ids=["at-once", "after-suspending"])
async def test_serial_handler_calls_stop_at_the_first_exception(suspend_first):
    calls = []

    async def fails_on_third():
        calls.append(1)
        if suspend_first:
            await asyncio.sleep(0.001)
        if len(calls) == 3:
            raise KeyError("third")
        return len(calls)

    with pytest.raises(KeyError, match="third"):
        await zorvane._await_python(10, fails_on_third)
    assert len(calls) == 3


async def test_each_handler_call_gets_its_own_copy_of_the_callers_context():
    var.set("caller")

    async def appends():
        var.set(var.get() + "!")
        return var.get()

    assert await zorvane._await_python(5, appends) == "caller!"
    assert var.get() == "caller"


async def test_cancelling_stops_work_whose_handler_always_answers_at_once():
    calls = []

    async def quick():
        calls.append(1)

    with pytest.raises(asyncio.TimeoutError):
        await asyncio.wait_for(zorvane._await_python(10_000_000, quick), 0.02)
    stopped_at = len(calls)
    await asyncio.sleep(0.05)
    assert 0 < stopped_at < 10_000_000
    assert len(calls) - stopped_at < 1000  # at most a few calls after the timeout


@pytest.mark.parametrize("kind", ["future", "awaitable object"])
async def test_await_python_of_awaitables_that_are_not_coroutines(kind):
    loop = asyncio.get_running_loop()

    class Awaitable:
        def __await__(self):
            return _immediate("from object").__await__()

    def make():
        if kind == "future":
            future = loop.create_future()
            loop.call_later(0.001, future.set_result, "from future")
            return future
        return Awaitable()

    expected = "from future" if kind == "future" else "from object"
    assert await zorvane._await_python(3, make) == expected


@pytest.mark.parametrize(
    "handler, tasks",
    [(_immediate, 1), (_after_loop_passes, 20)],
    ids=["finishing-at-once", "waiting"],
)
async def test_only_a_handler_that_waits_costs_a_task(handler, tasks):
    # Handlers that finish in their first step share one parked task (made by
    # the loop's task factory), current while they step; each handler that
    # waits keeps the task it started in, and the next handler gets a new one.
    loop = asyncio.get_running_loop()
    made, current = [], []

    async def recording(n):
        current.append(asyncio.current_task())
        return await handler(n)

    def factory(loop, coro, **kwargs):
        task = asyncio.Task(coro, loop=loop, **kwargs)
        made.append(task)
        return task

    loop.set_task_factory(factory)
    try:
        assert await zorvane._await_python(20, recording, 4) == 4
    finally:
        loop.set_task_factory(None)
    assert len(made) == tasks
    assert len(current) == 20 and all(task in made for task in current)


def test_handlers_still_run_in_a_task_when_the_factory_schedules_after_it():
    # The parked task cannot take its first step at once then; until it has,
    # each handler gets a task of its own.
    seen = []

    async def handler(n):
        seen.append(asyncio.current_task() is not None)
        return n

    async def main():
        loop = asyncio.get_running_loop()

        def factory(loop, coro, **kwargs):
            task = asyncio.Task(coro, loop=loop, **kwargs)
            loop.call_soon(lambda: None)
            return task

        loop.set_task_factory(factory)
        return await zorvane._await_python(50, handler, 6)

    assert asyncio.run(main()) == 6
    assert seen == [True] * 50


async def test_a_handler_that_waits_stays_in_the_task_it_started_in():
    seen = []

    async def handler(n):
        first = asyncio.current_task()
        await asyncio.sleep(0)
        seen.append(first is asyncio.current_task() and first is not None)
        async with asyncio.timeout(5):  # needs the current task, and cancels it at the limit
            await asyncio.sleep(0)
        return n

    assert await zorvane._await_python(10, handler, 3) == 3
    assert seen == [True] * 10


async def test_a_handler_task_cancelled_in_its_first_step_reads_as_cancelled():
    async def cancels_and_returns():
        asyncio.current_task().cancel()
        return 1

    with pytest.raises(asyncio.CancelledError):
        await zorvane._await_python(1, cancels_and_returns)


async def test_the_loop_stops_polling_when_work_stops_and_wakes_for_new_work():
    await zorvane._await_python(500, _immediate, 1)
    await asyncio.sleep(0.005)  # past the polling budget
    window = 0.05
    start = time.process_time()
    await asyncio.sleep(window)
    assert time.process_time() - start < window / 2  # a polling loop would use all of it
    assert await asyncio.wait_for(zorvane._sleep(0, "woken"), 5) == "woken"
    assert await asyncio.wait_for(zorvane._await_python(1, _immediate, 2), 5) == 2


@pytest.mark.parametrize("window_us, polls", [("0", False), ("200000", True)])
def test_busy_polling_keeps_the_loop_awake_through_its_window_only(run_python, monkeypatch, window_us, polls):
    monkeypatch.setenv("ZORVANE_BUSY_POLL_US", window_us)
    result = run_python(textwrap.dedent(
        """
        import asyncio, time, zorvane

        async def used_in(window):
            start = time.process_time()
            await asyncio.sleep(window)
            return time.process_time() - start

        async def main():
            await zorvane._sleep(0, 1)
            inside = await used_in(0.08)
            await asyncio.sleep(0.15)  # the window ends 200 ms after the work
            after = await used_in(0.08)
            assert await asyncio.wait_for(zorvane._sleep(0, "woken"), 5) == "woken"
            # A polling loop takes whatever CPU share it gets; other test
            # processes on a small machine may leave it a quarter.
            print(inside > 0.02, after < 0.02)

        asyncio.run(main())
        """))
    assert result.returncode == 0, result.stderr
    assert result.stdout.split() == [str(polls), "True"]


def test_a_busy_polling_loop_still_runs_its_own_timers_io_and_callbacks(run_python, monkeypatch):
    # Between engine posts the polling loop looks for the next one for a
    # moment: its own timers, readers and callbacks must still come in time.
    monkeypatch.setenv("ZORVANE_BUSY_POLL_US", "200000")
    result = run_python(textwrap.dedent(
        """
        import asyncio, socket, time, zorvane

        async def handler(n):
            await asyncio.sleep(0)
            return n

        async def main():
            loop = asyncio.get_running_loop()
            await zorvane._sleep(0, 1)  # engine work: the loop polls from here
            start = time.monotonic()
            for _ in range(100):
                await asyncio.sleep(0.001)
            timers = time.monotonic() - start

            a, b = socket.socketpair()
            a.setblocking(False)
            got = asyncio.Queue()
            loop.add_reader(a, lambda: got.put_nowait((time.monotonic(), a.recv(1))))
            lags = []
            for _ in range(50):
                assert await zorvane._sleep(0, "engine") == "engine"  # keeps the window open
                sent = time.monotonic()
                b.send(b"x")
                at, data = await asyncio.wait_for(got.get(), 5)
                assert data == b"x"
                lags.append(at - sent)
            loop.remove_reader(a)

            chained = []
            chain_done = loop.create_future()
            def step(i):
                chained.append(i)
                if i < 999:
                    loop.call_soon(step, i + 1)
                else:
                    chain_done.set_result("chained")
            loop.call_soon(step, 0)
            all_three = await asyncio.wait_for(asyncio.gather(
                zorvane._await_python(200, handler, 7), asyncio.sleep(0.01, "slept"), chain_done), 10)
            print(timers < 1.0, max(lags) < 0.05, chained == list(range(1000)), all_three == [7, "slept", "chained"])

        asyncio.run(main())
        """), timeout=30)
    assert result.returncode == 0, result.stderr
    assert result.stdout.split() == ["True"] * 4


def test_a_loop_without_asyncios_ready_queue_works_through_call_soon():
    class ReadyQueue(collections.deque):
        pass

    class Loop(asyncio.SelectorEventLoop):
        def __init__(self):
            super().__init__()
            self._ready = ReadyQueue()

    async def main():
        assert await zorvane._await_python(50, _after_loop_passes, 3) == 3
        assert await zorvane._sleep(0.001, "slept") == "slept"
        return await asyncio.gather(*(zorvane._sleep(0, i) for i in range(100)))

    loop = Loop()
    try:
        assert loop.run_until_complete(main()) == list(range(100))
    finally:
        loop.close()


async def test_engine_work_that_hops_between_engine_tasks_reaches_python_each_time():
    seen = []

    async def on_candle_closed(candle):
        seen.append(candle)
        return len(seen)

    assert await zorvane._round_trips(100, on_candle_closed, "candle") == 100
    assert seen == ["candle"] * 100


def test_closed_loops_with_work_in_flight_release_their_bridges(run_python):
    # Each loop's bridge owns an eventfd; a bridge kept alive by the work it
    # queued would leak one per loop.
    result = run_python(
        textwrap.dedent(
            """
            import asyncio, gc, os, time, zorvane

            def open_fds():
                return len(os.listdir("/proc/self/fd"))

            async def never_done():
                await asyncio.sleep(60)

            async def start():
                return zorvane._sleep(0.05, 1), zorvane._await_python(1, never_done)

            def round_of_loops(count):
                for _ in range(count):
                    loop = asyncio.new_event_loop()
                    loop.run_until_complete(start())
                    loop.close()
                for _ in range(3):
                    time.sleep(0.1)
                    gc.collect()

            round_of_loops(2)
            before = open_fds()
            round_of_loops(20)
            print(open_fds() - before)
            """
        )
    )
    assert result.returncode == 0, result.stderr
    assert int(result.stdout.strip()) < 5
