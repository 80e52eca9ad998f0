"""The run configuration classes: strict constructors, text forms and the
checks a RuntimeConfig must pass before a run is built from it."""

import datetime as dt
import os
import pathlib

import pytest

import zorvane
from zorvane.models import (
    DatahubConfig,
    Environment,
    Exchange,
    ExchangeConfig,
    Interval,
    OrderBookSubscriptionParams,
    OrderSize,
    OrderSizeUnit,
    RuntimeConfig,
    RuntimeMode,
    Symbol,
)

UTC = dt.timezone.utc
START = dt.datetime(2024, 1, 1, tzinfo=UTC)

REQUIRED_TEXT = (
    '{"datahubConfig":{"url":null,"klinePath":null,"tradePath":null},"symbol":{"base":"BTC","quote":"USDT"},'
    '"exchange":"bybit_linear","intervals":["1m"],"comission":0.001,"leverage":1.0,"initialCapital":1000.0,'
    '"orderSize":{"unit":"percentage","value":10.0},"startTime":null,"endTime":null,"slippage":null,'
    '"candleLength":null,"secretId":null}')


def required(mode=RuntimeMode.Backtest, **changes):
    arguments = dict(mode=mode, datahub_config=DatahubConfig(), symbol=Symbol("BTC", "USDT"),
                     exchange=Exchange.BybitLinear, intervals=[Interval.OneMinute], comission=0.001, leverage=1.0,
                     initial_capital=1000.0, order_size=OrderSize(OrderSizeUnit.Percentage, 10.0))
    arguments.update(changes)
    return arguments


def config(mode=RuntimeMode.Backtest, **changes):
    return RuntimeConfig(**required(mode, **changes))


def test_required_arguments_alone():
    cfg = config()
    for name in ["start_time", "end_time", "slippage", "candle_length", "secret_id", "access_token"]:
        assert getattr(cfg, name) is None
    assert repr(cfg) == REQUIRED_TEXT


def test_positional_arguments_follow_the_parameter_order():
    values = list(required().values()) + [START, START, 0.1, 100, "s", "t"]
    cfg = RuntimeConfig(*values)
    assert (cfg.start_time, cfg.slippage, cfg.candle_length, cfg.secret_id, cfg.access_token) == (
        START, 0.1, 100, "s", "t")


def test_text_form_with_every_field():
    cfg = config(start_time=START, end_time=START + dt.timedelta(days=1, milliseconds=250), slippage=0.5,
                 candle_length=100, secret_id="", access_token="token-xyz", intervals=[Interval.OneWeek,
                                                                                        Interval.OneMinute])
    text = repr(cfg)
    assert text.endswith('"intervals":["1W","1m"],"comission":0.001,"leverage":1.0,"initialCapital":1000.0,'
                         '"orderSize":{"unit":"percentage","value":10.0},"startTime":"2024-01-01T00:00:00Z",'
                         '"endTime":"2024-01-02T00:00:00.250Z","slippage":0.5,"candleLength":100,"secretId":""}')
    assert "token-xyz" not in text and "backtest" not in text


@pytest.mark.parametrize("name", ["comission", "leverage", "initial_capital"])
def test_float_arguments_take_only_floats(name):
    with pytest.raises(TypeError, match=f"^argument '{name}': 'int' object cannot be converted to 'PyFloat'$"):
        config(**{name: 1})
    cfg = config()
    setattr(cfg, name, 1)  # a property converts like any float field
    assert getattr(cfg, name) == 1.0 and type(getattr(cfg, name)) is float


def test_float_subclass_is_a_float():
    class Rate(float):
        pass

    assert config(leverage=Rate(2.0)).leverage == 2.0


@pytest.mark.parametrize(
    "changes, error, message",
    [
        ({"slippage": 1}, TypeError, "^argument 'slippage': 'int' object cannot be converted to 'PyFloat'$"),
        ({"candle_length": 1.0}, TypeError,
         "^argument 'candle_length': 'float' object cannot be converted to 'PyLong'$"),
        ({"start_time": "2024-01-01"}, TypeError,
         "^argument 'start_time': 'str' object cannot be converted to 'PyDateTime'$"),
        ({"end_time": dt.datetime(2024, 1, 1)}, TypeError, "^Not datetime.timezone.utc$"),
        ({"secret_id": 5}, TypeError, "^argument 'secret_id': 'int' object cannot be converted to 'PyString'$"),
        ({"access_token": b"t"}, TypeError, "^argument 'access_token': 'bytes' object"),
        ({"datahub_config": None}, TypeError,
         "^argument 'datahub_config': 'NoneType' object cannot be converted to 'DatahubConfig'$"),
        ({"order_size": None}, TypeError, "^argument 'order_size'"),
        ({"intervals": "1m"}, TypeError, "^argument 'intervals': Can't extract `str` to `Vec`$"),
        ({"intervals": [0]}, TypeError, "^argument 'intervals': 'int' object cannot be converted to 'Interval'$"),
        ({"mode": 0}, TypeError, "^argument 'mode': 'int' object cannot be converted to 'RuntimeMode'$"),
    ],
)
def test_constructor_refusals(changes, error, message):
    with pytest.raises(error, match=message):
        config(**changes)


def test_optional_arguments_type_checked_before_converted():
    # A naive start time and a non-int candle length: the type check wins.
    with pytest.raises(TypeError, match="^argument 'candle_length'"):
        config(start_time=dt.datetime(2024, 1, 1), candle_length="100")


def test_missing_and_unexpected_arguments():
    arguments = required()
    del arguments["order_size"]
    with pytest.raises(TypeError, match="missing required argument 'order_size'"):
        RuntimeConfig(**arguments)
    with pytest.raises(TypeError, match="'commission' is an invalid keyword argument"):
        RuntimeConfig(**required(), commission=0.1)


@pytest.mark.parametrize(
    "mode, changes, message",
    [
        (RuntimeMode.Backtest, {}, "`start_time` is required when `mode` is RuntimeMode.Backtest"),
        (RuntimeMode.Backtest, {"start_time": START}, "`end_time` is required when `mode` is RuntimeMode.Backtest"),
        (RuntimeMode.Backtest, {"start_time": START, "end_time": START},
         "`slippage` is required when `mode` is RuntimeMode.Backtest"),
        (RuntimeMode.Backtest, {"start_time": START, "end_time": START, "slippage": 0.0},
         "`candle_length` is required when `mode` is RuntimeMode.Backtest"),
        (RuntimeMode.Backtest, {"start_time": START, "end_time": START, "slippage": 0.0, "candle_length": 0}, None),
        (RuntimeMode.Paper, {}, "`candle_length` is required when `mode` is RuntimeMode.Paper"),
        (RuntimeMode.Paper, {"candle_length": 100}, None),
        (RuntimeMode.Live, {}, "`candle_length` is required when `mode` is RuntimeMode.Live"),
        (RuntimeMode.Live, {"candle_length": 1}, "`secret_id` is required when `mode` is RuntimeMode.Live"),
        (RuntimeMode.LiveTestnet, {"candle_length": 1},
         "`secret_id` is required when `mode` is RuntimeMode.Live"),
        (RuntimeMode.Live, {"candle_length": 1, "secret_id": "s"},
         "`access_token` is required when `mode` is RuntimeMode.Live"),
        (RuntimeMode.Live, {"candle_length": 1, "secret_id": "", "access_token": "t"}, None),  # empty is present
        (RuntimeMode.LiveTestnet, {"candle_length": 1, "secret_id": "s", "access_token": ""}, None),
        (RuntimeMode.Backtest, {"intervals": []}, "`intervals` must not be empty"),
        (RuntimeMode.Live, {"intervals": [Interval.OneMinute] * 3},
         "`intervals` must not have more than 2 interval"),
        (RuntimeMode.Paper, {"intervals": [Interval.OneHour, Interval.OneHour], "candle_length": 5}, None),
    ],
)
def test_configuration_checks(mode, changes, message):
    assert zorvane._runtime_config_error(config(mode, **changes)) == message


@pytest.mark.parametrize(
    "changes, message",
    [
        ({"start_time": dt.datetime(1600, 1, 1, tzinfo=UTC)}, "`start_time` must lie within 1677-09-21T00:12:43"),
        ({"end_time": dt.datetime(2262, 4, 12, tzinfo=UTC)}, "`end_time` must lie within 1677-09-21T00:12:43"),
        ({"end_time": dt.datetime(2262, 4, 11, 23, 47, 16, 854775, tzinfo=UTC)}, None),
    ],
)
def test_backtest_times_must_fit_the_engine_clock(changes, message):
    arguments = {"start_time": START, "end_time": START, "slippage": 0.0, "candle_length": 1, **changes}
    error = zorvane._runtime_config_error(config(**arguments))
    assert error == message if message is None else error.startswith(message)


def test_checks_see_the_values_assigned_after_construction():
    cfg = config(RuntimeMode.Paper)
    cfg.candle_length = 100
    assert zorvane._runtime_config_error(cfg) is None
    cfg.intervals = []
    assert zorvane._runtime_config_error(cfg) == "`intervals` must not be empty"


def test_nested_values_are_copies():
    symbol = Symbol("BTC", "USDT")
    cfg = config(symbol=symbol)
    symbol.base = "ETH"
    cfg.symbol.base = "SOL"
    assert cfg.symbol.base == "BTC"
    intervals = cfg.intervals
    intervals.append(Interval.OneHour)
    assert cfg.intervals == [Interval.OneMinute]


@pytest.mark.parametrize("name", ["start_time", "end_time", "slippage", "candle_length", "secret_id",
                                  "access_token"])
def test_runtime_config_docstrings(name):
    mode = "Backtest" if name in ("start_time", "end_time", "slippage") else "Live"
    assert getattr(RuntimeConfig, name).__doc__ == f"{name} is required when `mode` is [`RuntimeMode.{mode}`]"


def test_order_size():
    with pytest.raises(TypeError, match="^argument 'value': 'int' object cannot be converted to 'PyFloat'$"):
        OrderSize(OrderSizeUnit.Quote, 100)
    size = OrderSize(unit=OrderSizeUnit.Quote, value=100.0)
    assert repr(size) == '{"unit":"quote","value":100.0}'
    size.value = 5
    assert size.value == 5.0


def test_exchange_config():
    assert repr(ExchangeConfig(Exchange.OkxSpot, Environment.Testnet)) == '{"exchange":"okx_spot","environment":"testnet"}'
    with pytest.raises(TypeError, match="^argument 'environment': 'int' object cannot be converted to 'Environment'$"):
        ExchangeConfig(Exchange.OkxSpot, 0)


def test_datahub_config():
    empty = DatahubConfig()
    assert (empty.url, empty.kline_path, empty.trade_path) == (None, None, None)
    assert repr(empty).startswith("<zorvane.models.DatahubConfig object at ")
    cfg = DatahubConfig(None, kline_path="k.csv")
    assert (cfg.url, cfg.kline_path, cfg.trade_path) == (None, "k.csv", None)
    with pytest.raises(TypeError, match="^argument 'trade_path'"):
        DatahubConfig(trade_path=1)
    nested = config(datahub_config=DatahubConfig("http://x", "k.csv", "t.csv"))
    assert '"datahubConfig":{"url":"http://x","klinePath":"k.csv","tradePath":"t.csv"}' in repr(nested)


# Every integer field of the configuration records, with a value that fits.
INTEGER_FIELDS = [
    (lambda **kw: config(**kw), "candle_length", 100, 65535),
    (lambda **kw: OrderBookSubscriptionParams(**{"depth": 50, **kw}), "depth", 50, 2**64 - 1),
    (lambda **kw: OrderBookSubscriptionParams(**{"depth": 50, **kw}), "speed", 100, 2**64 - 1),
]


@pytest.mark.parametrize("make, name, fits, largest", INTEGER_FIELDS, ids=[f[1] for f in INTEGER_FIELDS])
@pytest.mark.parametrize("value", [-1, -(2**70), "largest + 1", 2**70])
def test_an_integer_out_of_its_range_is_refused_naming_the_field(make, name, fits, largest, value):
    value = largest + 1 if value == "largest + 1" else value
    expected = f"^`{name}` must be an integer from 0 to {largest}, got {value}$"
    with pytest.raises(ValueError, match=expected) as raised:
        make(**{name: value})
    # Still the OverflowError that Python's own integer conversions raise.
    assert isinstance(raised.value, OverflowError)
    record = make(**{name: fits})
    with pytest.raises(ValueError, match=expected):
        setattr(record, name, value)
    assert getattr(record, name) == fits
    setattr(record, name, largest)
    assert getattr(record, name) == largest


class Where(os.PathLike):
    def __init__(self, path):
        self.path = path

    def __fspath__(self):
        return self.path


@pytest.mark.parametrize("given, kept", [
    ("k.csv", "k.csv"),
    (pathlib.Path("data") / "k.csv", os.path.join("data", "k.csv")),
    (pathlib.PurePosixPath("/tmp/k.csv"), "/tmp/k.csv"),
    (Where("w.csv"), "w.csv"),
    (b"b.csv", "b.csv"),
    (b"caf\xe9.csv", os.fsdecode(b"caf\xe9.csv")),  # not UTF-8: kept as the file system spells it
])
@pytest.mark.parametrize("name", ["kline_path", "trade_path"])
def test_a_datahub_path_takes_a_path_like(name, given, kept):
    assert getattr(DatahubConfig(**{name: given}), name) == kept
    cfg = DatahubConfig()
    setattr(cfg, name, given)
    assert getattr(cfg, name) == kept


@pytest.mark.parametrize("given, error, message", [
    (1, TypeError, "^argument '{}': expected str, bytes or os.PathLike object, not int$"),
    (Where(3), TypeError, "^argument '{}': expected .*__fspath__.* to return str or bytes, not int$"),
    ("k\0.csv", ValueError, "^`{}` is not a usable path: embedded null "),
])
@pytest.mark.parametrize("name", ["kline_path", "trade_path"])
def test_a_datahub_path_refusal_names_the_field(name, given, error, message):
    with pytest.raises(error, match=message.format(name)):
        DatahubConfig(**{name: given})
    cfg = DatahubConfig(**{name: "k.csv"})
    with pytest.raises(error):
        setattr(cfg, name, given)
    assert getattr(cfg, name) == "k.csv"
