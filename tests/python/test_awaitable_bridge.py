"""The awaitable bridge, driven through the package's private test hooks: engine
work that sleeps and yields a value, fails, crashes, or awaits Python code."""

import asyncio
import contextvars
import textwrap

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
