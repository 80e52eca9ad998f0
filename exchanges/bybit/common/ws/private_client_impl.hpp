#pragma once

// The definitions of PrivateClient<M>: included by each market's client.cpp,
// which instantiates the template once for its market.

#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "bybit/common/ws/private_client.hpp"

namespace vx_exchanges::bybit::ws {

namespace private_detail {

namespace kst = kit::stream;
using vx_core::log::Level;
using vx_core::utils::Error;

template <typename M>
using Targets = kst::ListenerTargets<M>;

inline std::vector<kst::SubscriptionMessage> account_topic(std::string topic) {
    return {kst::SubscriptionMessage{std::move(topic), ent::CurrencyPair(), {}}};
}

template <typename M>
kst::VenueStream<models::OrderMessage> order_stream() {
    return {{Targets<M>::of("order"), Level::Info, "[{}]: Received order changes response: {}",
             "[{}]: Failed to forward order changes response to downstream receivers: {}",
             "[{}] Failed to receive order changes from websocket stream with error {}",
             "Failed to deserialize order changes response: {}", "[{}]: Unsubscribing from order changes topic: {}",
             "[{}]: Failed to unsubscribe from order changes topic: {}"},
            &frame_topic,
            &read_frame<models::OrderMessage>,
            [](models::OrderMessage& m) {
                std::erase_if(m.data, [](const models::Order& o) { return o.category != M::category; });
                return !m.data.empty();
            },
            [](const models::OrderMessage& m) { return models::debug_string(m); }};
}

template <typename M>
kst::VenueStream<models::PositionMessage> position_stream() {
    return {{Targets<M>::of("position"), Level::Info, "[{}]: Received position response: {}",
             "[{}]: Failed to forward position response to downstream receivers: {}",
             "[{}]: Failed to receive position response from websocket stream with error {}", {},
             "[{}]: Unsubscribing from position topic: {}", "[{}]: Failed to unsubscribe from position topic: {}"},
            &frame_topic,
            &read_frame<models::PositionMessage>,
            [](models::PositionMessage& m) {
                std::erase_if(m.data, [](const models::Position& p) {
                    return p.category ? *p.category != M::category : !M::keeps_uncategorised_positions;
                });
                return !m.data.empty();
            },
            [](const models::PositionMessage& m) { return models::debug_string(m); }};
}

template <typename M>
kst::VenueStream<models::WalletMessage> wallet_stream() {
    return {{Targets<M>::of("wallet"), Level::Info, "[{}]: Received wallet response: {}",
             "[{}]: Failed to forward wallet response to downstream receivers: {}",
             "[{}]: Failed to receive wallet response from websocket stream with error {}", {},
             "[{}]: Unsubscribing from wallet topic: {}", "[{}]: Failed to unsubscribe from wallet topic: {}"},
            &frame_topic,
            &read_frame<models::WalletMessage>,
            [](models::WalletMessage& m) { return !m.data.empty(); },
            [](const models::WalletMessage& m) { return models::debug_string(m); }};
}

template <typename T>
boost::asio::awaitable<Stream<T>> open(const std::shared_ptr<kst::StreamClient<MessageBuilderBybitV5>>& stream,
                                       const std::string& name, kst::VenueStream<T> spec, std::string topic) {
    // Named locals: g++ 12 mishandles temporaries inside co_await expressions.
    auto topics = account_topic(std::move(topic));
    auto opened = co_await kst::open_stream<MessageBuilderBybitV5, T>(stream, name, std::move(spec), std::move(topics));
    co_return opened;
}

} // namespace private_detail

template <typename M>
boost::asio::awaitable<std::expected<std::unique_ptr<PrivateClient<M>>, WebsocketError>> PrivateClient<M>::create(
    PrivateConfig config) {
    const std::string key = std::move(config.api_key);
    const std::string secret = std::move(config.api_secret);
    vx_core::domain::exchanges::config::WebsocketConfigCached<std::string, std::string> settings = std::move(config);
    auto make_builder = [&key, &secret](const std::string& endpoint) {
        return MessageBuilderBybitV5(key, secret, endpoint);
    };
    std::expected<Connected<MessageBuilderBybitV5>, WebsocketError> connected;
    if constexpr (requires { M::stream_address(ent::Environment::Mainnet); }) {
        // A venue speaking Bybit's private stream on its own host (Zoomex).
        connected = co_await connect_at<MessageBuilderBybitV5, typename M::RestClient>(
            std::string(M::stream_name), M::stream_address(settings.environment), std::move(settings), key, secret,
            make_builder);
    } else {
        connected = co_await connect<MessageBuilderBybitV5, typename M::RestClient>(
            M::api, Mode::WebsocketPrivate, std::move(settings), key, secret, make_builder);
    }
    if (!connected)
        co_return std::unexpected(std::move(connected.error()));
    co_return std::unique_ptr<PrivateClient>(new PrivateClient(std::move(*connected)));
}

template <typename M>
boost::asio::awaitable<std::string> PrivateClient<M>::base_url() const { co_return parts_.endpoint; }

template <typename M>
std::string PrivateClient<M>::debug_string() const { return kit::stream::client_debug_string(parts_.endpoint); }

template <typename M>
boost::asio::awaitable<Stream<models::OrderMessage>> PrivateClient<M>::listen_orders() const {
    auto spec = private_detail::order_stream<M>();
    auto opened = co_await private_detail::open(parts_.stream, parts_.client_id, std::move(spec), std::string("order"));
    co_return opened;
}

template <typename M>
boost::asio::awaitable<Stream<models::PositionMessage>> PrivateClient<M>::listen_positions() const
    requires(M::positions)
{
    auto spec = private_detail::position_stream<M>();
    auto opened =
        co_await private_detail::open(parts_.stream, parts_.client_id, std::move(spec), std::string("position"));
    co_return opened;
}

template <typename M>
boost::asio::awaitable<Stream<models::WalletMessage>> PrivateClient<M>::listen_wallet() const
    requires(M::wallet)
{
    auto spec = private_detail::wallet_stream<M>();
    auto opened = co_await private_detail::open(parts_.stream, parts_.client_id, std::move(spec), std::string("wallet"));
    co_return opened;
}

template <typename M>
boost::asio::awaitable<
    std::expected<vx_core::sync::mpsc::Receiver<ent::market::UnifiedOrderUpdate>, lst::UnifiedOrderListenerError>>
PrivateClient<M>::listen_unified_orders(std::vector<lst::ListenEntry> entries) const {
    return kit::stream::listen_unified_orders(
        parts_.stream->executor(), parts_.client_id,
        {private_detail::Targets<M>::of("unified_order"), "[{}]: Failed to receive unified orders response from the server"},
        std::move(entries), [this](const lst::ListenEntry&) { return listen_orders(); },
        [](const models::OrderMessage& message) -> const auto& { return message.data; },
        [symbols = parts_.symbols](const models::Order& order) { return models::into_unified(order, M::exchange, symbols); });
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
        std::move(*upstream), [symbols = parts_.symbols](const std::string& name, models::PositionMessage&& message) {
            std::vector<ent::position::UnifiedPosition> positions;
            for (const auto& position : message.data) {
                auto unified = models::into_unified(position, M::exchange, symbols);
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
    auto upstream = co_await listen_wallet();
    if (!upstream)
        co_return std::unexpected(
            private_detail::Error(vx_core::domain::exchanges::common::to_string(upstream.error())));
    co_return kit::stream::start_unified<std::vector<ent::balance::UnifiedBalance>>(
        parts_.stream->executor(), parts_.client_id,
        kit::stream::UnifiedTexts{Targets<M>::of("unified_wallet"), private_detail::Level::Warn,
                                  "[{}]: Failed to forward wallet response to downstream receivers: {}",
                                  "[{}]: Failed to receive wallet position response from websocket stream", {}},
        std::move(*upstream), [](const std::string& name, models::WalletMessage&& message) {
            std::vector<ent::balance::UnifiedBalance> balances;
            for (const auto& account : message.data) {
                auto one = models::into_unified(account, M::exchange);
                if (!one) {
                    VX_ERROR(Targets<M>::of("unified_wallet"), "[{}]: Failed to convert to unified wallet: {}", name,
                             one.error().message());
                    continue;
                }
                balances.insert(balances.end(), std::make_move_iterator(one->begin()),
                                std::make_move_iterator(one->end()));
            }
            return std::vector<std::vector<ent::balance::UnifiedBalance>>{std::move(balances)};
        });
}

} // namespace vx_exchanges::bybit::ws
