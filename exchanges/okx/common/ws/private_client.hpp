#pragma once

// The private stream client of an OKX market ("/ws/v5/private"): logs in on
// every connection (a login OKX refuses fails the listeners with OKX's
// text) and serves the account's order updates of the market's instrument
// type, and on the swaps its positions, as OKX's records or as unified
// records. Every stream, the spot order streams included, ends when its
// consumer goes and gives its topic back; a topic shared by several
// listeners of one client is unsubscribed by the last of them.
//
// A market declares its family, exchange, instrument type and spelling,
// REST client (for the instruments), log targets and whether it has
// positions (see each market's client.hpp), and a swap market its contract
// type: OKX pushes the "SWAP" type every swap of the account, linear and
// inverse, and each market's streams keep their own. The definitions live
// in private_client_impl.hpp, instantiated once per market.
// https://www.okx.com/docs-v5/en/#order-book-trading-trade-ws-order-channel
// https://www.okx.com/docs-v5/en/#trading-account-websocket-positions-channel

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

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

    boost::asio::awaitable<std::string> base_url() const override;
    std::string client_id() const override { return client_id_; }
    ent::Exchange exchange() const override { return M::exchange; }
    std::string debug_string() const override;

    // --- OKX's records --------------------------------------------------------
    // "orders" of the market's instrument type (spot: also "MARGIN", see
    // spot/ws/private/client.hpp), of one instrument when a pair is given.
    boost::asio::awaitable<Stream<OrderMessage>> listen_orders(std::optional<ent::CurrencyPair> pair) const;
    boost::asio::awaitable<Stream<PositionMessage>> listen_positions() const
        requires(M::positions);

    // --- unified records ------------------------------------------------------
    // One order stream per entry (its pair, if any), all into the one
    // receiver; an order that does not convert ends its entry's stream.
    boost::asio::awaitable<
        std::expected<vx_core::sync::mpsc::Receiver<ent::market::UnifiedOrderUpdate>, lst::UnifiedOrderListenerError>>
    listen_unified_orders(std::vector<lst::ListenEntry> entries) const override;
    boost::asio::awaitable<std::expected<PositionsReceiver, vx_core::utils::Error>> unified_positions() const
        requires(M::positions);

    const SymbolInfoMap& symbol_info() const noexcept { return symbols_; }
    const std::shared_ptr<Link>& stream() const noexcept { return link_; }

private:
    PrivateClient(std::string client_id, std::string endpoint, std::shared_ptr<Link> link, SymbolInfoMap symbols)
        : client_id_(std::move(client_id)),
          endpoint_(std::move(endpoint)),
          link_(std::move(link)),
          symbols_(std::move(symbols)) {}

    std::string client_id_;
    std::string endpoint_;
    std::shared_ptr<Link> link_;
    SymbolInfoMap symbols_;
};

} // namespace vx_exchanges::okx::ws
