#pragma once

// Binance's COIN-M futures REST client (market BinanceInverse): orders in
// contracts checked against the contract's lot sizes, cancellation, open
// orders, positions of both sides, balances of the futures account, symbol
// information and the funding rate, behind the venue interface and the
// unified one. Amending orders and depth snapshots are not offered.
// https://developers.binance.com/docs/derivatives/coin-margined-futures/trade

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "binance/common/derivatives_rest.hpp"
#include "binance/inverse/rest/models.hpp"

namespace vx_exchanges::binance::inverse::rest::client {

namespace ent = vx_core::domain::exchanges::entities;
using binance::rest::RequestLimits;
using binance::rest::RestConfig;
using vx_core::domain::exchanges::SymbolInfoMap;
template <typename T>
using Result = binance::rest::Result<T>;

inline constexpr std::string_view kLogTarget = "vx_exchanges::binance::inverse::rest::client";

// "Cannot find symbol info for BTCUSD_PERP in exchange BinanceInverse"
vx_core::utils::Error unknown_contract(const std::string& symbol);

struct InverseMarket {
    using SymbolInfoResult = models::SymbolInfoResult;
    using SymbolData = models::SymbolData;
    using CreateOrderResult = models::CreateOrderResult;
    using CancelOrderResult = models::CancelOrderResult;
    using GetOrderResult = models::GetOrderResult;
    using Account = models::GetBalanceResult;
    using PositionRecord = binance::models::PositionRisk;
    // COIN-M answers a list, one entry per contract of the pair.
    using FundingReply = std::vector<binance::models::futures::PremiumIndex>;

    static const binance::rest::DerivativesMarket& market() noexcept;
    static Result<SymbolInfoMap> into_unified(const SymbolInfoResult& result) { return models::into_unified(result); }
    // A pair's answer is keyed by the contract it names (BTC/USD: BTCUSD_PERP),
    // the key its callers look it up by.
    static std::string symbol_info_key(const ent::CurrencyPair&, const std::string& venue_symbol) {
        return venue_symbol;
    }
    // Stop and take-profit orders go to the Algo Order API: Binance refuses
    // them on the order endpoint (-4120) since its COIN-M migration of
    // 2026-06-30, whose notice names POST and DELETE of one algo order and
    // the open ones' list, no cancel of them all.
    static constexpr binance::rest::AlgoOrderPaths algo_orders{"/dapi/v1/algoOrder", "/dapi/v1/openAlgoOrders", ""};
    // The contract's price filter, lot size and market lot size must be
    // there. The quantity (contracts) is cut down to the step of the market
    // lot size (market and stop-market orders) or the lot size (the others),
    // refused below one step, and must lie inside both lot ranges. A stop
    // kind carries the Algo Order API's terms ("algoType", "triggerPrice").
    // Hedge mode names the side of the position; one-way leaves Binance's
    // default (BOTH).
    static Result<kit::Query> order_params(const ent::order::OrderRequest& request, const SymbolData& data);
    // The pair and the open-order filters of the extra parameters.
    static Result<kit::Query> open_orders_query(const std::optional<ent::CurrencyPair>& symbol,
                                                const std::optional<ent::order::ExtraParams>& params);
    // Narrowed to the pair and margin asset only when both are given.
    static kit::Query position_query(const std::optional<ent::CurrencyPair>& symbol,
                                     const std::optional<ent::order::ExtraParams>& params, std::string& description);
    // A new order or an open one must be of a contract the client knows; an
    // open order's price is its average price once it has one.
    template <typename R>
    static Result<ent::order::UnifiedOrder<R>> to_unified(R record, const SymbolInfoMap& symbols) {
        if constexpr (!std::is_same_v<R, CancelOrderResult>) {
            if (!symbols.contains(record.symbol))
                return std::unexpected(unknown_contract(record.symbol));
        }
        auto order = binance::models::to_unified_futures_order(std::move(record), ent::Exchange::BinanceInverse);
        if constexpr (std::is_same_v<R, GetOrderResult>) {
            if (order.orig.avg_price != 0.0)
                order.price = order.orig.avg_price;
        }
        return order;
    }
    static std::vector<ent::balance::UnifiedBalance> balances(const Account& account) {
        return binance::models::derivatives::balances_of(account, ent::Exchange::BinanceInverse);
    }
    static Result<ent::position::UnifiedPosition> position(const PositionRecord& record, const SymbolInfoMap& symbols) {
        return models::into_unified(record, symbols);
    }
    static Result<ent::market::UnifiedFundingRate> funding_rate(const FundingReply& reply, const SymbolInfoMap& symbols);
};

using Client = binance::rest::DerivativesClient<InverseMarket>;

} // namespace vx_exchanges::binance::inverse::rest::client

extern template class vx_exchanges::kit::UnifiedRestAdapter<vx_exchanges::binance::rest::DerivativesClient<vx_exchanges::binance::inverse::rest::client::InverseMarket>>;
extern template class vx_exchanges::binance::rest::DerivativesClient<
    vx_exchanges::binance::inverse::rest::client::InverseMarket>;
