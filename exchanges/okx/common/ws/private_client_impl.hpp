#pragma once

// The definitions of PrivateClient<M>: included by each market's client.cpp,
// which instantiates the template once for its market.

#include <string>
#include <type_traits>
#include <vector>

#include <fmt/format.h>

#include "kit/stream/venue_client.hpp"
#include "okx/common/ws/private_client.hpp"

namespace vx_exchanges::okx::ws {

namespace private_detail {

namespace kst = kit::stream;
using vx_core::log::Level;
using vx_core::utils::Error;

template <typename M>
using Targets = kst::ListenerTargets<M>;

inline const std::string& instrument_of(const ws_models::Order& order) { return order.symbol; }
inline const std::string& instrument_of(const ws_models::Position& position) { return position.inst_id; }
inline const std::string& instrument_of(const okx::models::AlgoOrder& order) { return order.instrument_id; }

// OKX pushes a "SWAP" subscription every swap of the account, linear and
// inverse alike (an instrument family or id narrows it, neither is
// required): a swap market keeps the records of its own contract type,
// and a message left without records is dropped. One push may carry both
// markets' records (a positions snapshot lists every position).
template <typename M, typename Message>
bool keep_own(Message& message) {
    if constexpr (requires { M::contract_type; })
        okx::keep_contract_type(message.data, M::contract_type,
                                [](const auto& record) -> const std::string& { return instrument_of(record); });
    return !message.data.empty();
}

// The stream of an order channel: "orders" (OrderMessage) or, on the
// business link, "orders-algo" (AlgoOrderMessage).
template <typename M, typename Message>
kst::VenueStream<Message> order_channel_stream() {
    constexpr bool algo = std::is_same_v<Message, AlgoOrderMessage>;
    kst::VenueStream<Message> spec;
    if constexpr (algo)
        spec.texts = {Targets<M>::of("order"),
                      Level::Info,
                      "[{}]: Received algo order changes response: {}",
                      "[{}]: Failed to forward algo order changes response to downstream receivers: {}",
                      "[{}]: Failed to receive algo orders response from websocket stream with error {}",
                      {},
                      "[{}]: Unsubscribing from algo order changes topic: {}",
                      "[{}]: Failed to unsubscribe from algo order changes topic: {}"};
    else
        spec.texts = {Targets<M>::of("order"),
                      Level::Info,
                      "[{}]: Received order changes response: {}",
                      "[{}]: Failed to forward order changes response to downstream receivers: {}",
                      "[{}]: Failed to receive orders response from websocket stream with error {}",
                      {},
                      "[{}]: Unsubscribing from order changes topic: {}",
                      "[{}]: Failed to unsubscribe from order changes topic: {}"};
    spec.read = &kst::read_frame<Message>;
    if constexpr (requires { M::contract_type; })
        spec.keep = &keep_own<M, Message>;
    spec.describe = [](const Message& m) {
        return fmt::format("Response {{ arg: {} ({}), data: {} {} }}", m.arg.topic, m.arg.market.value_or(""),
                           m.data.size(), algo ? "algo orders" : "orders");
    };
    spec.compose_route = &frame_topic;
    return spec;
}

// The subscriptions of an order channel: the market's instrument type
// (spot: also "MARGIN"), of one instrument when a pair is given. The pair
// only names the subscription in the client's store.
template <typename M>
std::vector<kst::SubscriptionMessage> order_topics(std::string channel, const std::optional<ent::CurrencyPair>& pair) {
    kst::SubscriptionMessage topic{std::move(channel), ent::CurrencyPair("it doesn't", "matter"),
                                   {{"instType", std::string(M::inst_type)}}};
    if (pair)
        topic.params["instId"] = pair->symbol_by_exchange(M::spelling);
    std::vector<kst::SubscriptionMessage> topics{topic};
    if constexpr (requires { M::margin_inst_type; }) {
        topic.params["instType"] = std::string(M::margin_inst_type);
        topics.push_back(std::move(topic));
    }
    return topics;
}

template <typename M>
kst::VenueStream<PositionMessage> position_stream() {
    kst::VenueStream<PositionMessage> spec;
    spec.texts = {Targets<M>::of("position"),
                  Level::Info,
                  "[{}]: Received position response: {}",
                  "[{}]: Failed to forward position response to downstream receivers: {}",
                  "[{}]: Failed to receive position response from websocket stream with error {}",
                  {},
                  "[{}]: Unsubscribing from position topic: {}",
                  "[{}]: Failed to unsubscribe from position topic: {}"};
    spec.read = &kst::read_frame<PositionMessage>;
    spec.keep = &keep_own<M, PositionMessage>;
    spec.describe = [](const PositionMessage& m) {
        return fmt::format("PrivateWsResponse {{ arg: {} ({}), data: {} positions }}", m.arg.topic,
                           m.arg.market.value_or(""), m.data.size());
    };
    spec.compose_route = &frame_topic;
    return spec;
}

// Options convert as options: their own pair, not the underlying's.
template <typename Record>
auto convert(const Record& record, ent::Exchange exchange, const SymbolInfoMap& symbols) {
    return exchange == ent::Exchange::OkxOption ? ws_models::option_into_unified(record, exchange, symbols)
                                                : ws_models::into_unified(record, exchange, symbols);
}

template <typename T>
boost::asio::awaitable<Stream<T>> open(const std::shared_ptr<kst::StreamClient<MessageBuilderOkx>>& link,
                                       const std::string& name, kst::VenueStream<T> spec,
                                       kst::SubscriptionMessage topic) {
    // Named locals: g++ 12 mishandles temporaries inside co_await expressions.
    std::vector<kst::SubscriptionMessage> topics{std::move(topic)};
    auto opened = co_await kst::open_stream<MessageBuilderOkx, T>(link, name, std::move(spec), std::move(topics));
    co_return opened;
}

} // namespace private_detail

template <typename M>
boost::asio::awaitable<std::expected<std::unique_ptr<PrivateClient<M>>, WebsocketError>> PrivateClient<M>::create(
    PrivateConfig config) {
    auto named = name_and_address(M::api, Mode::WebsocketPrivate, config);
    if (!named)
        co_return std::unexpected(std::move(named.error()));
    auto [name, endpoint] = std::move(*named);
    const std::string key = std::move(config.api_key);
    const std::string secret = std::move(config.api_secret);
    const std::string passphrase = std::move(config.api_passphrase);
    const StreamSettings& settings = config;
    MessageBuilderOkx builder(settings.environment, key, secret, passphrase, M::api, Mode::WebsocketPrivate);
    std::optional<MessageBuilderOkx> business;
    if (follows_algo_orders())
        business.emplace(builder.on_business_stream());
    auto link = co_await open_link(settings, std::move(builder), name);
    if (!link)
        co_return std::unexpected(std::move(link.error()));
    // The instruments are public: the listener's key is not needed for them.
    auto symbols = co_await load_symbols<typename M::RestClient>(settings, {}, {}, {});
    if (!symbols)
        co_return std::unexpected(std::move(symbols.error()));
    co_return std::unique_ptr<PrivateClient>(new PrivateClient(std::move(name), std::move(endpoint), settings,
                                                               std::move(business), std::move(*link),
                                                               std::move(*symbols)));
}

template <typename M>
boost::asio::awaitable<std::expected<std::shared_ptr<typename PrivateClient<M>::Link>, WebsocketError>>
PrivateClient<M>::business() const {
    {
        std::lock_guard guard(business_mutex_);
        if (business_)
            co_return business_;
    }
    if (!business_builder_)
        co_return std::unexpected(WebsocketError::unknown(private_detail::Error(
            fmt::format("OKX has no algo orders on {}", ent::debug_string(M::exchange)))));
    auto link = co_await open_link(settings_, *business_builder_, client_id_);
    if (!link)
        co_return std::unexpected(std::move(link.error()));
    std::lock_guard guard(business_mutex_);
    // Two first algo order streams at once: the one connected first stays.
    if (!business_) {
        business_ = std::move(*link);
        sessions_.join(business_->executor(), business_->sessions());
    }
    co_return business_;
}

template <typename M>
boost::asio::awaitable<std::string> PrivateClient<M>::base_url() const { co_return endpoint_; }

template <typename M>
std::string PrivateClient<M>::debug_string() const { return kit::stream::client_debug_string(endpoint_); }

template <typename M>
boost::asio::awaitable<Stream<OrderMessage>> PrivateClient<M>::listen_orders(
    std::optional<ent::CurrencyPair> pair) const {
    auto topics = private_detail::order_topics<M>("orders", pair);
    auto spec = private_detail::order_channel_stream<M, OrderMessage>();
    auto opened = co_await kit::stream::open_stream<MessageBuilderOkx, OrderMessage>(link_, client_id_, std::move(spec),
                                                                                     std::move(topics));
    co_return opened;
}

template <typename M>
boost::asio::awaitable<Stream<AlgoOrderMessage>> PrivateClient<M>::listen_algo_orders(
    std::optional<ent::CurrencyPair> pair) const {
    auto link = co_await business();
    if (!link)
        co_return std::unexpected(std::move(link.error()));
    auto topics = private_detail::order_topics<M>("orders-algo", pair);
    auto spec = private_detail::order_channel_stream<M, AlgoOrderMessage>();
    auto opened = co_await kit::stream::open_stream<MessageBuilderOkx, AlgoOrderMessage>(
        *link, client_id_, std::move(spec), std::move(topics));
    co_return opened;
}

template <typename M>
boost::asio::awaitable<Stream<PositionMessage>> PrivateClient<M>::listen_positions() const
    requires(M::positions)
{
    kit::stream::SubscriptionMessage topic{"positions", ent::CurrencyPair(), {{"instType", std::string(M::inst_type)}}};
    auto spec = private_detail::position_stream<M>();
    auto opened = co_await private_detail::open(link_, client_id_, std::move(spec), std::move(topic));
    co_return opened;
}

template <typename M>
boost::asio::awaitable<
    std::expected<vx_core::sync::mpsc::Receiver<ent::market::UnifiedOrderUpdate>, lst::UnifiedOrderListenerError>>
PrivateClient<M>::listen_unified_orders(std::vector<lst::ListenEntry> entries) const {
    namespace kst = kit::stream;
    const std::string_view target = private_detail::Targets<M>::of("unified_order");
    const kst::UnifiedOrderTexts texts{target, "[{}]: Failed to receive unified orders response from websocket stream"};
    auto orders = kst::order_feed(
        [this](const lst::ListenEntry& entry) { return listen_orders(entry.symbol); },
        kst::each_order(
            target, [](const OrderMessage& message) -> const auto& { return message.data; },
            [symbols = symbols_](const auto& order) { return private_detail::convert(order, M::exchange, symbols); }));
    if (!follows_algo_orders())
        return kst::listen_unified_order_feeds(link_->executor(), client_id_, texts, std::move(entries), nullptr,
                                               std::move(orders));
    auto algo_orders = kst::order_feed(
        [this](const lst::ListenEntry& entry) { return listen_algo_orders(entry.symbol); },
        kst::each_order(
            target, [](const AlgoOrderMessage& message) -> const auto& { return message.data; },
            [symbols = symbols_](const okx::models::AlgoOrder& order) {
                return okx::rest::algo_push_update(order, M::rest_market(), symbols);
            }));
    return kst::listen_unified_order_feeds(link_->executor(), client_id_, texts, std::move(entries), nullptr,
                                           std::move(orders), std::move(algo_orders));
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
        link_->executor(), client_id_,
        kit::stream::UnifiedTexts{Targets<M>::of("unified_position"), private_detail::Level::Warn,
                                  "[{}]: Failed to forward position response to downstream receivers: {}",
                                  "[{}]: Failed to receive unified position response from websocket stream", {}},
        std::move(*upstream), [symbols = symbols_](const std::string& name, PositionMessage&& message) {
            std::vector<ent::position::UnifiedPosition> positions;
            for (const auto& position : message.data) {
                auto unified = private_detail::convert(position, M::exchange, symbols);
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

} // namespace vx_exchanges::okx::ws
