#pragma once

// Binance's USD-M futures REST client (market BinanceLinear): orders checked
// against the contract's filters, cancellation, open orders, positions of
// both sides, balances of the futures account, symbol information, the
// depth snapshot and the funding rate, behind the venue interface and the
// unified one. Amending orders is not offered.
// https://developers.binance.com/docs/derivatives/usds-margined-futures/trade/rest-api

#include <optional>
#include <string_view>
#include <vector>

#include "binance/common/derivatives_rest.hpp"
#include "binance/common/models/position.hpp"
#include "binance/linear/rest/models.hpp"

namespace vx_exchanges::binance::linear::rest::client {

namespace ent = vx_core::domain::exchanges::entities;
using binance::rest::RequestLimits;
using binance::rest::RestConfig;
using vx_core::domain::exchanges::SymbolInfoMap;
template <typename T>
using Result = binance::rest::Result<T>;

inline constexpr std::string_view kLogTarget = "vx_exchanges::binance::linear::rest::client";

struct LinearMarket {
    using SymbolInfoResult = models::SymbolInfoResult;
    using SymbolData = models::SymbolData;
    using CreateOrderResult = models::CreateOrderResult;
    using CancelOrderResult = models::CancelOrderResult;
    using GetOrderResult = models::GetOrderResult;
    using Account = models::GetBalanceResult;
    using PositionRecord = binance::models::PositionRisk;
    using FundingReply = binance::models::futures::PremiumIndex;

    static const binance::rest::DerivativesMarket& market() noexcept;
    // Stop and take-profit orders go to the Algo Order API, which refuses
    // them on the order endpoint (-4120) since 2025-12-09.
    // https://developers.binance.com/docs/derivatives/usds-margined-futures/trade/rest-api/New-Algo-Order
    static constexpr binance::rest::AlgoOrderPaths algo_orders{"/fapi/v1/algoOrder", "/fapi/v1/openAlgoOrders",
                                                               "/fapi/v1/algoOpenOrders"};
    static Result<SymbolInfoMap> into_unified(const SymbolInfoResult& result) { return models::into_unified(result); }
    // The contract's price filter, market lot size, lot size and minimum
    // notional must be there; the quantity inside both lot ranges; the
    // quantity (cut to the lot size's decimals) times the price at least the
    // minimum notional (a stop-market entry's at its trigger). Market orders
    // and stop-market entries send the cut quantity, limit and stop limit
    // orders the quantity as given, other stop-market orders close the
    // position; the stop kinds carry the Algo Order API's parameters
    // ("algoType", "triggerPrice"). Hedge mode names the side of the position.
    static Result<kit::Query> order_params(const ent::order::OrderRequest& request, const SymbolData& data);
    // The pair only; extra parameters are not sent.
    static Result<kit::Query> open_orders_query(const std::optional<ent::CurrencyPair>& symbol,
                                                const std::optional<ent::order::ExtraParams>& params);
    // The pair's symbol only; extra parameters are not sent.
    static kit::Query position_query(const std::optional<ent::CurrencyPair>& symbol,
                                     const std::optional<ent::order::ExtraParams>& params, std::string& description);
    template <typename R>
    static Result<ent::order::UnifiedOrder<R>> to_unified(R record, const SymbolInfoMap&) {
        return binance::models::to_unified_futures_order(std::move(record), ent::Exchange::BinanceLinear);
    }
    static std::vector<ent::balance::UnifiedBalance> balances(const Account& account) {
        return binance::models::derivatives::balances_of(account, ent::Exchange::BinanceLinear);
    }
    static Result<ent::position::UnifiedPosition> position(const PositionRecord& record, const SymbolInfoMap& symbols) {
        return binance::models::into_unified(record, ent::Exchange::BinanceLinear, symbols);
    }
    static Result<ent::market::UnifiedFundingRate> funding_rate(const FundingReply& reply,
                                                                const SymbolInfoMap& symbols) {
        return binance::models::futures::into_unified(reply, ent::Exchange::BinanceLinear, symbols);
    }
};

using Client = binance::rest::DerivativesClient<LinearMarket>;

} // namespace vx_exchanges::binance::linear::rest::client

extern template class vx_exchanges::kit::UnifiedRestAdapter<vx_exchanges::binance::rest::DerivativesClient<vx_exchanges::binance::linear::rest::client::LinearMarket>>;
extern template class vx_exchanges::binance::rest::DerivativesClient<
    vx_exchanges::binance::linear::rest::client::LinearMarket>;
