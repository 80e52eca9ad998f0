#pragma once

// The private stream client of a Bybit market ("/v5/private"): logs in on
// every connection and serves the account's order updates, and where the
// market has them its position and wallet updates, as Bybit's records or as
// unified records. Records of other markets are left out (by their
// category). A topic shared by several listeners of one client is
// subscribed once and unsubscribed when its last listener goes.
//
// A market declares its family, exchange, REST client (for the symbols),
// category, log targets and which listeners it has (see PrivateMarket in
// each market's client.hpp); the definitions live in
// private_client_impl.hpp, instantiated once in each market's client.cpp.
// https://bybit-exchange.github.io/docs/v5/websocket/private/order

#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "bybit/common/models/ws_private.hpp"
#include "bybit/common/ws/message_builder.hpp"
#include "bybit/common/ws/streams.hpp"
#include "kit/stream/stream_tasks.hpp"
#include "vx_core/domain/exchanges/common/websocket_error.hpp"
#include "vx_core/domain/exchanges/config/ws_config.hpp"
#include "vx_core/domain/exchanges/listener/unified_listeners.hpp"

namespace vx_exchanges::bybit::ws {

namespace lst = vx_core::domain::exchanges::listener;

using PrivateConfig = vx_core::domain::exchanges::config::WebsocketConfigCachedWithAPI<std::string, std::string>;

using kit::stream::BalancesReceiver;
using kit::stream::PositionSide;
using kit::stream::PositionsReceiver;
using kit::stream::WalletSide;

template <typename M>
class PrivateClient final : public lst::UnifiedOrderListener,
                            public PositionSide<PrivateClient<M>, M::positions>,
                            public WalletSide<PrivateClient<M>, M::wallet> {
public:
    using Market = M;

    // Connects and logs in, then reads the market's symbols through its REST
    // client (shared cache first). Demo is refused before anything connects.
    // Subscribes nothing.
    static boost::asio::awaitable<std::expected<std::unique_ptr<PrivateClient>, WebsocketError>> create(
        PrivateConfig config);

    boost::asio::awaitable<std::string> base_url() const override;
    std::string client_id() const override { return parts_.client_id; }
    ent::Exchange exchange() const override { return M::exchange; }
    std::string debug_string() const override;

    // --- Bybit's records ------------------------------------------------------
    boost::asio::awaitable<Stream<models::OrderMessage>> listen_orders() const;
    boost::asio::awaitable<Stream<models::PositionMessage>> listen_positions() const
        requires(M::positions);
    boost::asio::awaitable<Stream<models::WalletMessage>> listen_wallet() const
        requires(M::wallet);

    // --- unified records ------------------------------------------------------
    // One order stream per entry, all into the one receiver.
    boost::asio::awaitable<
        std::expected<vx_core::sync::mpsc::Receiver<ent::market::UnifiedOrderUpdate>, lst::UnifiedOrderListenerError>>
    listen_unified_orders(std::vector<lst::ListenEntry> entries) const override;
    boost::asio::awaitable<std::expected<PositionsReceiver, vx_core::utils::Error>> unified_positions() const
        requires(M::positions);
    boost::asio::awaitable<std::expected<BalancesReceiver, vx_core::utils::Error>> unified_wallet() const
        requires(M::wallet);

    const vx_core::domain::exchanges::SymbolInfoMap& symbol_info() const noexcept { return parts_.symbols; }
    const std::shared_ptr<kit::stream::StreamClient<MessageBuilderBybitV5>>& stream() const noexcept {
        return parts_.stream;
    }

private:
    explicit PrivateClient(Connected<MessageBuilderBybitV5> parts) : parts_(std::move(parts)) {}

    // Name, address, connection and symbols.
    Connected<MessageBuilderBybitV5> parts_;
};

} // namespace vx_exchanges::bybit::ws
