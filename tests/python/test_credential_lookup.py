"""Live and LiveTestnet runs fetch their exchange credentials from the
management service: Runtime.connect against the fake service (a real gRPC
server on loopback) with the user's access token."""

import logging

import grpc
import pytest

from tests.fakes.management import FakeManagement, exchange_secret
from tests.ports import unused_port
from tests.scenarios import Base, run_scenario, wait_for
from zorvane.models import DatahubConfig, Exchange, Interval, OrderSize, OrderSizeUnit, RuntimeConfig, RuntimeMode, Symbol
from zorvane.runtime import Runtime

TOKEN = "user-token-7c1f"
API_KEY = "key-2f9a61"
API_SECRET = "secret-b04e7d"
CREATE = "Failed to create a runtime: "


def live_config(mode=RuntimeMode.Live, secret_id="bybit-main", token=TOKEN):
    return RuntimeConfig(mode, DatahubConfig(), Symbol("BTC", "USDT"), Exchange.BybitLinear, [Interval.OneMinute],
                         0.00055, 1.0, 1000.0, OrderSize(OrderSizeUnit.Base, 0.01), candle_length=5,
                         secret_id=secret_id, access_token=token)


@pytest.fixture
def management(monkeypatch):
    fake = FakeManagement()
    fake.store(TOKEN,
               {"id": "bybit-main", "values": {"type": "note", "data": {"text": "not credentials"}}},
               exchange_secret("other", "bybit_linear", "mainnet", "k0", "s0"),
               exchange_secret("bybit-main", "binance_spot", "mainnet", API_KEY, API_SECRET),
               exchange_secret("bybit-main", "bybit_linear", "testnet", API_KEY, API_SECRET),
               exchange_secret("Bybit-Main", "bybit_linear", "mainnet", API_KEY, API_SECRET),
               exchange_secret("bybit-main", "bybit_linear", "mainnet", API_KEY, API_SECRET))
    fake.start()
    monkeypatch.setenv("MANAGEMENT_API_URL", fake.url)
    yield fake
    fake.stop()


async def connect_error(config):
    with pytest.raises(Exception) as raised:
        await Runtime.connect(config, Base())
    message = str(raised.value)
    assert message.startswith(CREATE)
    return message[len(CREATE):]


async def logged_error(caplog, message, timeout=5.0):
    """Whether `message` is logged as an error. Records reach logging off the
    engine's threads, so they may come shortly after the failure they tell."""
    try:
        await wait_for(lambda: message in [r.getMessage() for r in caplog.records if r.levelno == logging.ERROR],
                       timeout)
    except TimeoutError:
        return False
    return True


def all_log_text(caplog):
    return "\n".join(record.getMessage() for record in caplog.records)


@pytest.mark.parametrize("mode, secret_id, message", [
    (RuntimeMode.Live, "missing", "Secret for BybitLinear (Mainnet) was not registered"),
    (RuntimeMode.Live, " bybit-main", "Secret for BybitLinear (Mainnet) was not registered"),
    (RuntimeMode.LiveTestnet, "other", "Secret for BybitLinear (Testnet) was not registered"),
])
async def test_a_secret_not_stored_for_the_exchange_and_environment_is_refused(management, mode, secret_id, message,
                                                                               caplog):
    assert await connect_error(live_config(mode, secret_id)) == message
    assert await logged_error(caplog, message)
    assert management.calls == 1


async def test_an_empty_store_is_not_registered(management):
    management.store("empty-user")
    assert await connect_error(live_config(token="empty-user")) == "Secret for BybitLinear (Mainnet) was not registered"


async def test_the_address_must_be_set_in_the_environment(management, monkeypatch):
    monkeypatch.delenv("MANAGEMENT_API_URL")
    assert await connect_error(live_config()) == \
        "`MANAGEMENT_API_URL` must be defined in the environment for using Trader"
    assert management.calls == 0


async def test_failed_calls_name_the_status_never_the_token(management):
    message = await connect_error(live_config(token="unknown-token-93"))
    assert message.startswith("Failed to fetch secrets from management api: ")
    assert "invalid access token" in message and "unknown-token-93" not in message

    # A token that cannot go into a header is refused before anything is sent.
    message = await connect_error(live_config(token="line\nfeed-token"))
    assert message.startswith("Failed to fetch secrets from management api: ")
    assert "Failed to parse metadata" in message and "feed-token" not in message
    assert management.calls == 1

    management.fail_with(grpc.StatusCode.UNAVAILABLE, "store is down")
    message = await connect_error(live_config())
    assert message.startswith("Failed to fetch secrets from management api: ") and "store is down" in message


@pytest.mark.parametrize("url, part", [
    # A port nobody listens on, picked when the test runs.
    ("http://127.0.0.1:{unused}", "could not connect"),
    # The token would cross the network in clear.
    ("http://10.1.2.3:50051", "refusing plain http://"),
    ("ftp://127.0.0.1:21", "unsupported scheme"),
])
async def test_unreachable_or_unsafe_addresses_fail_to_connect(monkeypatch, url, part, caplog):
    monkeypatch.setenv("MANAGEMENT_API_URL", url.format(unused=unused_port()))
    message = await connect_error(live_config())
    assert message.startswith("Failed connecting to management api: ") and part in message
    assert TOKEN not in message
    assert await logged_error(caplog, message)
    assert TOKEN not in all_log_text(caplog)


SCENARIO = """
import asyncio, logging, os
from zorvane.models import *
from zorvane.runtime import Runtime
from tests.fakes.management import FakeManagement, exchange_secret
from tests.ports import unused_port
from tests.scenarios import Base, report

class Lines(logging.Handler):
    def __init__(self):
        super().__init__(logging.INFO)
        self.lines = []
    def emit(self, record):
        self.lines.append(record.getMessage())

async def main():
    lines = Lines()
    logging.getLogger().addHandler(lines)
    logging.getLogger().setLevel(logging.INFO)
    fake = FakeManagement()
    fake.store("tok", exchange_secret("s", "bybit_linear", "testnet", "test-key", "test-secret"))
    fake.start()
    os.environ["MANAGEMENT_API_URL"] = fake.url
    outcome = []
    for capital in (9500.01, 9500.0):
        config = RuntimeConfig(RuntimeMode.LiveTestnet, DatahubConfig(), Symbol("BTC", "USDT"), Exchange.BybitLinear,
                               [Interval.OneMinute], 0.00055, 1.0, capital, OrderSize(OrderSizeUnit.Base, 0.01),
                               candle_length=5, secret_id="s", access_token="tok")
        try:
            await Runtime.connect(config, Base())
            outcome.append("connected")
        except Exception as error:
            outcome.append(str(error))
    fake.stop()
    report({"outcome": outcome, "lines": lines.lines, "authorizations": fake.authorizations})

asyncio.run(main())
"""


def test_a_live_run_finds_its_secret_and_needs_the_initial_capital_on_the_account(fake_bybit):
    # The fake account holds 9,500 USDT available.
    result = run_scenario(SCENARIO, "", fake_bybit)
    outcome, lines = result["outcome"], result["lines"]
    assert result["authorizations"] == ["Token tok", "Token tok"]
    assert [line for line in lines if line.startswith("Found an exchange secret")] == \
        ["Found an exchange secret with id s for bybit_linear (testnet)"] * 2
    assert not [line for line in lines if "test-secret" in line or "tok" in line.split()]
    assert outcome[0] == (CREATE + "Insufficient balance: specified initial capital of 9500.01 but only has 9500 "
                          "on bybit_linear")
    assert outcome[1] == "connected"
