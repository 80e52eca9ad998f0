"""What the run scenarios share: each runs in a fresh interpreter (the engine
reads its environment once), reports one JSON value on a line of its own, and
builds its strategy on `Base`."""

from __future__ import annotations

import json
import os
import signal
import subprocess
import sys
import textwrap
import time
from pathlib import Path

REPO = Path(__file__).resolve().parents[1]


# What a scenario that serves its own fakes leaves out of the environment it
# inherits: it points the engine at them itself. A Live run's copy-trade
# server listens on a free loopback port (by default it takes 0.0.0.0:8000,
# which a run in another process may hold).
OWN_FAKES = {"TARDIS_MACHINE_WS_URL": None, "MANAGEMENT_API_URL": None, "ZORVANE_HOST_OVERRIDES": None,
             "ZORVANE_COPY_TRADE_ADDRESS": "127.0.0.1:0"}


# The start of a live scenario's code: the models, the scenario tools, the
# fake Bybit as the history source, reconnections after 20 ms (doubling up
# to 100 ms), and `live_config(mode, exchange)`: BTC/USDT in one-minute bars,
# a capital of 1000, orders of 0.01 BTC, the stored secret "s" under "tok".
LIVE_PRELUDE = """
import asyncio
from zorvane.models import *
from offline_exchange import bybit_environment
from tests.fakes.bybit import FakeBybit
from tests.scenarios import (Trading, hosts_environment, interrupt, report, sessions_on, start_live_fakes,
                             start_live_run, wait_for)

import zorvane
zorvane._set_stream_reconnect(20, 100, 5000)

def live_config(mode, exchange):
    return RuntimeConfig(mode, DatahubConfig(), Symbol("BTC", "USDT"), exchange, [Interval.OneMinute], 0.0005, 1.0,
                         1000.0, OrderSize(OrderSizeUnit.Base, 0.01), candle_length=5, secret_id="s",
                         access_token="tok")
"""


def report(value) -> None:
    print("RESULT " + json.dumps(value), flush=True)


def python_ctrl_c_works() -> bool:
    """Whether Ctrl-C (SIGINT) reaches Python as KeyboardInterrupt."""
    try:
        os.kill(os.getpid(), signal.SIGINT)
        time.sleep(1)
        return False
    except KeyboardInterrupt:
        return True


async def wait_for(predicate, timeout: float = 20.0) -> None:
    """Polls `predicate` every 20 ms until it holds; TimeoutError after
    `timeout` seconds."""
    import asyncio

    deadline = asyncio.get_running_loop().time() + timeout
    while not predicate():
        if asyncio.get_running_loop().time() > deadline:
            raise TimeoutError("the run did not get there in time")
        await asyncio.sleep(0.02)


async def interrupt(running):
    """Ctrl-C, as a user stops a live run; the run must end within a few
    seconds: what it ended with."""
    import asyncio

    os.kill(os.getpid(), signal.SIGINT)
    return await asyncio.wait_for(running, 10)


async def start_live_run(strategy, config, tardis):
    """Connects and starts a run on the fakes and gives it a first price from
    a bar: the running run's task, once the strategy saw its first candle."""
    import asyncio

    from zorvane.runtime import Runtime

    run = await Runtime.connect(config, strategy)
    running = asyncio.ensure_future(run.start())
    await tardis.wait_open(timeout=20)
    await tardis.send_bars([bar_in_progress(30000.0)])
    await wait_for(lambda: strategy.candles > 0)
    return running


def sessions_on(fake, path: str) -> list[dict]:
    """The fake's stream sessions on `path`."""
    state = fake.venue.command({"cmd": "stream_state"})
    return [s for s in state["sessions"] if s["path"] == path]


async def while_stream_down(fake, path: str, sessions, command: dict) -> dict:
    """Takes the fake's stream at `path` down for a second and gives the
    fake `command` while nobody can tell the run; waits until the run is back
    on one of `sessions()` (those that follow its orders) it did not hold
    before: the fake's answer to the command."""
    first = [s["conn_id"] for s in sessions()]
    fake.venue.command({"cmd": "stream_outage", "path": path, "seconds": 1.0})
    await wait_for(lambda: not sessions_on(fake, path))
    answer = fake.venue.command(command)
    await wait_for(lambda: any(s["conn_id"] not in first for s in sessions()), timeout=20)
    return answer


class Base:
    """Every handler, doing nothing: a missing one would end the run."""

    async def on_init(self, trader): pass
    async def on_candle_closed(self, trader, candle, candles): pass
    async def on_order_update(self, trader, update): pass
    async def on_backtest_complete(self, trader, performance): pass
    async def on_opened_trade(self, trader, trade): pass
    async def on_closed_trade(self, trader, trade): pass
    async def on_market_update(self, trader, first, second): pass
    async def on_copy_trade_update(self, trader, update): pass


def run_scenario(prelude: str, body: str, env: dict[str, str | None]) -> dict:
    """Runs prelude + body in a fresh interpreter with `env` added (None: left
    out); the value it reported last. Fails with its output when it fails or
    reports nothing."""
    # A scenario that sends itself Ctrl-C shows what reaches Python: it starts
    # with Python's own handler, even where the test command was started as a
    # background job (a shell starts those with SIGINT ignored).
    code = "import signal\nsignal.signal(signal.SIGINT, signal.default_int_handler)\n" + prelude + \
        textwrap.dedent(body)
    full_env = dict(os.environ)
    for key, value in env.items():
        if value is None:
            full_env.pop(key, None)
        else:
            full_env[key] = value
    full_env["PYTHONPATH"] = os.pathsep.join(filter(None, [str(REPO), *sys.path, full_env.get("PYTHONPATH")]))
    result = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=120,
                            env=full_env, cwd=REPO)
    lines = [line for line in result.stdout.splitlines() if line.startswith("RESULT ")]
    assert result.returncode == 0 and lines, result.stdout + result.stderr
    return json.loads(lines[-1][len("RESULT "):])


def bar_in_progress(close: float, minutes_ahead: int = 0) -> dict:
    """A one-minute trade bar of the fake Tardis Machine for the minute now
    running (or one `minutes_ahead` of it), closing at `close`."""
    import datetime

    def iso_ms(stamp: int) -> str:
        moment = datetime.datetime.fromtimestamp(stamp / 1000, datetime.timezone.utc)
        return moment.isoformat(timespec="milliseconds").replace("+00:00", "Z")

    stamp = int(datetime.datetime.now(datetime.timezone.utc).timestamp() * 1000)
    start = stamp - stamp % 60_000 + minutes_ahead * 60_000
    return {"openTimestamp": iso_ms(start), "closeTimestamp": iso_ms(start + 60_000), "close": close, "volume": 1.0}


class Trading(Base):
    """Keeps the trader of on_init to act on the run from the scenario, and
    records what the run hands to the handlers."""

    def __init__(self):
        self.trader = None
        self.candles = 0
        self.updates = []
        self.opened = []
        self.closed = []

    async def on_init(self, trader):
        self.trader = trader

    async def on_candle_closed(self, trader, candle, candles):
        self.candles += 1

    async def on_order_update(self, trader, update):
        self.updates.append({"cid": update.client_order_id, "status": str(update.status).strip('"'),
                             "filled": update.filled_size, "price": update.price})

    async def on_opened_trade(self, trader, trade):
        self.opened.append({"id": trade.id, "quantity": trade.quantity, "price": trade.entry_price})

    async def on_closed_trade(self, trader, trade):
        self.closed.append({"id": trade.id, "quantity": trade.quantity, "entry": trade.entry_price,
                            "exit": trade.exit_price})

    def statuses(self, cid):
        return [u["status"] for u in self.updates if u["cid"] == cid]

    def open_orders(self) -> list[str]:
        """The client ids of the orders the run was last told are still open, sorted."""
        ended = {"filled", "cancelled", "rejected", "partially_filled_cancelled", "deactivated"}
        last = {u["cid"]: u["status"] for u in self.updates}
        return sorted(cid for cid, status in last.items() if status not in ended)

    def booked(self, trades) -> float:
        """The quantity of `trades` (self.opened or self.closed)."""
        return sum(t["quantity"] for t in trades)

    async def resting_entry(self, price: float = 29900.0):
        """Places the entry "e1" of 0.01 as a limit buy at `price` and waits
        until the run saw it created: the entry."""
        from zorvane.models import OrderParams, OrderSide

        entry = await self.trader.entry(OrderParams("e1", OrderSide.Buy, 0.01, limit=price))
        await wait_for(lambda: "created" in self.statuses(entry.client_order_id))
        return entry

    async def fill_while_stream_down(self, fake, path: str, sessions, fill: dict, held: float = 0.01) -> dict:
        """Takes the fake's stream at `path` down for a second and fills the
        entry there (the fake's "fill_order" command with `fill`) while
        nobody can tell the run; waits until the run is back on one of
        `sessions()` (those that follow its orders) it did not hold before
        and has booked the fill, `held` of it (less where the venue took its
        fee from the coins bought): the fake's answer to the fill."""
        filled = await while_stream_down(fake, path, sessions, {"cmd": "fill_order", **fill})
        await wait_for(lambda: self.booked(self.opened) >= held - 1e-9, timeout=20)
        return filled

    async def close_entry(self, quantity: float = 0.01):
        """Closes `quantity` of the entry and waits until the run booked the
        close and what follows it settled."""
        import asyncio

        from zorvane.models import OrderSize, OrderSizeUnit

        await self.trader.close("e1", OrderSize(OrderSizeUnit.Base, quantity))
        await wait_for(lambda: self.booked(self.closed) >= quantity - 1e-9)
        await asyncio.sleep(0.3)


async def entry_outcome(trader, params) -> dict:
    """Places the entry `params`: {"cid": its client order id}, or {"error":
    the text it raised}."""
    try:
        return {"cid": (await trader.entry(params)).client_order_id}
    except Exception as error:  # the run's refusal reaches the handler as an exception
        return {"error": str(error)}


async def books_against_venue(strategy, trader, running, venue_orders, venue_position, **counts) -> dict:
    """Once a second booking of anything would be in: what the venue holds
    (`venue_orders()`, `venue_position()`) and what the books hold (the
    orders the run was last told are open, long less short) as
    "venue_orders", "venue", "books_orders" and "books", the trades booked,
    each of `counts` (name: a function of nothing), and, after Ctrl-C, what
    the run ended with ("outcome")."""
    import asyncio

    await asyncio.sleep(0.5)
    held = await trader.position()
    end = {"venue_orders": venue_orders(), "books_orders": strategy.open_orders(), "venue": venue_position(),
           "books": held.long.quantity - held.short.quantity, "opened": strategy.opened, "closed": strategy.closed,
           **{name: count() for name, count in counts.items()}}
    end["outcome"] = repr(await interrupt(running))
    return end


def assert_books_equal_the_venue(end: dict, orders: list, position: float) -> None:
    """What `books_against_venue` found: the run ended cleanly, the venue
    and the books hold `orders` (client ids) and count `position`."""
    import pytest

    assert end["outcome"] == "None", end
    assert end["venue_orders"] == end["books_orders"] == sorted(orders), end
    assert end["venue"] == pytest.approx(end["books"], abs=1e-12), end
    assert end["books"] == pytest.approx(position, abs=1e-12), end


async def cancel_of_nothing(trader, fake, name: str, is_cancel) -> dict:
    """Cancels strategy order `name` where the books should hold nothing of
    it: the refusal's text (None if the cancel went through) and the paths
    of the fake's requests sent meanwhile that `is_cancel(request)` takes
    for cancels (none are expected)."""
    sent = len(fake.requests)
    try:
        await trader.cancel(name)
        refusal = None
    except Exception as error:
        refusal = str(error)
    return {"refusal": refusal, "cancels": [r.path for r in fake.requests[sent:] if is_cancel(r)]}


class Books(Trading):
    """Trading that also records what on_market_update is told, and reads
    the run's books."""

    def __init__(self):
        super().__init__()
        self.marks = []
        self.bars = 0

    async def on_market_update(self, trader, first, second):
        self.marks.append({"equity": first.value, "available": second.value})

    async def mark(self, tardis, price: float) -> None:
        """A bar of the next minute closing at `price`; waits until the run
        told on_market_update of it."""
        self.bars += 1
        told = len(self.marks)
        await tardis.send_bars([bar_in_progress(price, self.bars)])
        await wait_for(lambda: len(self.marks) > told)

    async def balances(self) -> dict:
        """The run's wallet and available balance, equity and net profit."""
        performance = await self.trader.performance()
        return {"wallet": await self.trader.get_current_wallet_balance(),
                "available": await self.trader.get_current_available_balance(),
                "equity": await self.trader.get_current_equity(), "net_profit": performance.net_profit}


def hosts_environment(hosts):
    """The `environment(port, ca_file)` of `start_live_fakes` for a venue
    whose `hosts` all go to its fake."""

    def environment(port: int, ca_file) -> dict[str, str]:
        return {"ZORVANE_HOST_OVERRIDES": ",".join(f"{host}=127.0.0.1:{port}" for host in hosts),
                "SSL_CERT_FILE": str(ca_file)}

    return environment


async def start_live_fakes(venue, exchange: str, environment, history=None, network: str = "testnet", **secret):
    """The fake exchange `venue` (over TLS on loopback), the fake Tardis
    Machine and the fake management service holding the secret "s" of
    `exchange` ("binance_linear") on `network` ("testnet" or "mainnet"), with
    `secret`'s further fields (an API passphrase), with the engine pointed at them:
    `environment(port, ca_file)` gives the exchange's variables. A run whose
    exchange is not the history source's (Bybit) names that one's fake and
    environment as `history`. The engine reads its settings at its first
    use: call before connect. The exchange's fake, the Tardis Machine and
    the management service."""
    import tempfile

    from tests.fakes.harness import FakeServer
    from tests.fakes.management import FakeManagement, exchange_secret
    from tests.fakes.tardis_machine import FakeTardisMachine

    served = [(FakeServer(venue), environment)] + ([(FakeServer(history[0]), history[1])] if history else [])
    ports = [await server.start() for server, _ in served]
    tardis = FakeTardisMachine()
    await tardis.start()
    bundle = Path(tempfile.mkdtemp()) / "ca.pem"
    bundle.write_bytes(b"".join(server.ca.cert_pem.bytes() for server, _ in served) + tardis.ca.cert_pem.bytes())
    overrides = []
    for (_, settings_of), port in zip(served, ports):
        settings = settings_of(port, bundle)
        overrides.append(settings.pop("ZORVANE_HOST_OVERRIDES"))
        os.environ.update(settings)
    os.environ["ZORVANE_HOST_OVERRIDES"] = ",".join(overrides)
    os.environ["TARDIS_MACHINE_WS_URL"] = tardis.base_url
    management = FakeManagement()
    management.store("tok", exchange_secret("s", exchange, network, "test-key", "test-secret", **secret))
    management.start()
    os.environ["MANAGEMENT_API_URL"] = management.url
    return served[0][0], tardis, management
