"""What every record class of zorvane.models shares (constructors, properties
that hand out copies, conversions on assignment, timestamps, text forms), shown
on the market data and account classes, which the engine makes."""

import datetime as dt
import json
import math

import pytest

import zorvane
from zorvane import models
from zorvane.models import (
    Candle,
    Exchange,
    Interval,
    Level,
    OrderBookSubscriptionParams,
    OrderSide,
    OrderStatus,
    OrderType,
    PositionMargin,
    Symbol,
    TimeInForce,
)

UTC = dt.timezone.utc
NS = 1_000_000_000
JAN_1 = 1_704_067_200 * NS  # 2024-01-01T00:00:00Z

CONSTRUCTIBLE = ["ExchangeConfig", "OrderBookSubscriptionParams", "Symbol", "OrderSize", "DatahubConfig",
                 "RuntimeConfig", "StopParams", "OrderParams", "OpenedTrade", "ClosedTrade"]
RECORDS = models.__all__[12:]
NOT_CONSTRUCTIBLE = [name for name in RECORDS if name not in CONSTRUCTIBLE]


def candle(trade_count=42, start=JAN_1, end=JAN_1 + 60 * NS):
    return zorvane._domain_candle(5, 1, start, end, trade_count)  # Bybit linear, one minute


# ---- classes ----

def test_nineteen_record_classes_have_no_constructor():
    assert len(NOT_CONSTRUCTIBLE) == 19
    for name in NOT_CONSTRUCTIBLE:
        with pytest.raises(TypeError, match="^No constructor defined$"):
            getattr(models, name)()


@pytest.mark.parametrize("name", RECORDS)
def test_record_classes_are_final(name):
    with pytest.raises(TypeError):
        type("Sub", (getattr(models, name),), {})


def test_records_compare_and_hash_by_identity():
    a, b = Symbol("BTC", "USDT"), Symbol("BTC", "USDT")
    assert a != b and a == a
    assert len({a, b}) == 2


# ---- constructors ----

@pytest.mark.parametrize(
    "make, message",
    [
        (lambda: Symbol(5, "USDT"), "^argument 'base': 'int' object cannot be converted to 'PyString'$"),
        (lambda: Symbol("BTC", quote=None), "^argument 'quote': 'NoneType' object cannot be converted to 'PyString'$"),
        (lambda: Symbol("BTC"), "missing required argument 'quote'"),
        (lambda: Symbol("BTC", "USDT", "X"), "takes at most 2 arguments"),
        (lambda: Symbol("BTC", base="ETH"), r"given by name \('base'\) and position"),
        (lambda: Symbol("BTC", "USDT", symbol="X"), "'symbol' is an invalid keyword argument"),
        (lambda: OrderBookSubscriptionParams(1.5), "^argument 'depth': 'float' object cannot be interpreted"),
        (lambda: OrderBookSubscriptionParams(5, extra_params={"a": 1}),
         "^argument 'extra_params': 'int' object cannot be converted to 'PyString'$"),
        (lambda: OrderBookSubscriptionParams(5, extra_params=[("a", "1")]),
         "^argument 'extra_params': 'list' object cannot be converted to 'PyDict'$"),
    ],
)
def test_constructor_refusals_name_the_argument(make, message):
    with pytest.raises(TypeError, match=message):
        make()


@pytest.mark.parametrize("kwargs", [{"depth": -1}, {"depth": 2**64}, {"depth": 1, "speed": -5}])
def test_constructor_overflow_passes_through_unwrapped(kwargs):
    with pytest.raises(OverflowError) as raised:
        OrderBookSubscriptionParams(**kwargs)
    assert "argument" not in str(raised.value)


def test_symbol_keeps_its_texts_as_given():
    assert repr(Symbol("BTC", "USDT")) == '{"base":"BTC","quote":"USDT"}'
    assert repr(Symbol(quote="usdt", base="btc")) == '{"base":"btc","quote":"usdt"}'


@pytest.mark.parametrize(
    "args, kwargs, text",
    [
        ((5,), {}, '{"depth":5,"speed":null,"extraParams":null}'),
        ((10, 100, {"b": "2", "a": "1"}), {}, '{"depth":10,"speed":100,"extraParams":{"a":"1","b":"2"}}'),
        ((), {"depth": 3, "speed": None, "extra_params": None}, '{"depth":3,"speed":null,"extraParams":null}'),
    ],
)
def test_order_book_subscription_params_text(args, kwargs, text):
    params = OrderBookSubscriptionParams(*args, **kwargs)
    assert repr(params) == text
    if params.extra_params is not None:
        assert list(params.extra_params) == sorted(params.extra_params)


# ---- text forms of engine-made records ----

def test_candle_text_form():
    assert repr(candle()) == (
        '{"startTime":"2024-01-01T00:00:00Z","endTime":"2024-01-01T00:01:00Z","open":100.0,"high":101.5,'
        '"low":99.0,"close":100.5,"volume":12.25,"tradeCount":42,"isClosed":true,'
        '"symbol":{"base":"BTC","quote":"USDT"},"exchange":"bybit_linear","interval":"1m"}')


def test_candle_without_trade_count():
    c = candle(trade_count=None)
    assert c.trade_count is None
    assert '"tradeCount":null' in repr(c)
    assert str(c) == repr(c)


@pytest.mark.parametrize(
    "order_type, expected, text",
    [(None, None, "null"), (0, OrderType.Market, '"market"'), (1, OrderType.Limit, '"limit"'),
     (2, OrderType.Market, '"market"'), (3, OrderType.Limit, '"limit"')],  # stops lose their trigger
)
def test_trade_order_type_and_nanosecond_timestamp(order_type, expected, text):
    trade = zorvane._domain_trade(order_type, JAN_1 + 1)
    assert trade.order_type == expected
    body = json.loads(repr(trade))
    assert list(body) == ["id", "price", "quantity", "side", "orderType", "symbol", "exchange", "timestamp"]
    assert f'"orderType":{text}' in repr(trade)
    assert body["timestamp"] == str(JAN_1 + 1)
    assert trade.timestamp == dt.datetime(2024, 1, 1, tzinfo=UTC)  # the nanosecond is dropped


@pytest.mark.parametrize("kind, name", [(5, "BlockTrade"), (6, "BlockTradeLimit")])
def test_trade_of_order_type_without_python_value_raises(kind, name):
    with pytest.raises(Exception, match=f"^OrderType {name} has no counterpart"):
        zorvane._domain_trade(kind, 0)


@pytest.mark.parametrize("year", [1600, 2300])
def test_trade_timestamp_beyond_the_nanosecond_range_fails_to_serialize(year):
    trade = zorvane._domain_trade(None, 0)
    trade.timestamp = dt.datetime(year, 1, 1, tzinfo=UTC)  # accepted
    assert trade.timestamp.year == year
    with pytest.raises(Exception, match="^Failed to serialize Trade into JSON: value out of range") as raised:
        repr(trade)
    assert type(raised.value) is Exception


def test_local_order_book_update_text_form():
    update = zorvane._domain_local_order_book(12)  # OKX linear
    assert repr(update) == ('{"bestBid":99.5,"bids":[{"price":99.5,"quantity":2.0}],"bestAsk":100.0,'
                            '"asks":[{"price":100.0,"quantity":1.0}],"spread":0.5,"depth":1,"exchange":"okx_linear"}')
    empty = zorvane._domain_local_order_book(12, False)
    assert empty.asks == [] and '"asks":[]' in repr(empty)


def test_floats_nan_and_infinities_are_null_in_text():
    update = zorvane._domain_local_order_book(12)
    level = update.bids[0]
    level.price = math.nan
    level.quantity = math.inf
    assert repr(level) == '{"price":null,"quantity":null}'
    level.price = 1e21
    level.quantity = 1.5e-7
    assert repr(level) == '{"price":1e21,"quantity":1.5e-7}'


def test_a_post_only_order_reaches_python_as_a_limit_order():
    # Binance spot reports post-only orders as LIMIT_MAKER.
    update = zorvane._domain_order_update(0, 4)  # Created, LimitMaker
    assert update.order_type == OrderType.Limit
    assert zorvane._domain_trade(4, 0).order_type == OrderType.Limit


def test_order_update_maps_status_and_type_by_name():
    rejected = zorvane._domain_order_update(9, 3)  # domain Rejected, StopLimit
    assert rejected.status == OrderStatus.Rejected and int(rejected.status) == 5
    assert rejected.order_type == OrderType.Limit
    assert "110" not in repr(rejected)  # the stop's trigger price is nowhere
    cancel_rejected = zorvane._domain_order_update(11, 2)  # CancelRejected, StopMarket
    assert cancel_rejected.status == OrderStatus.CancelRejected and int(cancel_rejected.status) == 6
    assert cancel_rejected.order_type == OrderType.Market


@pytest.mark.parametrize(
    "args, message",
    [((13, 0), "^OrderStatus UselessStatus has no counterpart"),
     ((0, 0, 4), "^TimeInForce UNKNOWN has no counterpart"),
     ((0, 0, 0, 0, 22), "^Exchange ParadigmFutureSpreadDashboard has no counterpart")],
)
def test_order_update_without_python_counterpart_raises(args, message):
    with pytest.raises(Exception, match=message):
        zorvane._domain_order_update(*args)


def test_order_update_text_form():
    update = zorvane._domain_order_update(1, 1, 2, 1_709_629_687_120_000_000)
    assert repr(update) == (
        '{"symbol":{"base":"BTC","quote":"USDT"},"orderType":"limit","side":"buy","timeInForce":"f_o_k",'
        '"exchangeOrderId":"ex-1","orderTime":"2024-03-05T09:08:07.120Z","updatedTime":"2024-03-05T09:08:08.120Z",'
        '"size":2.0,"filledSize":0.5,"remainSize":1.5,"price":100.0,"clientOrderId":"cl-1",'
        '"status":"partially_filled","exchange":"bybit_linear","isReduceOnly":true,"isHedgeMode":false}')


def test_order_with_everything_absent():
    order = zorvane._domain_order(4)
    for name in ["symbol", "time_in_force", "side", "order_type", "is_reduce_only"]:
        assert getattr(order, name) is None
    assert repr(order) == ('{"exchangeOrderId":"ex-9","clientOrderId":"cl-9","symbol":null,"timeInForce":null,'
                           '"side":null,"orderType":null,"exchange":"bybit_spot","price":0.0,"quantity":0.0,'
                           '"isReduceOnly":null}')


def test_order_with_everything_present():
    order = zorvane._domain_order(4, "BTCUSDT", 3, 1, 3, 101.0, True)
    assert order.symbol == "BTCUSDT" and order.time_in_force == TimeInForce.PostOnly
    assert order.side == OrderSide.Sell and order.order_type == OrderType.Limit
    assert order.price == 101.0 and order.is_reduce_only is True


def test_exchange_position_and_balance_text_forms():
    position = zorvane._domain_position(5, 2, 1)
    assert repr(position) == (
        '{"symbol":{"base":"BTC","quote":"USDT"},"quantity":0.5,"value":50.0,"entryPrice":100.0,'
        '"cumulativeRealizedPnl":null,"unrealizedPnl":-1.5,"liquidationPrice":20.0,"positionSide":"one_way_short",'
        '"margin":"isolated","initialMargin":5.0,"leverage":10.0,"exchange":"bybit_linear","updatedTime":null}')
    assert position.updated_time is None
    position.margin = None
    assert '"margin":null' in repr(position)
    assert zorvane._domain_position(5, 0).margin is None
    balance = zorvane._domain_balance(1)
    assert repr(balance) == ('{"exchange":"binance_linear","coin":"USDT","walletBalance":1000.0,'
                             '"availableBalance":900.0,"initialMargin":100.0,"marginBalance":null,'
                             '"maintenanceMargin":null}')


def test_exchange_position_carries_the_venues_update_time():
    position = zorvane._domain_position(5, 1, None, 1_709_629_687_120_000_000)
    assert position.updated_time == dt.datetime(2024, 3, 5, 9, 8, 7, 120000, tzinfo=UTC)
    assert repr(position).endswith('"exchange":"bybit_linear","updatedTime":"2024-03-05T09:08:07.120Z"}')
    position.updated_time = None
    assert position.updated_time is None and repr(position).endswith('"updatedTime":null}')
    position.updated_time = dt.datetime(2025, 1, 2, tzinfo=UTC)
    assert position.updated_time == dt.datetime(2025, 1, 2, tzinfo=UTC)
    with pytest.raises(TypeError):
        position.updated_time = "2025-01-02T00:00:00Z"


def test_order_response_text_form():
    response = zorvane._domain_order_response(18)
    assert repr(response) == '{"exchange":"gate_io_spot","exchangeOrderId":"ex-1","clientOrderId":"cl-1"}'


def test_position_from_engine_and_its_copies():
    position = zorvane._engine_position(1.5, 100.0, 0.0, 0.0)
    assert repr(position) == '{"long":{"quantity":1.5,"avgPrice":100.0},"short":{"quantity":0.0,"avgPrice":0.0}}'
    position.long.quantity = 9.0  # changes a copy only
    assert position.long.quantity == 1.5
    side = position.long
    side.quantity = 9.0
    position.long = side
    assert position.long.quantity == 9.0


def test_candle_history_dict():
    history = zorvane._domain_candle_history([(1, 3), (6, 0)])
    assert set(history) == {Interval.OneMinute, Interval.OneHour}
    minutes = history[Interval.OneMinute]
    assert [type(c) for c in minutes] == [Candle] * 3
    assert [c.start_time.minute for c in minutes] == [0, 1, 2]  # oldest first
    assert history[Interval.OneHour] == []


# ---- properties ----

def test_getters_hand_out_copies():
    c = candle()
    c.symbol.base = "X"
    assert c.symbol.base == "BTC"
    assert c.exchange == Exchange.BybitLinear and c.exchange is not Exchange.BybitLinear
    c.symbol = Symbol("ETH", "USDC")
    assert c.symbol.base == "ETH"
    update = zorvane._domain_local_order_book(12)
    update.bids[0].price = 1.0
    assert update.bids[0].price == 99.5


def test_setters_copy_values_in():
    symbol = Symbol("ETH", "USDC")
    c = candle()
    c.symbol = symbol
    symbol.base = "SOL"
    assert c.symbol.base == "ETH"
    params = OrderBookSubscriptionParams(1, extra_params={"a": "1"})
    extra = {"z": "2", "b": "3"}
    params.extra_params = extra
    extra["c"] = "4"
    assert params.extra_params == {"b": "3", "z": "2"}


def test_list_property_takes_any_sequence_but_str():
    update = zorvane._domain_local_order_book(12)
    a, b = update.bids[0], update.asks[0]
    update.bids = (a, b)
    assert [level.price for level in update.bids] == [99.5, 100.0]
    with pytest.raises(TypeError, match="^Can't extract `str` to `Vec`$"):
        update.bids = "ab"
    with pytest.raises(TypeError, match="^'int' object cannot be converted to 'Sequence'$"):
        update.bids = 5
    with pytest.raises(TypeError, match="^'Symbol' object cannot be converted to 'Level'$"):
        update.bids = [a, Symbol("B", "Q")]
    assert len(update.bids) == 2  # unchanged by the failures


@pytest.mark.parametrize(
    "name, value, error, message",
    [
        ("is_closed", 1, TypeError, "^'int' object cannot be converted to 'PyBool'$"),
        ("is_closed", None, TypeError, "PyBool"),
        ("open", "1.5", TypeError, "must be real number, not str"),
        ("trade_count", -1, OverflowError, None),
        ("trade_count", 2**64, OverflowError, None),
        ("trade_count", 2.0, TypeError, "cannot be interpreted as an integer"),
        ("exchange", 4, TypeError, "^'int' object cannot be converted to 'Exchange'$"),
        ("interval", Exchange.BinanceLinear, TypeError, "^'Exchange' object cannot be converted to 'Interval'$"),
        ("symbol", None, TypeError, "^'NoneType' object cannot be converted to 'Symbol'$"),
        ("start_time", "2024-01-01", TypeError, "^'str' object cannot be converted to 'PyDateTime'$"),
        ("start_time", dt.datetime(2024, 1, 1), TypeError, "^Not datetime.timezone.utc$"),
        ("start_time", dt.datetime(2024, 1, 1, tzinfo=dt.timezone(dt.timedelta(hours=1))), TypeError,
         "^Not datetime.timezone.utc$"),
    ],
)
def test_refused_assignment_leaves_the_field_unchanged(name, value, error, message):
    c = candle()
    before = repr(c)
    with pytest.raises(error, match=message):
        setattr(c, name, value)
    assert repr(c) == before


@pytest.mark.parametrize(
    "name, value, read",
    [
        ("open", 5, 5.0),
        ("open", True, 1.0),
        ("trade_count", True, 1),
        ("trade_count", None, None),
        ("is_closed", False, False),
        ("interval", Interval.OneWeek, Interval.OneWeek),
    ],
)
def test_accepted_assignment(name, value, read):
    c = candle()
    setattr(c, name, value)
    assert getattr(c, name) == read
    assert type(getattr(c, name)) is type(read)


def test_float_assignment_takes_objects_with_float_or_index():
    class Price:
        def __float__(self):
            return 2.5

    class Count:
        def __index__(self):
            return 3

    c = candle()
    c.close = Price()
    c.low = Count()
    assert (c.close, c.low) == (2.5, 3.0)


def test_deleting_a_property_is_refused():
    c = candle()
    with pytest.raises(AttributeError, match="^can't delete attribute$"):
        del c.open
    assert c.open == 100.0
    balance = zorvane._domain_balance(1)
    with pytest.raises(AttributeError, match="^can't delete attribute$"):
        del balance.coin
    assert balance.coin == "USDT"


def test_accessor_on_an_instance_of_another_class_raises():
    with pytest.raises(TypeError):
        Candle.open.__get__(Symbol("B", "Q"))
    with pytest.raises(TypeError):
        Candle.open.__set__(Symbol("B", "Q"), 1.0)


def test_property_docstrings():
    assert Candle.open.__doc__ == "The opening price of the candle."
    assert Candle.is_closed.__doc__ == "Indicate whether the candle is closed"
    assert models.LocalOrderBookUpdate.depth.__doc__ == (
        "The depth level of the current local order book update.\n"
        "This is the number of bids and asks that are included in the update.")
    assert models.Order.time_in_force.__doc__.startswith("Time in force of the order.\n\n")
    assert Symbol.base.__doc__ is None and Level.price.__doc__ is None
    assert models.Trade.symbol.__doc__ is None and models.Trade.timestamp.__doc__ is None


# ---- timestamps ----

def test_timestamp_reads_back_as_utc_datetime():
    c = candle()
    value = dt.datetime(2024, 1, 1, tzinfo=UTC)
    c.start_time = value
    assert c.start_time == value
    assert c.start_time.tzinfo is UTC
    c.start_time = dt.datetime(2024, 1, 1, tzinfo=dt.timezone(dt.timedelta(0)))  # equal to utc
    assert c.start_time == value


@pytest.mark.parametrize(
    "offset_ns, micro, text",
    [(0, 0, "2024-03-05T09:08:07Z"), (1_000_000, 1000, "2024-03-05T09:08:07.001Z"),
     (1000, 1, "2024-03-05T09:08:07.000001Z"), (1, 0, "2024-03-05T09:08:07.000000001Z"),
     (1500, 1, "2024-03-05T09:08:07.000001500Z"), (123_456_789, 123_456, "2024-03-05T09:08:07.123456789Z"),
     (500_000_000, 500_000, "2024-03-05T09:08:07.500Z")],
)
def test_timestamp_fractions(offset_ns, micro, text):
    update = zorvane._domain_order_update(0, 0, 0, 1_709_629_687 * NS + offset_ns)
    assert update.order_time.microsecond == micro  # below a microsecond is dropped
    assert json.loads(repr(update))["orderTime"] == text


@pytest.mark.parametrize("ns, text", [(-1, "1969-12-31T23:59:59.999999999Z"), (-NS, "1969-12-31T23:59:59Z")])
def test_timestamps_before_the_epoch(ns, text):
    c = candle(start=ns)
    assert json.loads(repr(c))["startTime"] == text
    assert c.start_time == dt.datetime(1969, 12, 31, 23, 59, 59, 999999 if ns == -1 else 0, tzinfo=UTC)


def test_leap_second_is_a_fold_at_second_59():
    c = candle()
    c.start_time = dt.datetime(2016, 12, 31, 23, 59, 59, 500000, tzinfo=UTC, fold=1)
    assert c.start_time.fold == 1 and c.start_time.second == 59
    assert json.loads(repr(c))["startTime"] == "2016-12-31T23:59:60.500Z"
    with pytest.raises(ValueError, match="^invalid or out-of-range time$"):
        c.start_time = dt.datetime(2016, 12, 31, 23, 59, 30, tzinfo=UTC, fold=1)


def test_far_dates_read_back():
    c = candle()
    for value in [dt.datetime(1, 1, 1, tzinfo=UTC), dt.datetime(9999, 12, 31, 23, 59, 59, 999999, tzinfo=UTC)]:
        c.end_time = value
        assert c.end_time == value
    assert json.loads(repr(c))["endTime"] == "9999-12-31T23:59:59.999999Z"
