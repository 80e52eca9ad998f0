#pragma once

// The private stream client of a Gate.io market: every subscription signed
// on its own (there is no login), the account's order updates, and where
// the market has them its positions (futures, options) and its wallet
// (USDT-settled futures, polled over REST: Gate.io pushes no futures
// balance), as Gate.io's records or as unified records. A topic shared by
// several listeners of one client is subscribed once and unsubscribed when
// its last listener goes.
//
// A market declares its family, exchange, REST client, record types and
// conversions, and which listeners it has (see each market's client.hpp;
// PositionRecords and orders_by_contract below say what is optional); the definitions
// live in private_client_impl.hpp, instantiated once in each market's
// client.cpp.
// https://www.gate.io/docs/developers/apiv4/ws/en/#orders-channel
// https://www.gate.io/docs/developers/futures/ws/en/#orders-api

#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "gateio/common/ws/streams.hpp"
#include "kit/stream/venue_client.hpp"
#include "vx_core/domain/exchanges/config/ws_config.hpp"
#include "vx_core/domain/exchanges/listener/unified_listeners.hpp"

namespace vx_exchanges::gateio::ws {

namespace lst = vx_core::domain::exchanges::listener;

using PrivateConfig = vx_core::domain::exchanges::config::WebsocketConfigCachedWithAPI<std::string, std::string>;
using kit::stream::BalancesReceiver;
using kit::stream::PositionsReceiver;

// How often the polled wallet asks for the balances.
inline constexpr std::chrono::milliseconds kWalletPollPeriod{1000};

using kit::stream::PositionSide;
using kit::stream::WalletSide;

// What a market's position listener reads and converts with: its position
// message (M::PositionMessage), and the symbols its conversion looks up,
// the unified map unless the market loads its own (M::PositionSymbols, from
// M::load_position_symbols at construction). Markets without positions
// declare neither.
template <typename M>
struct PositionRecords {
    static auto message() {
        if constexpr (requires { typename M::PositionMessage; })
            return std::type_identity<typename M::PositionMessage>{};
        else
            return std::type_identity<models::FuturesPositionMessage>{};
    }
    static auto symbols() {
        if constexpr (requires { typename M::PositionSymbols; })
            return std::type_identity<typename M::PositionSymbols>{};
        else
            return std::type_identity<SymbolInfoMap>{};
    }
    using Message = typename decltype(message())::type;
    using Symbols = typename decltype(symbols())::type;
};

// Whether the market's order listener subscribes the contract an entry
// names (options), instead of the whole account for every entry.
template <typename M>
constexpr bool orders_by_contract() {
    if constexpr (requires { M::orders_by_contract; })
        return M::orders_by_contract;
    return false;
}

// Whether the market's stops are price-triggered orders that the stream
// follows on "autoorders" (the futures of both settlements).
template <typename M>
constexpr bool follows_trigger_orders() {
    return M::family == Family::Futures;
}

template <typename M>
class PrivateClient final : public lst::UnifiedOrderListener,
                            public PositionSide<PrivateClient<M>, M::positions>,
                            public WalletSide<PrivateClient<M>, M::wallet> {
public:
    using Market = M;
    using RestClient = typename M::RestClient;
    using OrderMessage = typename M::OrderMessage;
    using PositionMessage = typename PositionRecords<M>::Message;
    using PositionSymbols = typename PositionRecords<M>::Symbols;

    // Connects, then reads the market's symbols through its REST client
    // (shared cache first), which it keeps for the polled wallet; futures
    // and options also read the account's user id from their account (a
    // failure is logged: the account channels then go without it).
    // Environments without a stream are refused before anything connects.
    // Subscribes nothing.
    static boost::asio::awaitable<std::expected<std::unique_ptr<PrivateClient>, WebsocketError>> create(
        PrivateConfig config);

    boost::asio::awaitable<std::string> base_url() const override;
    std::string client_id() const override { return parts_.client_id; }
    ent::Exchange exchange() const override { return M::exchange; }
    std::string debug_string() const override;

    // --- Gate.io's records ----------------------------------------------------
    // "orders" for every contract of the account ("!all"), or where the
    // market follows contracts one by one, for the pair's contract
    // ("BTC_USDT-20300628-60000-C" for BTC / USDT-20300628-60000-C). The
    // futures and options channels name the account's user id first, as
    // Gate.io asks.
    boost::asio::awaitable<Stream<OrderMessage>> listen_orders(
        std::optional<ent::CurrencyPair> pair = std::nullopt) const;
    boost::asio::awaitable<Stream<PositionMessage>> listen_positions() const
        requires(M::positions);
    // "autoorders" (the price-triggered orders) of every contract of the
    // futures account.
    // https://www.gate.io/docs/developers/futures/ws/en/#auto-orders-subscription
    boost::asio::awaitable<Stream<models::FuturesAutoOrderMessage>> listen_trigger_orders() const
        requires(follows_trigger_orders<M>());

    // --- unified records ------------------------------------------------------
    // One order stream per entry, all into the one receiver; on futures
    // also the trigger orders' stream, their changes and the orders they
    // place told under the stops' ids (triggered_orders.hpp, run by
    // triggered_orders_driver.hpp).
    boost::asio::awaitable<
        std::expected<vx_core::sync::mpsc::Receiver<ent::market::UnifiedOrderUpdate>, lst::UnifiedOrderListenerError>>
    listen_unified_orders(std::vector<lst::ListenEntry> entries) const override;
    boost::asio::awaitable<std::expected<PositionsReceiver, vx_core::utils::Error>> unified_positions() const
        requires(M::positions);
    // The balances once a period, from the first at once, until the consumer
    // drops its receiver.
    boost::asio::awaitable<std::expected<BalancesReceiver, vx_core::utils::Error>> unified_wallet() const
        requires(M::wallet);

    const SymbolInfoMap& symbol_info() const noexcept { return parts_.symbols; }
    // What the position conversion looks contracts up in.
    const PositionSymbols& position_symbols() const noexcept {
        if constexpr (std::is_same_v<PositionSymbols, SymbolInfoMap>)
            return parts_.symbols;
        else
            return own_position_symbols_;
    }
    const std::shared_ptr<kit::stream::StreamClient<MessageBuilderGateIo>>& stream() const noexcept {
        return parts_.stream;
    }
    // The polled wallet's period (tests shorten it).
    void set_wallet_period(std::chrono::milliseconds period) noexcept { wallet_period_ = period; }

private:
    PrivateClient(Connected parts, std::shared_ptr<RestClient> rest) : parts_(std::move(parts)), rest_(std::move(rest)) {}

    Connected parts_;
    std::shared_ptr<RestClient> rest_;
    std::chrono::milliseconds wallet_period_ = kWalletPollPeriod;
    PositionSymbols own_position_symbols_{}; // only where the market loads its own
    std::optional<std::string> user_id_;      // futures, options: read from their account at construction
};

} // namespace vx_exchanges::gateio::ws
