"""zorvane.datahub.Datahub as a user drives it: choosing a source with
connect, candles from a CSV file and from the (fake) exchange, the argument
checks made at the call, and trades."""

import asyncio
import datetime
import json
import os
import re
import sys
import textwrap
from pathlib import Path

import pytest

from zorvane import models
from zorvane.datahub import Datahub

REPO = Path(__file__).resolve().parents[2]
if str(REPO) not in sys.path:
    sys.path.insert(0, str(REPO))

from tests.fakes.bybit import make_server  # noqa: E402

UTC = datetime.timezone.utc
T = datetime.datetime(2024, 1, 1, tzinfo=UTC)
T_MS = 1_704_067_200_000
HOUR_MS = 3_600_000
USE_CONNECT = "call the 'connect' static method to initialise this class, the constructor is not meant to be used."
BTC = models.Symbol("BTC", "USDT")


def hourly_rows(count: int) -> str:
    return "".join(f"{T_MS + i * HOUR_MS},{100 + i},{101 + i},{99 + i},{100.5 + i},{7.5 + i},"
                   f"{T_MS + (i + 1) * HOUR_MS - 1},750.0,{40 + i}\n" for i in range(count))


@pytest.fixture
def kline_file(tmp_path):
    path = tmp_path / "klines.csv"
    path.write_text(hourly_rows(3))
    return str(path)


# ---- the class ---------------------------------------------------------------


def test_calling_the_class_is_refused():
    with pytest.raises(Exception) as raised:
        Datahub()
    assert type(raised.value) is Exception
    assert str(raised.value) == USE_CONNECT
    with pytest.raises(TypeError):
        Datahub("kline.csv")
    with pytest.raises(TypeError):
        Datahub(kline_path="kline.csv")


def test_class_shape():
    import zorvane.datahub

    assert zorvane.datahub.__all__ == ["Datahub"]
    assert Datahub.__doc__ is None
    assert Datahub.connect.__text_signature__ == "(url=..., kline_path=..., trade_path=...)"
    assert Datahub.candle.__text_signature__ == "($self, symbol, interval, exchange, start_time, end_time)"
    assert Datahub.trade.__text_signature__ == "($self, symbol, side, exchange)"


def test_stub_names_the_same_methods_and_parameters():
    import ast
    import inspect

    stub = REPO / "bindings" / "python" / "stubs" / "zorvane-stubs" / "datahub.pyi"
    tree = ast.parse(stub.read_text())
    node = next(item for item in tree.body if isinstance(item, ast.ClassDef) and item.name == "Datahub")
    methods = {item.name: [a.arg for a in item.args.args] for item in node.body if isinstance(item, ast.FunctionDef)}
    assert list(methods) == ["connect", "candle", "trade"]
    for name, parameters in methods.items():
        runtime = list(inspect.signature(getattr(Datahub, name)).parameters)
        assert parameters == runtime, name


def test_connect_outside_a_running_loop_raises_at_once():
    with pytest.raises(RuntimeError):
        Datahub.connect()


# ---- connect -----------------------------------------------------------------


@pytest.mark.parametrize("arguments", [
    {},
    {"url": None, "kline_path": None, "trade_path": None},
    {"kline_path": "missing.csv"},
    {"trade_path": "missing.csv"},
    {"kline_path": ""},
], ids=["nothing", "all None", "candle file", "trade file", "empty path"])
async def test_connect_accepts_one_source(arguments):
    assert isinstance(await Datahub.connect(**arguments), Datahub)


@pytest.mark.parametrize("arguments, message", [
    ({"url": "http://db"}, "Clickhouse feature not enabled."),
    ({"url": ""}, "Clickhouse feature not enabled."),
    ({"url": "http://db", "kline_path": "k.csv"}, "Unsupported values"),
    ({"url": "http://db", "trade_path": "t.csv"}, "Unsupported values"),
    ({"url": "http://db", "kline_path": "k.csv", "trade_path": "t.csv"}, "Unsupported values"),
    ({"kline_path": "k.csv", "trade_path": "t.csv"}, "Unsupported values"),
    ({"kline_path": "", "trade_path": ""}, "Unsupported values"),
])
async def test_connect_refuses_other_mixes_when_awaited(arguments, message):
    future = Datahub.connect(**arguments)  # no error yet: it comes with the awaitable
    with pytest.raises(Exception) as raised:
        await future
    assert type(raised.value) is Exception
    assert str(raised.value) == message


async def test_connect_takes_its_arguments_by_position():
    datahub = await Datahub.connect(None, None, "trade.csv")
    with pytest.raises(Exception, match="`kline_path` was not provided when constructing DatahubCSV"):
        await datahub.candle(BTC, models.Interval.OneHour, models.Exchange.BybitLinear, T, T)


@pytest.mark.parametrize("arguments, error, message", [
    ({"url": 1}, TypeError, "argument 'url'"),
    ({"url": Path("db")}, TypeError, "argument 'url'"),
    ({"kline_path": 1}, TypeError, "argument 'kline_path': expected str, bytes or os.PathLike object, not int"),
    ({"trade_path": 2.5}, TypeError, "argument 'trade_path'"),
    ({"kline_path": "k\0.csv"}, ValueError, "`kline_path` is not a usable path: embedded null"),
])
def test_connect_argument_types_are_checked_at_the_call(arguments, error, message):
    with pytest.raises(error, match=message):
        Datahub.connect(**arguments)


async def test_connect_takes_a_path_like_as_well_as_its_text(kline_file, tmp_path):
    candles = []
    for given in (kline_file, Path(kline_file), kline_file.encode()):
        datahub = await Datahub.connect(kline_path=given)
        candles.append(repr(await datahub.candle(BTC, models.Interval.OneHour, models.Exchange.OkxSpot, T,
                                                 T + datetime.timedelta(hours=3))))
    assert len(candles[0]) > 2 and candles[1] == candles[0] and candles[2] == candles[0]
    trade_file = tmp_path / "trades.csv"
    trade_file.write_text("101,42000.5,0.25,1704067200000\n")
    trades = []
    for given in (str(trade_file), trade_file):
        datahub = await Datahub.connect(trade_path=given)
        trades.append(repr(await datahub.trade(BTC, models.OrderSide.Sell, models.Exchange.BinanceLinear)))
    assert trades[1] == trades[0]


# ---- candles from a CSV file ---------------------------------------------------


async def test_candles_from_a_csv_file(kline_file):
    datahub = await Datahub.connect(kline_path=kline_file)
    candles = await datahub.candle(BTC, models.Interval.OneHour, models.Exchange.OkxSpot, T,
                                   T + datetime.timedelta(hours=3))
    assert isinstance(candles, list) and len(candles) == 3
    assert all(type(candle) is models.Candle for candle in candles)
    first = candles[0]
    assert first.start_time == T
    assert first.end_time == T + datetime.timedelta(hours=1, milliseconds=-1)
    assert (first.open, first.high, first.low, first.close, first.volume) == (100, 101, 99, 100.5, 7.5)
    assert first.trade_count == 40
    assert first.is_closed
    # Symbol, exchange and interval come from the call, not the file.
    assert (first.symbol.base, first.symbol.quote) == ("BTC", "USDT")
    assert first.exchange == models.Exchange.OkxSpot
    assert first.interval == models.Interval.OneHour
    assert [c.start_time for c in candles] == [T + datetime.timedelta(hours=i) for i in range(3)]

    # Keywords work the same, and each call reads the file afresh.
    again = await datahub.candle(symbol=BTC, interval=models.Interval.OneHour, exchange=models.Exchange.OkxSpot,
                                 start_time=T, end_time=T + datetime.timedelta(hours=3))
    assert repr(again) == repr(candles)


async def test_csv_range_mismatch_fails_with_the_sources_text(kline_file):
    datahub = await Datahub.connect(kline_path=kline_file)
    with pytest.raises(Exception) as raised:
        await datahub.candle(BTC, models.Interval.OneHour, models.Exchange.BybitLinear, T,
                             T + datetime.timedelta(hours=2))
    assert str(raised.value).startswith(
        "The first and last candle period do not match the start and end time period\n"
        "file_start_time: Single(2024-01-01T00:00:00Z), file_end_time: Single(2024-01-01T02:00:00Z)")


async def test_missing_candle_file_fails_only_when_asked_for_candles(tmp_path):
    missing = tmp_path / "nowhere.csv"
    datahub = await Datahub.connect(kline_path=str(missing))
    with pytest.raises(Exception, match=re.escape(f"{missing}: No such file or directory (os error 2)")):
        await datahub.candle(BTC, models.Interval.OneHour, models.Exchange.BybitLinear, T,
                             T + datetime.timedelta(hours=3))


# ---- argument checks of candle -----------------------------------------------------


@pytest.fixture
async def csv_datahub(kline_file):
    return await Datahub.connect(kline_path=kline_file)


@pytest.mark.parametrize("start, end", [
    (datetime.datetime(2024, 1, 1), T),
    (T, datetime.datetime(2024, 1, 1)),
    (T.astimezone(datetime.timezone(datetime.timedelta(hours=1))), T),
], ids=["naive start", "naive end", "another zone"])
async def test_candle_refuses_times_not_in_utc_at_the_call(csv_datahub, start, end):
    with pytest.raises(TypeError) as raised:
        csv_datahub.candle(BTC, models.Interval.OneHour, models.Exchange.BybitLinear, start, end)
    assert str(raised.value) == "Not datetime.timezone.utc"


@pytest.mark.parametrize("arguments, name", [
    ((("BTC", "USDT"), models.Interval.OneHour, models.Exchange.BybitLinear, T, T), "symbol"),
    ((BTC, 5, models.Exchange.BybitLinear, T, T), "interval"),
    ((BTC, models.Interval.OneHour, models.OrderSide.Buy, T, T), "exchange"),
    ((BTC, models.Interval.OneHour, models.Exchange.BybitLinear, "2024-01-01", 0), "start_time"),
    ((BTC, models.Interval.OneHour, models.Exchange.BybitLinear, T, datetime.date(2024, 1, 2)), "end_time"),
    ((BTC, models.Interval.OneHour, models.Exchange.BybitLinear, datetime.datetime(2024, 1, 1), None), "end_time"),
    ((None, models.Interval.OneHour, models.Exchange.BybitLinear, T, T), "symbol"),
])
async def test_candle_argument_types_name_the_parameter(csv_datahub, arguments, name):
    with pytest.raises(TypeError, match=f"^argument '{name}'"):
        csv_datahub.candle(*arguments)


async def test_candle_missing_or_extra_arguments(csv_datahub):
    with pytest.raises(TypeError, match="end_time"):
        csv_datahub.candle(BTC, models.Interval.OneHour, models.Exchange.BybitLinear, T)
    with pytest.raises(TypeError):
        csv_datahub.candle(BTC, models.Interval.OneHour, models.Exchange.BybitLinear, T, T, T)
    with pytest.raises(TypeError, match="'until'"):
        csv_datahub.candle(BTC, models.Interval.OneHour, models.Exchange.BybitLinear, T, until=T)


async def test_candle_refuses_times_the_engine_cannot_hold(csv_datahub):
    with pytest.raises(ValueError):
        csv_datahub.candle(BTC, models.Interval.OneHour, models.Exchange.BybitLinear, T,
                           datetime.datetime(2500, 1, 1, tzinfo=UTC))


# ---- trades --------------------------------------------------------------------


async def test_trades_from_a_csv_file(tmp_path):
    path = tmp_path / "trades.csv"
    path.write_text("101,42000.5,0.25,1704067200000\n102,42001,1.5,1704067200123\n")
    datahub = await Datahub.connect(trade_path=str(path))
    trades = await datahub.trade(BTC, models.OrderSide.Sell, models.Exchange.BinanceLinear)
    assert [type(trade) for trade in trades] == [models.Trade, models.Trade]
    assert [(t.id, t.price, t.quantity) for t in trades] == [("101", 42000.5, 0.25), ("102", 42001.0, 1.5)]
    assert all(t.side == models.OrderSide.Sell and t.exchange == models.Exchange.BinanceLinear for t in trades)
    assert (trades[0].symbol.base, trades[0].symbol.quote) == ("BTC", "USDT")
    assert [t.timestamp for t in trades] == [T, T + datetime.timedelta(milliseconds=123)]

    # By keyword as well.
    again = await datahub.trade(symbol=BTC, side=models.OrderSide.Sell, exchange=models.Exchange.BinanceLinear)
    assert repr(again) == repr(trades)


async def test_trade_file_edge_cases(tmp_path):
    empty = tmp_path / "empty.csv"
    empty.write_text("")
    assert await (await Datahub.connect(trade_path=str(empty))).trade(
        BTC, models.OrderSide.Buy, models.Exchange.BybitLinear) == []

    bad = tmp_path / "bad.csv"
    bad.write_text("not-an-id,1,2\n")
    with pytest.raises(Exception) as raised:
        await (await Datahub.connect(trade_path=str(bad))).trade(BTC, models.OrderSide.Buy,
                                                                 models.Exchange.BybitLinear)
    assert str(raised.value)

    with pytest.raises(Exception, match="`trade_path` was not provided when constructing DatahubCSV"):
        await (await Datahub.connect(kline_path="k.csv")).trade(BTC, models.OrderSide.Buy,
                                                                models.Exchange.BybitLinear)


@pytest.mark.parametrize("rows, line, reason", [
    ("1,42000,0.5\n2,nan,0.5\n", 2, "the price NaN is not a finite number greater than 0"),
    ("1,inf,0.5\n", 1, "the price inf is not a finite number greater than 0"),
    ("1,42000,0.5\n\n3,0,0.5\n", 3, "the price 0 is not a finite number greater than 0"),
    ("1,-42000,0.5\n", 1, "the price -42000 is not a finite number greater than 0"),
    ("1,42000,NaN\n", 1, "the quantity NaN is not a finite number of 0 or more"),
    ("1,42000,-0.5\n", 1, "the quantity -0.5 is not a finite number of 0 or more"),
    ("1,42000,0.5\n2,42000,\n", 2, 'column 2 (quantity) "": cannot parse float from empty string'),
    ("1,42000,0.5,1704067200000\n2,42000,0.5,noon\n", 2, 'column 3 (time) "noon": invalid digit found in string'),
    ("1,42000\n", 1, "2 fields, a trade row needs at least 3"),
])
async def test_a_bad_trade_row_is_refused_with_the_file_line_and_reason(tmp_path, rows, line, reason):
    path = tmp_path / "trades.csv"
    path.write_text(rows)
    datahub = await Datahub.connect(trade_path=str(path))
    with pytest.raises(Exception) as raised:
        await datahub.trade(BTC, models.OrderSide.Buy, models.Exchange.BybitLinear)
    assert str(raised.value) == f"{path}, line {line}: {reason}"


async def test_trade_rows_take_the_time_on_every_row_or_on_none(tmp_path):
    path = tmp_path / "trades.csv"
    path.write_text("1,42000,0.5,1704067200000\n2,42000,0.5\n")
    datahub = await Datahub.connect(trade_path=str(path))
    with pytest.raises(Exception) as raised:
        await datahub.trade(BTC, models.OrderSide.Buy, models.Exchange.BybitLinear)
    assert str(raised.value).startswith(f"{path}: ")
    assert "(line: 2, " in str(raised.value) and "3 fields" in str(raised.value)


async def test_exchange_source_has_no_trades():
    datahub = await Datahub.connect()
    with pytest.raises(Exception, match="not supported"):
        await datahub.trade(BTC, models.OrderSide.Buy, models.Exchange.BybitLinear)


@pytest.mark.parametrize("arguments, name", [
    ((BTC, 0, models.Exchange.BybitLinear), "side"),
    ((BTC, models.OrderSide.Buy, "bybit"), "exchange"),
])
async def test_trade_argument_types_name_the_parameter(arguments, name):
    datahub = await Datahub.connect()
    with pytest.raises(TypeError, match=f"^argument '{name}'"):
        datahub.trade(*arguments)


# ---- candles from the exchange, over loopback ----------------------------------------


@pytest.fixture
async def fake_bybit(tmp_path, monkeypatch):
    server = make_server()
    await server.start()
    ca = tmp_path / "bybit-ca.pem"
    server.ca.cert_pem.write_to_path(str(ca))
    monkeypatch.setenv("ZORVANE_HOST_OVERRIDES", f"api.bybit.com=127.0.0.1:{server.port}")
    monkeypatch.setenv("SSL_CERT_FILE", str(ca))
    try:
        yield server
    finally:
        await server.stop()


async def test_a_malformed_host_override_refuses_the_connection(fake_bybit):
    """A typo in the override list must not send the engine to the real venue:
    the request fails before anything is resolved, naming the bad entry, and
    the well-formed entry's fake is not asked either."""
    code = textwrap.dedent(f"""
        import asyncio, datetime, json
        from zorvane import models
        from zorvane.datahub import Datahub

        async def main():
            datahub = await Datahub.connect()
            start = datetime.datetime.fromtimestamp({T_MS // 1000}, datetime.timezone.utc)
            try:
                await datahub.candle(models.Symbol("BTC", "USDT"), models.Interval.OneHour,
                                     models.Exchange.BybitLinear, start, start + datetime.timedelta(hours=2))
            except Exception as error:
                print("RESULT " + json.dumps(str(error)), flush=True)

        asyncio.run(main())
    """)
    env = dict(os.environ, ZORVANE_HOST_OVERRIDES=f"garbage,api.bybit.com=127.0.0.1:{fake_bybit.port}")
    child = await asyncio.create_subprocess_exec(sys.executable, "-c", code, env=env,
                                                 stdout=asyncio.subprocess.PIPE, stderr=asyncio.subprocess.PIPE)
    out, err = await asyncio.wait_for(child.communicate(), 60)
    results = [line for line in out.decode().splitlines() if line.startswith("RESULT ")]
    assert child.returncode == 0 and results, out.decode() + err.decode()
    error = json.loads(results[-1][len("RESULT "):])
    assert 'ZORVANE_HOST_OVERRIDES: host override "garbage" has no "="; no connection is made' in error
    assert "Refused" in error and "Resolve" not in error
    assert fake_bybit.requests == []


async def test_candles_from_the_exchange(fake_bybit):
    datahub = await Datahub.connect()
    # A Binance pair is still read from Bybit linear futures.
    candles = await datahub.candle(BTC, models.Interval.FifteenMinute, models.Exchange.BinanceSpot, T,
                                   T + datetime.timedelta(hours=1))
    klines = [r for r in fake_bybit.requests if r.path == "/v5/market/kline"]
    assert len(klines) == 1
    assert klines[0].params == {"category": "linear", "end": str(T_MS + HOUR_MS), "interval": "15", "limit": "1000",
                                "start": str(T_MS), "symbol": "BTCUSDT"}
    # Bybit answers newest first, including the candle opening at the end.
    assert [c.start_time for c in candles] == [T + datetime.timedelta(minutes=15 * i) for i in range(5)]
    assert all(c.exchange == models.Exchange.BinanceSpot for c in candles)
    assert all(c.interval == models.Interval.FifteenMinute and c.is_closed for c in candles)
    assert candles[0].end_time == T + datetime.timedelta(minutes=15)


async def test_exchange_errors_reach_the_awaiter(fake_bybit):
    fake_bybit.script("/v5/market/kline", {"retCode": 10001, "retMsg": "params error: scripted"})
    datahub = await Datahub.connect()
    with pytest.raises(Exception, match="params error: scripted"):
        await datahub.candle(BTC, models.Interval.OneHour, models.Exchange.BybitLinear, T,
                             T + datetime.timedelta(hours=2))


def kline_page(*rows):
    """A kline reply of Bybit's shape holding these rows."""
    return json.dumps({"retCode": 0, "retMsg": "OK", "retExtInfo": {}, "time": 0,
                       "result": {"symbol": "BTCUSDT", "category": "linear", "list": [list(r) for r in rows]}})


@pytest.mark.parametrize("fault, expected", [
    # A proxy's error page is a server error with its status, not a parsing error.
    ({"status": 502, "raw": "<html><body><h1>502 Bad Gateway</h1></body></html>"},
     "Server error, HTTP status 502: <html><body><h1>502 Bad Gateway</h1></body></html>"),
    # A huge unreadable body is quoted by its start and its length only.
    ({"status": 500, "raw": "z" * 5_000_000}, "z" * 1500 + " ... (5000000 bytes in all)"),
    # Candles a strategy must never see.
    ({"raw": kline_page((str(T_MS), "100", "90", "110", "100", "1", "1"))},
     "Kline of 1h opening at 2024-01-01T00:00:00Z cannot be used: its high 90 is below its low 110"),
    ({"raw": kline_page((str(T_MS - HOUR_MS), "100", "110", "90", "100", "1", "1"))},
     "Kline of 1h opening at 2023-12-31T23:00:00Z lies outside the requested range"),
])
async def test_hostile_kline_replies_fail_with_a_bounded_text(fake_bybit, fault, expected):
    fake_bybit.script("/v5/market/kline", fault)
    datahub = await Datahub.connect()
    with pytest.raises(Exception) as raised:
        await datahub.candle(BTC, models.Interval.OneHour, models.Exchange.BybitLinear, T,
                             T + datetime.timedelta(hours=2))
    text = str(raised.value)
    assert expected in text
    assert len(text) < 5000


async def test_cancelling_a_slow_exchange_call_stops_it_quietly(fake_bybit, capsys):
    fake_bybit.script("/v5/market/kline", {"delay": 1})
    datahub = await Datahub.connect()
    with pytest.raises(asyncio.TimeoutError):
        await asyncio.wait_for(datahub.candle(BTC, models.Interval.OneHour, models.Exchange.BybitLinear, T,
                                              T + datetime.timedelta(hours=2)), 0.2)
    await asyncio.sleep(0.1)
    assert capsys.readouterr().err == ""
    # The source is still usable afterwards.
    candles = await datahub.candle(BTC, models.Interval.OneHour, models.Exchange.BybitLinear, T,
                                   T + datetime.timedelta(hours=2))
    assert len(candles) == 3


async def test_calls_run_concurrently_on_one_datahub(kline_file):
    datahub = await Datahub.connect(kline_path=kline_file)
    results = await asyncio.gather(*(datahub.candle(BTC, models.Interval.OneHour, models.Exchange.BybitLinear, T,
                                                    T + datetime.timedelta(hours=3)) for _ in range(8)))
    assert [len(r) for r in results] == [3] * 8
