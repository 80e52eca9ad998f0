#pragma once

// The unified REST interface over a venue connector, written once. A
// connector derives from UnifiedRestAdapter<Itself> and supplies the nine
// venue operations (place_order, replace_order, cancel_order,
// cancel_all_orders, get_open_orders, get_open_positions,
// get_account_balance, get_symbol_info, get_order_book_snapshot), each an
// awaitable giving its result or a utils::Error; it also supplies the
// BaseClient operations and debug_string(). Each unified method awaits
// exactly one venue operation with its arguments unchanged and converts the
// outcome; none logs or retries. Before an order is placed or amended its
// prices are checked (kit/order_values.hpp): a refusal sends nothing.
//  - a failure of the operation becomes the Exchange case, unchanged;
//  - an order acknowledgement becomes an OrderResponse whose orig is the
//    venue record written as a JSON value (a writing failure is the SerDe
//    case);
//  - an open order drops its venue record; a missing price or quantity is 0;
//  - positions, balances, symbol information and order books pass as they are.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "kit/json_text.hpp"
#include "kit/order_values.hpp"
#include "vx_core/domain/exchanges/entities/order/unified_order.hpp"
#include "vx_core/domain/exchanges/rest_caller/unified_rest_client.hpp"

namespace vx_exchanges::kit {

namespace rc = vx_core::domain::exchanges::rest_caller;
namespace ent = vx_core::domain::exchanges::entities;

template <typename T>
std::expected<rc::OrderResponse, rc::UnifiedRestClientError> to_order_response(
    const ent::order::UnifiedOrder<T>& order) {
    auto orig = to_json_value(order.orig);
    if (!orig)
        return std::unexpected(rc::UnifiedRestClientError(std::move(orig.error())));
    return rc::OrderResponse{order.exchange, order.exchange_order_id, order.client_order_id, std::move(*orig)};
}

template <typename T>
rc::UnifiedGetOrder to_unified_get_order(const ent::order::UnifiedOrder<T>& order) {
    rc::UnifiedGetOrder out;
    out.exchange_order_id = order.exchange_order_id;
    out.client_order_id = order.client_order_id;
    out.symbol = order.symbol;
    out.time_in_force = order.time_in_force;
    out.side = order.side;
    out.order_type = order.order_type;
    out.exchange = order.exchange;
    out.price = order.price.value_or(0.0);
    out.quantity = order.quantity.value_or(0.0);
    out.is_reduce_only = order.is_reduce_only;
    return out;
}

template <typename Venue>
class UnifiedRestAdapter : public rc::UnifiedRestClient {
public:
    rc::RestResult<rc::OrderResponse> unified_create_order(ent::order::OrderRequest request) const override {
        if (auto refused = order_value_error(request))
            co_return std::unexpected(rc::UnifiedRestClientError(std::move(*refused)));
        auto placed = co_await venue().place_order(std::move(request));
        if (!placed)
            co_return std::unexpected(rc::UnifiedRestClientError(std::move(placed.error())));
        co_return to_order_response(*placed);
    }

    rc::RestResult<rc::OrderResponse> unified_replace_order(ent::order::ReplaceOrderRequest request) const override {
        if (auto refused = order_value_error(request))
            co_return std::unexpected(rc::UnifiedRestClientError(std::move(*refused)));
        auto replaced = co_await venue().replace_order(std::move(request));
        if (!replaced)
            co_return std::unexpected(rc::UnifiedRestClientError(std::move(replaced.error())));
        co_return to_order_response(*replaced);
    }

    rc::RestResult<rc::OrderResponse> unified_cancel_order(ent::order::CancelOrderRequest request) const override {
        auto cancelled = co_await venue().cancel_order(std::move(request));
        if (!cancelled)
            co_return std::unexpected(rc::UnifiedRestClientError(std::move(cancelled.error())));
        co_return to_order_response(*cancelled);
    }

    rc::RestResult<void> unified_cancel_all_orders(ent::order::CancelAllOrdersRequest request) const override {
        auto done = co_await venue().cancel_all_orders(std::move(request));
        if (!done)
            co_return std::unexpected(rc::UnifiedRestClientError(std::move(done.error())));
        co_return std::expected<void, rc::UnifiedRestClientError>();
    }

    rc::RestResult<std::vector<rc::UnifiedGetOrder>> unified_get_open_orders(
        std::optional<ent::CurrencyPair> symbol, std::optional<ent::order::ExtraParams> extra_params) const override {
        auto orders = co_await venue().get_open_orders(std::move(symbol), std::move(extra_params));
        if (!orders)
            co_return std::unexpected(rc::UnifiedRestClientError(std::move(orders.error())));
        std::vector<rc::UnifiedGetOrder> out;
        out.reserve(orders->size());
        for (const auto& order : *orders)
            out.push_back(to_unified_get_order(order));
        co_return out;
    }

    rc::RestResult<std::vector<ent::position::UnifiedPosition>> unified_get_open_positions(
        std::optional<ent::CurrencyPair> symbol, std::optional<ent::order::ExtraParams> extra_params) const override {
        co_return pass(co_await venue().get_open_positions(std::move(symbol), std::move(extra_params)));
    }

    rc::RestResult<std::vector<ent::balance::UnifiedBalance>> unified_get_wallet_balance(
        std::optional<std::vector<std::string>> coins,
        std::optional<ent::order::ExtraParams> extra_params) const override {
        // The venue operation takes the parameters before the coins.
        co_return pass(co_await venue().get_account_balance(std::move(extra_params), std::move(coins)));
    }

    rc::RestResult<vx_core::domain::exchanges::SymbolInfoMap> unified_symbol_info(
        std::optional<ent::CurrencyPair> symbol, std::optional<ent::order::ExtraParams> extra_params) const override {
        co_return pass(co_await venue().get_symbol_info(std::move(symbol), std::move(extra_params)));
    }

    rc::RestResult<ent::market::UnifiedOrderBook> unified_order_book_snapshot(
        ent::CurrencyPair symbol, std::optional<ent::order::ExtraParams> extra_params) const override {
        co_return pass(co_await venue().get_order_book_snapshot(std::move(symbol), std::move(extra_params)));
    }

private:
    const Venue& venue() const noexcept { return static_cast<const Venue&>(*this); }

    template <typename T>
    static std::expected<T, rc::UnifiedRestClientError> pass(std::expected<T, vx_core::utils::Error> result) {
        if (!result)
            return std::unexpected(rc::UnifiedRestClientError(std::move(result.error())));
        return std::move(*result);
    }
};

} // namespace vx_exchanges::kit
