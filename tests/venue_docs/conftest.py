"""Session fixtures of the venue-docs checks: the fake Bybit, the fake Zoomex, the fake KuCoin,
the fake Paradigm, the fake Binance COIN-M, the fake OKX, the fake Gate.io, the fake management service and the
fake Tardis Machine start once per
process, before the engine is imported, since the engine reads
ZORVANE_HOST_OVERRIDES and SSL_CERT_FILE from the environment."""

import os
import sys
from pathlib import Path

import pytest

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

# The module of the test command's tree unless ZORVANE_BUILD names another build's bindings/python.
BUILD = Path(os.environ.get("ZORVANE_BUILD") or HERE.parents[1] / "build" / "test" / "bindings" / "python").resolve()

_started = {}


def _start_all():
    if _started:
        return _started
    from common import engine_environment
    from fake_bybit import FakeBybit
    from fake_management import FakeManagement
    from fake_tardis import FakeTardis
    from fake_kucoin import FakeKucoin
    from fake_zoomex import FakeZoomex
    from fake_paradigm import FakeParadigm
    from fake_binance_coinm import FakeBinanceCoinm
    from fake_okx import FakeOkx
    from fake_gateio import FakeGateio
    bybit = FakeBybit()
    zoomex = FakeZoomex()
    kucoin = FakeKucoin()
    paradigm = FakeParadigm()
    coinm, okx, gateio = FakeBinanceCoinm(), FakeOkx(), FakeGateio()
    mgmt, tardis = FakeManagement(), FakeTardis()
    engine_environment({**bybit.hosts(), **zoomex.hosts(), **kucoin.hosts(), **paradigm.hosts(),
                        **coinm.hosts(), **okx.hosts(), **gateio.hosts()})
    os.environ["MANAGEMENT_API_URL"] = mgmt.url
    os.environ["TARDIS_MACHINE_WS_URL"] = tardis.url
    # A Live (mainnet) run serves the copy-trade API (default 0.0.0.0:8000): keep it on loopback,
    # on a port the server takes itself (a port probed here could be taken by another worker's
    # connection before the run binds it).
    os.environ["ZORVANE_COPY_TRADE_ADDRESS"] = "127.0.0.1:0"
    sys.path.insert(0, str(BUILD))
    # The engine reads a logger's level once, at its first record under that target: every engine
    # target logs at DEBUG from the start, so that the credential check sees every line whatever ran
    # before it (pytest.ini keeps the captured output at WARNING).
    import logging
    for name in ("zorvane", "vx_core", "vx_exchanges", "market_collector"):
        logging.getLogger(name).setLevel(logging.DEBUG)
    _started.update(bybit=bybit, zoomex=zoomex, kucoin=kucoin, paradigm=paradigm, coinm=coinm, okx=okx, gateio=gateio, mgmt=mgmt, tardis=tardis)
    return _started


@pytest.fixture(scope="session")
def fakes():
    return _start_all()


def _fake(name: str, fresh: str | None):
    """The fixture of one session fake, with its account state made fresh (by its `fresh` method) first."""
    @pytest.fixture(name=name)
    def fixture(fakes):
        if fresh is not None:
            getattr(fakes[name], fresh)()
        return fakes[name]
    return fixture


bybit = _fake("bybit", "reset")
zoomex = _fake("zoomex", "reset")
kucoin = _fake("kucoin", "clear")
paradigm = _fake("paradigm", "clear")
coinm = _fake("coinm", "reset")
okx = _fake("okx", "reset")
gateio = _fake("gateio", "reset")
mgmt = _fake("mgmt", None)
tardis = _fake("tardis", None)
