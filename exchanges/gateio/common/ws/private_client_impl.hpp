#pragma once

// The definitions of PrivateClient<M>: included by each market's client.cpp,
// which instantiates the template once for its market.

#include <string>

#include <fmt/format.h>

#include "gateio/common/placed_triggers.hpp"
#include "gateio/common/ws/private_client.hpp"
#include "gateio/common/ws/triggered_orders_driver.hpp"
#include "kit/stream/venue_client.hpp"
#include "kit/stream/polled_stream.hpp"
#include "kit/uint128.hpp"
#include "vx_core/utils/debug_text.hpp"

namespace vx_exchanges::gateio::ws {

namespace private_detail {

namespace kst = kit::stream;
using vx_core::log::Level;
using vx_core::utils::Error;
using MB = MessageBuilderGateIo;

template <typename M>
using Targets = kst::ListenerTargets<M>;

// The records of a push (an empty or absent list keeps nothing).
template <typename T>
bool has_records(T& message) {
    return message.data && !message.data->empty();
}

// The records of a push that the stream's topics ask for: all of them under
// the bare channel ("!all"), else those of the named contracts.
template <typename T>
bool select_contracts(T& message, const kst::WantedTopics& wanted) {
    if (wanted(message.channel))
        return true;
    if (!message.data)
        return false;
    std::erase_if(*message.data, [&](const auto& record) {
        return !wanted(message.channel + "." + instrument(record)); // the records' own, by argument lookup
    });
    return !message.data->empty();
}

template <typename T>
std::string describe(const T& m) {
    if constexpr (requires { m.time_ms; })
        return fmt::format("{} at {} with {} records", m.channel, m.time_ms, m.data ? m.data->size() : 0);
    else
        return fmt::format("{} at {} with {} records", m.channel, m.time, m.data ? m.data->size() : 0);
}

// The frames of one account channel, by the channel a push names: the
// answers to requests ("subscribe", "unsubscribe") and the pongs are
// passed over unread, so a push of the channel that cannot be read is a
// reading failure of its own.
inline std::optional<std::string_view> push_channel(std::string_view text) {
    const auto event = kst::string_member(text, "event");
    if (!event || *event != "update")
        return std::nullopt;
    return kst::string_member(text, "channel");
}

template <typename M, typename T>
kst::VenueStream<T> account_stream(std::string_view leaf, std::string_view what) {
    struct Texts {
        std::string received, forward_failed, receive_failed, unreadable, unsubscribing, unsubscribe_failed;
    };
    static const auto make = [](std::string_view w) {
        return Texts{fmt::format("[{{}}]: Received {} response: {{}}", w),
                     fmt::format("[{{}}]: Failed to forward {} response to downstream receivers: {{}}", w),
                     fmt::format("[{{}}]: Failed to receive {} response from websocket stream with error {{}}", w),
                     fmt::format("Failed to deserialize {} response: {{}}", w),
                     fmt::format("[{{}}]: Unsubscribing from {} topic: {{}}", w),
                     fmt::format("[{{}}]: Failed to unsubscribe from {} topic: {{}}", w)};
    };
    // Never freed: detached tasks keep views of them until the process is gone.
    static const Texts* orders = new Texts(make("order changes"));
    static const Texts* positions = new Texts(make("position"));
    static const Texts* triggers = new Texts(make("trigger order changes"));
    const Texts& t = what == "order changes" ? *orders : what == "position" ? *positions : *triggers;
    // A push of the stream's own channel that cannot be read is reported
    // (the route passes answers and other channels over unread); the
    // options streams read every frame, so theirs stay unreported.
    const std::string_view unreadable = orders_by_contract<M>() ? std::string_view() : std::string_view(t.unreadable);
    kst::VenueStream<T> spec{{Targets<M>::of(leaf), Level::Info, t.received, t.forward_failed, t.receive_failed,
                              unreadable, t.unsubscribing, t.unsubscribe_failed},
                             nullptr,
                             &read_frame<T>,
                             &has_records<T>,
                             &describe<T>};
    if constexpr (orders_by_contract<M>()) {
        spec.select = &select_contracts<T>;
    } else {
        spec.route = &push_channel;
        spec.topic_of = &private_topic<T>;
    }
    return spec;
}

template <typename T>
boost::asio::awaitable<Stream<T>> open(const std::shared_ptr<kst::StreamClient<MB>>& stream, const std::string& name,
                                       kst::VenueStream<T> spec, kst::SubscriptionMessage topic) {
    // Named locals: g++ 12 mishandles temporaries inside co_await expressions.
    std::vector<kst::SubscriptionMessage> topics{std::move(topic)};
    auto opened = co_await kst::open_stream<MB, T>(stream, name, std::move(spec), std::move(topics));
    co_return opened;
}

// The account subscription of a topic: every pair ("!all"), or one
// contract; after the account's user id where the channel is named by it.
inline kst::SubscriptionMessage account_topic(std::string topic, Family family, std::string contract,
                                              const std::optional<std::string>& user_id) {
    kst::SubscriptionMessage s{std::move(topic), ent::CurrencyPair(), {}};
    s.params.emplace(family == Family::Spot ? "symbol" : "contract", std::move(contract));
    if (user_id)
        s.params.emplace("user_id", *user_id);
    return s;
}

// The user id as the channels name it: the options account's is 64-bit, the
// futures account's 128-bit.
inline std::string user_text(std::uint64_t user) { return std::to_string(user); }
inline std::string user_text(kit::UInt128 user) { return kit::decimal_text(user); }


// The market's position conversion; the futures one by default.
template <typename M, typename Position, typename Symbols>
std::expected<ent::position::UnifiedPosition, Error> convert_position(const Position& position,
                                                                     const Symbols& symbols) {
    if constexpr (requires { M::convert_position(position, symbols); })
        return M::convert_position(position, symbols);
    else
        return models::into_unified(position, M::exchange, M::settlement, symbols);
}

} // namespace private_detail

template <typename M>
boost::asio::awaitable<std::expected<std::unique_ptr<PrivateClient<M>>, WebsocketError>> PrivateClient<M>::create(
    PrivateConfig config) {
    const std::string key = std::move(config.api_key);
    const std::string secret = std::move(config.api_secret);
    vx_core::domain::exchanges::config::WebsocketConfigCached<std::string, std::string> settings = std::move(config);
    auto make_builder = [&key, &secret](const std::string& endpoint) {
        MessageBuilderGateIo builder(M::family, endpoint, key, secret);
        if constexpr (requires { M::spot_cross_balances; }) {
            if (M::spot_cross_balances)
                builder.with_spot_cross_balances();
        }
        return builder;
    };
    auto connected =
        co_await connect<RestClient>(M::api, Mode::WebsocketPrivate, std::move(settings), key, secret, make_builder);
    if (!connected)
        co_return std::unexpected(std::move(connected.error()));
    std::unique_ptr<PrivateClient> client(new PrivateClient(std::move(connected->first), std::move(connected->second)));
    if constexpr (requires { M::load_position_symbols(*client->rest_); }) {
        auto loaded = co_await M::load_position_symbols(*client->rest_);
        if (!loaded)
            co_return std::unexpected(WebsocketError(std::move(loaded.error())));
        client->own_position_symbols_ = std::move(*loaded);
    }
    if constexpr (requires { client->rest_->account_user_id(); }) {
        // Gate.io names the futures and options account channels by the
        // account's user id: [user id, contract]. Without it they are asked
        // for without one, and Gate.io's refusal reaches the listener that asks.
        auto user = co_await client->rest_->account_user_id();
        if (user)
            client->user_id_ = private_detail::user_text(*user);
        else
            VX_WARN(private_detail::Targets<M>::of("client"), "[{}]: Unable to read the {} account for its user id: {}",
                    client->parts_.client_id, prefix(M::family), user.error().message());
    }
    co_return client;
}

template <typename M>
boost::asio::awaitable<std::string> PrivateClient<M>::base_url() const { co_return parts_.endpoint; }

template <typename M>
std::string PrivateClient<M>::debug_string() const { return kit::stream::client_debug_string(parts_.endpoint); }

template <typename M>
boost::asio::awaitable<Stream<typename M::OrderMessage>> PrivateClient<M>::listen_orders(
    std::optional<ent::CurrencyPair> pair) const {
    auto spec = private_detail::account_stream<M, OrderMessage>("order", "order changes");
    std::string contract = "!all";
    if (orders_by_contract<M>() && pair)
        contract = pair->base + "_" + pair->quote;
    auto opened = co_await private_detail::open(parts_.stream, parts_.client_id, std::move(spec),
                                                private_detail::account_topic("orders", M::family, std::move(contract), user_id_));
    co_return opened;
}

template <typename M>
boost::asio::awaitable<Stream<typename PrivateClient<M>::PositionMessage>> PrivateClient<M>::listen_positions() const
    requires(M::positions)
{
    auto spec = private_detail::account_stream<M, PositionMessage>("position", "position");
    auto opened = co_await private_detail::open(parts_.stream, parts_.client_id, std::move(spec),
                                                private_detail::account_topic("positions", M::family, "!all", user_id_));
    co_return opened;
}

template <typename M>
boost::asio::awaitable<Stream<models::FuturesAutoOrderMessage>> PrivateClient<M>::listen_trigger_orders() const
    requires(follows_trigger_orders<M>())
{
    auto spec = private_detail::account_stream<M, models::FuturesAutoOrderMessage>("order", "trigger order changes");
    auto opened = co_await private_detail::open(parts_.stream, parts_.client_id, std::move(spec),
                                                private_detail::account_topic("autoorders", M::family, "!all", user_id_));
    co_return opened;
}

template <typename M>
boost::asio::awaitable<
    std::expected<vx_core::sync::mpsc::Receiver<ent::market::UnifiedOrderUpdate>, lst::UnifiedOrderListenerError>>
PrivateClient<M>::listen_unified_orders(std::vector<lst::ListenEntry> entries) const {
    if constexpr (follows_trigger_orders<M>()) {
        namespace kst = kit::stream;
        using Update = ent::market::UnifiedOrderUpdate;
        const auto target = private_detail::Targets<M>::of("unified_order");
        constexpr std::string_view failure = "Failed to convert order to unified order";
        auto& placed = placed_triggers(M::settlement == models::Settlement::Usdt ? gateio::models::Settlement::Quanto
                                                                                 : gateio::models::Settlement::Contracts);
        auto inlet = std::make_shared<kst::OrderInlet>();
        auto tied = TriggeredOrdersDriver::start(parts_.stream->executor(), placed, inlet);
        auto orders = kst::order_feed(
            [this](const lst::ListenEntry&) { return listen_orders(std::nullopt); },
            [tied, target, symbols = parts_.symbols](const std::string& stream, const OrderMessage& message) {
                std::vector<Update> out;
                for (const auto& order : *message.data) {
                    auto update = kst::convert_one<Update>(stream, target, failure, order, [&](const auto& o) {
                        return M::convert_order(o, symbols);
                    });
                    if (!update)
                        continue;
                    for (Update& told : tied->order_changed(std::move(*update)))
                        out.push_back(std::move(told));
                }
                return out;
            });
        auto triggers = kst::order_feed(
            [this](const lst::ListenEntry&) { return listen_trigger_orders(); },
            [tied, target, placed = &placed, symbols = parts_.symbols](const std::string& stream,
                                                                      const models::FuturesAutoOrderMessage& message) {
                std::vector<Update> out;
                for (const auto& order : *message.data) {
                    // Whose it is, the tie says: its reply may not be in yet.
                    auto update = kst::convert_one<Update>(stream, target, failure, order, [&](const auto& o) {
                        return models::trigger_update(o, std::string(), M::exchange, symbols);
                    });
                    if (!update)
                        continue;
                    if (update->status == ent::order::OrderStatus::Rejected)
                        VX_WARN(target, "[{}]: Gate.io failed trigger order {} ({}) at its trigger: {}", stream,
                                order.id, vx_core::utils::debug_text(placed->client_of(order.id).value_or("")),
                                vx_core::utils::debug_text(order.reason));
                    for (Update& told : tied->trigger_changed(order, std::move(*update)))
                        out.push_back(std::move(told));
                }
                return out;
            });
        return kst::listen_unified_order_feeds(
            parts_.stream->executor(), parts_.client_id,
            {target, "[{}]: Failed to receive unified orders response from the server"}, std::move(entries),
            std::move(inlet), std::move(orders), std::move(triggers));
    }
    return kit::stream::listen_unified_orders(
        parts_.stream->executor(), parts_.client_id,
        {private_detail::Targets<M>::of("unified_order"), "[{}]: Failed to receive unified orders response from the server"},
        std::move(entries), [this](const lst::ListenEntry& entry) {
            std::optional<ent::CurrencyPair> pair;
            if (orders_by_contract<M>())
                pair = entry.symbol;
            return listen_orders(std::move(pair));
        },
        [](const OrderMessage& message) -> const auto& { return *message.data; },
        [symbols = parts_.symbols](const auto& order) { return M::convert_order(order, symbols); });
}

template <typename M>
boost::asio::awaitable<std::expected<PositionsReceiver, vx_core::utils::Error>> PrivateClient<M>::unified_positions()
    const
    requires(M::positions)
{
    using private_detail::Targets;
    auto upstream = co_await listen_positions();
    if (!upstream)
        co_return std::unexpected(
            private_detail::Error(vx_core::domain::exchanges::common::to_string(upstream.error())));
    co_return kit::stream::start_unified<std::vector<ent::position::UnifiedPosition>>(
        parts_.stream->executor(), parts_.client_id,
        kit::stream::UnifiedTexts{Targets<M>::of("unified_position"), private_detail::Level::Warn,
                                  "[{}]: Failed to forward position response to downstream receivers: {}",
                                  "[{}]: Failed to receive unified position response from websocket stream", {}},
        std::move(*upstream),
        [symbols = position_symbols()](const std::string& name, PositionMessage&& message) {
            std::vector<ent::position::UnifiedPosition> positions;
            for (const auto& position : *message.data) {
                auto unified = private_detail::convert_position<M>(position, symbols);
                if (!unified) {
                    VX_ERROR(Targets<M>::of("unified_position"), "[{}]: Failed to convert to unified position: {}",
                             name, unified.error().message());
                    return std::vector<std::vector<ent::position::UnifiedPosition>>{};
                }
                positions.push_back(std::move(*unified));
            }
            return std::vector<std::vector<ent::position::UnifiedPosition>>{std::move(positions)};
        });
}

template <typename M>
boost::asio::awaitable<std::expected<BalancesReceiver, vx_core::utils::Error>> PrivateClient<M>::unified_wallet() const
    requires(M::wallet)
{
    using private_detail::Targets;
    co_return kit::stream::start_polling<std::vector<ent::balance::UnifiedBalance>>(
        parts_.stream->executor(), parts_.client_id,
        kit::stream::PollTexts{Targets<M>::of("unified_wallet"), wallet_period_,
                               "[{}]: Failed to receive unified wallet response from restful loop due to {}",
                               "[{}]: The wallet's consumer is gone; polling stops"},
        [rest = rest_] { return rest->get_account_balance(std::nullopt, std::nullopt); });
}

} // namespace vx_exchanges::gateio::ws
