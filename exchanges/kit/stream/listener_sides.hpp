#pragma once

// The unified listener interfaces a market may lack: present, they hand the
// call to the client's unified_positions() or unified_wallet(); absent, the
// client simply is not that kind of listener.
//
//   class PrivateClient : public lst::UnifiedOrderListener,
//                         public kit::stream::PositionSide<PrivateClient, M::positions>, ...

#include <expected>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "vx_core/domain/exchanges/listener/unified_listeners.hpp"
#include "vx_core/sync/mpsc.hpp"
#include "vx_core/utils/error.hpp"

namespace vx_exchanges::kit::stream {

using PositionsReceiver =
    vx_core::sync::mpsc::Receiver<std::vector<vx_core::domain::exchanges::entities::position::UnifiedPosition>>;
using BalancesReceiver =
    vx_core::sync::mpsc::Receiver<std::vector<vx_core::domain::exchanges::entities::balance::UnifiedBalance>>;

template <typename Client, bool Has>
struct PositionSide {};
template <typename Client>
struct PositionSide<Client, true> : vx_core::domain::exchanges::listener::UnifiedPositionListener {
    boost::asio::awaitable<std::expected<PositionsReceiver, vx_core::utils::Error>> listen_unified_positions()
        const override {
        return static_cast<const Client&>(*this).unified_positions();
    }
};

template <typename Client, bool Has>
struct WalletSide {};
template <typename Client>
struct WalletSide<Client, true> : vx_core::domain::exchanges::listener::UnifiedWalletListener {
    boost::asio::awaitable<std::expected<BalancesReceiver, vx_core::utils::Error>> listen_unified_wallet()
        const override {
        return static_cast<const Client&>(*this).unified_wallet();
    }
};

} // namespace vx_exchanges::kit::stream
