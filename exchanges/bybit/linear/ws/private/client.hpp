#pragma once

// The private stream client of Bybit's linear futures ("/v5/private"): logs
// in on every connection and serves the account's order, position and
// wallet updates, as Bybit's records or as unified records. Records of
// other markets are left out (orders of another category, positions with
// another category). A topic shared by several listeners of one client is
// subscribed once and unsubscribed when its last listener goes.
// https://bybit-exchange.github.io/docs/v5/websocket/private/order

#include <expected>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "bybit/common/models/ws_private.hpp"
#include "bybit/linear/ws/message_builder.hpp"
#include "bybit/common/ws/streams.hpp"
#include "kit/stream/stream_tasks.hpp"
#include "vx_core/domain/exchanges/common/websocket_error.hpp"
#include "vx_core/domain/exchanges/config/ws_config.hpp"
#include "vx_core/domain/exchanges/listener/unified_listeners.hpp"

namespace vx_exchanges::bybit::linear::ws::private_::client {

namespace ent = vx_core::domain::exchanges::entities;
namespace lst = vx_core::domain::exchanges::listener;
using message_builder::MessageBuilderBybitV5;
using vx_core::domain::exchanges::common::WebsocketError;
using Config = vx_core::domain::exchanges::config::WebsocketConfigCachedWithAPI<std::string, std::string>;

template <typename T>
using Stream = std::expected<vx_core::sync::mpsc::Receiver<T>, WebsocketError>;

class Client final : public lst::UnifiedOrderListener, public lst::UnifiedPositionListener, public lst::UnifiedWalletListener {
public:
    // Connects and logs in, then reads the linear symbols through the linear
    // REST client (shared cache first). Demo is refused before anything
    // connects. Subscribes nothing.
    static boost::asio::awaitable<std::expected<std::unique_ptr<Client>, WebsocketError>> create(Config config);

    boost::asio::awaitable<std::string> base_url() const override;
    std::string client_id() const override { return parts_.client_id; }
    ent::Exchange exchange() const override { return ent::Exchange::BybitLinear; }
    std::string debug_string() const override;

    // --- Bybit's records ------------------------------------------------------
    boost::asio::awaitable<Stream<models::OrderMessage>> listen_orders() const;
    boost::asio::awaitable<Stream<models::PositionMessage>> listen_positions() const;
    boost::asio::awaitable<Stream<models::WalletMessage>> listen_wallet() const;

    // --- unified records ------------------------------------------------------
    // One order stream per entry, all into the one receiver.
    boost::asio::awaitable<
        std::expected<vx_core::sync::mpsc::Receiver<ent::market::UnifiedOrderUpdate>, lst::UnifiedOrderListenerError>>
    listen_unified_orders(std::vector<lst::ListenEntry> entries) const override;
    boost::asio::awaitable<
        std::expected<vx_core::sync::mpsc::Receiver<std::vector<ent::position::UnifiedPosition>>, vx_core::utils::Error>>
    listen_unified_positions() const override;
    boost::asio::awaitable<
        std::expected<vx_core::sync::mpsc::Receiver<std::vector<ent::balance::UnifiedBalance>>, vx_core::utils::Error>>
    listen_unified_wallet() const override;

    const vx_core::domain::exchanges::SymbolInfoMap& symbol_info() const noexcept { return parts_.symbols; }
    const std::shared_ptr<kit::stream::StreamClient<MessageBuilderBybitV5>>& stream() const noexcept { return parts_.stream; }

private:
    explicit Client(bybit::ws::Connected<MessageBuilderBybitV5> parts) : parts_(std::move(parts)) {}

    // Name, address, connection and symbols.
    bybit::ws::Connected<MessageBuilderBybitV5> parts_;
};

} // namespace vx_exchanges::bybit::linear::ws::private_::client
