#pragma once

// The private stream client of an OKX market ("/ws/v5/private"): logs in on
// every connection (a login OKX refuses fails the listeners with OKX's
// text) and serves the account's order updates of the market's instrument
// type, and on the swaps its positions, as OKX's records or as unified
// records. Every stream, the spot order streams included, ends when its
// consumer goes and gives its topic back; a topic shared by several
// listeners of one client is unsubscribed by the last of them.
//
// A market whose stops are OKX's algo orders (all but options) follows them
// too: OKX tells them only on the "orders-algo" channel of its business
// stream ("/ws/v5/business", the same login), connected with the first
// algo order stream. The unified order listener hears both, so that a stop
// OKX ends without a fill (cancelled in OKX's app, or triggered and refused
// for want of margin) reaches the books; the client's sessions count the
// reconnections of either connection.
//
// A market declares its family, exchange, instrument type and spelling,
// REST client (for the instruments), log targets and whether it has
// positions (see each market's client.hpp), and a swap market its contract
// type: OKX pushes the "SWAP" type every swap of the account, linear and
// inverse, and each market's streams keep their own. The definitions live
// in private_client_impl.hpp, instantiated once per market.
// https://www.okx.com/docs-v5/en/#order-book-trading-trade-ws-order-channel
// https://www.okx.com/docs-v5/en/#order-book-trading-algo-trading-ws-algo-orders-channel
// https://www.okx.com/docs-v5/en/#trading-account-websocket-positions-channel

#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "kit/stream/joined_sessions.hpp"
#include "kit/stream/stream_tasks.hpp"
#include "kit/stream/venue_client.hpp"
#include "okx/common/contract_type.hpp"
#include "okx/common/message_builder.hpp"
#include "okx/common/ws/streams.hpp"
#include "okx/common/ws_models.hpp"
#include "vx_core/domain/exchanges/config/ws_config.hpp"
#include "vx_core/domain/exchanges/listener/unified_listeners.hpp"

namespace vx_exchanges::okx::ws {

namespace lst = vx_core::domain::exchanges::listener;

using PrivateConfig =
    vx_core::domain::exchanges::config::WebsocketConfigCachedWithAPIPassphrase<std::string, std::string>;
using OrderMessage = ws_models::Response<ws_models::Order>;
using AlgoOrderMessage = ws_models::Response<okx::models::AlgoOrder>;
using PositionMessage = ws_models::PrivateWsResponse<ws_models::Position>;
using kit::stream::PositionsReceiver;
using message_builder::MessageBuilderOkx;

using kit::stream::PositionSide;

template <typename M>
class PrivateClient final : public lst::UnifiedOrderListener, public PositionSide<PrivateClient<M>, M::positions> {
public:
    using Market = M;
    using Link = kit::stream::StreamClient<MessageBuilderOkx>;

    // Connects and logs in, then reads the market's instruments through its
    // REST client (shared cache first). Testnet is refused before anything
    // connects. Subscribes nothing.
    static boost::asio::awaitable<std::expected<std::unique_ptr<PrivateClient>, WebsocketError>> create(
        PrivateConfig config);

    // Whether the market's stops are OKX's algo orders, followed on the
    // business stream.
    static bool follows_algo_orders() noexcept { return M::rest_market().algo_orders; }

    boost::asio::awaitable<std::string> base_url() const override;
    std::string client_id() const override { return client_id_; }
    ent::Exchange exchange() const override { return M::exchange; }
    std::string debug_string() const override;

    // --- OKX's records --------------------------------------------------------
    // "orders" of the market's instrument type (spot: also "MARGIN", see
    // spot/ws/private/client.hpp), of one instrument when a pair is given.
    boost::asio::awaitable<Stream<OrderMessage>> listen_orders(std::optional<ent::CurrencyPair> pair) const;
    // "orders-algo" of the same instrument types (and instrument), on the
    // business stream; refused on a market without algo orders.
    boost::asio::awaitable<Stream<AlgoOrderMessage>> listen_algo_orders(std::optional<ent::CurrencyPair> pair) const;
    boost::asio::awaitable<Stream<PositionMessage>> listen_positions() const
        requires(M::positions);

    // --- unified records ------------------------------------------------------
    // One order stream per entry (its pair, if any), and where the market
    // has algo orders one algo order stream per entry, all into the one
    // receiver (an algo order told only as rest::algo_push_update tells it);
    // an order that does not convert is logged and left out.
    boost::asio::awaitable<
        std::expected<vx_core::sync::mpsc::Receiver<ent::market::UnifiedOrderUpdate>, lst::UnifiedOrderListenerError>>
    listen_unified_orders(std::vector<lst::ListenEntry> entries) const override;
    boost::asio::awaitable<std::expected<PositionsReceiver, vx_core::utils::Error>> unified_positions() const
        requires(M::positions);

    const SymbolInfoMap& symbol_info() const noexcept { return symbols_; }
    const std::shared_ptr<Link>& stream() const noexcept { return link_; }
    // The completed sessions of the private connection and, once it is
    // connected, the business one, as one count (kit::stream::JoinedSessions):
    // a change after the first means one of them reconnected.
    vx_core::sync::watch::Receiver<std::uint64_t> sessions() const { return sessions_.receiver(); }

private:
    PrivateClient(std::string client_id, std::string endpoint, StreamSettings settings,
                  std::optional<MessageBuilderOkx> business_builder, std::shared_ptr<Link> link, SymbolInfoMap symbols)
        : client_id_(std::move(client_id)),
          endpoint_(std::move(endpoint)),
          settings_(std::move(settings)),
          business_builder_(std::move(business_builder)),
          link_(std::move(link)),
          symbols_(std::move(symbols)) {
        sessions_.join(link_->executor(), link_->sessions());
    }

    // The business link, connected and logged in on first use.
    boost::asio::awaitable<std::expected<std::shared_ptr<Link>, WebsocketError>> business() const;

    std::string client_id_;
    std::string endpoint_;
    StreamSettings settings_;
    // The login of the business link (markets with algo orders).
    std::optional<MessageBuilderOkx> business_builder_;
    std::shared_ptr<Link> link_;
    SymbolInfoMap symbols_;
    mutable std::mutex business_mutex_;
    mutable std::shared_ptr<Link> business_;
    mutable kit::stream::JoinedSessions sessions_;
};

} // namespace vx_exchanges::okx::ws
