"""Strategy orders, trades and the performance report: OrderParams,
StopParams, OpenedTrade, ClosedTrade, the statistics classes and
CopyTradeUpdate."""

import datetime as dt
import json
import math

import pytest

import zorvane
from zorvane.models import (
    ClosedTrade,
    Direction,
    FloatWithTime,
    MaxDrawdown,
    MonteCarlo,
    MonteCarloData,
    OpenedTrade,
    OrderParams,
    OrderSide,
    Performance,
    SharpeRatio,
    SharpeRatioData,
    StopParams,
)

UTC = dt.timezone.utc
JAN_1 = dt.datetime(2024, 1, 1, tzinfo=UTC)


# ---- OrderParams and StopParams ----

def test_order_params_defaults():
    params = OrderParams("a", OrderSide.Buy, 1.0)
    assert (params.limit, params.stop, params.market_price) == (None, None, None)
    assert (params.hedge, params.reduce) == (False, False)
    assert repr(params) == ('{"id":"a","side":"buy","quantity":1.0,"limit":null,"stop":null,"hedge":false,'
                            '"reduce":false,"marketPrice":null}')


def test_order_params_with_everything():
    params = OrderParams("b", OrderSide.Sell, 2, 99.5, StopParams(100.0, Direction.Down), True, None, 101.0)
    assert repr(params) == ('{"id":"b","side":"sell","quantity":2.0,"limit":99.5,'
                            '"stop":{"triggerPrice":100.0,"triggerDirection":"down"},"hedge":true,"reduce":false,'
                            '"marketPrice":101.0}')


@pytest.mark.parametrize(
    "kwargs, message",
    [
        ({"hedge": 1}, "^argument 'hedge': 'int' object cannot be converted to 'PyBool'$"),
        ({"reduce": "yes"}, "^argument 'reduce'"),
        ({"stop": 100.0}, "^argument 'stop': 'float' object cannot be converted to 'StopParams'$"),
        ({"side": Direction.Up}, "^argument 'side': 'Direction' object cannot be converted to 'OrderSide'$"),
        ({"limit": "1"}, "^argument 'limit': must be real number, not str$"),
    ],
)
def test_order_params_refusals(kwargs, message):
    arguments = {"id": "a", "side": OrderSide.Buy, "quantity": 1.0, **kwargs}
    with pytest.raises(TypeError, match=message):
        OrderParams(**arguments)


def test_order_params_refuse_an_empty_id():
    with pytest.raises(ValueError, match="^`id` must not be empty$"):
        OrderParams("", OrderSide.Buy, 1.0)
    params = OrderParams(" ", OrderSide.Buy, 1.0)  # any text but none at all
    with pytest.raises(ValueError, match="^`id` must not be empty$"):
        params.id = ""
    assert params.id == " "


def test_stop_params_has_no_text_form_of_its_own():
    stop = StopParams(trigger_price=1, trigger_direction=Direction.Up)
    assert repr(stop).startswith("<zorvane.models.StopParams object at ")
    assert stop.trigger_price == 1.0
    with pytest.raises(TypeError, match="^argument 'trigger_direction'"):
        StopParams(1.0, 0)


def test_market_price_docstring():
    assert OrderParams.market_price.__doc__ == (
        "This is only useful for backtest / paper trade where it allows the users\n"
        "to override the current market price.\n\n"
        "NOTE: Use with care because if this price is an obsurd value then it can\n"
        "      affect the performance to be very drifted from the actual expectation.")
    assert OrderParams.id.__doc__ is None


def test_order_params_become_engine_order_params():
    params = OrderParams("a", OrderSide.Sell, 1.5, limit=10.0, stop=StopParams(9.0, Direction.Down), reduce=True)
    assert zorvane._to_domain(params) == (
        'OrderParams { id: "a", side: Sell, quantity: 1.5, limit: Some(10.0), '
        'stop: Some(StopParams { trigger_price: 9.0, trigger_direction: Down }), hedge: false, reduce: true, '
        'market_price: None }')


# ---- trades ----

def test_opened_trade():
    trade = OpenedTrade(0.5, OrderSide.Buy, 100.0, JAN_1, "o-1")
    assert repr(trade) == ('{"quantity":"0.5","side":"buy","entryPrice":"100","entryTime":"1704067200000000000",'
                           '"id":"o-1"}')
    assert trade.entry_time == JAN_1


def test_closed_trade_keyword_arguments_and_text():
    trade = ClosedTrade(quantity=1e21, entry_price=1.5e-7, entry_time=JAN_1, exit_price=-0.0,
                        exit_time=dt.datetime(1969, 12, 31, 23, 59, 59, 999999, tzinfo=UTC), id="c", side=OrderSide.Sell)
    assert json.loads(repr(trade)) == {
        "quantity": "1" + "0" * 21, "entryPrice": "0.00000015", "entryTime": "1704067200000000000",
        "exitPrice": "-0", "exitTime": "-1000", "id": "c", "side": "sell"}
    assert list(json.loads(repr(trade))) == ["quantity", "entryPrice", "entryTime", "exitPrice", "exitTime", "id",
                                              "side"]


@pytest.mark.parametrize(
    "value, text",
    [(math.nan, "NaN"), (math.inf, "inf"), (-math.inf, "-inf"), (100.0, "100"), (0.1, "0.1")],
)
def test_trade_float_text(value, text):
    trade = OpenedTrade(value, OrderSide.Buy, 1.0, JAN_1, "x")
    assert json.loads(repr(trade))["quantity"] == text


def test_trade_constructor_refusals():
    with pytest.raises(TypeError, match="^argument 'entry_time': Not datetime.timezone.utc$"):
        OpenedTrade(1.0, OrderSide.Buy, 1.0, dt.datetime(2024, 1, 1), "x")
    with pytest.raises(ValueError, match="^invalid or out-of-range time$"):
        OpenedTrade(1.0, OrderSide.Buy, 1.0, dt.datetime(2024, 1, 1, 0, 0, 1, tzinfo=UTC, fold=1), "x")
    with pytest.raises(TypeError, match="missing required argument 'side'"):
        ClosedTrade(1.0, 1.0, JAN_1, 1.0, JAN_1, "x")


def test_trade_outside_the_nanosecond_range_fails_to_serialize():
    trade = OpenedTrade(1.0, OrderSide.Buy, 1.0, dt.datetime(2300, 1, 1, tzinfo=UTC), "x")
    with pytest.raises(Exception, match="^Failed to serialize OpenedTrade into JSON: value out of range"):
        repr(trade)


# ---- the performance report ----

@pytest.fixture
def performance():
    return zorvane._engine_performance(90_500_000_000)


PERFORMANCE_KEYS = [
    "finalBalance", "totalTrades", "totalLosingTrades", "totalWinningTrades", "bestTradePnl", "worstTradePnl",
    "highestWinningStreak", "highestLosingStreak", "winRate", "netProfit", "profitFactor", "totalProfit",
    "totalLoss", "averageProfit", "averageLoss", "maxDrawdown", "averageTradeDuration", "sharpeRatio", "monteCarlo",
    "roi", "largestRoi", "smallestRoi", "openedTrades", "closedTrades", "equities", "drawdowns"]


def test_performance_from_the_engine(performance):
    text = repr(performance)
    body = json.loads(text)
    assert list(body) == PERFORMANCE_KEYS
    assert body["averageTradeDuration"] == 91
    assert '"maxDrawdown":{"value":12.0,"percentage":0.012}' in text
    assert ('"sharpeRatio":{"monthly":[{"startTime":"2024-01-01T00:00:00Z","endTime":"2024-02-01T00:00:00Z",'
            '"sharpeRatio":0.5}],"yearly":[],"total":1.25}') in text
    assert '"monteCarlo":{"drawdown":{"median":1.0,"p95":2.0},"profit":{"median":3.0,"p95":4.0}}' in text
    assert ('"equities":[{"value":"1000","timestamp":"0"},{"value":"1010.5","timestamp":"-1"}],'
            '"drawdowns":[{"value":"0","timestamp":"0"}]}') in text
    assert body["closedTrades"] == [{"quantity": "0.5", "entryPrice": "100", "entryTime": "1704067200000000000",
                                     "exitPrice": "121", "exitTime": "1704067260500000000", "id": "c-1",
                                     "side": "sell"}]
    assert "secret" not in text  # the trade's order ids are dropped
    closed = performance.closed_trades[0]
    assert type(closed) is ClosedTrade
    assert not hasattr(closed, "exchange_order_id") and not hasattr(closed, "client_order_id")
    assert performance.average_trade_duration == dt.timedelta(seconds=90, microseconds=500000)
    assert type(performance.opened_trades[0]) is OpenedTrade
    assert performance.total_trades == 2 and type(performance.total_trades) is int


@pytest.mark.parametrize(
    "nanos, seconds",
    [(1_500_000_000, 2), (1_499_900_000, 1), (-1_500_000_000, -2), (-1_400_000_000, -1), (-90_500_000_000, -91),
     (90_499_900_000, 90), (0, 0), (-1, 0), (499_999_999, 0), (-500_000_000, -1)],
)
def test_average_trade_duration_rounds_half_away_from_zero(nanos, seconds):
    assert json.loads(repr(zorvane._engine_performance(nanos)))["averageTradeDuration"] == seconds


def test_duration_reads_as_normalised_timedelta():
    perf = zorvane._engine_performance(-1_500_000_000)
    assert perf.average_trade_duration == dt.timedelta(seconds=-1.5)
    perf = zorvane._engine_performance(1_999)  # sub-microsecond is cut off
    assert perf.average_trade_duration == dt.timedelta(microseconds=1)
    perf.average_trade_duration = dt.timedelta(days=-1, seconds=86399, microseconds=500000)  # -0.5 s
    assert json.loads(repr(perf))["averageTradeDuration"] == -1
    with pytest.raises(TypeError, match="^'float' object cannot be converted to 'PyDelta'$"):
        perf.average_trade_duration = 1.5


@pytest.mark.parametrize("cls", [Performance, SharpeRatio, MonteCarlo, MonteCarloData, FloatWithTime, MaxDrawdown,
                                 SharpeRatioData])
def test_statistics_classes_have_no_constructor(cls):
    with pytest.raises(TypeError, match="^No constructor defined$"):
        cls()


def test_nested_values_are_copies(performance):
    performance.sharpe_ratio.total = 9.0
    performance.monte_carlo.profit.median = 9.0
    performance.equities.append(performance.equities[0])
    assert performance.sharpe_ratio.total == 1.25
    assert performance.monte_carlo.profit.median == 3.0
    assert len(performance.equities) == 2
    monte_carlo = performance.monte_carlo
    data = monte_carlo.profit
    data.median = 9.0
    monte_carlo.profit = data
    performance.monte_carlo = monte_carlo
    assert performance.monte_carlo.profit.median == 9.0


def test_list_assignment(performance):
    points = performance.equities
    performance.equities = tuple(reversed(points))
    assert type(performance.equities) is list
    assert [p.value for p in performance.equities] == [1010.5, 1000.0]
    with pytest.raises(TypeError, match="^'MonteCarloData' object cannot be converted to 'FloatWithTime'$"):
        performance.equities = [performance.monte_carlo.profit]
    assert len(performance.equities) == 2


@pytest.mark.parametrize("value, error", [(-1, OverflowError), (2**64, OverflowError), (2.0, TypeError),
                                          ("1", TypeError)])
def test_count_refusals(performance, value, error):
    with pytest.raises(error):
        performance.total_trades = value
    assert performance.total_trades == 2


def test_count_takes_a_bool(performance):
    performance.total_trades = True
    assert performance.total_trades == 1 and type(performance.total_trades) is int


def test_float_with_time(performance):
    point = performance.equities[0]
    point.value = 2.0
    assert json.loads(repr(point))["value"] == "2"
    point.value = math.nan
    assert json.loads(repr(point))["value"] == "NaN"
    mc = performance.monte_carlo.drawdown
    mc.median = 2.0
    assert repr(mc) == '{"median":2.0,"p95":2.0}'
    point.timestamp = JAN_1
    assert point.timestamp == JAN_1
    assert json.loads(repr(point))["timestamp"] == "1704067200000000000"
    with pytest.raises(TypeError, match="^Not datetime.timezone.utc$"):
        point.timestamp = dt.datetime(2024, 1, 1)


def test_time_beyond_the_nanosecond_range_fails_the_owner_text(performance):
    points = performance.equities
    points[1].timestamp = dt.datetime(2300, 1, 1, tzinfo=UTC)  # accepted
    performance.equities = points
    with pytest.raises(Exception, match="^Failed to serialize Performance into JSON: value out of range"):
        repr(performance)
    with pytest.raises(Exception, match="^Failed to serialize FloatWithTime into JSON: value out of range"):
        repr(points[1])


def test_float_number_forms(performance):
    for value, text in [(math.nan, "null"), (math.inf, "null"), (-0.0, "-0.0"), (1e16, "1e16"),
                        (1234.0, "1234.0"), (0.001234, "0.001234"), (1.5e-7, "1.5e-7")]:
        performance.roi = value
        assert f'"roi":{text},' in repr(performance)


def test_deleting_is_refused(performance):
    with pytest.raises(AttributeError, match="^can't delete attribute$"):
        del performance.roi
    assert performance.roi == 0.0105


def test_empty_performance_lists():
    perf = zorvane._engine_performance()
    perf.opened_trades = []
    perf.closed_trades = []
    perf.equities = []
    perf.drawdowns = []
    assert repr(perf).endswith('"openedTrades":[],"closedTrades":[],"equities":[],"drawdowns":[]}')


# ---- CopyTradeUpdate ----

def test_copy_trade_update_text_and_parts():
    update = zorvane._copy_trade_update("user", "copy")
    assert repr(update) == ('{"userId":"user","copyTradeId":"copy","openedTradeUpdate":null,'
                            '"closedTradeUpdate":null,"marketUpdate":null}')
    trade = OpenedTrade(0.5, OrderSide.Buy, 100.0, JAN_1, "o-1")
    update.opened_trade_update = trade
    trade.id = "changed"
    assert update.opened_trade_update.id == "o-1"
    read = update.opened_trade_update
    read.id = "read"
    assert update.opened_trade_update.id == "o-1"
    update.opened_trade_update = read
    assert update.opened_trade_update.id == "read"
    assert json.loads(repr(update))["openedTradeUpdate"]["id"] == "read"
    update.opened_trade_update = None
    assert update.opened_trade_update is None


def test_copy_trade_update_market_update():
    update = zorvane._copy_trade_update("u", "c")
    first, second = zorvane._engine_performance().equities
    update.market_update = (first, second)
    pair = update.market_update
    assert type(pair) is tuple and [p.value for p in pair] == [1000.0, 1010.5]
    assert json.loads(repr(update))["marketUpdate"] == [{"value": "1000", "timestamp": "0"},
                                                        {"value": "1010.5", "timestamp": "-1"}]
    with pytest.raises(TypeError, match="^'list' object cannot be converted to 'PyTuple'$"):
        update.market_update = [first, second]
    with pytest.raises(ValueError, match="^expected tuple of length 2, but got tuple of length 1$"):
        update.market_update = (first,)
    with pytest.raises(ValueError, match="length 3$"):
        update.market_update = (first, second, first)
    with pytest.raises(TypeError, match="cannot be converted to 'FloatWithTime'"):
        update.market_update = (first, 1.0)
    assert len(update.market_update) == 2
    update.market_update = None
    assert update.market_update is None


def test_copy_trade_update_texts_are_escaped():
    update = zorvane._copy_trade_update("a", "b")
    update.user_id = 'q"\nä\x01/'
    assert repr(update).startswith('{"userId":"q\\"\\nä\\u0001/",')
    with pytest.raises(TypeError):
        update.user_id = 5
    assert update.user_id == 'q"\nä\x01/'
    with pytest.raises(TypeError, match="^No constructor defined$"):
        type(update)()
