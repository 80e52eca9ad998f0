#include "runtime/handler.hpp"

#include <array>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "bridge/awaitable.hpp"
#include "bridge/loop_bridge.hpp"
#include "models/engine.hpp"
#include "models/models.hpp"
#include "runtime/handler_call.hpp"
#include "runtime/strategy_trader.hpp"
#include "vx_core/log/log.hpp"
#include "zorvane/utils/log_err.hpp"

namespace zorvane::python {
namespace {

namespace rt = ::zorvane::runtime;
namespace entities = vx_core::domain::exchanges::entities;
using rt::RequestFn;

// ---- the candle history ----

// The Candle objects handed to on_candle_closed, kept between calls: a
// backtest pushes one candle per call into histories of hundreds, so each
// call converts only what is new and shares the objects of the rest. A kept
// object that the user changed through a setter is replaced by a fresh one,
// so the lists always hold the engine's values.
//
// The kept candles of an interval live in fixed-size chunks that only ever
// get appended to; a call's view of its history is a window over them. A
// call holds its window until the loop thread has built its lists, however
// many calls follow, and taking one costs a reference per chunk rather than
// per candle.
class CandleHistoryCache {
public:
    struct Entry {
        entities::market::UnifiedCandle source;
        models::Candle value;
        PyRef object; // made and replaced on the loop thread, lock held
    };

    static constexpr std::size_t kChunkSize = 64;
    struct Chunk {
        std::array<std::optional<Entry>, kChunkSize> slots;
    };

    // The entries [offset, offset + size) of the chunks laid end to end.
    struct Window {
        std::vector<std::shared_ptr<Chunk>> chunks;
        std::size_t offset = 0;
        std::size_t size = 0;
        // The ring as last followed (its serial and push count).
        std::uint64_t serial = 0;
        std::uint64_t pushed = 0;

        Entry& operator[](std::size_t i) const noexcept {
            const std::size_t at = offset + i;
            return *chunks[at / kChunkSize]->slots[at % kChunkSize];
        }
    };
    using Snapshot = std::vector<std::pair<models::Interval, Window>>;

    // Engine side, no lock. The windows of `history`, oldest first.
    models::Converted<Snapshot> update(const rt::CandleHistory& history) {
        std::lock_guard lock(mutex_);
        Snapshot out;
        out.reserve(history.size());
        for (const auto& [interval, ring] : history) {
            auto key = models::from_domain(interval);
            if (!key)
                return std::unexpected(std::move(key.error()));
            Window& kept = windows_[interval];
            if (auto failed = follow(kept, ring))
                return std::unexpected(std::move(*failed));
            out.emplace_back(*key, kept);
        }
        return out;
    }

private:
    using Ring = rt::CandleHistory::mapped_type;

    // Since the last call the ring dropped some of its oldest candles and
    // appended new ones: find where the ring now starts in the kept window
    // and convert only what follows it. The same ring tells how many it took
    // in since (the usual case, one candle); any other ring is matched
    // against the kept window candle by candle.
    static std::optional<std::string> follow(Window& kept, const Ring& ring) {
        std::size_t shift = kept.size;
        std::size_t overlap = 0;
        const std::uint64_t fresh = ring.pushed() - kept.pushed;
        if (kept.serial == ring.serial() && ring.pushed() >= kept.pushed && fresh <= ring.size() &&
            kept.size + fresh >= ring.size()) {
            overlap = ring.size() - static_cast<std::size_t>(fresh);
            shift = kept.size - overlap;
        } else if (!ring.empty()) {
            for (std::size_t s = 0; s < kept.size; ++s) {
                if (!(kept[s].source == ring[0]))
                    continue;
                const std::size_t length = std::min(kept.size - s, ring.size());
                std::size_t i = 1;
                while (i < length && kept[s + i].source == ring[i])
                    ++i;
                if (i == length) {
                    shift = s;
                    overlap = length;
                    break;
                }
            }
        }
        kept.serial = ring.serial();
        kept.pushed = ring.pushed();
        if (overlap == 0 || shift + overlap < kept.size) {
            // Nothing to keep, or the ring lost candles at its newest end,
            // which pushing never does: start over.
            kept.chunks.clear();
            kept.offset = 0;
            kept.size = 0;
            overlap = 0;
        } else {
            kept.offset += shift;
            kept.size = overlap;
            const std::size_t dropped = kept.offset / kChunkSize;
            kept.chunks.erase(kept.chunks.begin(), kept.chunks.begin() + static_cast<std::ptrdiff_t>(dropped));
            kept.offset -= dropped * kChunkSize;
        }

        for (std::size_t i = overlap; i < ring.size(); ++i) {
            auto value = models::Candle::from(ring[i]);
            if (!value) {
                kept = Window{};
                return std::move(value.error());
            }
            append(kept, Entry{ring[i], std::move(*value), PyRef()});
        }
        return std::nullopt;
    }

    // Only the newest window appends: the slots after its end are free in
    // every chunk, whoever else still holds the chunk.
    static void append(Window& window, Entry entry) {
        const std::size_t at = window.offset + window.size;
        if (at / kChunkSize == window.chunks.size())
            window.chunks.push_back(std::make_shared<Chunk>());
        window.chunks.back()->slots[at % kChunkSize].emplace(std::move(entry));
        ++window.size;
    }

    std::mutex mutex_;
    std::map<entities::market::Interval, Window> windows_;
};

// Lock held: a dict of Interval to a new list per interval.
PyObject* history_to_python(const CandleHistoryCache::Snapshot& snapshot) {
    PyRef dict = PyRef::steal(PyDict_New());
    if (!dict)
        return nullptr;
    for (const auto& [interval, window] : snapshot) {
        PyRef items = PyRef::steal(PyList_New(static_cast<Py_ssize_t>(window.size)));
        if (!items)
            return nullptr;
        for (std::size_t i = 0; i < window.size; ++i) {
            CandleHistoryCache::Entry& entry = window[i];
            if (!entry.object || models::candle_modified(entry.object.get())) {
                PyRef fresh = PyRef::steal(models::to_python(models::Candle(entry.value)));
                if (!fresh)
                    return nullptr;
                entry.object = std::move(fresh);
            }
            PyList_SET_ITEM(items.get(), static_cast<Py_ssize_t>(i), Py_NewRef(entry.object.get()));
        }
        PyRef key = PyRef::steal(models::to_python(interval));
        if (!key || PyDict_SetItem(dict.get(), key.get(), items.get()) < 0)
            return nullptr;
    }
    return dict.release();
}

// ---- calling a handler ----

// What one callback holds: its own reference to the strategy object and the
// handler's name, the run's configuration and the slot of the driving call.
struct Binding {
    PyRef strategy;
    PyRef method; // interned name
    const char* name;
    std::string_view error_prefix;
    std::shared_ptr<const models::RuntimeConfig> config;
    std::shared_ptr<CallContextSlot> slot;
};

// The event's Python arguments after the trader, made on the loop thread
// with the lock held; false with a Python error set.
constexpr std::size_t kMaxEventArguments = 2;
using EventArguments = std::array<PyRef, kMaxEventArguments>;
using MakeEvent = std::move_only_function<bool(EventArguments&)>;

// The text of an error that came back from the loop. Formatting an exception
// object needs the lock, which engine threads do not take: that is one more
// trip to the loop, on the failure path only.
Task<std::string> describe_on_loop(const CallContext& context, PythonError error) {
    if (!error.exception) {
        const char* name = reinterpret_cast<PyTypeObject*>(error.type)->tp_name;
        const char* dot = std::strrchr(name, '.');
        co_return std::string(dot ? dot + 1 : name) + ": " + error.message;
    }
    auto text = std::make_shared<std::string>("<unknown error>");
    auto exception = std::make_shared<PyRef>(std::move(error.exception));
    std::move_only_function<PyObject*()> make = [text, exception, loop = context.objects]() -> PyObject* {
        *text = describe(exception->get());
        // An awaitable that is already done hands the text back.
        PyRef future = PyRef::steal(PyObject_CallMethod(loop->event_loop.get(), "create_future", nullptr));
        if (!future)
            return nullptr;
        PyRef done = PyRef::steal(call_method1(future.get(), "set_result", Py_None));
        return done ? future.release() : nullptr;
    };
    // Named, not a temporary of the co_await expression: g++ 12 destroys such
    // a temporary twice.
    co_await await_python(context, std::move(make));
    co_return std::move(*text);
}

struct CallOutcome {
    std::optional<std::string> call_error; // the call raised or returned no awaitable
};

Task<Result<void>> call_handler(std::shared_ptr<const Binding> binding, RequestFn request_fn, MakeEvent make_event) {
    // A run that gives up on the handler (a time limit, a cancelled start)
    // cancels this task: the wait below ends with CancelledError and the
    // task's next wait throws, as every engine task's does.
    auto context = binding->slot->get();
    if (!context)
        co_return fail(std::string("Python's `") + binding->name +
                       "` handler called while neither Runtime.connect() nor Runtime.start() drives the run");

    auto outcome = std::make_shared<CallOutcome>();
    // Everything the loop thread needs is owned by the closure: a cancelled
    // wait may end this task before the loop runs it.
    std::move_only_function<PyObject*()> make =
        [binding, outcome, request_fn = std::move(request_fn),
         make_event = std::move(make_event)]() mutable -> PyObject* {
            auto call_failed = [&outcome]() -> PyObject* {
                outcome->call_error = describe_pending();
                return nullptr;
            };
            if (!binding->method) {
                PyErr_SetString(PyExc_MemoryError, binding->name);
                return call_failed();
            }
            PyRef trader = PyRef::steal(new_strategy_trader(binding->config, std::move(request_fn)));
            EventArguments event;
            if (!trader || !make_event(event))
                return call_failed();
            // A spare first slot lets the call put the bound self there.
            PyObject* arguments[3 + kMaxEventArguments] = {nullptr, binding->strategy.get(), trader.get()};
            std::size_t count = 2;
            for (const PyRef& argument : event)
                if (argument)
                    arguments[1 + count++] = argument.get();
            PyObject* result = PyObject_VectorcallMethod(binding->method.get(), arguments + 1,
                                                         count | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr);
            if (result == nullptr)
                return call_failed();
            if (!is_awaitable(result)) {
                // No task can run it: the handler was never an async function.
                outcome->call_error = std::string("TypeError: `") + binding->name +
                                      "` must be a coroutine function (async def), it returned " +
                                      Py_TYPE(result)->tp_name + " instead of a coroutine";
                Py_DECREF(result);
                PyErr_SetString(PyExc_TypeError, outcome->call_error->c_str());
                return nullptr;
            }
            return result;
        };
    // Named, not a temporary of the co_await expression: g++ 12 destroys such
    // a temporary twice.
    auto awaited = co_await await_python(*context, std::move(make));
    if (awaited)
        co_return Result<void>{};
    // A handler that cannot be called ends the run with Python's own text,
    // whichever handler it is.
    if (outcome->call_error)
        co_return std::unexpected(rt::handler_call_failed(std::move(*outcome->call_error)));

    std::string message(binding->error_prefix);
    message += co_await describe_on_loop(*context, std::move(awaited.error()));
    co_return utils::log_err(Result<void>(fail(std::move(message))));
}

// ---- the eight callbacks ----

// Lock held.
std::shared_ptr<const Binding> bind_handler(PyObject* strategy, const HandlerName& handler,
                                    const std::shared_ptr<const models::RuntimeConfig>& config,
                                    const std::shared_ptr<CallContextSlot>& slot) {
    PyRef method = PyRef::steal(PyUnicode_InternFromString(handler.name));
    if (!method)
        PyErr_Clear(); // only on memory exhaustion; the call then fails with a TypeError
    return std::make_shared<const Binding>(
        Binding{PyRef::borrow(strategy), std::move(method), handler.name, handler.error_prefix, config, slot});
}

// The event already converted on the engine side; only the objects are made
// on the loop thread.
template <typename... Values>
MakeEvent objects_of(Values... values) {
    return [... values = std::move(values)](EventArguments& out) mutable -> bool {
        std::size_t i = 0;
        return ((out[i] = PyRef::steal(models::to_python(std::move(values))), static_cast<bool>(out[i++])) && ...);
    };
}

// What a handler reads of an event: each of its class's properties.
void read_properties(PyObject* object) {
    PyObject* names = Py_TYPE(object)->tp_dict;
    PyObject* name = nullptr;
    PyObject* attribute = nullptr;
    for (Py_ssize_t at = 0; PyDict_Next(names, &at, &name, &attribute);) {
        const PyTypeObject* kind = Py_TYPE(attribute);
        if (kind->tp_descr_get != nullptr && kind->tp_descr_set != nullptr)
            (void)PyRef::steal(PyObject_GetAttr(object, name));
    }
    PyErr_Clear();
}

// A handler call's own work on the loop thread, besides the handler's code,
// made again with the latest event while a busy polling loop is idle: the
// event's object and what a handler reads of it, the call's trader, and an
// order's parameters built and taken as `entry()` takes them. The next call
// then finds that code warm; the handler itself is never run.
template <typename T>
class EventRehearsal final : public LoopBridge::Rehearsal,
                             public std::enable_shared_from_this<EventRehearsal<T>> {
public:
    explicit EventRehearsal(std::shared_ptr<const models::RuntimeConfig> config) : config_(std::move(config)) {}

    // Loop thread, lock held: the event a call is about to hand over.
    void keep(const T& event) {
        const auto bridge = LoopBridge::draining_here();
        if (!bridge || !bridge->rehearses())
            return;
        latest_ = event;
        bridge->rehearse(this->shared_from_this());
    }

    void run() override {
        if (!latest_)
            return;
        if (PyRef event = PyRef::steal(models::to_python(T(*latest_))))
            read_properties(event.get());
        (void)PyRef::steal(new_strategy_trader(config_, {}));
        rehearse_entry_arguments();
        PyErr_Clear();
    }

private:
    const std::shared_ptr<const models::RuntimeConfig> config_;
    std::optional<T> latest_;
};

Task<Result<void>> fail_now(std::string message) {
    co_return fail(std::move(message));
}

Task<Result<void>> ready_ok() { co_return Result<void>{}; }

models::CopyTradeUpdate copy_trade_update_from(::zorvane::server::CopyTradeUpdate update) {
    return std::visit(
        [](auto&& event) {
            using E = std::decay_t<decltype(event)>;
            models::CopyTradeUpdate out{std::move(event.user_id), std::move(event.copy_trade_id), {}, {}, {}};
            if constexpr (std::is_same_v<E, ::zorvane::server::CopyTradeUpdate::OpenedTrade>)
                out.opened_trade_update = models::OpenedTrade::from(std::move(event.data));
            else if constexpr (std::is_same_v<E, ::zorvane::server::CopyTradeUpdate::ClosedTrade>)
                out.closed_trade_update = models::ClosedTrade::from(std::move(event.data));
            else
                out.market_update = std::array<models::FloatWithTime, 2>{models::FloatWithTime::from(event.data.first),
                                                                        models::FloatWithTime::from(event.data.second)};
            return out;
        },
        std::move(update.value));
}

// The arguments each handler gets after the trader, as the error names them.
struct HandlerShape {
    const char* name;
    const char* parameters;
    int count; // the trader included
};

constexpr HandlerShape kHandlerShapes[] = {
    {"on_init", "trader", 1},
    {"on_candle_closed", "trader, candle, candles", 3},
    {"on_order_update", "trader, update", 2},
    {"on_backtest_complete", "trader, performance", 2},
    {"on_opened_trade", "trader, trade", 2},
    {"on_closed_trade", "trader, trade", 2},
    {"on_market_update", "trader, equity, available_balance", 3},
    {"on_copy_trade_update", "trader, update", 2},
};

// str() of the pending exception, which is cleared.
std::string pending_text() {
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    PyRef owned_type = PyRef::steal(type);
    PyRef owned_value = PyRef::steal(value);
    PyRef owned_traceback = PyRef::steal(traceback);
    PyRef text = PyRef::steal(owned_value ? PyObject_Str(owned_value.get()) : nullptr);
    const char* utf8 = text ? PyUnicode_AsUTF8(text.get()) : nullptr;
    std::string out = utf8 ? utf8 : "<unknown error>";
    PyErr_Clear();
    return out;
}

} // namespace

std::string describe(PyObject* exception) {
    std::string text;
    PyRef name = PyRef::steal(PyType_GetQualName(Py_TYPE(exception)));
    const char* name_text = name ? PyUnicode_AsUTF8(name.get()) : nullptr;
    text += name_text ? name_text : "<unknown>";
    text += ": ";
    PyRef str = PyRef::steal(PyObject_Str(exception));
    const char* str_text = str ? PyUnicode_AsUTF8(str.get()) : nullptr;
    text += str_text ? str_text : "<exception str() failed>";
    PyErr_Clear();
    return text;
}

std::string describe_pending() {
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    std::string text = value ? describe(value) : "<unknown error>";
    PyErr_Restore(type, value, traceback);
    return text;
}

bool is_awaitable(PyObject* object) {
    const PyAsyncMethods* async = Py_TYPE(object)->tp_as_async;
    if (async != nullptr && async->am_await != nullptr)
        return true;
    if (PyGen_CheckExact(object)) {
        PyRef code = PyRef::steal(PyObject_GetAttrString(object, "gi_code"));
        if (!code || !PyCode_Check(code.get())) {
            PyErr_Clear();
            return false;
        }
        return (reinterpret_cast<PyCodeObject*>(code.get())->co_flags & CO_ITERABLE_COROUTINE) != 0;
    }
    return false;
}

std::optional<std::string> handler_mismatch(PyObject* strategy) {
    PyRef inspect = PyRef::steal(PyImport_ImportModule("inspect"));
    if (!inspect)
        return "cannot check the strategy's handlers: " + pending_text();
    for (const HandlerShape& shape : kHandlerShapes) {
        PyRef method = PyRef::steal(PyObject_GetAttrString(strategy, shape.name));
        if (!method) {
            const std::string reason = pending_text();
            return fmt::format("The strategy has no `{}` handler ({}): a strategy needs all eight handlers, each an "
                               "`async def {}(self, {})`",
                               shape.name, reason, shape.name, shape.parameters);
        }
        PyRef is_coroutine =
            PyRef::steal(PyObject_CallMethod(inspect.get(), "iscoroutinefunction", "O", method.get()));
        if (!is_coroutine)
            return fmt::format("Cannot check the strategy's `{}` handler: {}", shape.name, pending_text());
        if (!PyObject_IsTrue(is_coroutine.get()))
            return fmt::format("The strategy's `{}` handler must be a coroutine function, `async def {}(self, {})`; "
                               "it is a {}",
                               shape.name, shape.name, shape.parameters, Py_TYPE(method.get())->tp_name);
        // Callables whose signature Python cannot tell are taken as they are.
        PyRef signature = PyRef::steal(PyObject_CallMethod(inspect.get(), "signature", "O", method.get()));
        if (!signature) {
            PyErr_Clear();
            continue;
        }
        PyRef arguments = PyRef::steal(PyTuple_New(shape.count));
        if (!arguments)
            return fmt::format("Cannot check the strategy's `{}` handler: {}", shape.name, pending_text());
        for (int i = 0; i < shape.count; ++i)
            PyTuple_SET_ITEM(arguments.get(), i, Py_NewRef(Py_None));
        PyRef bind = PyRef::steal(PyObject_GetAttrString(signature.get(), "bind"));
        PyRef bound = PyRef::steal(bind ? PyObject_Call(bind.get(), arguments.get(), nullptr) : nullptr);
        if (!bound)
            return fmt::format("The strategy's `{}` handler cannot be called as `{}({})`: {}", shape.name, shape.name,
                               shape.parameters, pending_text());
    }
    return std::nullopt;
}

rt::RuntimeHandler make_runtime_handler(PyObject* strategy, std::shared_ptr<const models::RuntimeConfig> config,
                                        std::shared_ptr<CallContextSlot> slot) {
    using statistics::Performance;
    using statistics::ValueWithTime;
    using trader::trade::ClosedTrade;
    using trader::trade::OpenedTrade;
    rt::RuntimeHandler handler;

    handler.on_init = [b = bind_handler(strategy, kOnInit, config, slot)](RequestFn fn) {
        return call_handler(b, std::move(fn), [](EventArguments&) { return true; });
    };

    handler.on_candle_closed = [b = bind_handler(strategy, kOnCandleClosed, config, slot),
                                cache = std::make_shared<CandleHistoryCache>(),
                                rehearsal = std::make_shared<EventRehearsal<models::Candle>>(config)](
                                   RequestFn fn, entities::market::UnifiedCandle candle,
                                   const rt::CandleHistory& history) -> Task<Result<void>> {
        // The history is read here, before the task first waits.
        auto value = models::Candle::from(std::move(candle));
        if (!value)
            return fail_now(std::move(value.error()));
        auto snapshot = cache->update(history);
        if (!snapshot)
            return fail_now(std::move(snapshot.error()));
        return call_handler(b, std::move(fn),
                            [value = std::move(*value), snapshot = std::move(*snapshot),
                             rehearsal](EventArguments& out) mutable {
                                rehearsal->keep(value);
                                out[0] = PyRef::steal(models::to_python(std::move(value)));
                                out[1] = out[0] ? PyRef::steal(history_to_python(snapshot)) : PyRef();
                                return static_cast<bool>(out[1]);
                            });
    };

    handler.on_order_update = [b = bind_handler(strategy, kOnOrderUpdate, config, slot),
                               rehearsal = std::make_shared<EventRehearsal<models::OrderUpdate>>(config)](
                                  RequestFn fn, entities::market::UnifiedOrderUpdate update) -> Task<Result<void>> {
        // A venue's step that tells nothing of the order (KuCoin's "match" of
        // a resting order before its "filled") has no Python status: the run
        // goes on without handing it on.
        if (update.status == entities::order::OrderStatus::UselessStatus) {
            VX_DEBUG(rt::kLogTarget, "Not handing on the order update of {} ({}): its step tells nothing of the order",
                     update.client_order_id, update.exchange_order_id);
            return ready_ok();
        }
        auto value = models::OrderUpdate::from(std::move(update));
        if (!value)
            return fail_now(std::move(value.error()));
        return call_handler(b, std::move(fn), [value = std::move(*value), rehearsal](EventArguments& out) mutable {
            rehearsal->keep(value);
            out[0] = PyRef::steal(models::to_python(std::move(value)));
            return static_cast<bool>(out[0]);
        });
    };

    handler.on_backtest_complete = [b = bind_handler(strategy, kOnBacktestComplete, config, slot)](RequestFn fn,
                                                                                           Performance performance) {
        return call_handler(b, std::move(fn), objects_of(models::Performance::from(std::move(performance))));
    };

    handler.on_opened_trade = [b = bind_handler(strategy, kOnOpenedTrade, config, slot)](RequestFn fn, OpenedTrade trade) {
        return call_handler(b, std::move(fn), objects_of(models::OpenedTrade::from(std::move(trade))));
    };

    handler.on_closed_trade = [b = bind_handler(strategy, kOnClosedTrade, config, slot)](RequestFn fn, ClosedTrade trade) {
        return call_handler(b, std::move(fn), objects_of(models::ClosedTrade::from(std::move(trade))));
    };

    handler.on_market_update = [b = bind_handler(strategy, kOnMarketUpdate, config, slot)](
                                   RequestFn fn, ValueWithTime<double> first, ValueWithTime<double> second) {
        return call_handler(b, std::move(fn),
                            objects_of(models::FloatWithTime::from(first), models::FloatWithTime::from(second)));
    };

    handler.on_copy_trade_update = [b = bind_handler(strategy, kOnCopyTradeUpdate, config, std::move(slot))](
                                       RequestFn fn, ::zorvane::server::CopyTradeUpdate update) {
        return call_handler(b, std::move(fn), objects_of(copy_trade_update_from(std::move(update))));
    };
    return handler;
}

} // namespace zorvane::python
