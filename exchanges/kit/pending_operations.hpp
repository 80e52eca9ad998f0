#pragma once

// The nine venue operations of a connector that can already be built (its
// host, signer, error decoder and symbol maps exist) but whose order and
// account requests are not written yet. Each refuses at once, sends
// nothing, and names the market and the operation. A connector derives from
// this and from UnifiedRestAdapter<Itself>, and drops this base when it
// writes its own operations.

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "kit/refusals.hpp"
#include "kit/signed_send.hpp"
#include "vx_core/domain/exchanges/entities/balance/unified_balance.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_order_book.hpp"
#include "vx_core/domain/exchanges/entities/order/order_request.hpp"
#include "vx_core/domain/exchanges/entities/order/unified_order.hpp"
#include "vx_core/domain/exchanges/entities/position/unified_position.hpp"
#include "vx_core/domain/exchanges/unified.hpp"

namespace vx_exchanges::kit {

template <typename Venue>
class PendingRestOperations {
public:
    using Order = vx_core::domain::exchanges::entities::order::UnifiedOrder<std::monostate>;
    using Pair = vx_core::domain::exchanges::entities::CurrencyPair;
    using Params = std::optional<vx_core::domain::exchanges::entities::order::ExtraParams>;

    boost::asio::awaitable<Result<Order>> place_order(vx_core::domain::exchanges::entities::order::OrderRequest) const {
        co_return refuse("place_order");
    }
    boost::asio::awaitable<Result<Order>> replace_order(
        vx_core::domain::exchanges::entities::order::ReplaceOrderRequest) const {
        co_return refuse("replace_order");
    }
    boost::asio::awaitable<Result<Order>> cancel_order(
        vx_core::domain::exchanges::entities::order::CancelOrderRequest) const {
        co_return refuse("cancel_order");
    }
    boost::asio::awaitable<Result<void>> cancel_all_orders(
        vx_core::domain::exchanges::entities::order::CancelAllOrdersRequest) const {
        co_return refuse("cancel_all_orders");
    }
    boost::asio::awaitable<Result<std::vector<Order>>> get_open_orders(std::optional<Pair>, Params) const {
        co_return refuse("get_open_orders");
    }
    boost::asio::awaitable<Result<std::vector<vx_core::domain::exchanges::entities::position::UnifiedPosition>>>
    get_open_positions(std::optional<Pair>, Params) const {
        co_return refuse("get_open_positions");
    }
    boost::asio::awaitable<Result<std::vector<vx_core::domain::exchanges::entities::balance::UnifiedBalance>>>
    get_account_balance(Params, std::optional<std::vector<std::string>>) const {
        co_return refuse("get_account_balance");
    }
    boost::asio::awaitable<Result<vx_core::domain::exchanges::entities::market::UnifiedOrderBook>>
    get_order_book_snapshot(Pair, Params) const {
        co_return refuse("get_order_book_snapshot");
    }

private:
    std::unexpected<vx_core::utils::Error> refuse(std::string_view operation) const {
        return std::unexpected(not_built_yet(static_cast<const Venue&>(*this).exchange(), operation));
    }
};

} // namespace vx_exchanges::kit
