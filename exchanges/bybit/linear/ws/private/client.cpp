#include "bybit/linear/ws/private/client.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "bybit/common/ws/streams.hpp"
#include "bybit/linear/rest/client.hpp"

namespace vx_exchanges::bybit::linear::ws::private_::client {

namespace {

namespace kst = kit::stream;
using vx_core::log::Level;
using vx_core::utils::Error;
using MB = MessageBuilderBybitV5;
constexpr ent::Exchange kExchange = ent::Exchange::BybitLinear;
constexpr std::string_view kCategory = "linear";

constexpr std::string_view kOrderTarget = "vx_exchanges::bybit::linear::ws::private::order_listener";
constexpr std::string_view kPositionTarget = "vx_exchanges::bybit::linear::ws::private::position_listener";
constexpr std::string_view kWalletTarget = "vx_exchanges::bybit::linear::ws::private::wallet_listener";
constexpr std::string_view kUnifiedOrderTarget = "vx_exchanges::bybit::linear::ws::private::unified_order_listener";
constexpr std::string_view kUnifiedPositionTarget =
    "vx_exchanges::bybit::linear::ws::private::unified_position_listener";
constexpr std::string_view kUnifiedWalletTarget = "vx_exchanges::bybit::linear::ws::private::unified_wallet_listener";

std::vector<kst::SubscriptionMessage> account_topic(std::string topic) {
    return {kst::SubscriptionMessage{std::move(topic), ent::CurrencyPair(), {}}};
}

kst::VenueStream<models::OrderMessage> order_stream() {
    return {{kOrderTarget, Level::Info, "[{}]: Received order changes response: {}",
             "[{}]: Failed to forward order changes response to downstream receivers: {}",
             "[{}] Failed to receive order changes from websocket stream with error {}",
             "Failed to deserialize order changes response: {}", "[{}]: Unsubscribing from order changes topic: {}",
             "[{}]: Failed to unsubscribe from order changes topic: {}"},
            &bybit::ws::frame_topic,
            &bybit::ws::read_frame<models::OrderMessage>,
            [](models::OrderMessage& m) {
                std::erase_if(m.data, [](const models::Order& o) { return o.category != kCategory; });
                return !m.data.empty();
            },
            [](const models::OrderMessage& m) { return models::debug_string(m); }};
}

kst::VenueStream<models::PositionMessage> position_stream() {
    return {{kPositionTarget, Level::Info, "[{}]: Received position response: {}",
             "[{}]: Failed to forward position response to downstream receivers: {}",
             "[{}]: Failed to receive position response from websocket stream with error {}", {},
             "[{}]: Unsubscribing from position topic: {}", "[{}]: Failed to unsubscribe from position topic: {}"},
            &bybit::ws::frame_topic,
            &bybit::ws::read_frame<models::PositionMessage>,
            [](models::PositionMessage& m) {
                std::erase_if(m.data, [](const models::Position& p) { return p.category && *p.category != kCategory; });
                return !m.data.empty();
            },
            [](const models::PositionMessage& m) { return models::debug_string(m); }};
}

kst::VenueStream<models::WalletMessage> wallet_stream() {
    return {{kWalletTarget, Level::Info, "[{}]: Received wallet response: {}",
             "[{}]: Failed to forward wallet response to downstream receivers: {}",
             "[{}]: Failed to receive wallet response from websocket stream with error {}", {},
             "[{}]: Unsubscribing from wallet topic: {}", "[{}]: Failed to unsubscribe from wallet topic: {}"},
            &bybit::ws::frame_topic,
            &bybit::ws::read_frame<models::WalletMessage>,
            [](models::WalletMessage& m) { return !m.data.empty(); },
            [](const models::WalletMessage& m) { return models::debug_string(m); }};
}

template <typename T>
boost::asio::awaitable<Stream<T>> open(const std::shared_ptr<kst::StreamClient<MB>>& stream, const std::string& name,
                                       kst::VenueStream<T> spec, std::string topic) {
    // Named locals: g++ 12 mishandles temporaries inside co_await expressions.
    auto topics = account_topic(std::move(topic));
    auto opened = co_await kst::open_venue_stream<MB, T>(stream, name, std::move(spec), std::move(topics));
    if (!opened)
        co_return std::unexpected(WebsocketError::websocket_client(std::move(opened.error())));
    co_return std::move(*opened);
}

} // namespace

boost::asio::awaitable<std::expected<std::unique_ptr<Client>, WebsocketError>> Client::create(Config config) {
    const std::string key = std::move(config.api_key);
    const std::string secret = std::move(config.api_secret);
    vx_core::domain::exchanges::config::WebsocketConfigCached<std::string, std::string> settings = std::move(config);
    auto make_builder = [&key, &secret](const std::string& endpoint) { return MB(key, secret, endpoint); };
    auto connected = co_await bybit::ws::connect<MB, rest::client::Client>(
        API::LinearV5, Mode::WebsocketPrivate, std::move(settings), key, secret, make_builder);
    if (!connected)
        co_return std::unexpected(std::move(connected.error()));
    co_return std::unique_ptr<Client>(new Client(std::move(*connected)));
}

boost::asio::awaitable<std::string> Client::base_url() const { co_return parts_.endpoint; }

std::string Client::debug_string() const { return fmt::format("Client {{ endpoint: {:?} }}", parts_.endpoint); }

boost::asio::awaitable<Stream<models::OrderMessage>> Client::listen_orders() const {
    auto spec = order_stream();
    auto opened = co_await open(parts_.stream, parts_.client_id, std::move(spec), std::string("order"));
    co_return opened;
}

boost::asio::awaitable<Stream<models::PositionMessage>> Client::listen_positions() const {
    auto spec = position_stream();
    auto opened = co_await open(parts_.stream, parts_.client_id, std::move(spec), std::string("position"));
    co_return opened;
}

boost::asio::awaitable<Stream<models::WalletMessage>> Client::listen_wallet() const {
    auto spec = wallet_stream();
    auto opened = co_await open(parts_.stream, parts_.client_id, std::move(spec), std::string("wallet"));
    co_return opened;
}

boost::asio::awaitable<
    std::expected<vx_core::sync::mpsc::Receiver<ent::market::UnifiedOrderUpdate>, lst::UnifiedOrderListenerError>>
Client::listen_unified_orders(std::vector<lst::ListenEntry> entries) const {
    auto [sender, receiver] = vx_core::sync::mpsc::unbounded_channel<ent::market::UnifiedOrderUpdate>();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        auto upstream = co_await listen_orders();
        if (!upstream)
            co_return std::unexpected(lst::UnifiedOrderListenerError(
                Error(vx_core::domain::exchanges::common::to_string(upstream.error()))));
        auto convert = [symbols = parts_.symbols](const std::string& name, models::OrderMessage&& message) {
            std::vector<ent::market::UnifiedOrderUpdate> out;
            for (const auto& order : message.data) {
                auto update = models::into_unified(order, kExchange, symbols);
                if (update)
                    out.push_back(std::move(*update));
                else
                    VX_ERROR(kUnifiedOrderTarget, "[{}]: Failed to convert order to unified order: {}", name,
                             update.error().message());
            }
            return out;
        };
        kst::spawn_task(parts_.stream->executor(), parts_.client_id, kUnifiedOrderTarget,
                        kst::unified_task<models::OrderMessage, ent::market::UnifiedOrderUpdate>(
                            parts_.client_id,
                            kst::UnifiedTexts{kUnifiedOrderTarget, Level::Warn,
                                              "[{}]: Failed to forward order changes response to downstream receivers: {}",
                                              "[{}]: Failed to receive unified orders response from the server", {}},
                            std::move(*upstream), sender, std::move(convert)));
    }
    co_return std::move(receiver);
}

boost::asio::awaitable<
    std::expected<vx_core::sync::mpsc::Receiver<std::vector<ent::position::UnifiedPosition>>, vx_core::utils::Error>>
Client::listen_unified_positions() const {
    auto upstream = co_await listen_positions();
    if (!upstream)
        co_return std::unexpected(Error(vx_core::domain::exchanges::common::to_string(upstream.error())));
    co_return kst::start_unified<std::vector<ent::position::UnifiedPosition>>(
        parts_.stream->executor(), parts_.client_id,
        kst::UnifiedTexts{kUnifiedPositionTarget, Level::Warn,
                          "[{}]: Failed to forward position response to downstream receivers: {}",
                          "[{}]: Failed to receive unified position response from websocket stream", {}},
        std::move(*upstream), [symbols = parts_.symbols](const std::string& name, models::PositionMessage&& message) {
            std::vector<ent::position::UnifiedPosition> positions;
            for (const auto& position : message.data) {
                auto unified = models::into_unified(position, kExchange, symbols);
                if (!unified) {
                    VX_ERROR(kUnifiedPositionTarget, "[{}]: Failed to convert to unified position: {}", name,
                             unified.error().message());
                    return std::vector<std::vector<ent::position::UnifiedPosition>>{};
                }
                positions.push_back(std::move(*unified));
            }
            return std::vector<std::vector<ent::position::UnifiedPosition>>{std::move(positions)};
        });
}

boost::asio::awaitable<
    std::expected<vx_core::sync::mpsc::Receiver<std::vector<ent::balance::UnifiedBalance>>, vx_core::utils::Error>>
Client::listen_unified_wallet() const {
    auto upstream = co_await listen_wallet();
    if (!upstream)
        co_return std::unexpected(Error(vx_core::domain::exchanges::common::to_string(upstream.error())));
    co_return kst::start_unified<std::vector<ent::balance::UnifiedBalance>>(
        parts_.stream->executor(), parts_.client_id,
        kst::UnifiedTexts{kUnifiedWalletTarget, Level::Warn,
                          "[{}]: Failed to forward wallet response to downstream receivers: {}",
                          "[{}]: Failed to receive wallet position response from websocket stream", {}},
        std::move(*upstream), [](const std::string& name, models::WalletMessage&& message) {
            std::vector<ent::balance::UnifiedBalance> balances;
            for (const auto& account : message.data) {
                auto one = models::into_unified(account, kExchange);
                if (!one) {
                    VX_ERROR(kUnifiedWalletTarget, "[{}]: Failed to convert to unified wallet: {}", name,
                             one.error().message());
                    continue;
                }
                balances.insert(balances.end(), std::make_move_iterator(one->begin()), std::make_move_iterator(one->end()));
            }
            return std::vector<std::vector<ent::balance::UnifiedBalance>>{std::move(balances)};
        });
}

} // namespace vx_exchanges::bybit::linear::ws::private_::client
