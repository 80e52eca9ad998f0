#pragma once

// Binance's options REST client (market BinanceOption): orders checked
// against the option's lot size, cancellation, open orders, positions,
// balances of the options account and symbol information, behind the venue
// interface and the unified one. Amending orders and depth snapshots are not
// offered. An option is named by the pair's base and the extra parameters
// "option_delivery_date" (epoch milliseconds), "option_price" and
// "option_type": BTC-240628-60000-C. A Testnet client trades on Binance's
// test network (testnet.binancefuture.com, which USD-M and COIN-M share), its
// symbol information cached apart from theirs.
// https://developers.binance.com/docs/derivatives/option/trade

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "binance/common/derivatives_rest.hpp"
#include "binance/option/rest/models.hpp"

namespace vx_exchanges::binance::option::rest::client {

namespace ent = vx_core::domain::exchanges::entities;
using binance::rest::RequestLimits;
using binance::rest::RestConfig;
using vx_core::domain::exchanges::SymbolInfoMap;
template <typename T>
using Result = binance::rest::Result<T>;

inline constexpr std::string_view kLogTarget = "vx_exchanges::binance::option::rest::client";

// BTC-240628-60000-C from the pair's base and the option's extra parameters.
std::string option_symbol(const ent::CurrencyPair& pair, const std::optional<ent::order::ExtraParams>& params);

struct OptionMarket {
    using SymbolInfoResult = models::SymbolInfoResult;
    using SymbolData = models::SymbolData;
    using CreateOrderResult = models::CreateOrderResult;
    using CancelOrderResult = models::CancelOrderResult;
    using GetOrderResult = models::GetOrderResult;
    using Account = models::GetBalanceResult;
    using PositionRecord = models::PositionRisk;

    static const binance::rest::DerivativesMarket& market() noexcept;
    // An order query names the client id so.
    // https://developers.binance.com/docs/derivatives/option/trade/Query-Single-Order
    static constexpr std::string_view query_client_key = "clientOrderId";
    static Result<SymbolInfoMap> into_unified(const SymbolInfoResult& result) { return models::into_unified(result); }
    static std::vector<SymbolData>& records_of(SymbolInfoResult& result) { return result.option_symbols; }
    static std::string venue_symbol(const ent::CurrencyPair& pair,
                                    const std::optional<ent::order::ExtraParams>& params) {
        return option_symbol(pair, params);
    }
    static std::string symbol_info_key(const ent::CurrencyPair&, const std::string& venue_symbol) {
        return venue_symbol;
    }
    // The option's price filter and lot size must be there ("no min_price",
    // "no min_qty") and the quantity within the lot size; it is cut to the
    // decimals of the lot size's minimum. Binance options take LIMIT orders
    // only: other kinds are refused, sending nothing. The price goes as
    // given; post-only is "postOnly" with GTC; the RESULT reply is asked
    // for; "isMmp" and "newOrderRespType" pass from the extra parameters.
    static Result<kit::Query> order_params(const ent::order::OrderRequest& request, const SymbolData& data);
    // What the ACK reply leaves out: nothing executed, "ACCEPTED", the time
    // in force and client id sent, the option's scales, side and quote asset.
    // https://developers.binance.com/docs/derivatives/option/trade/New-Order
    static kit::Body acknowledged(const kit::Query& params, const SymbolData& data);
    // The option of a given pair; "orderId", "startTime", "endTime" and
    // "limit" (1 to 1000) from the extra parameters.
    static Result<kit::Query> open_orders_query(const std::optional<ent::CurrencyPair>& symbol,
                                                const std::optional<ent::order::ExtraParams>& params);
    // The option of a given pair.
    static kit::Query position_query(const std::optional<ent::CurrencyPair>& symbol,
                                     const std::optional<ent::order::ExtraParams>& params, std::string& description);
    template <typename R>
    static Result<ent::order::UnifiedOrder<R>> to_unified(R record, const SymbolInfoMap&) {
        return binance::models::to_unified_futures_order(std::move(record), ent::Exchange::BinanceOption);
    }
    static std::vector<ent::balance::UnifiedBalance> balances(const Account& account) {
        return binance::models::derivatives::balances_of(account, ent::Exchange::BinanceOption);
    }
    static Result<ent::position::UnifiedPosition> position(const PositionRecord& record, const SymbolInfoMap& symbols) {
        return models::into_unified(record, ent::Exchange::BinanceOption, symbols);
    }
};

using Client = binance::rest::DerivativesClient<OptionMarket>;

// GET of the exchange information, unsigned; with a pair, of its option only.
boost::asio::awaitable<Result<models::SymbolInfoResult>> get_symbol_info(
    std::string_view base_url, const binance::rest::RestClient& rest_client, std::optional<ent::CurrencyPair> symbol,
    std::optional<ent::order::ExtraParams> params, kit::HmacSha256Key key);

} // namespace vx_exchanges::binance::option::rest::client

extern template class vx_exchanges::kit::UnifiedRestAdapter<vx_exchanges::binance::rest::DerivativesClient<vx_exchanges::binance::option::rest::client::OptionMarket>>;
extern template class vx_exchanges::binance::rest::DerivativesClient<
    vx_exchanges::binance::option::rest::client::OptionMarket>;
