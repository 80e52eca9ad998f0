#pragma once

// Paradigm's future-spread private stream: the account's order events
// ("orders.ALL.ALL.ALL"), as Paradigm's records or as unified order
// updates. Paradigm's stream carries no positions: the position listener
// hands out a stream that ends at once.
// https://docs.paradigm.co/docs/fs-ws-api

#include <expected>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "kit/stream/venue_client.hpp"
#include "paradigm/common/models/stream.hpp"
#include "paradigm/future_spread_dashboard/ws/streams.hpp"
#include "vx_core/domain/exchanges/listener/unified_listeners.hpp"
#include "vx_core/sync/mpsc.hpp"

namespace vx_exchanges::paradigm::future_spread_dashboard::ws::private_::client {

namespace lst = vx_core::domain::exchanges::listener;
namespace ent = vx_core::domain::exchanges::entities;

inline constexpr std::string_view kOrdersChannel = "orders.ALL.ALL.ALL";
inline constexpr std::string_view kTargetRoot = "vx_exchanges::paradigm::future_spread_dashboard::ws::private::";

using Config = StreamConfig;
using OrderMessage = models::WsResponse<models::OrderUpdateData>;

class Client final : public lst::UnifiedOrderListener, public lst::UnifiedPositionListener {
public:
    // Connects with the account's key in the address; subscribes nothing.
    // Demo is refused before anything connects.
    static boost::asio::awaitable<std::expected<std::unique_ptr<Client>, WebsocketError>> create(Config config);

    boost::asio::awaitable<std::string> base_url() const override;
    std::string client_id() const override { return parts_.client_id; }
    ent::Exchange exchange() const override { return ent::Exchange::ParadigmFutureSpreadDashboard; }
    std::string debug_string() const override;

    boost::asio::awaitable<std::expected<vx_core::sync::mpsc::Receiver<OrderMessage>, WebsocketError>> listen_orders()
        const;
    boost::asio::awaitable<
        std::expected<vx_core::sync::mpsc::Receiver<ent::market::UnifiedOrderUpdate>, lst::UnifiedOrderListenerError>>
    listen_unified_orders(std::vector<lst::ListenEntry> entries) const override;
    // A stream that ends without an item.
    boost::asio::awaitable<std::expected<kit::stream::PositionsReceiver, vx_core::utils::Error>>
    listen_unified_positions() const override;

    const std::shared_ptr<StreamClient>& stream() const noexcept { return parts_.stream; }

private:
    explicit Client(Connection parts) : parts_(std::move(parts)) {}

    Connection parts_;
};

} // namespace vx_exchanges::paradigm::future_spread_dashboard::ws::private_::client
