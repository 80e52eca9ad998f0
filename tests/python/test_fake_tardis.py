"""The fake Tardis Machine itself: what it records, the bars it fills in, its
closes and refusals, and its process mode. The C++ feed tests and the Paper
runs rely on all of these."""

import json
import subprocess
import sys
from pathlib import Path
from urllib.parse import quote

import pytest
from websockets.asyncio.client import connect
from websockets.exceptions import ConnectionClosed, InvalidStatus

REPO = Path(__file__).resolve().parents[2]
if str(REPO) not in sys.path:
    sys.path.insert(0, str(REPO))

from tests.fakes.tardis_machine import FakeTardisMachine  # noqa: E402

OPTIONS = [
    {"exchange": "bybit", "symbols": ["BTCUSDT"], "dataTypes": ["trade_bar_1m"]},
    {"exchange": "bybit", "symbols": ["BTCUSDT"], "dataTypes": ["trade_bar_5m"]},
]


@pytest.fixture
async def fake():
    server = FakeTardisMachine()
    await server.start()
    try:
        yield server
    finally:
        await server.stop()


def stream_url(fake, options=OPTIONS) -> str:
    return f"{fake.base_url}/ws-stream-normalized?options={quote(json.dumps(options, separators=(',', ':')))}"


async def test_records_options_and_fills_bars_from_them(fake):
    async with connect(stream_url(fake), ssl=fake.client_ssl_context()) as ws:
        await fake.wait_open()
        reply = await fake.command({"cmd": "bars", "bars": [{}, {"name": "trade_bar_5m", "trades": 7}]})
        assert reply == {"ok": True, "sent": 1}
        first = json.loads(await ws.recv())
        second = json.loads(await ws.recv())

    recorded = (await fake.command({"cmd": "connections"}))["connections"]
    assert [c["options"] for c in recorded] == [OPTIONS]
    assert recorded[0]["path"] == "/ws-stream-normalized"

    assert first["type"] == "trade_bar"
    assert (first["exchange"], first["symbol"], first["name"], first["interval"]) == (
        "bybit", "BTCUSDT", "trade_bar_1m", 60_000)
    assert (second["name"], second["interval"], second["trades"]) == ("trade_bar_5m", 300_000, 7)
    for key in ("open", "high", "low", "close", "volume", "buyVolume", "sellVolume", "vwap", "openTimestamp",
                "closeTimestamp", "timestamp", "localTimestamp"):
        assert key in first, key


@pytest.mark.parametrize(
    ("command", "code", "reason"),
    [
        ({"cmd": "close", "code": 1001, "reason": "maintenance"}, 1001, "maintenance"),
        ({"cmd": "close"}, 1005, ""),  # a close frame without a code
    ],
)
async def test_close_frames(fake, command, code, reason):
    async with connect(stream_url(fake), ssl=fake.client_ssl_context()) as ws:
        await fake.wait_open()
        assert (await fake.command(command))["closed"] == 1
        with pytest.raises(ConnectionClosed) as closed:
            await ws.recv()
    assert closed.value.rcvd is not None
    assert (closed.value.rcvd.code, closed.value.rcvd.reason) == (code, reason)


async def test_scripts_apply_to_the_next_connections_only(fake):
    await fake.command({"cmd": "script", "on_connect": "reject", "status": 400, "reason": "bad options"})
    await fake.command({"cmd": "script", "on_connect": "close", "code": 1000, "reason": "again"})
    with pytest.raises(InvalidStatus) as refused:
        async with connect(stream_url(fake), ssl=fake.client_ssl_context()):
            pass
    assert refused.value.response.status_code == 400
    assert refused.value.response.body == b"bad options"

    async with connect(stream_url(fake), ssl=fake.client_ssl_context()) as ws:
        with pytest.raises(ConnectionClosed) as closed:
            await ws.recv()
    assert closed.value.rcvd.reason == "again"

    async with connect(stream_url(fake), ssl=fake.client_ssl_context()) as ws:
        await fake.wait_open()
        await fake.command({"cmd": "raw", "text": '{"type":"trade","symbol":"BTCUSDT"}'})
        assert json.loads(await ws.recv()) == {"type": "trade", "symbol": "BTCUSDT"}


async def test_refuses_other_paths_and_missing_options(fake):
    for url in (f"{fake.base_url}/ws-stream-normalized", f"{fake.base_url}/other?options=[]"):
        with pytest.raises(InvalidStatus):
            async with connect(url, ssl=fake.client_ssl_context()):
                pass


async def test_plain_mode_serves_ws():
    fake = FakeTardisMachine(plain=True)
    await fake.start()
    try:
        assert fake.base_url.startswith("ws://")
        async with connect(stream_url(fake)) as ws:
            await fake.wait_open()
            await fake.command({"cmd": "bars", "bars": [{"trades": 3}]})
            assert json.loads(await ws.recv())["trades"] == 3
    finally:
        await fake.stop()


def test_process_mode_prints_ready_and_answers_commands(tmp_path):
    ca = tmp_path / "ca.pem"
    process = subprocess.Popen([sys.executable, "-m", "tests.fakes.tardis_machine", "--port", "0", "--ca-out",
                                str(ca)], cwd=REPO, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    try:
        ready = json.loads(process.stdout.readline())
        assert ready["ready"] is True and ready["port"] > 0
        assert ca.read_text().startswith("-----BEGIN CERTIFICATE-----")
        process.stdin.write(json.dumps({"cmd": "connections"}) + "\n")
        process.stdin.flush()
        assert json.loads(process.stdout.readline()) == {"ok": True, "connections": []}
        process.stdin.write(json.dumps({"cmd": "nonsense"}) + "\n")
        process.stdin.flush()
        assert json.loads(process.stdout.readline())["ok"] is False
    finally:
        process.stdin.close()
        assert process.wait(timeout=10) == 0
