#include "follower.hpp"

#include <cmath>
#include <cstdlib>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/json.hpp>
#include <fmt/format.h>

#include "log_text.hpp"
#include "openapi.hpp"
#include "vx_core/domain/exchanges/entities/exchange_credentials.hpp"
#include "vx_core/log/log.hpp"
#include "vx_core/runtime/engine.hpp"
#include "vx_core/utils/debug_text.hpp"
#include "vx_core/utils/float_text.hpp"
#include "vx_core/utils/utf8.hpp"
#include "vxapi_management/management.hpp"
#include "vxapi_management/protos.hpp"
#include "vxapi_management_exchange/deserialize_stored_secret.hpp"
#include "vxapi_utils/auth_interceptor.hpp"
#include "zorvane/statistics/value_with_time.hpp"
#include "zorvane/trader/exchange_trader/exchange_trader.hpp"

namespace zorvane::server::detail {

namespace asio = boost::asio;
namespace json = boost::json;
namespace entities = vx_core::domain::exchanges::entities;
namespace sync = vx_core::sync;
using namespace boost::asio::experimental::awaitable_operators;

std::string debug_string(const User& user) {
    return fmt::format("User {{ id: \"{}\", email: \"{}\" }}", log_text(user.id), log_text(user.email));
}

std::string log_name(const std::string& copy_trade_id, const User& user) {
    return fmt::format("{}({})", log_text(copy_trade_id), log_text(user.email));
}

strategy::live_strategy::LiveStrategyParams Params::to_live_strategy_params(std::vector<entities::market::Interval> intervals,
                                                                            strategy::OrderSize order_size,
                                                                            std::uint16_t candle_length) const {
    strategy::live_strategy::LiveStrategyParams out;
    out.exchange = exchange;
    out.symbol = symbol;
    out.intervals = std::move(intervals);
    out.comission = comission;
    out.leverage = leverage;
    out.order_size = order_size;
    out.candle_length = candle_length;
    out.initial_capital = initial_capital;
    return out;
}

double drawdown(const Follower& follower) {
    const auto& drawdowns = follower.strategy->trader().state().drawdowns;
    return drawdowns.empty() ? 0.0 : drawdowns.back().value;
}

namespace {

// --- request body -----------------------------------------------------------

Result<const json::value*> member(const json::object& object, std::string_view key) {
    const auto* value = object.if_contains(key);
    if (value == nullptr || value->is_null())
        return fail(fmt::format("missing field `{}`", key));
    return value;
}

Result<std::string> text(const json::object& object, std::string_view key) {
    auto value = member(object, key);
    if (!value)
        return std::unexpected(value.error());
    if (!(*value)->is_string())
        return fail(fmt::format("invalid type of `{}`: expected a string", key));
    return std::string((*value)->get_string());
}

Result<double> number(const json::object& object, std::string_view key) {
    auto value = member(object, key);
    if (!value)
        return std::unexpected(value.error());
    if (!(*value)->is_number())
        return fail(fmt::format("invalid type of `{}`: expected a number", key));
    return (*value)->to_number<double>();
}

// The follower's numbers and what makes sense for each: a follower with
// leverage 0 or a negative capital could copy nothing, one with a negative
// stop loss would leave at its first candle.
struct NumberRange {
    std::string_view key;
    double Params::*member;
    double low;
    bool low_included;
    double high;
    bool high_included;
    std::string_view expected;
};

// The highest leverage any served venue offers.
constexpr double kMaxLeverage = 125.0;
constexpr double kUnbounded = std::numeric_limits<double>::max();

constexpr NumberRange kNumberRanges[] = {
    {"comission", &Params::comission, 0.0, true, 1.0, false, "a fee rate from 0 up to, not including, 1"},
    {"leverage", &Params::leverage, 0.0, false, kMaxLeverage, true, "above 0 and at most 125"},
    {"initialCapital", &Params::initial_capital, 0.0, false, kUnbounded, true, "above 0"},
    {"copyStopLoss", &Params::copy_stop_loss, 0.0, true, kUnbounded, true, "an amount of 0 or more"},
};

std::optional<std::string> out_of_range(const NumberRange& range, double value) {
    const bool above_low = range.low_included ? value >= range.low : value > range.low;
    const bool below_high = range.high_included ? value <= range.high : value < range.high;
    if (std::isfinite(value) && above_low && below_high)
        return std::nullopt;
    return fmt::format("invalid value of `{}`: {} (expected a finite number, {})", range.key,
                       vx_core::utils::display_float(value), range.expected);
}

Result<Params> read_params(const json::value& value) {
    if (!value.is_object())
        return fail("invalid type of `parameters`: expected an object");
    const auto& object = value.get_object();
    Params params;
    auto exchange = text(object, "exchange");
    if (!exchange)
        return std::unexpected(exchange.error());
    const auto& names = follower_exchange_names();
    const auto found = std::find(names.begin(), names.end(), *exchange);
    if (found == names.end())
        return fail(fmt::format("unknown variant `{}` of `exchange`", *exchange));
    params.exchange = static_cast<entities::Exchange>(found - names.begin());
    auto symbol = member(object, "symbol");
    if (!symbol)
        return std::unexpected(symbol.error());
    if (!(*symbol)->is_object())
        return fail("invalid type of `symbol`: expected an object");
    auto base = text((*symbol)->get_object(), "base");
    if (!base)
        return std::unexpected(base.error());
    auto quote = text((*symbol)->get_object(), "quote");
    if (!quote)
        return std::unexpected(quote.error());
    params.symbol = entities::CurrencyPair(std::move(*base), std::move(*quote));
    for (const auto& range : kNumberRanges) {
        auto read = number(object, range.key);
        if (!read)
            return std::unexpected(read.error());
        if (auto refused = out_of_range(range, *read))
            return fail(std::move(*refused));
        params.*range.member = *read;
    }
    auto inverse = member(object, "inverse");
    if (!inverse)
        return std::unexpected(inverse.error());
    if (!(*inverse)->is_bool())
        return fail("invalid type of `inverse`: expected a boolean");
    params.inverse = (*inverse)->get_bool();
    return params;
}

// --- forwarding ---------------------------------------------------------------

struct Forwarding {
    trader::OpenedTradeReceiver opened;
    trader::ClosedTradeReceiver closed;
    trader::MarketUpdateReceiver market;
    trader::OrderUpdateReceiver orders;
};

std::string item_text(const trader::trade::OpenedTrade& trade) { return trader::trade::debug_string(trade); }
std::string item_text(const trader::trade::ClosedTrade& trade) { return trader::trade::debug_string(trade); }
std::string item_text(const trader::market::MarketUpdate& update) {
    return fmt::format("({}, {})", statistics::debug_string(update.first), statistics::debug_string(update.second));
}

std::string recv_error_text(const sync::RecvError& error) {
    return error.is_lagged() ? fmt::format("Lagged({})", error.missed) : std::string("Closed");
}

struct Identity {
    User user;
    std::string copy_trade_id;
};

template <typename Variant, typename Item>
Task<void> publish_arm(sync::broadcast::Receiver<Item>& rx, sync::broadcast::Sender<CopyTradeUpdate> tx,
                       const Identity& who, std::string_view send_failure, std::string_view recv_failure) {
    for (;;) {
        auto item = co_await rx.recv();
        if (!item) {
            VX_ERROR(kCreateTarget, fmt::runtime(recv_failure), recv_error_text(item.error()));
            co_return;
        }
        VX_INFO(kCreateTarget, "[COPY_TRADE {}] Received {}", log_name(who.copy_trade_id, who.user), item_text(*item));
        Variant variant;
        variant.user_id = who.user.id;
        variant.copy_trade_id = who.copy_trade_id;
        variant.data = std::move(*item);
        if (!tx.send(CopyTradeUpdate{std::move(variant)})) {
            VX_ERROR(kCreateTarget, fmt::runtime(send_failure), "SendError { .. }");
            co_return;
        }
    }
}

Task<void> order_arm(trader::OrderUpdateReceiver& rx, std::weak_ptr<Registry> weak, const Identity& who) {
    for (;;) {
        auto update = co_await rx.recv();
        if (!update) {
            VX_ERROR(kCreateTarget, "Internal order update channel has ended abruptly: {}",
                     recv_error_text(update.error()));
            co_return;
        }
        VX_INFO(kCreateTarget, "[COPY_TRADE {}] Received OrderUpdate {}", log_name(who.copy_trade_id, who.user),
                entities::market::debug_string(*update));
        auto registry = weak.lock();
        if (!registry)
            co_return;
        auto guard = co_await registry->lock.lock();
        auto entry = registry->followers.find(who.user.key());
        // The follower went meanwhile: its stop signal ends this task.
        if (entry == registry->followers.end())
            co_return;
        auto handled = co_await entry->second.strategy->handle_order_update(std::move(*update));
        if (!handled)
            VX_ERROR(kCreateTarget, "Failed to handle_order_update for ({}) {}", log_text(entry->second.copy_trade_id),
                     handled.error());
    }
}

// Runs until every arm has ended or the follower is removed. Holds the
// registry only weakly: the registry owns the follower that stops it.
Task<void> forward(Forwarding receivers, sync::broadcast::Sender<CopyTradeUpdate> tx, std::weak_ptr<Registry> registry,
                   Identity who, sync::OneshotReceiver<std::monostate> stop) {
    auto stopped = [&]() -> Task<void> { (void)co_await stop.recv(); };
    co_await (stopped() ||
              (publish_arm<CopyTradeUpdate::OpenedTrade>(
                   receivers.opened, tx, who,
                   "Unable to send to opened trades internal copy trade update listeners: {}",
                   "Internal opened trades channel has ended abruptly: {}") &&
               publish_arm<CopyTradeUpdate::ClosedTrade>(
                   receivers.closed, tx, who,
                   "Unable to send closed trades to internal copy trade update listeners: {}",
                   "Internal closed trades channel has ended abruptly: {}") &&
               publish_arm<CopyTradeUpdate::MarketUpdate>(
                   receivers.market, tx, who,
                   "Unable to send market updates to internal copy trade update listeners: {}",
                   "Internal market update channel has ended abruptly: {}") &&
               order_arm(receivers.orders, registry, who)));
    VX_DEBUG(kCreateTarget, "[COPY_TRADE {}] Forwarding ended", log_name(who.copy_trade_id, who.user));
}

Answer refused(unsigned status, std::string message) { return Answer{status, std::move(message), true}; }

struct Built {
    std::unique_ptr<strategy::live_strategy::LiveStrategy> strategy;
    Forwarding receivers;
};

// Steps that need no lock: the secret, the trader, the strategy and its
// subscriptions.
Task<std::variant<Built, Answer>> build(const strategy::live_strategy::LiveStrategyParams& owner_params,
                                        const User& user, const CreateFollowerRequest& request) {
    const char* url = std::getenv("MANAGEMENT_API_URL");
    if (url == nullptr || !vx_core::utils::is_valid_utf8(url))
        co_return refused(500, "'MANAGEMENT_API_URL' environment variable must be defined");

    auto interceptor =
        vxapi_utils::as_interceptor(std::make_shared<vxapi_utils::TokenAuthInterceptor>(user.access_token));
    auto management = co_await vxapi_management::Management::with_interceptor(
        std::string(url), std::nullopt, std::move(interceptor), vxapi_management::ConnectOptions::from_environment(),
        asio::use_awaitable);
    if (!management)
        co_return refused(500, "Failed to connect to management");
    auto reply = co_await management->secret_service().get_secrets_by_user(
        vxapi_management::protos::services::GetSecretsByUserRequest(), asio::use_awaitable);
    if (!reply)
        co_return refused(404, fmt::format("Failed to get secrets for user {}: {}", user.email, reply.error()));

    std::vector<vxapi_management::protos::models::SecretWithValue> chosen;
    for (const auto& entry : reply->message.secrets()) {
        if (entry.has_secret() && entry.secret().id() == request.secret_id) {
            chosen.push_back(entry);
            break;
        }
    }
    if (chosen.empty())
        co_return refused(404, fmt::format("Secret with id {} not found for user {}", request.secret_id, user.email));
    auto credentials = vxapi_management_exchange::deserialize_stored_secret(chosen);
    if (!credentials || credentials->empty())
        co_return refused(400, fmt::format("Secret with id {} is not an exchange API secret", request.secret_id));
    auto credential = std::move(credentials->front());
    if (credential.environment() != entities::Environment::Mainnet)
        co_return refused(400, fmt::format("Secret with id {} is not a mainnet API secret", request.secret_id));
    // The trader's client follows the secret, its books the request: both
    // must name one market.
    if (credential.exchange() != request.parameters.exchange)
        co_return refused(400, fmt::format("Secret with id {} is for {} but the follower asks for {}",
                                           request.secret_id, credential.exchange(), request.parameters.exchange));

    const auto params = request.parameters.to_live_strategy_params(owner_params.intervals, owner_params.order_size,
                                                                   owner_params.candle_length);
    auto trader = co_await trader::exchange_trader::ExchangeTrader::create(std::move(credential), std::nullopt, params);
    if (!trader)
        co_return refused(404, fmt::format("Failed to create a trader: {}", trader.error()));
    // Subscribed before the follower is registered: nothing a replay makes
    // goes unforwarded.
    const trader::StatefulTrader& subscriber = **trader;
    auto opened = co_await subscriber.subscribe_opened_trades();
    auto closed = co_await subscriber.subscribe_closed_trades();
    auto market = co_await subscriber.subscribe_market_update();
    auto orders = co_await subscriber.subscribe_order_update();
    for (const Error* error : {opened ? nullptr : &opened.error(), closed ? nullptr : &closed.error(),
                               market ? nullptr : &market.error(), orders ? nullptr : &orders.error()})
        if (error != nullptr)
            co_return refused(500, fmt::format("Failed to subscribe to the follower's trader: {}", *error));

    auto strategy = co_await strategy::live_strategy::LiveStrategy::builder()
                        .params(params)
                        .trader(std::unique_ptr<trader::StatefulTrader>(std::move(*trader)))
                        .build();
    if (!strategy)
        co_return refused(404, fmt::format("Failed to create a strategy: {}", strategy.error()));
    co_return Built{std::make_unique<strategy::live_strategy::LiveStrategy>(std::move(*strategy)),
                    Forwarding{std::move(*opened), std::move(*closed), std::move(*market), std::move(*orders)}};
}

} // namespace

Result<CreateFollowerRequest> parse_create_follower_request(std::string_view body) {
    boost::system::error_code error;
    auto value = json::parse(body, error);
    if (error)
        return fail(fmt::format("the body is not JSON: {}", error.message()));
    if (!value.is_object())
        return fail("invalid type: expected an object");
    const auto& object = value.get_object();
    CreateFollowerRequest request;
    auto secret = text(object, "secretId");
    if (!secret)
        return std::unexpected(secret.error());
    request.secret_id = std::move(*secret);
    auto copy_trade = text(object, "copyTradeId");
    if (!copy_trade)
        return std::unexpected(copy_trade.error());
    request.copy_trade_id = std::move(*copy_trade);
    auto parameters = member(object, "parameters");
    if (!parameters)
        return std::unexpected(parameters.error());
    auto params = read_params(**parameters);
    if (!params)
        return std::unexpected(params.error());
    request.parameters = std::move(*params);
    return request;
}

Task<Answer> create_follower(sync::broadcast::Sender<CopyTradeUpdate> copy_trade_update_tx, SharedRegistry registry,
                             strategy::live_strategy::LiveStrategyParams owner_params, User user,
                             CreateFollowerRequest request) {
    const auto key = user.key();
    {
        // The check and the reservation in one hold: of two creations at
        // once, the second is refused.
        auto guard = co_await registry->lock.lock();
        if (registry->followers.contains(key) || registry->pending.contains(key))
            co_return refused(400, fmt::format("A follower with id {} and email {} already exist", user.id, user.email));
        registry->pending.emplace(key, std::make_shared<PendingCreation>());
    }
    auto built = co_await build(owner_params, user, request);

    auto guard = co_await registry->lock.lock();
    // Erased with the lock held; the deletes waiting for it wake when the
    // last reference goes.
    const auto pending = registry->pending.extract(key);
    if (auto* answer = std::get_if<Answer>(&built))
        co_return std::move(*answer);
    if (!pending.empty() && pending.mapped()->cancelled) {
        // Deleted while it was built: it never joins the registry, and its
        // trader goes with `built`, outside the lock.
        { auto release = std::move(guard); }
        built = Answer{};
        co_return refused(409, fmt::format("The follower with user id {} and email {} was deleted while it was being "
                                           "created",
                                           user.id, user.email));
    }
    auto& parts = std::get<Built>(built);
    auto [stop_tx, stop_rx] = sync::oneshot<std::monostate>();
    Follower follower{user, std::move(parts.strategy), request.parameters, request.copy_trade_id, std::move(stop_tx)};
    registry->followers.emplace(key, std::move(follower));

    VX_INFO(kCreateTarget, "[FOLLOWING_THREAD] Spawned a task for copy trade {} to forward events to on_copy_trade_update",
            log_text(request.copy_trade_id));
    asio::co_spawn(asio::make_strand(vx_core::runtime::executor()),
                   forward(std::move(parts.receivers), std::move(copy_trade_update_tx), registry,
                           Identity{user, request.copy_trade_id}, std::move(stop_rx)),
                   asio::detached);
    co_return Answer{200, fmt::format("Follower with user id {} and email {} was successfully created.", user.id,
                                      user.email)};
}

Task<Answer> delete_follower(SharedRegistry registry, User user) {
    std::optional<Follower> removed;
    std::optional<PendingCreation::Done> creation_done;
    {
        auto guard = co_await registry->lock.lock();
        auto entry = registry->followers.find(user.key());
        if (entry != registry->followers.end()) {
            removed.emplace(std::move(entry->second));
            registry->followers.erase(entry);
        } else if (auto creation = registry->pending.find(user.key()); creation != registry->pending.end()) {
            // A creation under way is called off; the answer waits for it to
            // end, so a follower the user deleted never appears.
            creation->second->cancelled = true;
            creation_done.emplace(creation->second->done_tx.subscribe());
        }
    }
    if (creation_done) {
        (void)co_await creation_done->recv();
        co_return Answer{200, fmt::format("Follower with user_id {} and email {} was removed", user.id, user.email)};
    }
    // Dropped outside the lock: its trader closes its order stream.
    if (!removed)
        co_return refused(404, fmt::format("Failed to find follower with user_id {} and email {}", user.id, user.email));
    removed.reset();
    co_return Answer{200, fmt::format("Follower with user_id {} and email {} was removed", user.id, user.email)};
}

} // namespace zorvane::server::detail
