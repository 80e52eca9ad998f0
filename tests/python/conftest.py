import importlib.util
import os
import subprocess
import sys

import pytest


@pytest.fixture
def run_python():
    """Runs a snippet in a fresh interpreter (start-up and logging state are
    per process) and returns the completed process."""

    def run(code: str, timeout: float = 60) -> subprocess.CompletedProcess:
        env = dict(os.environ)
        spec = importlib.util.find_spec("zorvane")
        assert spec is not None and spec.origin, "zorvane is not importable"
        env["PYTHONPATH"] = os.path.dirname(spec.origin) + os.pathsep + env.get("PYTHONPATH", "")
        return subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=timeout, env=env)

    return run
