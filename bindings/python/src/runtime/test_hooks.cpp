#include "runtime/test_hooks.hpp"

#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "bridge/awaitable.hpp"
#include "models/framework.hpp"
#include "models/models.hpp"
#include "models/runtime_config.hpp"
#include "runtime/call_context_slot.hpp"
#include "runtime/handler.hpp"
#include "runtime/runtime.hpp"
#include "runtime/strategy_trader.hpp"
#include "zorvane/runtime/handler.hpp"

namespace zorvane::python {
namespace {

namespace rt = ::zorvane::runtime;
namespace ss = ::zorvane::strategy::strategy;
namespace entities = vx_core::domain::exchanges::entities;
using Request = ss::StrategyRequest;
using Response = ss::StrategyResponse;
using vx_core::utils::time::UtcDateTime;

// ---- a request function answering from a table ----

enum class Behaviour { Answer, Reject, Timeout };

constexpr const char* kRejected = "rejected by the test strategy";
constexpr const char* kTimeout = "Timeout(10 secs) waiting for strategy response: deadline has elapsed";

std::mutex g_sent_mutex;
std::vector<std::string> g_sent; // debug texts of the requests, in order

template <typename T>
ss::TextResultOf<T> or_rejected(Behaviour behaviour, T value) {
    if (behaviour == Behaviour::Reject)
        return std::unexpected(kRejected);
    return value;
}

ss::TextResult done_or_rejected(Behaviour behaviour) {
    if (behaviour == Behaviour::Reject)
        return std::unexpected(kRejected);
    return {};
}

Response::OrderResponse order_response(const std::string& order_id) {
    return Response::OrderResponse{entities::Exchange::BybitLinear, entities::order::ExchangeOrderId("exchange-" + order_id),
                                   entities::order::ClientOrderId(order_id), {}};
}

// Fixed answers: equity 1000.25, available 900.5, wallet 950.75, order size
// 0.5, a long position of 2 at 100 and a short of 0.5 at 110, a performance
// with final balance 1234.5 and 3 trades; order responses echo the order id.
Response answer(const Request& request, Behaviour behaviour) {
    return std::visit(
        [behaviour](const auto& r) -> Response {
            using R = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<R, Request::Update>)
                return Response{Response::Update{{r.id, done_or_rejected(behaviour)}}};
            else if constexpr (std::is_same_v<R, Request::HandleOrderUpdate>)
                return Response{Response::HandleOrderUpdate{{r.id, done_or_rejected(behaviour)}}};
            else if constexpr (std::is_same_v<R, Request::Entry>)
                return Response{Response::Entry{{r.id, or_rejected(behaviour, order_response(r.params.id))}}};
            else if constexpr (std::is_same_v<R, Request::Order>)
                return Response{Response::Order{{r.id, or_rejected(behaviour, order_response(r.params.id))}}};
            else if constexpr (std::is_same_v<R, Request::Cancel>)
                return Response{Response::Cancel{{r.id, or_rejected(behaviour, order_response(r.order_id))}}};
            else if constexpr (std::is_same_v<R, Request::Exit>)
                return Response{Response::Exit{{r.id, done_or_rejected(behaviour)}}};
            else if constexpr (std::is_same_v<R, Request::Close>)
                return Response{Response::Close{{r.id, done_or_rejected(behaviour)}}};
            else if constexpr (std::is_same_v<R, Request::CloseAll>)
                return Response{Response::CloseAll{{r.id, done_or_rejected(behaviour)}}};
            else if constexpr (std::is_same_v<R, Request::GetOrderSize>)
                return Response{Response::GetOrderSize{{r.id, or_rejected(behaviour, 0.5)}}};
            else if constexpr (std::is_same_v<R, Request::GetCurrentEquity>)
                return Response{Response::GetCurrentEquity{{r.id, or_rejected(behaviour, 1000.25)}}};
            else if constexpr (std::is_same_v<R, Request::GetCurrentAvailableBalance>)
                return Response{Response::GetCurrentAvailableBalance{{r.id, or_rejected(behaviour, 900.5)}}};
            else if constexpr (std::is_same_v<R, Request::GetCurrentWalletBalance>)
                return Response{Response::GetCurrentWalletBalance{{r.id, or_rejected(behaviour, 950.75)}}};
            else if constexpr (std::is_same_v<R, Request::Position>)
                return Response{Response::Position{{r.id, trader::trade::Position{{2.0, 100.0}, {0.5, 110.0}}}}};
            else {
                statistics::Performance performance;
                performance.final_balance = 1234.5;
                performance.total_trades = 3;
                return Response{Response::Performance{{r.id, or_rejected(behaviour, std::move(performance))}}};
            }
        },
        request.value);
}

Task<Result<Response>> canned(Request request, Behaviour behaviour) {
    {
        std::lock_guard lock(g_sent_mutex);
        g_sent.push_back(ss::debug_string(request));
    }
    if (behaviour == Behaviour::Timeout)
        co_return fail(kTimeout); // what the run's request function gives after its wait
    co_return answer(request, behaviour);
}

rt::RequestFn canned_request_fn(Behaviour behaviour) {
    return std::make_shared<const rt::RequestFunction>(
        rt::RequestFunction{[behaviour](Request request) { return canned(std::move(request), behaviour); }, nullptr,
                            std::nullopt});
}

bool behaviour_of(const char* text, Behaviour& out) {
    if (std::strcmp(text, "answer") == 0)
        out = Behaviour::Answer;
    else if (std::strcmp(text, "reject") == 0)
        out = Behaviour::Reject;
    else if (std::strcmp(text, "timeout") == 0)
        out = Behaviour::Timeout;
    else {
        PyErr_Format(PyExc_ValueError, "unknown behaviour `%s`", text);
        return false;
    }
    return true;
}

bool config_of(PyObject* object, std::shared_ptr<const models::RuntimeConfig>& out) {
    models::RuntimeConfig config;
    if (!models::from_python(object, config))
        return false;
    out = std::make_shared<const models::RuntimeConfig>(std::move(config));
    return true;
}

// _strategy_trader(config, behaviour="answer") -> StrategyTrader whose
// requests are answered from the table ("answer"), rejected with
// "rejected by the test strategy" ("reject"), or fail at once with the run's
// timeout text ("timeout").
PyObject* strategy_trader_hook(PyObject*, PyObject* args) {
    PyObject* config_object = nullptr;
    const char* behaviour_text = "answer";
    if (!PyArg_ParseTuple(args, "O|s", &config_object, &behaviour_text))
        return nullptr;
    std::shared_ptr<const models::RuntimeConfig> config;
    Behaviour behaviour;
    if (!config_of(config_object, config) || !behaviour_of(behaviour_text, behaviour))
        return nullptr;
    return new_strategy_trader(std::move(config), canned_request_fn(behaviour));
}

// _sent_requests() -> the debug texts of the requests sent so far, which are
// then forgotten.
PyObject* sent_requests(PyObject*, PyObject*) {
    std::vector<std::string> sent;
    {
        std::lock_guard lock(g_sent_mutex);
        sent.swap(g_sent);
    }
    PyRef list = PyRef::steal(PyList_New(0));
    for (const std::string& text : sent) {
        PyRef item = PyRef::steal(PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
        if (!list || !item || PyList_Append(list.get(), item.get()) < 0)
            return nullptr;
    }
    return list.release();
}

// ---- the handler bridges driven by made-up events ----

struct Event {
    std::string name;
    models::Interval interval = models::Interval::OneMinute;
    double close = 0.0;
    long count = 1;
    std::string kind;
};

UtcDateTime minute(std::int64_t n) { return UtcDateTime(std::chrono::minutes(n)); }

struct Driven {
    std::vector<std::optional<std::string>> results;
};

Work<Driven> drive(CallContext context, rt::RuntimeHandler handler, std::shared_ptr<CallContextSlot> slot,
                   std::vector<Event> events, rt::RequestFn fn, std::shared_ptr<const models::RuntimeConfig> config) {
    CallContextSlot::Scope driving(slot, std::move(context));
    const std::size_t capacity = config->candle_length.value_or(3);
    rt::CandleHistory history;
    std::map<entities::market::Interval, std::int64_t> pushed;
    for (const models::Interval interval : config->intervals)
        history.emplace(models::to_domain(interval), utils::ring_buffer::RingBuffer<entities::market::UnifiedCandle>(capacity));
    const auto symbol = models::to_domain(config->symbol);
    const auto exchange = models::to_domain(config->exchange);
    const auto trade_time = minute(5);

    // The arguments of every co_await below are named values: g++ 12 destroys
    // some temporaries of a co_await expression twice.
    Driven out;
    auto note = [&out](const Result<void>& result) {
        out.results.push_back(result ? std::nullopt : std::optional<std::string>(result.error().message()));
    };
    for (const Event& event : events) {
        if (event.name == "on_init") {
            note(co_await handler.on_init(fn));
        } else if (event.name == "on_candle_closed" || event.name == "candles") {
            const auto interval = models::to_domain(event.interval);
            Result<void> first{};
            for (long i = 0; i < event.count; ++i) {
                const std::int64_t n = pushed[interval]++;
                entities::market::UnifiedCandle candle{
                    .start_time = minute(n),
                    .end_time = minute(n + 1),
                    .open = event.close + static_cast<double>(i) - 1.0,
                    .high = event.close + static_cast<double>(i) + 1.0,
                    .low = event.close + static_cast<double>(i) - 2.0,
                    .close = event.close + static_cast<double>(i),
                    .volume = 1.0,
                    .trade_count = std::nullopt,
                    .is_closed = true,
                    .symbol = symbol,
                    .exchange = exchange,
                    .interval = interval,
                };
                history.at(interval).push(candle);
                auto result = co_await handler.on_candle_closed(fn, candle, history);
                if (!result && first)
                    first = std::move(result);
            }
            note(first);
        } else if (event.name == "on_order_update") {
            entities::market::UnifiedOrderUpdate update;
            update.symbol = symbol;
            update.order_type = *entities::order::OrderType::plain(entities::order::OrderType::Kind::Limit);
            update.exchange_order_id = "exchange-1";
            update.client_order_id = "client-1";
            update.size = 2.0;
            update.price = 100.0;
            update.status = entities::order::OrderStatus::Filled;
            if (!event.kind.empty()) {
                auto status = entities::order::order_status_from_name(event.kind);
                if (!status) {
                    note(fail(fmt::format("no order status '{}'", event.kind)));
                    continue;
                }
                update.status = *status;
            }
            update.exchange = exchange;
            update.order_time = trade_time;
            update.updated_time = trade_time;
            note(co_await handler.on_order_update(fn, std::move(update)));
        } else if (event.name == "on_backtest_complete") {
            statistics::Performance performance;
            performance.final_balance = 1234.5;
            note(co_await handler.on_backtest_complete(fn, std::move(performance)));
        } else if (event.name == "on_opened_trade") {
            trader::trade::OpenedTrade trade{"a", 1.5, 100.0, trade_time, {}};
            note(co_await handler.on_opened_trade(fn, std::move(trade)));
        } else if (event.name == "on_closed_trade") {
            trader::trade::ClosedTrade trade;
            trade.id = "a";
            trade.quantity = 1.5;
            trade.entry_price = 100.0;
            trade.exit_price = 110.0;
            trade.entry_time = trade_time;
            trade.exit_time = minute(6);
            note(co_await handler.on_closed_trade(fn, std::move(trade)));
        } else if (event.name == "on_market_update") {
            const statistics::ValueWithTime<double> price{101.0, trade_time};
            const statistics::ValueWithTime<double> volume{2.0, minute(6)};
            note(co_await handler.on_market_update(fn, price, volume));
        } else if (event.name == "on_copy_trade_update") {
            using Update = ::zorvane::server::CopyTradeUpdate;
            Update update;
            if (event.kind == "opened")
                update.value = Update::OpenedTrade{{"user-1", "copy-1", {"a", 1.5, 100.0, trade_time, {}}}};
            else if (event.kind == "closed")
                update.value = Update::ClosedTrade{{"user-1", "copy-1", {.id = "b", .exit_price = 110.0}}};
            else
                update.value = Update::MarketUpdate{{"user-1", "copy-1", {{101.0, trade_time}, {2.0, minute(6)}}}};
            note(co_await handler.on_copy_trade_update(fn, std::move(update)));
        }
    }
    co_return out;
}

bool event_of(PyObject* item, Event& out) {
    if (!PyTuple_Check(item) || PyTuple_GET_SIZE(item) < 1) {
        PyErr_SetString(PyExc_TypeError, "an event is a tuple (name, *arguments)");
        return false;
    }
    if (!models::py::Str::set(PyTuple_GET_ITEM(item, 0), out.name))
        return false;
    const Py_ssize_t size = PyTuple_GET_SIZE(item);
    if (out.name == "on_candle_closed" || out.name == "candles") {
        // (name, interval, close[, count])
        if (size < 3 || !models::from_python(PyTuple_GET_ITEM(item, 1), out.interval))
            return PyErr_Occurred() || (PyErr_SetString(PyExc_TypeError, "(name, interval, close[, count])"), false);
        out.close = PyFloat_AsDouble(PyTuple_GET_ITEM(item, 2));
        if (size > 3)
            out.count = PyLong_AsLong(PyTuple_GET_ITEM(item, 3));
        return !PyErr_Occurred();
    }
    if (out.name == "on_copy_trade_update")
        return size > 1 && models::py::Str::set(PyTuple_GET_ITEM(item, 1), out.kind);
    if (out.name == "on_order_update" && size > 1)
        return models::py::Str::set(PyTuple_GET_ITEM(item, 1), out.kind);
    return true;
}

// _drive_handler(strategy, config, events, behaviour="answer") -> future of a
// list with, per event, None or the callback's error text. Events are tuples:
// ("on_init",), ("on_candle_closed", interval, close), ("candles", interval,
// first_close, count) (one call per candle, the first error reported),
// ("on_order_update"[, domain status name]), ("on_backtest_complete",), ("on_opened_trade",),
// ("on_closed_trade",), ("on_market_update",) and ("on_copy_trade_update",
// "opened" | "closed" | "market"). Candles go into one history ring per
// interval of the configuration, `candle_length` long (3 when absent), one
// minute apart.
PyObject* drive_handler(PyObject*, PyObject* args) {
    PyObject* strategy = nullptr;
    PyObject* config_object = nullptr;
    PyObject* event_list = nullptr;
    const char* behaviour_text = "answer";
    if (!PyArg_ParseTuple(args, "OOO|s", &strategy, &config_object, &event_list, &behaviour_text))
        return nullptr;
    std::shared_ptr<const models::RuntimeConfig> config;
    Behaviour behaviour;
    if (!config_of(config_object, config) || !behaviour_of(behaviour_text, behaviour))
        return nullptr;
    PyRef sequence = PyRef::steal(PySequence_Fast(event_list, "events must be a sequence"));
    if (!sequence)
        return nullptr;
    std::vector<Event> events(static_cast<std::size_t>(PySequence_Fast_GET_SIZE(sequence.get())));
    for (std::size_t i = 0; i < events.size(); ++i)
        if (!event_of(PySequence_Fast_GET_ITEM(sequence.get(), static_cast<Py_ssize_t>(i)), events[i]))
            return nullptr;

    auto slot = std::make_shared<CallContextSlot>();
    auto handler = make_runtime_handler(strategy, config, slot);
    auto context = current_call_context();
    if (!context)
        return nullptr;
    CallContext copy = *context;
    return spawn_awaitable<Driven>(
        std::move(*context),
        drive(std::move(copy), std::move(handler), std::move(slot), std::move(events), canned_request_fn(behaviour),
              std::move(config)),
        [](Driven driven) -> PyObject* {
            PyRef list = PyRef::steal(PyList_New(static_cast<Py_ssize_t>(driven.results.size())));
            if (!list)
                return nullptr;
            for (std::size_t i = 0; i < driven.results.size(); ++i) {
                const auto& result = driven.results[i];
                PyObject* item = result ? PyUnicode_FromStringAndSize(result->data(),
                                                                      static_cast<Py_ssize_t>(result->size()))
                                        : Py_NewRef(Py_None);
                if (item == nullptr)
                    return nullptr;
                PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item);
            }
            return list.release();
        });
}

// _convert_config(config) -> dict with the engine configuration that
// Runtime.connect would build: "mode", "params" and "datahub" (their debug
// texts), "secret_id", "access_token" (None outside the live modes) and
// "notification" (whether one is set). Raises Exception with the
// conversion's message.
PyObject* convert_config(PyObject*, PyObject* object) {
    models::RuntimeConfig config;
    if (!models::from_python(object, config))
        return nullptr;
    auto converted = models::try_from(config);
    if (!converted) {
        PyErr_SetString(PyExc_Exception, converted.error().c_str());
        return nullptr;
    }
    std::string params;
    std::optional<std::string> secret_id;
    std::optional<std::string> access_token;
    bool notification = false;
    std::visit(
        [&](const auto& variant) {
            using V = std::decay_t<decltype(variant)>;
            params = debug_string(variant.params);
            notification = variant.notification.has_value();
            if constexpr (std::is_base_of_v<rt::RuntimeConfig::Live, V>) {
                secret_id = variant.secret_id;
                access_token = variant.access_token;
            }
        },
        converted->value);
    auto text = [](const std::optional<std::string>& value) -> PyObject* {
        return value ? PyUnicode_FromStringAndSize(value->data(), static_cast<Py_ssize_t>(value->size()))
                     : Py_NewRef(Py_None);
    };
    const std::string mode(converted->mode());
    const std::string datahub = ::zorvane::datahub::debug_string(converted->datahub_config());
    PyRef secret = PyRef::steal(text(secret_id));
    PyRef token = PyRef::steal(text(access_token));
    if (!secret || !token)
        return nullptr;
    return Py_BuildValue("{s:s#,s:s#,s:s#,s:O,s:O,s:O}", "mode", mode.data(), static_cast<Py_ssize_t>(mode.size()),
                         "params", params.data(), static_cast<Py_ssize_t>(params.size()), "datahub", datahub.data(),
                         static_cast<Py_ssize_t>(datahub.size()), "secret_id", secret.get(), "access_token",
                         token.get(), "notification", notification ? Py_True : Py_False);
}

// A hook's "milliseconds or None" argument into `set`.
PyObject* set_milliseconds(PyObject* arg, void (*set)(std::optional<std::chrono::milliseconds>)) {
    if (arg == Py_None) {
        set(std::nullopt);
        Py_RETURN_NONE;
    }
    const long long millis = PyLong_AsLongLong(arg);
    if (millis == -1 && PyErr_Occurred())
        return nullptr;
    if (millis < 0) {
        PyErr_SetString(PyExc_ValueError, "the delay must not be negative");
        return nullptr;
    }
    set(std::chrono::milliseconds(millis));
    Py_RETURN_NONE;
}

// _set_candle_timer_first_tick(milliseconds or None)
PyObject* set_first_tick(PyObject*, PyObject* arg) { return set_milliseconds(arg, set_candle_timer_first_tick); }

// _set_candle_handler_timeout(milliseconds or None)
PyObject* set_handler_timeout(PyObject*, PyObject* arg) { return set_milliseconds(arg, set_candle_handler_timeout); }

// _set_clock(milliseconds since the epoch or None)
PyObject* set_clock_hook(PyObject*, PyObject* arg) {
    if (arg == Py_None) {
        set_clock(std::nullopt);
        Py_RETURN_NONE;
    }
    const long long millis = PyLong_AsLongLong(arg);
    if (millis == -1 && PyErr_Occurred())
        return nullptr;
    // Within the span nanosecond time points hold (1677 to 2262).
    constexpr long long kLimit = 9'000'000'000'000LL;
    if (millis < -kLimit || millis > kLimit) {
        PyErr_SetString(PyExc_ValueError, "the clock must lie between the years 1677 and 2262");
        return nullptr;
    }
    set_clock(millis);
    Py_RETURN_NONE;
}

PyMethodDef g_methods[] = {
    {"_set_clock", set_clock_hook, METH_O, "_set_clock(milliseconds)\n--\n\n"},
    {"_set_candle_timer_first_tick", set_first_tick, METH_O, "_set_candle_timer_first_tick(milliseconds)\n--\n\n"},
    {"_set_candle_handler_timeout", set_handler_timeout, METH_O,
     "_set_candle_handler_timeout(milliseconds)\n--\n\n"},
    {"_convert_config", convert_config, METH_O, "_convert_config(config)\n--\n\n"},
    {"_strategy_trader", strategy_trader_hook, METH_VARARGS, "_strategy_trader(config, behaviour='answer')\n--\n\n"},
    {"_sent_requests", sent_requests, METH_NOARGS, "_sent_requests()\n--\n\n"},
    {"_drive_handler", drive_handler, METH_VARARGS,
     "_drive_handler(strategy, config, events, behaviour='answer')\n--\n\n"},
    {nullptr, nullptr, 0, nullptr},
};

} // namespace

int add_runtime_test_hooks(PyObject* module) { return PyModule_AddFunctions(module, g_methods); }

} // namespace zorvane::python
