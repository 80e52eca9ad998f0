"""The main job as the README runs it: the example backtest over the shipped
CSV, with symbol information from the local fake exchange."""

import importlib.util
import os
import re
import subprocess
import sys
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]


def run_example(*args: str, script: str = "main.py", unset: tuple[str, ...] = (),
                timeout: float = 120) -> subprocess.CompletedProcess:
    """Runs an example with the built package importable and the variables
    `unset` left out of its environment."""
    env = {key: value for key, value in os.environ.items() if key not in unset}
    spec = importlib.util.find_spec("zorvane")
    assert spec is not None and spec.origin
    env["PYTHONPATH"] = os.path.dirname(spec.origin) + os.pathsep + env.get("PYTHONPATH", "")
    return subprocess.run([sys.executable, str(REPO / "examples" / script), *args], capture_output=True,
                          text=True, timeout=timeout, env=env, cwd=REPO)


def test_the_example_backtest_prints_its_performance():
    done = run_example()
    assert done.returncode == 0, done.stderr
    assert "over 1440 candles of btcusdt_1m.csv" in done.stdout
    trades = int(re.search(r"trades\s+(\d+)", done.stdout).group(1))
    assert trades > 0
    # The figures are the engine's: the ROI is the wallet's change.
    roi = float(re.search(r"ROI\s+(-?[\d.]+)%", done.stdout).group(1))
    balance = float(re.search(r"final balance\s+([\d,.]+) USDT", done.stdout).group(1).replace(",", ""))
    assert abs((balance - 10_000) / 10_000 * 100 - roi) < 1e-3
    # The run is deterministic: the same figures again.
    again = run_example()
    assert again.stdout.splitlines()[1:] == done.stdout.splitlines()[1:]
    # Nothing alarming on a normal run.
    assert "ERROR" not in done.stderr


def test_a_missing_candle_file_is_reported():
    done = run_example("--csv", str(REPO / "examples" / "data" / "missing.csv"))
    assert done.returncode != 0
    assert "missing.csv" in done.stderr


def test_the_paper_trading_example_runs_offline_until_it_stops_itself():
    done = run_example("--offline", "--bars", "60", script="paper_trading.py")
    assert done.returncode == 0, done.stdout + done.stderr
    # One line per bar, its history primed to 100 candles from the fake Bybit.
    assert len(re.findall(r"^\d\d:\d\d close [\d,.]+ \(history 100 candles\)$", done.stdout, re.M)) == 60
    summary = re.search(r"Stopped after (\d+) candles: (\d+) trades opened, (\d+) closed, equity ([\d,.]+) USDT",
                        done.stdout)
    assert summary, done.stdout
    assert int(summary.group(1)) == 60 and int(summary.group(2)) >= 1
    assert "ERROR" not in done.stderr


def test_the_paper_trading_example_asks_for_a_tardis_machine():
    done = run_example(script="paper_trading.py", unset=("TARDIS_MACHINE_WS_URL",), timeout=60)
    assert done.returncode != 0
    assert "Set TARDIS_MACHINE_WS_URL" in done.stderr


def test_the_market_data_example_collects_offline_until_its_count():
    done = run_example("--offline", "--count", "6", script="collect_market_data.py")
    assert done.returncode == 0, done.stdout + done.stderr
    lines = done.stdout.splitlines()
    candles = [line for line in lines if line.startswith("candle bybit_linear BTC/USDT")]
    books = [line for line in lines if line.startswith("book   bybit_linear bid")]
    assert candles and books and len(candles) + len(books) >= 6
    # Five levels a side, best first: the bid below the ask.
    bid, ask = (float(x) for x in re.search(r"bid ([\d.]+) ask ([\d.]+)", books[0]).groups())
    assert bid < ask
    assert books[0].count("x") >= 10
    # The stop the example asks for is no failure and starts no reconnection.
    assert "Failed" not in done.stderr and "ERROR" not in done.stderr, done.stderr
    assert "reconnecting" not in done.stderr and "connection lost" not in done.stderr, done.stderr


def test_the_market_data_example_refuses_an_unknown_exchange():
    done = run_example("NoSuchExchange", script="collect_market_data.py")
    assert done.returncode != 0
    assert "unknown exchange NoSuchExchange" in done.stderr


def test_the_live_trading_example_trades_on_the_local_fakes_until_it_stops_itself():
    done = run_example("--offline", "--bars", "60", script="live_trading.py")
    assert done.returncode == 0, done.stdout + done.stderr
    assert len(re.findall(r"^\d\d:\d\d close [\d,.]+$", done.stdout, re.M)) == 60
    # Orders went to the fake exchange and came back through its stream, at its price.
    assert re.search(r"^entry long-1 placed as \S+$", done.stdout, re.M), done.stdout
    assert len(re.findall(r"^order \S+: filled 0.01/0.01 at 30,000.00$", done.stdout, re.M)) == 2, done.stdout
    assert re.findall(r"^opened (\S+) of long-1 at 30,000.00$", done.stdout, re.M) == ["0.005", "0.005"]
    assert re.findall(r"^closed (\S+) of long-1 at 30,000.00$", done.stdout, re.M) == ["0.005", "0.005"]
    summary = re.search(r"Stopped after (\d+) candles: (\d+) entries, (\d+) order updates, 0.01 BTC bought, "
                        r"0.01 sold", done.stdout)
    assert summary and int(summary.group(1)) == 60, done.stdout
    # Without --verbose only errors are printed: closing its streams at the
    # end is no error.
    assert done.stderr == "", done.stderr


def test_the_live_trading_example_asks_for_its_settings():
    done = run_example(script="live_trading.py", unset=("MANAGEMENT_API_URL", "ZORVANE_SECRET_ID",
                                                       "ZORVANE_ACCESS_TOKEN"), timeout=60)
    assert done.returncode != 0
    assert "Set MANAGEMENT_API_URL, ZORVANE_SECRET_ID, ZORVANE_ACCESS_TOKEN" in done.stderr
