"""The enum classes of zorvane.models: values, texts, comparisons, hashing, and
their conversions to and from the engine's own enums."""

import textwrap

import pytest

import zorvane
from zorvane.models import (
    Direction,
    Environment,
    Exchange,
    Interval,
    OrderSide,
    OrderSizeUnit,
    OrderStatus,
    OrderType,
    PositionMargin,
    PositionSide,
    RuntimeMode,
    TimeInForce,
)

MODEL_NAMES = [
    "Exchange", "Environment", "OrderSide", "OrderType", "OrderStatus", "TimeInForce", "PositionSide",
    "PositionMargin", "Interval", "Direction", "RuntimeMode", "OrderSizeUnit", "ExchangeConfig",
    "OrderBookSubscriptionParams", "Symbol", "Candle", "Trade", "OrderResponse", "OrderUpdate", "Position",
    "PositionData", "ExchangePosition", "Balance", "Order", "Level", "LocalOrderBookUpdate", "OrderSize",
    "DatahubConfig", "RuntimeConfig", "StopParams", "OrderParams", "OpenedTrade", "ClosedTrade", "MaxDrawdown",
    "SharpeRatioData", "SharpeRatio", "MonteCarloData", "MonteCarlo", "FloatWithTime", "Performance",
    "CopyTradeUpdate",
]

# (class, [(attribute, JSON text), ...]) in integer order.
ENUMS = [
    (Exchange, [
        ("BinanceSpot", "binance_spot"), ("BinanceLinear", "binance_linear"), ("BinanceInverse", "binance_inverse"),
        ("BybitSpot", "bybit_spot"), ("BybitLinear", "bybit_linear"), ("BybitInverse", "bybit_inverse"),
        ("OkxSpot", "okx_spot"), ("OkxLinear", "okx_linear"), ("OkxInverse", "okx_inverse"),
        ("KucoinSpot", "kucoin_spot"), ("KucoinLinear", "kucoin_linear"), ("KucoinInverse", "kucoin_inverse"),
        ("GateIoSpot", "gate_io_spot"), ("GateIoLinear", "gate_io_linear"), ("GateIoInverse", "gate_io_inverse"),
        ("ZoomexLinear", "zoomex_linear"), ("ZoomexInverse", "zoomex_inverse")]),
    (Environment, [("Testnet", "testnet"), ("Demo", "demo"), ("Mainnet", "mainnet")]),
    (OrderType, [("Market", "market"), ("Limit", "limit")]),
    (OrderSide, [("Buy", "buy"), ("Sell", "sell")]),
    (OrderStatus, [
        ("Created", "created"), ("PartiallyFilled", "partially_filled"),
        ("PartiallyFilledCancelled", "partially_filled_cancelled"), ("Filled", "filled"), ("Cancelled", "cancelled"),
        ("Rejected", "rejected"), ("CancelRejected", "cancel_rejected"), ("Untriggered", "untriggered"),
        ("Triggered", "triggered"), ("Deactivated", "deactivated"), ("Active", "active"), ("Updated", "updated"),
        ("ReplaceRejected", "replace_rejected")]),
    (TimeInForce, [("GTC", "g_t_c"), ("IOC", "i_o_c"), ("FOK", "f_o_k"), ("PostOnly", "post_only")]),
    (PositionSide, [("Closed", "closed"), ("OneWayLong", "one_way_long"), ("OneWayShort", "one_way_short"),
                    ("HedgeLong", "hedge_long"), ("HedgeShort", "hedge_short")]),
    (PositionMargin, [("Cross", "cross"), ("Isolated", "isolated")]),
    (Interval, [
        ("OneMinute", "1m"), ("ThreeMinute", "3m"), ("FiveMinute", "5m"), ("FifteenMinute", "15m"),
        ("ThirtyMinute", "30m"), ("OneHour", "1h"), ("TwoHour", "2h"), ("FourHour", "4h"), ("SixHour", "6h"),
        ("TwelveHour", "12h"), ("OneDay", "1d"), ("ThreeDay", "3d"), ("OneWeek", "1W"), ("OneMonth", "1M")]),
    (Direction, [("Up", "up"), ("Down", "down")]),
    (RuntimeMode, [("Backtest", "backtest"), ("Paper", "paper"), ("Live", "live"), ("LiveTestnet", "live_testnet")]),
    (OrderSizeUnit, [("Base", "base"), ("Quote", "quote"), ("Percentage", "percentage")]),
]
ENUM_CLASSES = [cls for cls, _ in ENUMS]
ENUM_VALUES = [(cls, i, name, text) for cls, values in ENUMS for i, (name, text) in enumerate(values)]


def test_models_lists_its_41_classes_in_order():
    assert zorvane.models.__all__ == MODEL_NAMES
    for name in MODEL_NAMES:
        cls = getattr(zorvane.models, name)
        assert isinstance(cls, type) and cls.__name__ == name and cls.__module__ == "zorvane.models"


def test_engine_made_instances_are_of_the_exported_classes():
    from zorvane.models import Candle, CopyTradeUpdate, Performance

    assert type(zorvane._engine_performance()) is Performance
    assert type(zorvane._copy_trade_update("u", "c")) is CopyTradeUpdate
    assert type(zorvane._domain_candle(5, 1, 0, 0)) is Candle
    assert type(zorvane._domain_candle(5, 1, 0, 0).exchange) is Exchange


@pytest.mark.parametrize("cls, integer, name, text", ENUM_VALUES,
                         ids=[f"{c.__name__}.{n}" for c, _, n, _ in ENUM_VALUES])
def test_enum_value_integer_and_text(cls, integer, name, text):
    value = getattr(cls, name)
    assert type(value) is cls
    assert int(value) == integer
    assert repr(value) == f'"{text}"'
    assert str(value) == repr(value)
    assert value is getattr(cls, name)  # one object per class attribute


@pytest.mark.parametrize(
    "left, right, equal",
    [
        (Exchange.BybitSpot, 3, True),
        (Exchange.BybitSpot, 4, False),
        (OrderSide.Sell, True, True),  # a bool is an int
        (OrderSide.Buy, False, True),
        (Exchange.BybitSpot, 3.0, False),  # a float is not an index
        (Exchange.BybitSpot, "bybit_spot", False),
        (Exchange.BybitSpot, Exchange.BybitSpot, True),
        (Exchange.BybitSpot, Exchange.OkxSpot, False),
        (Exchange.BinanceInverse, Environment.Mainnet, False),  # both 2, different classes
        (Interval.OneMinute, 2**70, False),  # beyond 64 bits
        (Interval.OneMinute, None, False),
    ],
)
def test_enum_equality_rules(left, right, equal):
    assert (left == right) is equal
    assert (left != right) is (not equal)
    assert (right == left) is equal  # the reflected comparison agrees


def test_enum_equality_takes_objects_with_index():
    class Two:
        def __index__(self):
            return 2

    assert Environment.Mainnet == Two()
    assert Environment.Demo != Two()


@pytest.mark.parametrize("method", ["__eq__", "__ne__"])
def test_enum_comparison_with_foreign_objects_is_not_implemented(method):
    assert getattr(Exchange.BybitSpot, method)(3.0) is NotImplemented
    assert getattr(Exchange.BybitSpot, method)(Environment.Testnet) is NotImplemented
    assert getattr(Exchange.BybitSpot, "__lt__")(Exchange.OkxSpot) is NotImplemented


def test_enum_ordering_is_refused():
    with pytest.raises(TypeError):
        Exchange.BinanceSpot < Exchange.BinanceLinear  # noqa: B015
    with pytest.raises(TypeError):
        Interval.OneMinute >= Interval.OneHour  # noqa: B015


@pytest.mark.parametrize("cls", [c for c in ENUM_CLASSES if c is not Interval], ids=lambda c: c.__name__)
def test_only_interval_is_hashable(cls):
    value = next(iter(v for k, v in vars(cls).items() if type(v) is cls))
    with pytest.raises(TypeError):
        hash(value)
    with pytest.raises(TypeError):
        {value}  # noqa: B018


def test_interval_keys_find_engine_made_intervals_and_back():
    engine_made = zorvane._domain_candle(5, 1, 0, 60_000_000_000).interval  # domain OneMinute
    assert engine_made is not Interval.OneMinute and engine_made == Interval.OneMinute
    assert {Interval.OneMinute: "a"}[engine_made] == "a"
    assert {engine_made: "b"}[Interval.OneMinute] == "b"
    assert len({Interval.OneMinute, engine_made, Interval.OneHour}) == 2


def test_interval_hash_is_siphash13_of_the_integer_in_every_process(run_python, monkeypatch):
    # With PYTHONHASHSEED=0 CPython hashes bytes with SipHash-1-3 and a zero
    # key, which gives an independent reference for the documented hash.
    code = textwrap.dedent("""
        import os, sys
        assert os.environ["PYTHONHASHSEED"] == "0" and sys.hash_info.algorithm == "siphash13"
        from zorvane.models import Interval
        for value in [v for v in vars(Interval).values() if type(v) is Interval]:
            assert hash(value) == hash(int(value).to_bytes(8, "little")), value
        print("ok")
    """)
    monkeypatch.setenv("PYTHONHASHSEED", "0")
    result = run_python(code)
    assert result.returncode == 0, result.stderr
    assert result.stdout.strip() == "ok"


@pytest.mark.parametrize("cls", ENUM_CLASSES, ids=lambda c: c.__name__)
def test_enum_classes_cannot_be_called_or_subclassed(cls):
    with pytest.raises(TypeError, match="^No constructor defined$"):
        cls()
    with pytest.raises(TypeError):
        type("Sub", (cls,), {})


def test_enum_values_cannot_be_replaced():
    with pytest.raises(TypeError):
        Exchange.BinanceSpot = Exchange.OkxSpot
    assert repr(Exchange.BinanceSpot) == '"binance_spot"'


# Conversions. The domain numbers its values differently; these go by name.

@pytest.mark.parametrize(
    "domain, python",
    [(0, Exchange.BinanceSpot), (2, Exchange.BinanceInverse), (4, Exchange.BybitSpot), (8, Exchange.BybitInverse),
     (9, Exchange.ZoomexLinear), (10, Exchange.ZoomexInverse), (11, Exchange.OkxSpot), (15, Exchange.KucoinSpot),
     (20, Exchange.GateIoInverse)],
)
def test_domain_exchange_becomes_python_exchange_by_name(domain, python):
    assert int(zorvane._domain_balance(domain).exchange) == int(python)


@pytest.mark.parametrize(
    "domain, name",
    [(3, "BinanceOption"), (6, "BybitOption"), (7, "BybitCopyTrade"), (14, "OkxOption"), (21, "GateIoOption"),
     (22, "ParadigmFutureSpreadDashboard"), (23, "BinanceSpotMargin"), (27, "KucoinSpotMargin")],
)
def test_domain_exchange_without_python_value_raises(domain, name):
    with pytest.raises(Exception, match=f"^Exchange {name} has no counterpart in zorvane.models$"):
        zorvane._domain_balance(domain)


@pytest.mark.parametrize("domain", range(1, 15))
def test_domain_interval_is_python_interval_plus_one(domain):
    assert int(zorvane._domain_candle(5, domain, 0, 0).interval) == domain - 1


def test_domain_tick_interval_raises():
    with pytest.raises(Exception, match="^Interval Tick has no counterpart"):
        zorvane._domain_candle(5, 0, 0, 0)


@pytest.mark.parametrize(
    "python, domain",
    [(Exchange.BinanceSpot, 0), (Exchange.BybitSpot, 4), (Exchange.BybitInverse, 8), (Exchange.OkxSpot, 11),
     (Exchange.ZoomexLinear, 9), (Exchange.ZoomexInverse, 10), (Exchange.GateIoInverse, 20),
     (Environment.Mainnet, 0), (Environment.Testnet, 1), (Environment.Demo, 2),
     (Interval.OneMinute, 1), (Interval.OneMonth, 14), (OrderSide.Sell, 1), (OrderType.Limit, 1),
     (TimeInForce.PostOnly, 3), (Direction.Down, 1)],
)
def test_python_value_configures_domain_value_by_name(python, domain):
    assert zorvane._to_domain(python) == domain
