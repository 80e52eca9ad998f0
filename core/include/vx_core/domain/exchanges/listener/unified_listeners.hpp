#pragma once

// The venue-independent private-stream listeners. Each returns the receiving
// end of an unbounded channel fed by tasks the listener starts; those tasks
// keep running after the listener object is released.

#include <expected>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "vx_core/domain/exchanges/base_client.hpp"
#include "vx_core/domain/exchanges/entities/balance/unified_balance.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_order_update.hpp"
#include "vx_core/domain/exchanges/entities/position/unified_position.hpp"
#include "vx_core/domain/exchanges/listener/listen_entry.hpp"
#include "vx_core/domain/exchanges/listener/unified_order_listener_error.hpp"
#include "vx_core/sync/mpsc.hpp"
#include "vx_core/utils/error.hpp"

namespace vx_core::domain::exchanges::listener {

class UnifiedOrderListener : public BaseClient {
public:
    virtual std::string debug_string() const = 0;
    // One venue order stream per entry, all feeding the one receiver.
    virtual boost::asio::awaitable<
        std::expected<sync::mpsc::Receiver<entities::market::UnifiedOrderUpdate>, UnifiedOrderListenerError>>
    listen_unified_orders(std::vector<ListenEntry> entries) const = 0;
};

class UnifiedPositionListener : public BaseClient {
public:
    virtual std::string debug_string() const = 0;
    virtual boost::asio::awaitable<
        std::expected<sync::mpsc::Receiver<std::vector<entities::position::UnifiedPosition>>, utils::Error>>
    listen_unified_positions() const = 0;
};

class UnifiedWalletListener : public BaseClient {
public:
    virtual std::string debug_string() const = 0;
    virtual boost::asio::awaitable<
        std::expected<sync::mpsc::Receiver<std::vector<entities::balance::UnifiedBalance>>, utils::Error>>
    listen_unified_wallet() const = 0;
};

// Compile-time interfaces of the venue listeners, streams of the venue's own records.
template <typename C>
concept OrderListener = requires { &C::listen_orders; };
template <typename C>
concept PositionListener = requires { &C::listen_positions; };
template <typename C>
concept WalletListener = requires { &C::listen_wallet; };

} // namespace vx_core::domain::exchanges::listener
