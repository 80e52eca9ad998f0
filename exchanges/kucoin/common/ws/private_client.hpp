#pragma once

// The private stream client of a KuCoin market: a connection whose token
// KuCoin issues for the account's key (fetched afresh on every connection)
// and the account's order changes, and where the market has them its
// position changes (futures) or balance changes (spot), as KuCoin's records
// or as unified records. A topic shared by several listeners of one client
// is subscribed once and unsubscribed when its last listener goes.
//
// A market declares its family, exchange, REST client (for the symbols),
// record types, order topic, log targets and which listeners it has; the
// definitions live in private_client_impl.hpp, instantiated once in each
// market's client.cpp.
// https://www.kucoin.com/docs/websocket/spot-trading/private-channels/private-order-change
// https://www.kucoin.com/docs/websocket/futures-trading/private-channels/trade-orders

#include <expected>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "kit/stream/venue_client.hpp"
#include "kit/stream/stream_tasks.hpp"
#include "kucoin/common/ws/models.hpp"
#include "kucoin/common/ws/streams.hpp"
#include "vx_core/domain/exchanges/config/ws_config.hpp"
#include "vx_core/domain/exchanges/listener/unified_listeners.hpp"

namespace vx_exchanges::kucoin::ws {

namespace lst = vx_core::domain::exchanges::listener;

using PrivateConfig =
    vx_core::domain::exchanges::config::WebsocketConfigCachedWithAPIPassphrase<std::string, std::string>;

// The private topics; each subscription carries {"privateChannel": "true"}.
inline constexpr std::string_view kSpotOrdersTopic = "/spotMarket/tradeOrders";
inline constexpr std::string_view kFuturesOrdersTopic = "/contractMarket/tradeOrders";
inline constexpr std::string_view kPositionsTopic = "/contract/positionAll";
inline constexpr std::string_view kBalanceTopic = "/account/balance";

template <typename M>
class PrivateClient final : public lst::UnifiedOrderListener,
                            public kit::stream::PositionSide<PrivateClient<M>, M::positions>,
                            public kit::stream::WalletSide<PrivateClient<M>, M::wallet> {
public:
    using Market = M;
    using OrderMessage = typename M::OrderMessage;

    // A first token for the account's key, the connection, then the market's
    // symbols through its REST client (shared cache first). A key KuCoin
    // refuses fails here, with KuCoin's text. Subscribes nothing.
    static boost::asio::awaitable<std::expected<std::unique_ptr<PrivateClient>, WebsocketError>> create(
        PrivateConfig config);

    // The first address, its token masked.
    boost::asio::awaitable<std::string> base_url() const override;
    std::string client_id() const override { return parts_.client_id; }
    ent::Exchange exchange() const override { return M::exchange; }
    std::string debug_string() const override;

    // --- KuCoin's records -----------------------------------------------------
    boost::asio::awaitable<Stream<OrderMessage>> listen_orders() const;
    boost::asio::awaitable<Stream<models::FuturesPrivateResponse<models::PositionData>>> listen_positions() const
        requires(M::positions);
    boost::asio::awaitable<Stream<models::SpotPrivateResponse<models::WalletInfo>>> listen_wallet() const
        requires(M::wallet);

    // --- unified records ------------------------------------------------------
    // One order stream per entry, all into the one receiver.
    boost::asio::awaitable<
        std::expected<vx_core::sync::mpsc::Receiver<ent::market::UnifiedOrderUpdate>, lst::UnifiedOrderListenerError>>
    listen_unified_orders(std::vector<lst::ListenEntry> entries) const override;
    boost::asio::awaitable<std::expected<kit::stream::PositionsReceiver, vx_core::utils::Error>> unified_positions()
        const
        requires(M::positions);
    boost::asio::awaitable<std::expected<kit::stream::BalancesReceiver, vx_core::utils::Error>> unified_wallet() const
        requires(M::wallet);

    const SymbolInfoMap& symbol_info() const noexcept { return parts_.symbols; }
    const std::shared_ptr<StreamClient>& stream() const noexcept { return parts_.stream; }

private:
    explicit PrivateClient(Connected<typename M::RestClient> parts) : parts_(std::move(parts)) {}

    Connected<typename M::RestClient> parts_;
};

} // namespace vx_exchanges::kucoin::ws
