#pragma once

// Bybit's wallet balances: accounts with their totals and per-coin entries,
// the result of the wallet-balance call and the data of the private wallet
// stream alike. Every number is read leniently and may be absent.
// https://bybit-exchange.github.io/docs/v5/account/wallet-balance

#include <optional>
#include <string>
#include <vector>

#include "vx_core/domain/exchanges/entities/balance/unified_balance.hpp"
#include "vx_core/domain/exchanges/entities/exchange.hpp"
#include "vx_core/json/json.hpp"
#include "vx_core/utils/deserializer/deserializer.hpp"
#include "vx_core/utils/error.hpp"

namespace vx_exchanges::bybit::models {

struct GetBalanceData {
    std::string coin;
    std::optional<double> equity;
    std::optional<double> usd_value;
    std::optional<double> wallet_balance;
    std::optional<double> borrow_amount;
    std::optional<double> available_to_borrow;
    std::optional<double> available_to_withdraw;
    std::optional<double> accrued_interest;
    std::optional<double> total_order_im;
    std::optional<double> total_position_im;
    std::optional<double> total_position_mm;
    std::optional<double> unrealised_pnl;
    std::optional<double> cum_realised_pnl;
    std::optional<std::string> bonus;
    std::optional<double> locked; // held by spot open orders
    std::optional<double> free;   // a classic spot account's available balance
};

struct GetBalanceFullData {
    std::string account_type;
    std::optional<double> account_im_rate;
    std::optional<double> account_mm_rate;
    std::optional<double> total_equity;
    std::optional<double> total_wallet_balance;
    std::optional<double> total_margin_balance;
    std::optional<double> total_available_balance;
    std::optional<double> total_perp_upl;
    std::optional<double> total_initial_margin;
    std::optional<double> total_maintenance_margin;
    std::vector<GetBalanceData> coin;
};

struct GetBalanceResult {
    std::vector<GetBalanceFullData> list;
};

namespace detail {
template <typename T>
constexpr auto lenient(std::string_view key, std::optional<double> T::*member) {
    namespace de = vx_core::utils::deserializer;
    return vx_core::json::field(key, member).template read_with<&de::string_or_float_opt::deserialize>();
}
} // namespace detail

constexpr auto json_record(vx_core::json::For<GetBalanceData>) {
    namespace json = vx_core::json;
    using D = GetBalanceData;
    using detail::lenient;
    return json::record("GetBalanceData", json::field("coin", &D::coin), lenient("equity", &D::equity),
                        lenient("usdValue", &D::usd_value), lenient("walletBalance", &D::wallet_balance),
                        // Deprecated (availableToBorrow; availableToWithdraw in a
                        // unified account) or of one account type only: may be absent.
                        lenient("borrowAmount", &D::borrow_amount).or_default(),
                        lenient("availableToBorrow", &D::available_to_borrow).or_default(),
                        lenient("availableToWithdraw", &D::available_to_withdraw).or_default(),
                        lenient("accruedInterest", &D::accrued_interest).or_default(),
                        lenient("totalOrderIM", &D::total_order_im).or_default(),
                        lenient("totalPositionIM", &D::total_position_im).or_default(),
                        lenient("totalPositionMM", &D::total_position_mm).or_default(),
                        lenient("unrealisedPnl", &D::unrealised_pnl).or_default(),
                        lenient("cumRealisedPnl", &D::cum_realised_pnl).or_default(),
                        json::field("bonus", &D::bonus), lenient("locked", &D::locked).or_default(),
                        lenient("free", &D::free).or_default());
}

constexpr auto json_record(vx_core::json::For<GetBalanceFullData>) {
    namespace json = vx_core::json;
    using A = GetBalanceFullData;
    using detail::lenient;
    return json::record("GetBalanceFullData", json::field("accountType", &A::account_type),
                        lenient("accountIMRate", &A::account_im_rate), lenient("accountMMRate", &A::account_mm_rate),
                        lenient("totalEquity", &A::total_equity),
                        lenient("totalWalletBalance", &A::total_wallet_balance),
                        lenient("totalMarginBalance", &A::total_margin_balance),
                        lenient("totalAvailableBalance", &A::total_available_balance),
                        lenient("totalPerpUPL", &A::total_perp_upl),
                        lenient("totalInitialMargin", &A::total_initial_margin),
                        lenient("totalMaintenanceMargin", &A::total_maintenance_margin),
                        json::field("coin", &A::coin));
}

constexpr auto json_record(vx_core::json::For<GetBalanceResult>) {
    return vx_core::json::record("GetBalanceResult", vx_core::json::field("list", &GetBalanceResult::list));
}

// One balance per coin entry, in order, each with the account's totals. The
// available balance is read as Bybit documents it for the account's type:
//   UNIFIED           walletBalance - totalPositionIM - totalOrderIM - locked
//                     - bonus (availableToWithdraw is deprecated there); where
//                     the margins are blank (portfolio margin), availableToWithdraw
//                     if given, else the account's totalAvailableBalance (USD)
//                     for a USD stablecoin
//   CONTRACT, SPOT    availableToWithdraw (a classic spot account: free), else
//                     as UNIFIED
// A blank or absent walletBalance, or an available balance that cannot be
// told, fails with "Bybit gives no {what} for {coin} in its {type} account":
// a blank is never taken for 0.
std::expected<std::vector<vx_core::domain::exchanges::entities::balance::UnifiedBalance>, vx_core::utils::Error>
into_unified(const GetBalanceFullData& account, vx_core::domain::exchanges::entities::Exchange exchange);

// The accounts' balances one after the other.
std::expected<std::vector<vx_core::domain::exchanges::entities::balance::UnifiedBalance>, vx_core::utils::Error>
into_unified(const GetBalanceResult& result, vx_core::domain::exchanges::entities::Exchange exchange);

} // namespace vx_exchanges::bybit::models
