"""StrategyTrader as a strategy uses it. The run's request function is swapped
for one that answers from a fixed table (a private hook of zorvane.runtime),
so each method's request, its answer and its failures can be checked without
building a run."""

import asyncio
import inspect

import pytest

from zorvane import runtime
from zorvane.models import (
    DatahubConfig,
    Exchange,
    Interval,
    OrderParams,
    OrderResponse,
    OrderSide,
    OrderSize,
    OrderSizeUnit,
    Performance,
    Position,
    RuntimeConfig,
    RuntimeMode,
    Symbol,
)
from zorvane.runtime import StrategyTrader

TIMEOUT = "Timeout(10 secs) waiting for strategy response: deadline has elapsed"
REJECTED = "rejected by the test strategy"


def make_config():
    return RuntimeConfig(RuntimeMode.Paper, DatahubConfig(), Symbol("BTC", "USDT"), Exchange.BybitLinear,
                         [Interval.OneMinute], 0.001, 1.0, 1000.0, OrderSize(OrderSizeUnit.Percentage, 10.0),
                         candle_length=100)


def trader(behaviour="answer"):
    runtime._sent_requests()  # forget earlier tests' requests
    return runtime._strategy_trader(make_config(), behaviour)


def sent():
    return runtime._sent_requests()


PARAMS = OrderParams("o1", OrderSide.Buy, 0.5)
SIZE = OrderSize(OrderSizeUnit.Quote, 100.0)

# method, arguments, request variant, failure text
METHODS = [
    ("entry", (PARAMS,), "Entry", "Failed strategy entry: "),
    ("exit", ("o1", SIZE), "Exit", "Failed strategy exit: "),
    ("order", (PARAMS,), "Order", "Failed strategy order: "),
    ("cancel", ("o1",), "Cancel", "Failed cancel order: "),
    ("close", ("o1", SIZE), "Close", "Failed close order: "),
    ("close_all", (), "CloseAll", "Failed strategy close all: "),
    ("get_order_size", (), "GetOrderSize", "Failed getting order size: "),
    ("get_current_equity", (), "GetCurrentEquity", "Failed getting current equity: "),
    ("get_current_available_balance", (), "GetCurrentAvailableBalance", "Failed getting current available balance: "),
    ("get_current_wallet_balance", (), "GetCurrentWalletBalance", "Failed getting current wallet balance: "),
    ("position", (), "Position", "Failed getting position: "),
    ("performance", (), "Performance", "Failed getting strategy performance: "),
]


def test_python_cannot_construct_or_subclass_it():
    with pytest.raises(TypeError, match="^No constructor defined$"):
        StrategyTrader()
    with pytest.raises(TypeError):
        type("Mine", (StrategyTrader,), {})
    assert StrategyTrader.__doc__ == ""


@pytest.mark.parametrize(
    "name, parameters",
    [
        ("entry", ["params"]),
        ("exit", ["id", "size", "tp", "sl"]),
        ("order", ["params"]),
        ("cancel", ["id"]),
        ("close", ["id", "size"]),
        ("close_all", []),
        ("performance", []),
    ],
)
def test_signatures_are_introspectable(name, parameters):
    method = getattr(StrategyTrader, name)
    assert list(inspect.signature(method).parameters)[1:] == parameters
    assert method.__doc__ in (None, "")  # only the signature line, which Python takes off


async def test_each_method_sends_its_request_and_converts_the_answer():
    strategy = trader()
    results = {}
    for name, arguments, _, _ in METHODS:
        results[name] = await getattr(strategy, name)(*arguments)

    for name in ("entry", "order", "cancel"):
        assert isinstance(results[name], OrderResponse)
        assert (results[name].client_order_id, results[name].exchange_order_id) == ("o1", "exchange-o1")
        assert results[name].exchange == Exchange.BybitLinear
    for name in ("exit", "close", "close_all"):
        assert results[name] is None
    assert (results["get_order_size"], results["get_current_equity"]) == (0.5, 1000.25)
    assert (results["get_current_available_balance"], results["get_current_wallet_balance"]) == (900.5, 950.75)
    assert isinstance(results["position"], Position)
    assert (results["position"].long.quantity, results["position"].long.avg_price) == (2.0, 100.0)
    assert (results["position"].short.quantity, results["position"].short.avg_price) == (0.5, 110.0)
    assert isinstance(results["performance"], Performance)
    assert (results["performance"].final_balance, results["performance"].total_trades) == (1234.5, 3)

    requests = sent()
    assert [text.split(" ")[0] for text in requests] == [variant for _, _, variant, _ in METHODS]
    ids = [text.split("id: ")[1].split(",")[0].split(" ")[0] for text in requests]
    assert len(set(ids)) == len(ids)  # a fresh request id each time
    assert 'params: OrderParams { id: "o1", side: Buy, quantity: 0.5' in requests[0]
    assert 'order_id: "o1", size: Quote { value: 100.0 }, tp: None, sl: None' in requests[1]
    assert 'order_id: "o1", order_size: Quote { value: 100.0 }' in requests[4]


@pytest.mark.parametrize(
    "call, expected",
    [
        (lambda t: t.exit("o1", SIZE), "tp: None, sl: None"),
        (lambda t: t.exit("o1", SIZE, None, None), "tp: None, sl: None"),
        (lambda t: t.exit("o1", SIZE, tp=1), "tp: Some(1.0), sl: None"),  # an int travels as a float
        (lambda t: t.exit(sl=2.5, size=SIZE, id="o1"), "tp: None, sl: Some(2.5)"),
        (lambda t: t.entry(params=PARAMS), 'id: "o1"'),
        (lambda t: t.close(size=SIZE, id="x"), 'order_id: "x"'),
        (lambda t: t.cancel(id="x"), 'order_id: "x"'),
    ],
)
async def test_keyword_and_optional_arguments(call, expected):
    strategy = trader()
    await call(strategy)
    (request,) = sent()
    assert expected in request


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda t: t.cancel(1), "argument 'id': 'int' object cannot be converted to 'PyString'"),
        (lambda t: t.close("o1", 1.0), "argument 'size': 'float' object cannot be converted to 'OrderSize'"),
        (lambda t: t.entry(None), "argument 'params': 'NoneType' object cannot be converted to 'OrderParams'"),
        (lambda t: t.order(SIZE), "argument 'params': 'OrderSize' object cannot be converted to 'OrderParams'"),
        (lambda t: t.exit("o1", SIZE, tp="high"), "argument 'tp'"),
        (lambda t: t.exit(1, 2), "argument 'id'"),  # the first misfit in signature order
        (lambda t: t.exit("o1"), "missing required argument 'size'"),
        (lambda t: t.cancel(order_id="o1"), "'order_id' is an invalid keyword argument"),
        (lambda t: t.close_all(1), "takes at most 0 arguments"),
    ],
)
async def test_argument_errors_raise_at_the_call_and_send_nothing(call, message):
    strategy = trader()
    with pytest.raises(TypeError) as raised:
        call(strategy)
    assert message in str(raised.value)
    assert sent() == []


@pytest.mark.parametrize("call", [
    lambda t: t.cancel(""),
    lambda t: t.close("", SIZE),
    lambda t: t.exit("", SIZE),
    lambda t: t.exit(id="", size=SIZE, tp=1.0),
], ids=["cancel", "close", "exit", "exit by keyword"])
async def test_an_empty_order_id_is_refused_at_the_call_and_sends_nothing(call):
    strategy = trader()
    with pytest.raises(ValueError, match="^`id` must not be empty$"):
        call(strategy)
    assert sent() == []


@pytest.mark.parametrize("name, arguments, _variant, failure", METHODS, ids=[m[0] for m in METHODS])
async def test_no_answer_in_time_fails_with_the_request_functions_message(name, arguments, _variant, failure):
    future = getattr(trader("timeout"), name)(*arguments)  # the call itself does not raise
    with pytest.raises(Exception) as raised:
        await future
    assert type(raised.value) is Exception
    assert str(raised.value) == failure + TIMEOUT


REJECTABLE = [m for m in METHODS if m[0] != "position"]  # a position answer carries no error


@pytest.mark.parametrize("name, arguments, _variant, failure", REJECTABLE, ids=[m[0] for m in REJECTABLE])
async def test_a_rejection_in_the_response_fails_with_its_text(name, arguments, _variant, failure):
    with pytest.raises(Exception, match=f"^{failure}{REJECTED}$"):
        await getattr(trader("reject"), name)(*arguments)


async def test_a_failure_leaves_the_trader_usable():
    strategy = trader("reject")
    with pytest.raises(Exception):
        await strategy.close_all()
    assert (await strategy.position()).long.quantity == 2.0
    assert len(sent()) == 2


async def test_requests_in_flight_at_once_each_get_their_answer():
    strategy = trader()
    answers = await asyncio.gather(*(strategy.cancel(f"o{i}") for i in range(50)))
    assert [answer.client_order_id for answer in answers] == [f"o{i}" for i in range(50)]


def test_methods_need_a_running_event_loop():
    with pytest.raises(RuntimeError, match="no running event loop"):
        trader().get_current_equity()
    assert sent() == []


async def test_config_is_a_new_copy_on_every_read():
    strategy = trader()
    first, second = strategy.config, strategy.config
    assert first is not second
    assert repr(first) == repr(second) == repr(make_config())
    first.leverage = 5.0
    first.intervals = [Interval.OneHour]
    assert strategy.config.leverage == 1.0
    assert strategy.config.intervals == [Interval.OneMinute]
    assert sent() == []  # no request for the configuration
