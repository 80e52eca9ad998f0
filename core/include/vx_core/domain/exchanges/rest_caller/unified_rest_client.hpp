#pragma once

// The venue-independent REST interface every REST connector implements; the
// engine holds it without knowing the venue.

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "vx_core/domain/exchanges/base_client.hpp"
#include "vx_core/domain/exchanges/entities/balance/unified_balance.hpp"
#include "vx_core/domain/exchanges/entities/currency_pair.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_order_book.hpp"
#include "vx_core/domain/exchanges/entities/order/order_request.hpp"
#include "vx_core/domain/exchanges/entities/position/unified_position.hpp"
#include "vx_core/domain/exchanges/rest_caller/order_response.hpp"
#include "vx_core/domain/exchanges/rest_caller/unified_get_order.hpp"
#include "vx_core/domain/exchanges/rest_caller/unified_rest_client_error.hpp"
#include "vx_core/domain/exchanges/unified.hpp"

namespace vx_core::domain::exchanges::rest_caller {

template <typename T>
using RestResult = boost::asio::awaitable<std::expected<T, UnifiedRestClientError>>;

// Arguments are taken by value: they live in the coroutine frame for the
// whole call. Operations 1 to 3 keep the venue's reply in OrderResponse::orig;
// failing to write it as JSON is the SerDe case, every failure of the venue
// call the Exchange case.
class UnifiedRestClient : public BaseClient {
public:
    virtual std::string debug_string() const = 0;

    virtual RestResult<OrderResponse> unified_create_order(entities::order::OrderRequest request) const = 0;
    virtual RestResult<OrderResponse> unified_replace_order(entities::order::ReplaceOrderRequest request) const = 0;
    virtual RestResult<OrderResponse> unified_cancel_order(entities::order::CancelOrderRequest request) const = 0;
    virtual RestResult<void> unified_cancel_all_orders(entities::order::CancelAllOrdersRequest request) const = 0;
    virtual RestResult<std::vector<UnifiedGetOrder>> unified_get_open_orders(
        std::optional<entities::CurrencyPair> symbol,
        std::optional<entities::order::ExtraParams> extra_params) const = 0;
    virtual RestResult<std::vector<entities::position::UnifiedPosition>> unified_get_open_positions(
        std::optional<entities::CurrencyPair> symbol,
        std::optional<entities::order::ExtraParams> extra_params) const = 0;
    virtual RestResult<std::vector<entities::balance::UnifiedBalance>> unified_get_wallet_balance(
        std::optional<std::vector<std::string>> coins,
        std::optional<entities::order::ExtraParams> extra_params) const = 0;
    // The venue's symbol text to the symbol's trading rules.
    virtual RestResult<SymbolInfoMap> unified_symbol_info(
        std::optional<entities::CurrencyPair> symbol,
        std::optional<entities::order::ExtraParams> extra_params) const = 0;
    virtual RestResult<entities::market::UnifiedOrderBook> unified_order_book_snapshot(
        entities::CurrencyPair symbol, std::optional<entities::order::ExtraParams> extra_params) const = 0;
};

} // namespace vx_core::domain::exchanges::rest_caller
