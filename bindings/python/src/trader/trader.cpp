// The Python class `zorvane.trader.Trader`: trading by hand on one exchange
// account through the live trader, outside any run. Orders and queries are
// awaitables whose work runs on the engine runtime; the subscriptions block
// their caller until the stream is open, and each subscription's updates are
// kept for the listen calls that follow it.

#include "trader/trader.hpp"

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>
#include <fmt/format.h>

#include "bridge/awaitable.hpp"
#include "bridge/buffered.hpp"
#include "bridge/ready.hpp"
#include "logging_bridge.hpp"
#include "models/framework.hpp"
#include "models/models.hpp"
#include "modules.hpp"
#include "vx_core/runtime/engine.hpp"
#include "vx_core/sync/mpsc.hpp"
#include "zorvane/trader/exchange_trader/credential.hpp"
#include "zorvane/trader/exchange_trader/exchange_trader.hpp"

namespace zorvane::python {
namespace {

namespace asio = boost::asio;
namespace entities = vx_core::domain::exchanges::entities;
namespace rest_caller = vx_core::domain::exchanges::rest_caller;
namespace py = models::py;
using trader::exchange_trader::ExchangeTrader;
using SharedTrader = std::shared_ptr<ExchangeTrader>;
using Strand = asio::strand<asio::any_io_executor>;

constexpr const char* kUseConnect =
    "call the 'connect' static method to initialise this class, the constructor is not meant to be used.";

// A venue's order step that tells nothing of the order (KuCoin's "match" that
// completes a resting order, ahead of its "filled") has no Python status: the
// listens pass it over rather than fail on it.
bool passed_over(const entities::market::UnifiedOrderUpdate& update) {
    return update.status == entities::order::OrderStatus::UselessStatus;
}
template <typename T>
bool passed_over(const T&) {
    return false;
}

// One subscription's receiver, read by the listen calls one at a time in the
// order they began to wait: every update goes to exactly one listen, and the
// updates that arrive between two listens wait for the next one.
template <typename T, typename Receiver>
class SharedStream {
public:
    using Value = T;
    // The next item, why there is none, or the error code of a cancelled wait.
    using Next = std::pair<boost::system::error_code, std::expected<T, vx_core::sync::RecvError>>;

    explicit SharedStream(Receiver receiver) : receiver_(std::move(receiver)) {
        auto [tx, rx] = vx_core::sync::mpsc::channel<std::monostate>(1);
        turn_tx_.emplace(std::move(tx));
        turn_rx_.emplace(std::move(rx));
    }

    Task<Next> next() {
        std::optional<vx_core::sync::mpsc::Sender<std::monostate>> turn;
        {
            std::lock_guard lock(mutex_);
            turn.emplace(*turn_tx_);
        }
        // The one slot of the turn channel is the turn: a send that has to
        // wait keeps its place in line.
        auto [waited, taken] = co_await turn->send(std::monostate{}, asio::as_tuple(asio::use_awaitable));
        if (waited || !taken)
            co_return Next{waited ? waited : boost::system::error_code(asio::error::operation_aborted),
                           std::unexpected(vx_core::sync::RecvError::closed())};
        struct Release {
            SharedStream& stream;
            ~Release() { (void)stream.turn_rx_->try_recv(); }
        } release{*this};
        for (;;) {
            auto [error, item] = co_await receiver_.recv(asio::as_tuple(asio::use_awaitable));
            auto next = convert(std::move(item));
            if (error || !next || !passed_over(*next))
                co_return Next{error, std::move(next)};
        }
    }

    // An item already buffered, taken on the caller's thread: only while no
    // listen is on its way through the engine (see `listens`), so the receiver
    // is not in use. Nullopt when nothing is buffered yet.
    std::optional<std::expected<T, vx_core::sync::RecvError>> try_next() {
        auto item = receiver_.try_recv();
        while (item && passed_over(*item))
            item = receiver_.try_recv();
        if (item)
            return std::move(*item);
        if (item.error().is_empty())
            return std::nullopt;
        if (item.error().is_lagged())
            return std::unexpected(vx_core::sync::RecvError::lagged(item.error().missed));
        return std::unexpected(vx_core::sync::RecvError::closed());
    }

    BufferedListens& listens() noexcept { return listens_; }

    // Why the stream ended, when it ended with an error.
    std::optional<std::string> failure() const { return receiver_.failure(); }

private:
    // A broadcast receive gives the item or why there is none.
    static std::expected<T, vx_core::sync::RecvError> convert(std::expected<T, vx_core::sync::RecvError> item) {
        return item;
    }
    // A queue's receive gives nothing once it is closed and drained.
    static std::expected<T, vx_core::sync::RecvError> convert(std::optional<T> item) {
        if (item)
            return std::move(*item);
        return std::unexpected(vx_core::sync::RecvError::closed());
    }

    std::mutex mutex_;
    Receiver receiver_;
    BufferedListens listens_;
    std::optional<vx_core::sync::mpsc::Sender<std::monostate>> turn_tx_;
    std::optional<vx_core::sync::mpsc::Receiver<std::monostate>> turn_rx_;
};

using OrderStream = SharedStream<entities::market::UnifiedOrderUpdate, trader::OrderUpdateReceiver>;
using PositionStream = SharedStream<std::vector<entities::position::UnifiedPosition>,
                                    trader::exchange_trader::PositionReceiver>;
using WalletStream = SharedStream<std::vector<entities::balance::UnifiedBalance>, trader::exchange_trader::WalletReceiver>;

struct TraderObject {
    PyObject_HEAD
    SharedTrader trader;
    // The subscription steps of one trader run one at a time.
    std::shared_ptr<Strand> strand;
    std::shared_ptr<OrderStream> orders;
    std::shared_ptr<PositionStream> positions;
    std::shared_ptr<WalletStream> wallets;
};

PyTypeObject* g_type = nullptr;

TraderObject& object_of(PyObject* self) { return *reinterpret_cast<TraderObject*>(self); }

PyObject* trader_new(PyTypeObject*, PyObject* args, PyObject* kwargs) {
    if (PyTuple_GET_SIZE(args) != 0) {
        PyErr_Format(PyExc_TypeError, "Trader() takes no arguments (%zd given)", PyTuple_GET_SIZE(args));
        return nullptr;
    }
    if (kwargs != nullptr && PyDict_GET_SIZE(kwargs) != 0) {
        PyErr_SetString(PyExc_TypeError, "Trader() takes no keyword arguments");
        return nullptr;
    }
    PyErr_SetString(PyExc_Exception, kUseConnect);
    return nullptr;
}

void trader_dealloc(PyObject* self) {
    PyTypeObject* type = Py_TYPE(self);
    auto& object = object_of(self);
    std::destroy_at(&object.wallets);
    std::destroy_at(&object.positions);
    std::destroy_at(&object.orders);
    std::destroy_at(&object.strand);
    std::destroy_at(&object.trader);
    type->tp_free(self);
    Py_DECREF(type);
}

// A new Trader object over `trader`; lock held.
PyObject* wrap(SharedTrader trader) {
    auto* object = PyObject_New(TraderObject, g_type);
    if (object == nullptr)
        return nullptr;
    new (&object->trader) SharedTrader(std::move(trader));
    new (&object->strand) std::shared_ptr<Strand>(
        std::make_shared<Strand>(asio::make_strand(vx_core::runtime::executor())));
    new (&object->orders) std::shared_ptr<OrderStream>();
    new (&object->positions) std::shared_ptr<PositionStream>();
    new (&object->wallets) std::shared_ptr<WalletStream>();
    return reinterpret_cast<PyObject*>(object);
}

PythonError engine_error(const vx_core::utils::Error& error) { return PythonError::of(error.message()); }

std::optional<entities::order::ExtraParams> extra_params_of(std::optional<std::map<std::string, std::string>> map) {
    if (!map)
        return std::nullopt;
    return entities::order::ExtraParams(map->begin(), map->end());
}

template <typename Model, typename From>
std::expected<std::vector<Model>, PythonError> converted_list(std::vector<From> items) {
    auto converted = models::list_from<Model>(std::move(items), [](auto item) { return Model::from(std::move(item)); });
    if (!converted)
        return std::unexpected(PythonError::of(std::move(converted.error())));
    return std::move(*converted);
}

template <typename Model>
PyObject* list_to_python(std::vector<Model> items) {
    return models::to_python(std::move(items));
}

template <auto F>
PyCFunction keywords_function() {
    return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(F));
}

// ---- connect ------------------------------------------------------------------

Work<SharedTrader> connect_work(std::string secret_id, std::string access_token, entities::Exchange exchange,
                                entities::Environment environment, std::optional<std::string> api_url,
                                entities::CurrencyPair symbol) {
    auto credential = co_await trader::exchange_trader::fetch_exchange_credential(
        std::move(secret_id), std::move(access_token), exchange, environment, std::move(api_url));
    if (!credential)
        co_return std::unexpected(PythonError::of(fmt::format("Failed creating a Trader: {}", credential.error())));
    // No run: no capital to check, no sizes; the symbol gives the rules the
    // trader keeps for its books.
    strategy::live_strategy::LiveStrategyParams params;
    params.symbol = std::move(symbol);
    params.exchange = exchange;
    params.order_size = strategy::OrderSize::base(0.0);
    auto made = co_await ExchangeTrader::create(std::move(*credential), std::nullopt, params);
    if (!made)
        co_return std::unexpected(PythonError::of(fmt::format("Failed creating a Trader: {}", made.error())));
    co_return SharedTrader(std::move(*made));
}

PyObject* connect(PyObject*, PyObject* args, PyObject* kwargs) {
    static constexpr const char* kNames[] = {"secret_id", "access_token", "exchange", "environment", "api_url",
                                             "symbol"};
    PyObject* a[std::size(kNames)] = {};
    if (!py::parse_arguments("connect", args, kwargs, kNames, 4, a))
        return nullptr;
    std::string secret_id;
    std::string access_token;
    models::Exchange exchange{};
    models::Environment environment{};
    std::optional<std::string> api_url;
    std::optional<models::Symbol> symbol;
    if (!py::argument<py::Str>(a[0], "secret_id", secret_id) ||
        !py::argument<py::Str>(a[1], "access_token", access_token) ||
        !py::argument<py::Enum<models::Exchange>>(a[2], "exchange", exchange) ||
        !py::argument<py::Enum<models::Environment>>(a[3], "environment", environment) ||
        !py::optional_argument<py::Str>(a[4], "api_url", api_url) ||
        !py::optional_argument<py::Rec<models::Symbol>>(a[5], "symbol", symbol))
        return nullptr;
    auto pair = symbol ? models::to_domain(*symbol) : entities::CurrencyPair("BTC", "USDT");
    auto context = current_call_context();
    if (!context)
        return nullptr;
    return spawn_awaitable<SharedTrader>(
        std::move(*context),
        connect_work(std::move(secret_id), std::move(access_token), models::to_domain(exchange),
                     models::to_domain(environment), std::move(api_url), std::move(pair)),
        [](SharedTrader trader) { return wrap(std::move(trader)); });
}

// ---- orders -------------------------------------------------------------------

// An order acknowledgement, or the exchange client's own text.
std::expected<models::OrderResponse, PythonError> order_response(
    std::expected<rest_caller::OrderResponse, rest_caller::UnifiedRestClientError> response) {
    if (!response)
        return std::unexpected(PythonError::of(to_string(response.error())));
    auto converted = models::OrderResponse::from(std::move(*response));
    if (!converted)
        return std::unexpected(PythonError::of(std::move(converted.error())));
    return std::move(*converted);
}

PyObject* order_response_to_python(models::OrderResponse response) { return models::to_python(std::move(response)); }

Work<models::OrderResponse> create_order_work(SharedTrader trader, entities::order::OrderRequest request) {
    co_return order_response(co_await trader->create_order(std::move(request)));
}

PyObject* place_order(PyObject* self, PyObject* args, PyObject* kwargs) {
    static constexpr const char* kNames[] = {"symbol",      "side",        "order_type", "time_in_force",
                                             "quantity",    "price",       "reduce_only", "post_only",
                                             "hedge_mode",  "client_order_id", "extra_params"};
    PyObject* a[std::size(kNames)] = {};
    if (!py::parse_arguments("place_order", args, kwargs, kNames, 9, a))
        return nullptr;
    models::Symbol symbol;
    models::OrderSide side{};
    models::OrderType order_type{};
    models::TimeInForce time_in_force{};
    double quantity = 0.0;
    double price = 0.0;
    bool reduce_only = false;
    bool post_only = false;
    bool hedge_mode = false;
    std::optional<std::string> client_order_id;
    std::optional<std::map<std::string, std::string>> extra;
    if (!py::argument<py::Rec<models::Symbol>>(a[0], "symbol", symbol) ||
        !py::argument<py::Enum<models::OrderSide>>(a[1], "side", side) ||
        !py::argument<py::Enum<models::OrderType>>(a[2], "order_type", order_type) ||
        !py::argument<py::Enum<models::TimeInForce>>(a[3], "time_in_force", time_in_force) ||
        !py::argument<py::F64>(a[4], "quantity", quantity) || !py::argument<py::F64>(a[5], "price", price) ||
        !py::argument<py::Bool>(a[6], "reduce_only", reduce_only) ||
        !py::argument<py::Bool>(a[7], "post_only", post_only) ||
        !py::argument<py::Bool>(a[8], "hedge_mode", hedge_mode) ||
        !py::optional_argument<py::Id>(a[9], "client_order_id", client_order_id) ||
        !py::optional_argument<py::StrMap>(a[10], "extra_params", extra))
        return nullptr;
    // Passed on as given (the connector cuts the quantity to the market's
    // step); the trader gives an order without a client order id one of its own.
    entities::order::OrderRequest request;
    request.currency_pair = models::to_domain(symbol);
    request.side = models::to_domain(side);
    request.order_type = models::to_domain(order_type);
    request.time_in_force = models::to_domain(time_in_force);
    request.quantity = quantity;
    if (client_order_id)
        request.client_order_id = entities::order::ClientOrderId(std::move(*client_order_id));
    request.price = price;
    request.reduce_only = reduce_only;
    request.post_only = post_only;
    request.hedge_mode = hedge_mode;
    request.extra_params = extra_params_of(std::move(extra));
    auto context = current_call_context();
    if (!context)
        return nullptr;
    return spawn_awaitable<models::OrderResponse>(std::move(*context),
                                                  create_order_work(object_of(self).trader, std::move(request)),
                                                  &order_response_to_python);
}

Work<models::OrderResponse> cancel_order_work(SharedTrader trader, entities::order::CancelOrderRequest request) {
    co_return order_response(co_await trader->rest()->unified_cancel_order(std::move(request)));
}

PyObject* cancel_order(PyObject* self, PyObject* args, PyObject* kwargs) {
    static constexpr const char* kNames[] = {"symbol", "exchange_order_id", "client_order_id", "extra_params"};
    PyObject* a[std::size(kNames)] = {};
    if (!py::parse_arguments("cancel_order", args, kwargs, kNames, 0, a))
        return nullptr;
    std::optional<models::Symbol> symbol;
    std::optional<std::string> exchange_order_id;
    std::optional<std::string> client_order_id;
    std::optional<std::map<std::string, std::string>> extra;
    if (!py::optional_argument<py::Rec<models::Symbol>>(a[0], "symbol", symbol) ||
        !py::optional_argument<py::Id>(a[1], "exchange_order_id", exchange_order_id) ||
        !py::optional_argument<py::Id>(a[2], "client_order_id", client_order_id) ||
        !py::optional_argument<py::StrMap>(a[3], "extra_params", extra))
        return nullptr;
    entities::order::CancelOrderRequest request;
    if (exchange_order_id) {
        request.order_id = entities::order::ExchangeOrderId(std::move(*exchange_order_id));
    } else if (client_order_id) {
        request.order_id = entities::order::ClientOrderId(std::move(*client_order_id));
    } else {
        PyErr_SetString(PyExc_Exception, "either one of exchange_order_id or client_order_id must be specified");
        return nullptr;
    }
    if (symbol)
        request.currency_pair = models::to_domain(*symbol);
    request.extra_params = extra_params_of(std::move(extra));
    auto context = current_call_context();
    if (!context)
        return nullptr;
    return spawn_awaitable<models::OrderResponse>(std::move(*context),
                                                  cancel_order_work(object_of(self).trader, std::move(request)),
                                                  &order_response_to_python);
}

Work<std::monostate> cancel_all_work(SharedTrader trader, entities::order::CancelAllOrdersRequest request) {
    auto done = co_await trader->cancel_all_orders(std::move(request));
    if (!done)
        co_return std::unexpected(engine_error(done.error()));
    co_return std::monostate{};
}

PyObject* cancel_all_orders(PyObject* self, PyObject* args, PyObject* kwargs) {
    static constexpr const char* kNames[] = {"symbol", "extra_params"};
    PyObject* a[std::size(kNames)] = {};
    if (!py::parse_arguments("cancel_all_orders", args, kwargs, kNames, 1, a))
        return nullptr;
    models::Symbol symbol;
    std::optional<std::map<std::string, std::string>> extra;
    if (!py::argument<py::Rec<models::Symbol>>(a[0], "symbol", symbol) ||
        !py::optional_argument<py::StrMap>(a[1], "extra_params", extra))
        return nullptr;
    entities::order::CancelAllOrdersRequest request{models::to_domain(symbol), extra_params_of(std::move(extra))};
    auto context = current_call_context();
    if (!context)
        return nullptr;
    return spawn_awaitable<std::monostate>(std::move(*context),
                                           cancel_all_work(object_of(self).trader, std::move(request)),
                                           [](std::monostate) { return Py_NewRef(Py_None); });
}

// ---- queries ------------------------------------------------------------------

// A query of the account by optional symbol and extra parameters, its
// records converted in the order received.
template <typename Model, auto Query>
Work<std::vector<Model>> query_work(SharedTrader trader, std::optional<entities::CurrencyPair> symbol,
                                   std::optional<entities::order::ExtraParams> extra) {
    auto records = co_await ((*trader).*Query)(std::move(symbol), std::move(extra));
    if (!records)
        co_return std::unexpected(engine_error(records.error()));
    co_return converted_list<Model>(std::move(*records));
}

template <typename Model, auto Query>
PyObject* query(PyObject* self, const char* name, PyObject* args, PyObject* kwargs) {
    static constexpr const char* kNames[] = {"symbol", "extra_params"};
    PyObject* a[std::size(kNames)] = {};
    if (!py::parse_arguments(name, args, kwargs, kNames, 0, a))
        return nullptr;
    std::optional<models::Symbol> given;
    std::optional<std::map<std::string, std::string>> extra;
    if (!py::optional_argument<py::Rec<models::Symbol>>(a[0], "symbol", given) ||
        !py::optional_argument<py::StrMap>(a[1], "extra_params", extra))
        return nullptr;
    std::optional<entities::CurrencyPair> symbol;
    if (given)
        symbol = models::to_domain(*given);
    auto context = current_call_context();
    if (!context)
        return nullptr;
    return spawn_awaitable<std::vector<Model>>(
        std::move(*context),
        query_work<Model, Query>(object_of(self).trader, std::move(symbol), extra_params_of(std::move(extra))),
        &list_to_python<Model>);
}

PyObject* get_open_orders(PyObject* self, PyObject* args, PyObject* kwargs) {
    return query<models::Order, &ExchangeTrader::get_open_orders>(self, "get_open_orders", args, kwargs);
}

PyObject* get_open_positions(PyObject* self, PyObject* args, PyObject* kwargs) {
    return query<models::ExchangePosition, &ExchangeTrader::get_open_positions>(self, "get_open_positions", args,
                                                                                 kwargs);
}

Work<std::vector<models::Balance>> wallet_balance_work(SharedTrader trader, std::optional<std::vector<std::string>> coins,
                                                       std::optional<entities::order::ExtraParams> extra) {
    auto balances = co_await trader->get_wallet_balance(std::move(coins), std::move(extra));
    if (!balances)
        co_return std::unexpected(engine_error(balances.error()));
    co_return converted_list<models::Balance>(std::move(*balances));
}

PyObject* get_wallet_balance(PyObject* self, PyObject* args, PyObject* kwargs) {
    static constexpr const char* kNames[] = {"coins", "extra_params"};
    PyObject* a[std::size(kNames)] = {};
    if (!py::parse_arguments("get_wallet_balance", args, kwargs, kNames, 0, a))
        return nullptr;
    std::optional<std::vector<std::string>> coins;
    std::optional<std::map<std::string, std::string>> extra;
    if (!py::optional_argument<py::List<py::Str>>(a[0], "coins", coins) ||
        !py::optional_argument<py::StrMap>(a[1], "extra_params", extra))
        return nullptr;
    auto context = current_call_context();
    if (!context)
        return nullptr;
    return spawn_awaitable<std::vector<models::Balance>>(
        std::move(*context),
        wallet_balance_work(object_of(self).trader, std::move(coins), extra_params_of(std::move(extra))),
        &list_to_python<models::Balance>);
}

// ---- subscriptions --------------------------------------------------------------

// Runs a subscription step on the trader's strand and waits for it without the
// interpreter lock. On an engine thread the wait could never end (the step
// needs those threads), so it is refused there.
template <typename T>
Task<void> store_outcome(Task<Result<T>> step, std::optional<Result<T>>* outcome) {
    outcome->emplace(co_await std::move(step));
}

template <typename T>
std::optional<Result<T>> block_on(TraderObject& object, const char* what, Task<Result<T>> step) {
    if (vx_core::runtime::on_engine_thread()) {
        PyErr_Format(PyExc_Exception, "Failed to subscribe to %s: a subscription cannot wait on an engine thread",
                     what);
        return std::nullopt;
    }
    if (vx_core::runtime::stopped_for_exit()) {
        PyErr_Format(PyExc_Exception, "Failed to subscribe to %s: the engine has stopped, the process is exiting", what);
        return std::nullopt;
    }
    std::optional<Result<T>> outcome;
    auto future = asio::co_spawn(*object.strand, store_outcome<T>(std::move(step), &outcome), asio::use_future);
    Py_BEGIN_ALLOW_THREADS
    future.wait();
    Py_END_ALLOW_THREADS
    // What the engine logged meanwhile comes before the call returns.
    forward_queued_log_records();
    try {
        future.get();
        return outcome;
    } catch (const std::exception& crash) {
        PyErr_Format(PyExc_Exception, "Failed to subscribe to %s: %s", what, crash.what());
        return std::nullopt;
    }
}

template <typename Stream, typename Receiver>
PyObject* subscribe(PyObject* self, const char* what, std::shared_ptr<Stream> TraderObject::*field,
                    Task<Result<Receiver>> (*open)(SharedTrader)) {
    auto& object = object_of(self);
    auto receiver = block_on<Receiver>(object, what, open(object.trader));
    if (!receiver)
        return nullptr;
    if (!*receiver) {
        const std::string text = fmt::format("Failed to subscribe to {}: {}", what, receiver->error());
        PyErr_SetString(PyExc_Exception, text.c_str());
        return nullptr;
    }
    // A listen still waiting keeps the receiver it began with.
    object.*field = std::make_shared<Stream>(std::move(**receiver));
    Py_RETURN_NONE;
}

Task<Result<trader::OrderUpdateReceiver>> open_orders(SharedTrader trader) {
    co_return co_await trader->subscribe_order_update();
}
Task<Result<trader::exchange_trader::PositionReceiver>> open_positions(SharedTrader trader) {
    co_return co_await trader->subscribe_position_update();
}
Task<Result<trader::exchange_trader::WalletReceiver>> open_wallets(SharedTrader trader) {
    co_return co_await trader->subscribe_wallet_update();
}

PyObject* subscribe_order_update(PyObject* self, PyObject*) {
    return subscribe(self, "order update", &TraderObject::orders, &open_orders);
}
PyObject* subscribe_position_update(PyObject* self, PyObject*) {
    return subscribe(self, "position update", &TraderObject::positions, &open_positions);
}
PyObject* subscribe_wallet_update(PyObject* self, PyObject*) {
    return subscribe(self, "wallet update", &TraderObject::wallets, &open_wallets);
}

// A subscription's item, or the listen's failure text: an order stream says
// why it has nothing, a queue has only ended.
template <typename Stream>
std::expected<typename Stream::Value, PythonError> outcome_of(
    const Stream& stream, std::expected<typename Stream::Value, vx_core::sync::RecvError> item, std::string_view what,
    bool with_reason) {
    if (item)
        return std::move(*item);
    if (item.error().is_closed()) {
        if (auto why = stream.failure())
            return std::unexpected(PythonError::of(fmt::format("Failed to receive {}: {}", what, *why)));
    }
    if (!with_reason)
        return std::unexpected(PythonError::of(fmt::format("Failed to receive {}", what)));
    if (item.error().is_lagged())
        return std::unexpected(
            PythonError::of(fmt::format("Failed to receive {}: channel lagged by {}", what, item.error().missed)));
    return std::unexpected(PythonError::of(fmt::format("Failed to receive {}: channel closed", what)));
}

// The next item of a subscription, or the listen's failure text.
template <typename Stream>
Task<std::expected<typename Stream::Value, PythonError>> next_of(std::shared_ptr<Stream> stream, std::string_view what,
                                                                  bool with_reason) {
    auto [error, item] = co_await stream->next();
    if (error)
        co_return std::unexpected(PythonError::of(fmt::format("Failed to receive {}: {}", what, error.message())));
    co_return outcome_of(*stream, std::move(item), what, with_reason);
}

std::expected<models::OrderUpdate, PythonError> converted(entities::market::UnifiedOrderUpdate update) {
    auto model = models::OrderUpdate::from(std::move(update));
    if (!model)
        return std::unexpected(PythonError::of(std::move(model.error())));
    return std::move(*model);
}

std::expected<std::vector<models::ExchangePosition>, PythonError> converted(
    std::vector<entities::position::UnifiedPosition> positions) {
    return converted_list<models::ExchangePosition>(std::move(positions));
}

std::expected<std::vector<models::Balance>, PythonError> converted(
    std::vector<entities::balance::UnifiedBalance> balances) {
    return converted_list<models::Balance>(std::move(balances));
}

// `hold` counts the listen as on its way until the work is gone.
template <typename Model, typename Stream>
Work<Model> listen_work(std::shared_ptr<Stream> stream, std::string_view what, bool with_reason,
                        [[maybe_unused]] BufferedListens::Hold hold) {
    auto item = co_await next_of(std::move(stream), what, with_reason);
    if (!item)
        co_return std::unexpected(std::move(item.error()));
    co_return converted(std::move(*item));
}

PyObject* order_update_to_python(models::OrderUpdate update) { return models::to_python(std::move(update)); }

// The next item of the subscription in `field`, named `what` ("order update").
template <typename Model, typename Stream, typename ToPython>
PyObject* listen(PyObject* self, std::shared_ptr<Stream> TraderObject::*field, const char* what, const char* subscribe,
                 bool with_reason, ToPython to_python) {
    auto stream = object_of(self).*field;
    if (!stream) {
        PyErr_Format(PyExc_Exception, "Have not subscribed to %s yet, make sure to call `%s` first", what, subscribe);
        return nullptr;
    }
    // What is buffered already is given at once, converted here.
    auto& listens = stream->listens();
    if (listens.may_take()) {
        if (auto item = stream->try_next()) {
            listens.took();
            auto outcome = outcome_of(*stream, std::move(*item), what, with_reason);
            if (!outcome)
                return ready_error(outcome.error());
            std::expected<Model, PythonError> model = converted(std::move(*outcome));
            return model ? ready_value(to_python(std::move(*model))) : ready_error(model.error());
        }
    }
    auto context = current_call_context();
    if (!context)
        return nullptr;
    return spawn_awaitable<Model>(std::move(*context),
                                  listen_work<Model>(std::move(stream), what, with_reason, listens.through_engine()),
                                  to_python);
}

PyObject* listen_order_update(PyObject* self, PyObject*) {
    return listen<models::OrderUpdate>(self, &TraderObject::orders, "order update", "subscribe_order_update", true,
                                       &order_update_to_python);
}

PyObject* listen_position_update(PyObject* self, PyObject*) {
    return listen<std::vector<models::ExchangePosition>>(self, &TraderObject::positions, "position update",
                                                         "subscribe_position_update", false,
                                                         &list_to_python<models::ExchangePosition>);
}

PyObject* listen_wallet_update(PyObject* self, PyObject*) {
    return listen<std::vector<models::Balance>>(self, &TraderObject::wallets, "wallet update",
                                                "subscribe_wallet_update", false, &list_to_python<models::Balance>);
}

PyMethodDef g_trader_methods[] = {
    {"connect", keywords_function<&connect>(), METH_VARARGS | METH_KEYWORDS | METH_STATIC,
     "connect(secret_id, access_token, exchange, environment, api_url=..., symbol=...)\n--\n\n"},
    {"place_order", keywords_function<&place_order>(), METH_VARARGS | METH_KEYWORDS,
     "place_order($self, symbol, side, order_type, time_in_force, quantity, price, reduce_only, post_only, "
     "hedge_mode, client_order_id=..., extra_params=...)\n--\n\n"},
    {"cancel_order", keywords_function<&cancel_order>(), METH_VARARGS | METH_KEYWORDS,
     "cancel_order($self, symbol=..., exchange_order_id=..., client_order_id=..., extra_params=...)\n--\n\n"},
    {"cancel_all_orders", keywords_function<&cancel_all_orders>(), METH_VARARGS | METH_KEYWORDS,
     "cancel_all_orders($self, symbol, extra_params=...)\n--\n\n"},
    {"get_open_orders", keywords_function<&get_open_orders>(), METH_VARARGS | METH_KEYWORDS,
     "get_open_orders($self, symbol=..., extra_params=...)\n--\n\n"},
    {"get_open_positions", keywords_function<&get_open_positions>(), METH_VARARGS | METH_KEYWORDS,
     "get_open_positions($self, symbol=..., extra_params=...)\n--\n\n"},
    {"get_wallet_balance", keywords_function<&get_wallet_balance>(), METH_VARARGS | METH_KEYWORDS,
     "get_wallet_balance($self, coins=..., extra_params=...)\n--\n\n"},
    {"subscribe_order_update", &subscribe_order_update, METH_NOARGS, "subscribe_order_update($self)\n--\n\n"},
    {"listen_order_update", &listen_order_update, METH_NOARGS, "listen_order_update($self)\n--\n\n"},
    {"subscribe_position_update", &subscribe_position_update, METH_NOARGS,
     "subscribe_position_update($self)\n--\n\n"},
    {"listen_position_update", &listen_position_update, METH_NOARGS, "listen_position_update($self)\n--\n\n"},
    {"subscribe_wallet_update", &subscribe_wallet_update, METH_NOARGS, "subscribe_wallet_update($self)\n--\n\n"},
    {"listen_wallet_update", &listen_wallet_update, METH_NOARGS, "listen_wallet_update($self)\n--\n\n"},
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot g_trader_slots[] = {
    {Py_tp_new, reinterpret_cast<void*>(&trader_new)},
    {Py_tp_dealloc, reinterpret_cast<void*>(&trader_dealloc)},
    {Py_tp_methods, g_trader_methods},
    {0, nullptr},
};

PyType_Spec g_trader_spec = {"zorvane.trader.Trader", sizeof(TraderObject), 0,
                      Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE, g_trader_slots};

} // namespace

int add_trader_class(PyObject* module) {
    if (g_type == nullptr) {
        g_type = reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&g_trader_spec));
        if (g_type == nullptr)
            return -1;
    }
    return add_export(module, "Trader", reinterpret_cast<PyObject*>(g_type));
}

} // namespace zorvane::python
