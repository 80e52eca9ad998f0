"""The logging bridge is per process and caches each target's level on first
use, so each scenario runs in a fresh interpreter."""

import textwrap


# Keeps the messages of the package's loggers in `seen`.
KEEP_ZORVANE_MESSAGES = """
import logging, zorvane
seen = []
class Keep(logging.Handler):
    def emit(self, record):
        seen.append(record.getMessage())
logging.getLogger("zorvane").addHandler(Keep())
logging.getLogger().setLevel(logging.DEBUG)
"""


def run_ok(run_python, code):
    result = run_python(textwrap.dedent(code))
    assert result.returncode == 0, result.stderr
    return result


def test_record_reaches_logger_named_after_target(run_python):
    result = run_ok(
        run_python,
        """
        import logging, zorvane
        seen = []
        class Keep(logging.Handler):
            def emit(self, record):
                seen.append((record.name, record.levelno, record.getMessage(), record.lineno > 0, bool(record.pathname)))
        logging.getLogger().addHandler(Keep())
        logging.getLogger().setLevel(logging.DEBUG)
        zorvane._emit_log("info", "zorvane::runtime", "started")
        zorvane._emit_log("warn", "vx_core::x", "from an engine thread", True)
        zorvane._emit_log("error", "vx_exchanges::bybit::linear", "failed")
        zorvane._emit_log("debug", "vx_core::client::rest", "detail")
        print(seen)
        """,
    )
    assert result.stdout.strip() == str(
        [
            ("zorvane.runtime", 20, "started", True, True),
            ("vx_core.x", 30, "from an engine thread", True, True),
            ("vx_exchanges.bybit.linear", 40, "failed", True, True),
            ("vx_core.client.rest", 10, "detail", True, True),
        ]
    )


def test_other_targets_and_trace_never_reach_python(run_python):
    result = run_ok(
        run_python,
        """
        import logging, zorvane
        seen = []
        class Keep(logging.Handler):
            def emit(self, record):
                seen.append(record.name)
        logging.getLogger().addHandler(Keep())
        logging.getLogger().setLevel(1)
        zorvane._emit_log("debug", "hyper::client", "library record")
        zorvane._emit_log("error", "zorvane_extra::x", "not under zorvane")
        zorvane._emit_log("trace", "zorvane::runtime", "too verbose")
        zorvane._emit_log("info", "zorvane", "bare target")
        print(seen)
        """,
    )
    assert result.stdout.strip() == "['zorvane']"


def test_level_is_cached_on_first_record_of_a_target(run_python):
    result = run_ok(
        run_python,
        """
        import logging, zorvane
        seen = []
        class Keep(logging.Handler):
            def emit(self, record):
                seen.append((record.name, record.getMessage()))
        logging.getLogger().addHandler(Keep())
        # Python's default: effective level WARNING.
        zorvane._emit_log("warn", "zorvane::early", "w1")
        zorvane._emit_log("info", "zorvane::early", "i1")
        logging.getLogger().setLevel(logging.DEBUG)
        zorvane._emit_log("info", "zorvane::early", "i2")    # still cached at WARN
        zorvane._emit_log("debug", "zorvane::late", "d1")    # first use after the change
        print(seen)
        """,
    )
    assert result.stdout.strip() == str([("zorvane.early", "w1"), ("zorvane.late", "d1")])


def test_less_verbose_logger_still_takes_effect(run_python):
    result = run_ok(
        run_python,
        """
        import logging, zorvane
        seen = []
        class Keep(logging.Handler):
            def emit(self, record):
                seen.append(record.getMessage())
        logging.getLogger().addHandler(Keep())
        logging.getLogger().setLevel(logging.DEBUG)
        zorvane._emit_log("info", "zorvane::x", "a")
        logging.getLogger().setLevel(logging.ERROR)
        zorvane._emit_log("info", "zorvane::x", "b")
        zorvane._emit_log("error", "zorvane::x", "c")
        print(seen)
        """,
    )
    assert result.stdout.strip() == "['a', 'c']"


def test_raising_handler_is_printed_and_engine_goes_on(run_python):
    result = run_ok(
        run_python,
        """
        import logging, zorvane
        class Boom(logging.Handler):
            def emit(self, record):
                raise RuntimeError("handler exploded")
            def handleError(self, record):
                raise  # let the error escape logging's own guard
        logging.getLogger().addHandler(Boom())
        logging.getLogger().setLevel(logging.DEBUG)
        zorvane._emit_log("error", "zorvane::x", "one", True)
        zorvane._emit_log("error", "zorvane::x", "two")
        print("still running")
        """,
    )
    assert "still running" in result.stdout
    assert result.stderr.count("handler exploded") == 2


def test_an_engine_thread_never_waits_for_python_to_log(run_python):
    # The handler blocks until told; the engine threads' records must not.
    result = run_ok(
        run_python,
        """
        import logging, threading, time, zorvane
        entered, release, seen = threading.Event(), threading.Event(), []
        class Slow(logging.Handler):
            def emit(self, record):
                entered.set()
                release.wait(20)
                seen.append(record.getMessage())
        logging.getLogger().addHandler(Slow())
        logging.getLogger().setLevel(logging.DEBUG)
        start = time.monotonic()
        zorvane._emit_log("warn", "zorvane::x", "first", True)
        assert entered.wait(10), "the record was never handed over"
        zorvane._emit_log("warn", "zorvane::x", "second", True)
        returned = time.monotonic() - start
        release.set()
        deadline = time.monotonic() + 10
        while len(seen) < 2 and time.monotonic() < deadline:
            time.sleep(0.01)
        print(returned < 10, seen)
        """,
    )
    assert result.stdout.strip() == "True ['first', 'second']"


def test_engine_records_arrive_in_order_and_none_is_lost_at_exit(run_python):
    # Nothing on the Python side logs after them: they are handed over by the
    # bridge alone, the last ones by the exit hook.
    result = run_ok(
        run_python,
        """
        import logging, sys, time, zorvane
        seen = []
        class Keep(logging.Handler):
            def emit(self, record):
                seen.append(record.getMessage())
                sys.stdout.write(record.getMessage() + "\\n")
        logging.getLogger().addHandler(Keep())
        logging.getLogger().setLevel(logging.DEBUG)
        for i in range(100):
            zorvane._emit_log("info", "zorvane::x", f"early {i}", True)
        deadline = time.monotonic() + 10
        while len(seen) < 100 and time.monotonic() < deadline:
            time.sleep(0.01)
        sys.stdout.write(f"seen {len(seen)}\\n")
        for i in range(100):
            zorvane._emit_log("info", "zorvane::x", f"late {i}", True)
        """,
    )
    lines = result.stdout.split("\n")[:-1]
    assert lines == [f"early {i}" for i in range(100)] + ["seen 100"] + [f"late {i}" for i in range(100)]


def test_engine_records_reach_logging_before_the_outcome_that_follows_and_while_a_handler_waits(run_python):
    # A record queued on an engine thread, then a handler call: the record
    # goes to logging before the call's outcome is seen, and, when the
    # handler waits, still within moments.
    result = run_ok(
        run_python,
        KEEP_ZORVANE_MESSAGES
        + textwrap.dedent("""
        import asyncio

        async def answers():
            return "answered"

        async def main():
            zorvane._emit_log("warn", "zorvane::x", "before the answer", True)
            answered = await zorvane._await_python(1, answers)
            at_answer = list(seen)

            release = asyncio.Event()
            async def waits():
                await release.wait()
                return "waited"
            zorvane._emit_log("warn", "zorvane::x", "before the wait", True)
            call = asyncio.ensure_future(zorvane._await_python(1, waits))
            for _ in range(200):
                if "before the wait" in seen:
                    break
                await asyncio.sleep(0.005)
            while_waiting = list(seen)
            release.set()
            print(answered, at_answer, while_waiting, await call)

        asyncio.run(main())
        """),
    )
    assert result.stdout.strip() == (
        "answered ['before the answer'] ['before the answer', 'before the wait'] waited"
    )
