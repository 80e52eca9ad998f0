#pragma once

// The definitions of PrivateClient<M>: included by each market's client.cpp,
// which instantiates the template once for its market.

#include <span>
#include <string>

#include <fmt/format.h>

#include "kit/stream/venue_client.hpp"
#include "kucoin/common/ws/private_client.hpp"

namespace vx_exchanges::kucoin::ws {

namespace private_detail {

namespace kst = kit::stream;
using vx_core::log::Level;
using vx_core::utils::Error;

template <typename M>
using Targets = kst::ListenerTargets<M>;

inline std::vector<kst::SubscriptionMessage> account_topic(std::string_view topic, ent::CurrencyPair pair) {
    return {kst::SubscriptionMessage{std::string(topic), std::move(pair), {{"privateChannel", "true"}}}};
}

// KuCoin pushes the changes of "/contract/positionAll" under each
// contract's own topic ("/contract/position:XBTUSDTM"). The same topic also
// carries funding settlements ("position.settlement"), risk-limit answers
// ("position.adjustRiskLimit") and, as "position.change" too, the mark
// price's effect on a position (a few figures, no symbol nor size), which
// are no position records.
inline std::optional<std::string_view> position_topic(std::string_view text) {
    auto topic = frame_topic(text);
    if (!topic || (!topic->starts_with("/contract/position:") && *topic != kPositionsTopic))
        return std::nullopt;
    const auto subject = kit::stream::string_member(text, "subject");
    if (subject && (*subject == "position.settlement" || *subject == "position.adjustRiskLimit"))
        return std::nullopt;
    if (text.find("\"currentQty\"") == std::string_view::npos && text.find("\"current_qty\"") == std::string_view::npos)
        return std::nullopt;
    return kPositionsTopic;
}

// The order changes of the account-wide topic the market subscribes. KuCoin's
// examples also show them under the contract's own topic
// ("/contractMarket/tradeOrders:XBTUSDTM", subject "symbolOrderChange") and,
// on spot, under "/spotMarket/tradeOrdersV2": either spelling is one of
// this stream's pushes.
template <typename M>
std::optional<std::string_view> order_topic(std::string_view text) {
    auto topic = frame_topic(text);
    if (!topic)
        return std::nullopt;
    const std::string_view own = M::orders_topic;
    if (*topic == own)
        return own;
    if (topic->starts_with(own)) {
        const std::string_view rest = topic->substr(own.size());
        if ((rest.size() > 1 && rest.front() == ':') || (own == kSpotOrdersTopic && rest == "V2"))
            return own;
    }
    return topic;
}

template <typename M>
kst::VenueStream<typename M::OrderMessage> order_stream() {
    using Message = typename M::OrderMessage;
    return {{Targets<M>::of("order"), Level::Info, "[{}]: Received order changes response: {}",
             "[{}]: Failed to forward order changes response to downstream receivers: {}",
             "[{}]: Failed to receive order changes response from websocket stream with error {}",
             "Failed to deserialize order changes response: {}", "[{}]: Unsubscribing from order changes topic: {}",
             "[{}]: Failed to unsubscribe from order changes topic: {}"},
            &order_topic<M>,
            &read_frame<Message>,
            nullptr,
            [](const Message& m) { return models::debug_string(m.data); }};
}

template <typename M>
kst::VenueStream<models::FuturesPrivateResponse<models::PositionData>> position_stream() {
    using Message = models::FuturesPrivateResponse<models::PositionData>;
    return {{Targets<M>::of("position"), Level::Info, "[{}]: Received position response: {}",
             "[{}]: Failed to forward position response to downstream receivers: {}",
             "[{}]: Failed to receive position response from websocket stream with error {}", {},
             "[{}]: Unsubscribing from position topic: {}", "[{}]: Failed to unsubscribe from position topic: {}"},
            &position_topic,
            &read_frame<Message>,
            nullptr,
            [](const Message& m) { return models::debug_string(m.data); }};
}

template <typename M>
kst::VenueStream<models::SpotPrivateResponse<models::WalletInfo>> wallet_stream() {
    using Message = models::SpotPrivateResponse<models::WalletInfo>;
    return {{Targets<M>::of("wallet"), Level::Info, "[{}]: Received wallet balance changes response: {}",
             "[{}]: Failed to forward wallet balance changes response to downstream receivers: {}",
             "[{}]: Failed to receive wallet balance changes response from websocket stream with error {}", {},
             "[{}]: Unsubscribing from wallet balance changes topic: {}",
             "[{}]: Failed to unsubscribe from wallet balance changes topic: {}"},
            &frame_topic,
            &read_frame<Message>,
            nullptr,
            [](const Message& m) { return models::debug_string(m.data); }};
}

template <typename T>
boost::asio::awaitable<Stream<T>> open(const std::shared_ptr<StreamClient>& stream, const std::string& name,
                                       kst::VenueStream<T> spec, std::vector<kst::SubscriptionMessage> topics) {
    auto opened = co_await kst::open_stream<MessageBuilderKucoin, T>(stream, name, std::move(spec), std::move(topics));
    co_return opened;
}

} // namespace private_detail

template <typename M>
boost::asio::awaitable<std::expected<std::unique_ptr<PrivateClient<M>>, WebsocketError>> PrivateClient<M>::create(
    PrivateConfig config) {
    Credentials credentials{std::move(config.api_key), std::move(config.api_secret), std::move(config.api_passphrase),
                            std::move(config.api_key_version)};
    vx_core::domain::exchanges::config::WebsocketConfigCached<std::string, std::string> settings = std::move(config);
    auto connected = co_await connect<typename M::RestClient>(M::api, Mode::WebsocketPrivate, std::move(settings),
                                                              std::move(credentials));
    if (!connected)
        co_return std::unexpected(std::move(connected.error()));
    connected->rest.reset();
    co_return std::unique_ptr<PrivateClient>(new PrivateClient(std::move(*connected)));
}

template <typename M>
boost::asio::awaitable<std::string> PrivateClient<M>::base_url() const { co_return parts_.endpoint; }

template <typename M>
std::string PrivateClient<M>::debug_string() const { return kit::stream::client_debug_string(parts_.endpoint); }

template <typename M>
boost::asio::awaitable<Stream<typename M::OrderMessage>> PrivateClient<M>::listen_orders() const {
    auto spec = private_detail::order_stream<M>();
    auto topics = private_detail::account_topic(M::orders_topic, ent::CurrencyPair("it doesn't", "matter"));
    auto opened = co_await private_detail::open(parts_.stream, parts_.client_id, std::move(spec), std::move(topics));
    co_return opened;
}

template <typename M>
boost::asio::awaitable<Stream<models::FuturesPrivateResponse<models::PositionData>>> PrivateClient<M>::listen_positions()
    const
    requires(M::positions)
{
    auto spec = private_detail::position_stream<M>();
    auto topics = private_detail::account_topic(kPositionsTopic, ent::CurrencyPair());
    auto opened = co_await private_detail::open(parts_.stream, parts_.client_id, std::move(spec), std::move(topics));
    co_return opened;
}

template <typename M>
boost::asio::awaitable<Stream<models::SpotPrivateResponse<models::WalletInfo>>> PrivateClient<M>::listen_wallet() const
    requires(M::wallet)
{
    auto spec = private_detail::wallet_stream<M>();
    auto topics = private_detail::account_topic(kBalanceTopic, ent::CurrencyPair("it doesn't", "matter"));
    auto opened = co_await private_detail::open(parts_.stream, parts_.client_id, std::move(spec), std::move(topics));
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
        [](const OrderMessage& message) { return std::span(&message.data, 1); },
        [symbols = parts_.symbols](const auto& order) { return models::into_unified(order, M::exchange, symbols); });
}

template <typename M>
boost::asio::awaitable<std::expected<kit::stream::PositionsReceiver, vx_core::utils::Error>>
PrivateClient<M>::unified_positions() const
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
        [symbols = parts_.symbols](const std::string& name,
                                   models::FuturesPrivateResponse<models::PositionData>&& message) {
            std::vector<std::vector<ent::position::UnifiedPosition>> out;
            auto unified = models::into_unified(message.data, M::exchange, symbols);
            if (unified)
                out.push_back({std::move(*unified)});
            else
                VX_ERROR(Targets<M>::of("unified_position"), "[{}]: {}", name, unified.error().message());
            return out;
        });
}

template <typename M>
boost::asio::awaitable<std::expected<kit::stream::BalancesReceiver, vx_core::utils::Error>>
PrivateClient<M>::unified_wallet() const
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
                                  "[{}]: Failed to forward wallet balance changes response to downstream receivers: {}",
                                  "[{}]: Failed to receive unified wallet response from websocket stream", {}},
        std::move(*upstream),
        [](const std::string& name, models::SpotPrivateResponse<models::WalletInfo>&& message) {
            // The other accounts' changes (a deposit to the main account) are not tradable.
            if (!models::of_trade_account(message.data)) {
                VX_DEBUG(Targets<M>::of("unified_wallet"), "[{}]: Passed over a balance change of another account: {}",
                         name, message.data.relation_event);
                return std::vector<std::vector<ent::balance::UnifiedBalance>>{};
            }
            return std::vector<std::vector<ent::balance::UnifiedBalance>>{
                models::into_unified(message.data, M::exchange)};
        });
}

} // namespace vx_exchanges::kucoin::ws
