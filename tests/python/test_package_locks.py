"""The set-up command waits for a package run that holds apt's or dpkg's lock."""

import pathlib
import subprocess
import sys
import time

import pytest

SCRIPTS = pathlib.Path(__file__).resolve().parents[2] / "scripts"
WAITING = "setup: waiting for another package run (apt or dpkg) to finish"


def holder(path, seconds):
    """Another process holding `path` as dpkg does (an fcntl write lock)."""
    code = (
        "import fcntl, os, sys, time\n"
        "fd = os.open(sys.argv[1], os.O_RDWR | os.O_CREAT)\n"
        "fcntl.lockf(fd, fcntl.LOCK_EX)\n"
        "print('held', flush=True)\n"
        "time.sleep(float(sys.argv[2]))\n"
    )
    process = subprocess.Popen([sys.executable, "-c", code, str(path), str(seconds)], stdout=subprocess.PIPE, text=True)
    assert process.stdout.readline().strip() == "held"
    return process


def wait_for(locks, limit):
    script = f'source "{SCRIPTS}/package_locks.sh"; PACKAGE_LOCKS=({" ".join(map(str, locks))}); ' \
             f"wait_for_package_locks {limit}; echo done"
    started = time.monotonic()
    out = subprocess.run(["bash", "-c", script], capture_output=True, text=True, timeout=60, check=True)
    return out.stdout.splitlines(), time.monotonic() - started


@pytest.mark.parametrize(
    "held_for, limit, says, at_least, at_most",
    [
        (None, 30, False, 0.0, 2.0),  # nothing held: on at once, silently
        (3.0, 30, True, 2.5, 8.0),  # held a while: says so once, goes on when it is free
        (30.0, 2, True, 1.5, 8.0),  # held past the limit: gives up waiting (apt then reports the lock)
    ],
)
def test_waits_for_a_held_package_lock(tmp_path, held_for, limit, says, at_least, at_most):
    lock = tmp_path / "lock-frontend"
    lock.touch()
    other = tmp_path / "lock-that-does-not-exist"
    process = holder(lock, held_for) if held_for else None
    try:
        lines, took = wait_for([other, lock], limit)
    finally:
        if process:
            process.kill()
            process.wait()
    assert lines[-1] == "done"
    assert lines.count(WAITING) == (1 if says else 0)
    assert at_least <= took <= at_most

