#include "paradigm/future_spread_dashboard/ws/private/client.hpp"

#include <fmt/format.h>

#include "kit/stream/venue_client.hpp"
#include "vx_core/log/log.hpp"

namespace vx_exchanges::paradigm::future_spread_dashboard::ws::private_::client {

namespace {

namespace kst = kit::stream;
using vx_core::log::Level;

struct Targets {
    static constexpr std::string_view target_root = kTargetRoot;
};
using Target = kst::ListenerTargets<Targets>;

kst::VenueStream<OrderMessage> order_stream() {
    return {{Target::of("order"), Level::Info, "[{}]: Received order changes response: {}",
             "[{}]: Failed to forward order changes response to downstream receivers: {}",
             "[{}] Failed to receive order changes from websocket stream: {}", {},
             "[{}]: Unsubscribing from order changes topic: {}", "[{}]: Failed to unsubscribe from order changes topic: {}"},
            &frame_channel,
            &read_frame<OrderMessage>,
            nullptr,
            [](const OrderMessage& m) { return models::debug_string(m.params.data); }};
}

} // namespace

boost::asio::awaitable<std::expected<std::unique_ptr<Client>, WebsocketError>> Client::create(Config config) {
    auto connected = co_await connect(config, Mode::WebsocketPrivate);
    if (!connected)
        co_return std::unexpected(std::move(connected.error()));
    co_return std::unique_ptr<Client>(new Client(std::move(*connected)));
}

boost::asio::awaitable<std::string> Client::base_url() const { co_return parts_.endpoint; }

std::string Client::debug_string() const { return kit::stream::client_debug_string(parts_.endpoint); }

boost::asio::awaitable<std::expected<vx_core::sync::mpsc::Receiver<OrderMessage>, WebsocketError>>
Client::listen_orders() const {
    std::vector<kst::SubscriptionMessage> topics{{std::string(kOrdersChannel), ent::CurrencyPair(), {}}};
    auto spec = order_stream();
    auto opened = co_await kst::open_stream<MessageBuilderFutureSpreadDashboard, OrderMessage>(
        parts_.stream, parts_.client_id, std::move(spec), std::move(topics));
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
                vx_core::utils::Error(vx_core::domain::exchanges::common::to_string(upstream.error()))));
        auto convert = [](const std::string& name, OrderMessage&& message) {
            std::vector<ent::market::UnifiedOrderUpdate> out;
            auto update = models::into_unified(message.params.data, ent::Exchange::ParadigmFutureSpreadDashboard);
            if (update)
                out.push_back(std::move(*update));
            else
                VX_ERROR(Target::of("unified_order"), "[{}]: Failed to convert order to unified order: {}", name,
                         update.error().message());
            return out;
        };
        kst::run_unified<OrderMessage, ent::market::UnifiedOrderUpdate>(
            parts_.stream->executor(), parts_.client_id,
            kst::UnifiedTexts{Target::of("unified_order"), Level::Warn,
                              "[{}]: Failed to forward order changes response to downstream receivers: {}",
                              "[{}]: Failed to receive unified orders response from the server", {}},
            std::move(*upstream), sender, std::move(convert));
    }
    co_return std::move(receiver);
}

boost::asio::awaitable<std::expected<kit::stream::PositionsReceiver, vx_core::utils::Error>>
Client::listen_unified_positions() const {
    auto [sender, receiver] = vx_core::sync::mpsc::unbounded_channel<std::vector<ent::position::UnifiedPosition>>();
    co_return std::move(receiver); // the sender goes here: the stream ends at once
}

} // namespace vx_exchanges::paradigm::future_spread_dashboard::ws::private_::client
