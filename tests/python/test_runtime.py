"""zorvane.runtime.Runtime and the handler bridges, as a strategy author meets
them: the constructor and connect refusals, the conversion of the run
configuration, and each of the eight handlers called through the bridge. The
handler bridges are driven by a private hook that plays the run's part (it
calls the callbacks Runtime.connect builds, with made-up events); full
backtests through Runtime.start are in test_runtime_backtest.py."""

import asyncio
import datetime
import inspect
import logging

import pytest

from zorvane import runtime
from zorvane.models import (
    Candle,
    ClosedTrade,
    CopyTradeUpdate,
    DatahubConfig,
    Exchange,
    FloatWithTime,
    Interval,
    OpenedTrade,
    OrderSize,
    OrderSizeUnit,
    OrderUpdate,
    Performance,
    RuntimeConfig,
    RuntimeMode,
    Symbol,
)
from zorvane.runtime import Runtime, StrategyTrader

UTC = datetime.timezone.utc
CONSTRUCTOR = "call the 'connect' static method to initialise this class, the constructor is not meant to be used."


def make_config(mode=RuntimeMode.Backtest, intervals=(Interval.OneMinute,), **optional):
    return RuntimeConfig(mode, DatahubConfig(), Symbol("BTC", "USDT"), Exchange.BybitLinear, list(intervals), 0.001,
                         1.0, 1000.0, OrderSize(OrderSizeUnit.Percentage, 10.0), **optional)


BACKTEST = dict(start_time=datetime.datetime(2024, 1, 1, tzinfo=UTC), end_time=datetime.datetime(2024, 1, 2, tzinfo=UTC),
                slippage=0.1, candle_length=3)


def utils_errors(caplog):
    return [r.getMessage() for r in caplog.records if r.name == "zorvane.utils" and r.levelno == logging.ERROR]


# ---- the class ----


def test_constructor_refuses():
    with pytest.raises(Exception) as raised:
        Runtime()
    assert type(raised.value) is Exception and str(raised.value) == CONSTRUCTOR
    with pytest.raises(Exception, match="^call the 'connect' static method"):
        Runtime.__new__(Runtime)
    with pytest.raises(TypeError):
        Runtime(1)
    with pytest.raises(TypeError):
        type("Mine", (Runtime,), {})


def test_signatures_and_docs():
    assert list(inspect.signature(Runtime.connect).parameters) == ["_config", "py_strategy"]
    assert list(inspect.signature(Runtime.start).parameters) == ["self"]
    assert Runtime.__doc__ == ""
    assert runtime.__all__ == ["Runtime", "StrategyTrader"]


# ---- connect's configuration checks ----

BAD_CONFIGS = [
    (make_config(intervals=[], **BACKTEST), "`intervals` must not be empty"),
    (make_config(intervals=[Interval.OneMinute] * 3, **BACKTEST), "`intervals` must not have more than 2 interval"),
    (make_config(), "`start_time` is required when `mode` is RuntimeMode.Backtest"),
    (make_config(start_time=BACKTEST["start_time"]), "`end_time` is required when `mode` is RuntimeMode.Backtest"),
    (make_config(**{**BACKTEST, "slippage": None}), "`slippage` is required when `mode` is RuntimeMode.Backtest"),
    (make_config(**{**BACKTEST, "candle_length": None}),
     "`candle_length` is required when `mode` is RuntimeMode.Backtest"),
    (make_config(RuntimeMode.Paper), "`candle_length` is required when `mode` is RuntimeMode.Paper"),
    (make_config(RuntimeMode.Live, secret_id="s", access_token="t"),
     "`candle_length` is required when `mode` is RuntimeMode.Live"),
    (make_config(RuntimeMode.LiveTestnet, candle_length=5, access_token="t"),
     "`secret_id` is required when `mode` is RuntimeMode.Live"),
    (make_config(RuntimeMode.Live, candle_length=5, secret_id=""),
     "`access_token` is required when `mode` is RuntimeMode.Live"),
]


@pytest.mark.parametrize("config, message", BAD_CONFIGS, ids=[m for _, m in BAD_CONFIGS])
async def test_connect_rejects_a_bad_config_at_the_call(config, message, caplog):
    with pytest.raises(Exception) as raised:
        Runtime.connect(config, object())  # raises before any awaitable exists
    assert type(raised.value) is Exception
    assert str(raised.value) == f"Failed to parse config: {message}"
    assert utils_errors(caplog) == [f"Exception: Failed to parse config: {message}"]


def test_connect_rejects_a_bad_config_even_outside_an_event_loop():
    with pytest.raises(Exception, match="^Failed to parse config: `intervals` must not be empty$"):
        Runtime.connect(py_strategy=object(), _config=make_config(intervals=[]))


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda: Runtime.connect(1, object()), "argument '_config': 'int' object cannot be converted to 'RuntimeConfig'"),
        (lambda: Runtime.connect(_config=DatahubConfig(), py_strategy=None), "argument '_config'"),
        (lambda: Runtime.connect(make_config()), "missing required argument 'py_strategy'"),
        (lambda: Runtime.connect(config=make_config(), py_strategy=None), "'config' is an invalid keyword argument"),
    ],
)
def test_connect_argument_errors(call, message):
    with pytest.raises(TypeError) as raised:
        call()
    assert message in str(raised.value)


def test_connect_needs_a_running_event_loop_for_a_good_config():
    with pytest.raises(RuntimeError, match="no running event loop"):
        Runtime.connect(make_config(**BACKTEST), Recorder())


# ---- the conversion connect makes ----


def test_backtest_conversion_carries_every_field():
    config = make_config(intervals=[Interval.OneHour, Interval.OneMinute], secret_id="s", access_token="t", **BACKTEST)
    config.datahub_config = DatahubConfig(kline_path="k.csv")
    converted = runtime._convert_config(config)
    assert converted["mode"] == "Backtest"
    assert converted["params"] == (
        'BacktestStrategyParams { symbol: CurrencyPair { base: "BTC", quote: "USDT" }, exchange: BybitLinear, '
        "intervals: [OneHour, OneMinute], start_date: 2024-01-01T00:00:00Z, end_date: 2024-01-02T00:00:00Z, "
        "slippage: 0.1, comission: 0.001, leverage: 1.0, initial_capital: 1000.0, candle_length: 3, "
        "order_size: Percentage { value: 10.0 } }"
    )
    assert converted["datahub"] == 'CSV { kline_path: Some("k.csv"), trade_path: None }'
    # Backtest ignores the live fields; no conversion sets a notification.
    assert (converted["secret_id"], converted["access_token"], converted["notification"]) == (None, None, False)


@pytest.mark.parametrize(
    "mode, optional, expected",
    [
        (RuntimeMode.Paper, dict(candle_length=100), ("Paper", None, None)),
        # Paper ignores the backtest and live fields.
        (RuntimeMode.Paper, dict(candle_length=1, secret_id="s", **{k: v for k, v in BACKTEST.items() if k != "candle_length"}),
         ("Paper", None, None)),
        # Presence is all that counts: the empty text is a secret id.
        (RuntimeMode.Live, dict(candle_length=5, secret_id="", access_token="tok"), ("Live", "", "tok")),
        (RuntimeMode.LiveTestnet, dict(candle_length=5, secret_id="s", access_token="t"), ("LiveTestnet", "s", "t")),
    ],
)
def test_live_mode_conversions(mode, optional, expected):
    converted = runtime._convert_config(make_config(mode, **optional))
    assert (converted["mode"], converted["secret_id"], converted["access_token"]) == expected
    assert converted["params"].startswith("LiveStrategyParams { exchange: BybitLinear")
    assert "start_date" not in converted["params"] and "slippage" not in converted["params"]


@pytest.mark.parametrize(
    "datahub, expected",
    [
        (DatahubConfig(), "Exchange"),
        (DatahubConfig(url="http://history"), "Exchange"),  # the url is dropped
        (DatahubConfig(trade_path="t.csv"), 'CSV { kline_path: None, trade_path: Some("t.csv") }'),
        (DatahubConfig(kline_path="k", trade_path="t"), 'CSV { kline_path: Some("k"), trade_path: Some("t") }'),
    ],
)
def test_datahub_conversion(datahub, expected):
    config = make_config(RuntimeMode.Paper, candle_length=1)
    config.datahub_config = datahub
    assert runtime._convert_config(config)["datahub"] == expected


def test_repeated_intervals_are_kept_in_order():
    config = make_config(intervals=[Interval.OneDay, Interval.OneDay], **BACKTEST)
    assert "intervals: [OneDay, OneDay]" in runtime._convert_config(config)["params"]


# ---- the handler bridges ----


class Recorder:
    """Every handler records its arguments; on_init also asks the trader."""

    def __init__(self):
        self.calls = []

    async def on_init(self, trader):
        self.calls.append(("on_init", trader, await trader.get_current_equity()))

    async def on_candle_closed(self, trader, candle, candles):
        self.calls.append(("on_candle_closed", trader, candle, candles))

    async def on_order_update(self, trader, update):
        self.calls.append(("on_order_update", trader, update))

    async def on_backtest_complete(self, trader, performance):
        self.calls.append(("on_backtest_complete", trader, performance))

    async def on_opened_trade(self, trader, trade):
        self.calls.append(("on_opened_trade", trader, trade))

    async def on_closed_trade(self, trader, trade):
        self.calls.append(("on_closed_trade", trader, trade))

    async def on_market_update(self, trader, first, second):
        self.calls.append(("on_market_update", trader, first, second))

    async def on_copy_trade_update(self, trader, update):
        self.calls.append(("on_copy_trade_update", trader, update))


async def drive(strategy, events, config=None):
    return await runtime._drive_handler(strategy, config or make_config(**BACKTEST), events)


async def test_an_order_update_that_tells_nothing_is_not_handed_on_and_the_run_goes_on():
    # KuCoin's "match" of a resting order comes before its "filled" and has no
    # Python status: handing it on would end the run.
    strategy = Recorder()
    results = await drive(strategy, [("on_order_update", "UselessStatus"), ("on_order_update", "PartiallyFilled")])
    assert results == [None, None]
    updates = [call[2] for call in strategy.calls if call[0] == "on_order_update"]
    assert [str(u.status).strip('"') for u in updates] == ["partially_filled"]


# ---- connect's value and handler checks ----


def with_fields(config, **fields):
    for name, value in fields.items():
        setattr(config, name, value)
    return config


NAN, INF = float("nan"), float("inf")
BAD_VALUES = [
    (dict(initial_capital=0.0), "`initial_capital` must be a finite number greater than 0, got 0"),
    (dict(initial_capital=-5.0), "`initial_capital` must be a finite number greater than 0, got -5"),
    (dict(initial_capital=NAN), "`initial_capital` must be a finite number greater than 0, got NaN"),
    (dict(leverage=0.0), "`leverage` must be a finite number greater than 0, got 0"),
    (dict(leverage=INF), "`leverage` must be a finite number greater than 0, got inf"),
    (dict(comission=-0.001), "`comission` must be a finite fee rate from 0 up to (not including) 1, got -0.001"),
    (dict(comission=1.0), "`comission` must be a finite fee rate from 0 up to (not including) 1, got 1"),
    (dict(comission=NAN), "`comission` must be a finite fee rate from 0 up to (not including) 1, got NaN"),
    (dict(slippage=-1.0), "`slippage` must be a finite percentage from 0 up to (not including) 100, got -1"),
    (dict(slippage=100.0), "`slippage` must be a finite percentage from 0 up to (not including) 100, got 100"),
    (dict(slippage=INF), "`slippage` must be a finite percentage from 0 up to (not including) 100, got inf"),
    (dict(candle_length=0), "`candle_length` must be at least 1, got 0"),
    (dict(order_size=OrderSize(OrderSizeUnit.Base, 0.0)), "`order_size.value` must be a finite number greater than 0, got 0"),
    (dict(order_size=OrderSize(OrderSizeUnit.Quote, -10.0)),
     "`order_size.value` must be a finite number greater than 0, got -10"),
    (dict(order_size=OrderSize(OrderSizeUnit.Percentage, NAN)),
     "`order_size.value` must be a finite number greater than 0, got NaN"),
    (dict(start_time=datetime.datetime(2024, 1, 3, tzinfo=UTC)),
     "`start_time` 2024-01-03T00:00:00Z is after `end_time` 2024-01-02T00:00:00Z"),
]


@pytest.mark.parametrize("fields, message", BAD_VALUES, ids=[m for _, m in BAD_VALUES])
def test_connect_refuses_values_that_cannot_make_a_sound_run(fields, message, caplog):
    with pytest.raises(ValueError) as raised:
        Runtime.connect(with_fields(make_config(**BACKTEST), **fields), Recorder())
    assert str(raised.value) == message
    assert utils_errors(caplog) == [f"ValueError: {message}"]


def test_a_paper_run_is_not_refused_for_the_backtest_only_fields():
    # Paper has no slippage or period: whatever they hold is not read.
    config = make_config(RuntimeMode.Paper, candle_length=5, slippage=-1.0,
                         start_time=datetime.datetime(2024, 1, 3, tzinfo=UTC),
                         end_time=datetime.datetime(2024, 1, 2, tzinfo=UTC))
    with pytest.raises(RuntimeError, match="no running event loop"):
        Runtime.connect(config, Recorder())


class NoMarketUpdate(Recorder):
    on_market_update = None


class PlainOrderUpdate(Recorder):
    def on_order_update(self, trader, update):
        pass


class ShortCandleHandler(Recorder):
    async def on_candle_closed(self, trader, candle):
        pass


class LongOpenedTrade(Recorder):
    async def on_opened_trade(self, trader, trade, extra):
        pass


class Flexible(Recorder):
    # Defaults and *args take the engine's arguments: accepted.
    async def on_candle_closed(self, trader, *args):
        pass

    async def on_market_update(self, trader, equity, available, note=None):
        pass


class Missing:
    async def on_init(self, trader):
        pass


BAD_STRATEGIES = [
    (Missing(), "The strategy has no `on_candle_closed` handler ('Missing' object has no attribute 'on_candle_closed'): "
     "a strategy needs all eight handlers, each an `async def on_candle_closed(self, trader, candle, candles)`"),
    (NoMarketUpdate(), "The strategy's `on_market_update` handler must be a coroutine function, "
     "`async def on_market_update(self, trader, equity, available_balance)`; it is a NoneType"),
    (PlainOrderUpdate(), "The strategy's `on_order_update` handler must be a coroutine function, "
     "`async def on_order_update(self, trader, update)`; it is a method"),
    (ShortCandleHandler(), "The strategy's `on_candle_closed` handler cannot be called as "
     "`on_candle_closed(trader, candle, candles)`: too many positional arguments"),
    (LongOpenedTrade(), "The strategy's `on_opened_trade` handler cannot be called as "
     "`on_opened_trade(trader, trade)`: missing a required argument: 'extra'"),
]


@pytest.mark.parametrize("strategy, message", BAD_STRATEGIES, ids=[type(s).__name__ for s, _ in BAD_STRATEGIES])
def test_connect_refuses_handlers_the_run_could_not_call(strategy, message, caplog):
    with pytest.raises(TypeError) as raised:
        Runtime.connect(make_config(**BACKTEST), strategy)
    assert str(raised.value) == message
    assert utils_errors(caplog) == [f"TypeError: {message}"]


def test_connect_takes_handlers_that_accept_the_engines_arguments():
    with pytest.raises(RuntimeError, match="no running event loop"):  # past every check
        Runtime.connect(make_config(**BACKTEST), Flexible())


async def test_each_handler_gets_a_new_trader_and_model_values():
    strategy = Recorder()
    config = make_config(**BACKTEST)
    results = await drive(strategy, [
        ("on_init",), ("on_candle_closed", Interval.OneMinute, 10.0), ("on_order_update",), ("on_backtest_complete",),
        ("on_opened_trade",), ("on_closed_trade",), ("on_market_update",), ("on_copy_trade_update", "opened"),
    ], config)
    assert results == [None] * 8
    names = [call[0] for call in strategy.calls]
    assert names == ["on_init", "on_candle_closed", "on_order_update", "on_backtest_complete", "on_opened_trade",
                     "on_closed_trade", "on_market_update", "on_copy_trade_update"]
    traders = [call[1] for call in strategy.calls]
    assert all(type(t) is StrategyTrader for t in traders)
    assert len({id(t) for t in traders}) == len(traders)
    assert repr(traders[0].config) == repr(config)
    calls = {call[0]: call[2:] for call in strategy.calls}
    assert calls["on_init"] == (1000.25,)  # the trader reaches the run's request function
    assert isinstance(calls["on_order_update"][0], OrderUpdate) and calls["on_order_update"][0].price == 100.0
    assert isinstance(calls["on_backtest_complete"][0], Performance)
    assert calls["on_backtest_complete"][0].final_balance == 1234.5
    assert isinstance(calls["on_opened_trade"][0], OpenedTrade) and calls["on_opened_trade"][0].id == "a"
    assert isinstance(calls["on_closed_trade"][0], ClosedTrade) and calls["on_closed_trade"][0].exit_price == 110.0
    first, second = calls["on_market_update"]
    assert isinstance(first, FloatWithTime) and (first.value, second.value) == (101.0, 2.0)
    assert first.timestamp < second.timestamp
    update = calls["on_copy_trade_update"][0]
    assert (update.user_id, update.copy_trade_id) == ("user-1", "copy-1")
    assert update.opened_trade_update.id == "a"
    assert (update.closed_trade_update, update.market_update) == (None, None)


@pytest.mark.parametrize("kind", ["closed", "market"])
async def test_copy_trade_update_sets_exactly_its_kind(kind):
    strategy = Recorder()
    assert await drive(strategy, [("on_copy_trade_update", kind)]) == [None]
    update = strategy.calls[0][2]
    assert isinstance(update, CopyTradeUpdate)
    assert update.opened_trade_update is None
    if kind == "closed":
        assert isinstance(update.closed_trade_update, ClosedTrade) and update.market_update is None
    else:
        assert update.closed_trade_update is None
        first, second = update.market_update
        assert isinstance(first, FloatWithTime) and (first.value, second.value) == (101.0, 2.0)


def closes(candles):
    return {interval: [candle.close for candle in items] for interval, items in candles.items()}


async def test_candle_history_follows_the_ring_oldest_first():
    strategy = Recorder()
    # candle_length 3: the ring drops its oldest candle from the fourth on.
    events = [("on_candle_closed", Interval.OneMinute, float(close)) for close in range(1, 7)]
    assert await drive(strategy, events) == [None] * 6
    seen = [closes(call[3]) for call in strategy.calls]
    assert seen == [
        {Interval.OneMinute: [1.0]},
        {Interval.OneMinute: [1.0, 2.0]},
        {Interval.OneMinute: [1.0, 2.0, 3.0]},
        {Interval.OneMinute: [2.0, 3.0, 4.0]},
        {Interval.OneMinute: [3.0, 4.0, 5.0]},
        {Interval.OneMinute: [4.0, 5.0, 6.0]},
    ]
    for call in strategy.calls:
        candle, candles = call[2], call[3]
        assert isinstance(candle, Candle) and type(candles) is dict
        assert repr(candle) == repr(candles[Interval.OneMinute][-1])
        starts = [c.start_time for c in candles[Interval.OneMinute]]
        assert starts == sorted(starts)


async def test_two_intervals_each_keep_their_own_history():
    strategy = Recorder()
    config = make_config(intervals=[Interval.OneMinute, Interval.FiveMinute], **BACKTEST)
    events = [
        ("on_candle_closed", Interval.OneMinute, 1.0),
        ("on_candle_closed", Interval.FiveMinute, 50.0),
        ("candles", Interval.OneMinute, 2.0, 3),  # closes 2, 3, 4
    ]
    assert await drive(strategy, events, config) == [None] * 3
    assert closes(strategy.calls[1][3]) == {Interval.OneMinute: [1.0], Interval.FiveMinute: [50.0]}
    assert closes(strategy.calls[-1][3]) == {Interval.OneMinute: [2.0, 3.0, 4.0], Interval.FiveMinute: [50.0]}
    assert strategy.calls[-1][3][Interval.FiveMinute][0].interval == Interval.FiveMinute


class Closes(Recorder):
    async def on_candle_closed(self, trader, candle, candles):
        self.calls.append([c.close for c in candles[Interval.OneMinute]])


async def test_long_histories_stay_exact_across_many_pushes():
    # Histories longer than the bridge's internal blocks, wrapping many times.
    strategy = Closes()
    config = make_config(**{**BACKTEST, "candle_length": 150})
    assert await drive(strategy, [("candles", Interval.OneMinute, 0.0, 700)], config) == [None]
    assert len(strategy.calls) == 700
    for n, seen in enumerate(strategy.calls, start=1):
        assert seen == [float(i) for i in range(max(0, n - 150), n)], n


class Vandal(Recorder):
    """Changes what it is handed; the next call must still see the engine's history."""

    async def on_candle_closed(self, trader, candle, candles):
        self.calls.append(("on_candle_closed", trader, candle, closes(candles)))
        history = candles[Interval.OneMinute]
        history[0].close = -1.0
        history[-1].volume = -1.0
        history.append(history[0])
        candles.clear()


async def test_changes_the_handler_makes_never_reach_the_next_history():
    strategy = Vandal()
    events = [("on_candle_closed", Interval.OneMinute, float(close)) for close in range(1, 6)]
    assert await drive(strategy, events) == [None] * 5
    assert [call[3][Interval.OneMinute] for call in strategy.calls] == [
        [1.0], [1.0, 2.0], [1.0, 2.0, 3.0], [2.0, 3.0, 4.0], [3.0, 4.0, 5.0]
    ]


class Checker(Recorder):
    async def on_candle_closed(self, trader, candle, candles):
        self.calls.append([c.volume for c in candles[Interval.OneMinute]])
        candles[Interval.OneMinute][-1].volume = 99.0


async def test_a_changed_candle_object_is_replaced_by_the_engines_value():
    strategy = Checker()
    assert await drive(strategy, [("candles", Interval.OneMinute, 1.0, 4)]) == [None]
    assert strategy.calls == [[1.0], [1.0, 1.0], [1.0, 1.0, 1.0], [1.0, 1.0, 1.0]]


class Failing:
    def __init__(self, error):
        self.error = error

    async def on_init(self, trader):
        raise self.error

    def on_order_update(self, trader, update):  # not a coroutine function
        return None

    async def on_opened_trade(self, trader):  # one parameter short
        pass

    def on_closed_trade(self, trader, trade):
        raise KeyError("before any coroutine")


async def test_a_raising_coroutine_gives_the_handler_error_and_logs_it(caplog):
    message = "An error occurred while calling Python's `on_init` handler: ValueError: bad strategy"
    assert await drive(Failing(ValueError("bad strategy")), [("on_init",)]) == [message]
    assert utils_errors(caplog) == [message]


async def test_a_cancelled_handler_task_reads_as_cancelled_error(caplog):
    message = "An error occurred while calling Python's `on_init` handler: CancelledError: "
    assert await drive(Failing(asyncio.CancelledError()), [("on_init",)]) == [message]
    assert utils_errors(caplog) == [message]


@pytest.mark.parametrize(
    "event, message",
    [
        (("on_market_update",), "AttributeError: 'Failing' object has no attribute 'on_market_update'"),
        (("on_opened_trade",), "TypeError: Failing.on_opened_trade() takes 2 positional arguments but 3 were given"),
        (("on_closed_trade",), "KeyError: 'before any coroutine'"),
        # Connect refuses such a handler; one swapped in later still names itself.
        (("on_order_update",), "TypeError: `on_order_update` must be a coroutine function (async def), it returned "
                               "NoneType instead of a coroutine"),
    ],
)
async def test_a_failing_call_gives_the_python_error_unprefixed_and_unlogged(event, message, caplog):
    assert await drive(Failing(None), [event]) == [message]
    assert utils_errors(caplog) == []


async def test_handlers_see_the_callers_context_variables():
    import contextvars

    var = contextvars.ContextVar("var", default="unset")

    class Reader(Recorder):
        async def on_init(self, trader):
            self.calls.append(var.get())

    strategy = Reader()
    var.set("from the caller")
    assert await drive(strategy, [("on_init",)]) == [None]
    assert strategy.calls == ["from the caller"]


def test_stubs_name_the_module_classes_and_methods():
    import ast
    import pathlib

    stub = pathlib.Path(__file__).parents[2] / "bindings" / "python" / "stubs" / "zorvane-stubs" / "runtime.pyi"
    tree = ast.parse(stub.read_text())
    classes = {node.name: node for node in tree.body if isinstance(node, ast.ClassDef)}
    assert list(classes) == runtime.__all__
    for name, node in classes.items():
        cls = getattr(runtime, name)
        stub_members = {item.name for item in node.body if isinstance(item, ast.FunctionDef)} - {"__new__"}
        module_members = {key for key in vars(cls) if not key.startswith("__")}
        assert stub_members == module_members, name
        for item in node.body:
            if isinstance(item, ast.FunctionDef) and item.name in module_members and item.name != "config":
                stub_parameters = [a.arg for a in item.args.args]
                assert stub_parameters == list(inspect.signature(getattr(cls, item.name)).parameters), item.name
                assert ast.get_docstring(item), item.name
