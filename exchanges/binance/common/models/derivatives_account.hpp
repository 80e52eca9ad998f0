#pragma once

// The account reply of Binance's USD-M futures (GET /fapi/v2/account):
// account totals, one entry per asset and the positions, read under the
// snake-case names or Binance's keys; and the balances of any derivatives
// account, one per asset. Only an asset's name, wallet and available balance
// are required: the other keys come and go with the account's mode
// (multi-assets, "marginAvailable") and the endpoint's version.
// https://developers.binance.com/docs/derivatives/usds-margined-futures/account/rest-api/Account-Information-V2

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "binance/common/models/order.hpp"
#include "kit/json_fields.hpp"
#include "vx_core/domain/exchanges/entities/balance/unified_balance.hpp"
#include "vx_core/domain/exchanges/entities/exchange.hpp"

namespace vx_exchanges::binance::models::derivatives {

struct AssetData {
    std::string asset;
    double wallet_balance = 0;
    std::string unrealized_profit;
    std::string margin_balance;
    std::string maint_margin;
    std::string initial_margin;
    std::string position_initial_margin;
    std::string open_order_initial_margin;
    std::string cross_wallet_balance;
    std::string cross_un_pnl;
    double available_balance = 0;
    std::string max_withdraw_amount;
    bool margin_available = false;
    std::uint64_t update_time = 0;
};

struct PositionData {
    std::string symbol;
    std::string initial_margin;
    std::string maint_margin;
    std::string unrealized_profit;
    std::string position_initial_margin;
    std::string open_order_initial_margin;
    std::string leverage;
    bool isolated = false;
    std::string entry_price;
    std::string max_notional;
    std::string bid_notional;
    std::string ask_notional;
    std::string position_side;
    std::string position_amt;
    std::uint64_t update_time = 0;
};

struct GetBalanceResult {
    std::uint16_t fee_tier = 0;
    bool can_trade = false;
    bool can_deposit = false;
    bool can_withdraw = false;
    std::uint64_t update_time = 0;
    bool multi_assets_margin = false;
    std::string total_initial_margin;
    std::string total_maint_margin;
    std::string total_wallet_balance;
    std::string total_unrealized_profit;
    std::string total_margin_balance;
    std::string total_position_initial_margin;
    std::string total_open_order_initial_margin;
    std::string total_cross_wallet_balance;
    std::string total_cross_un_pnl;
    std::string available_balance;
    std::string max_withdraw_amount;
    std::vector<AssetData> assets;
    std::optional<std::vector<PositionData>> positions;
};

constexpr auto json_record(vx_core::json::For<AssetData>) {
    namespace json = vx_core::json;
    namespace f = binance::models::fields;
    using T = AssetData;
    return json::record(
        "AssetData", json::field("asset", &T::asset),
        kit::text_number("wallet_balance", &T::wallet_balance).alias("walletBalance"),
        f::named("unrealized_profit", "unrealizedProfit", &T::unrealized_profit).or_default(),
        f::named("margin_balance", "marginBalance", &T::margin_balance).or_default(),
        f::named("maint_margin", "maintMargin", &T::maint_margin).or_default(),
        f::named("initial_margin", "initialMargin", &T::initial_margin).or_default(),
        f::named("position_initial_margin", "positionInitialMargin", &T::position_initial_margin).or_default(),
        f::named("open_order_initial_margin", "openOrderInitialMargin", &T::open_order_initial_margin).or_default(),
        f::named("cross_wallet_balance", "crossWalletBalance", &T::cross_wallet_balance).or_default(),
        f::named("cross_un_pnl", "crossUnPnl", &T::cross_un_pnl).or_default(),
        kit::text_number("available_balance", &T::available_balance).alias("availableBalance"),
        f::named("max_withdraw_amount", "maxWithdrawAmount", &T::max_withdraw_amount).or_default(),
        f::named("margin_available", "marginAvailable", &T::margin_available).or_default(),
        f::named("update_time", "updateTime", &T::update_time).or_default());
}

constexpr auto json_record(vx_core::json::For<PositionData>) {
    namespace json = vx_core::json;
    namespace f = binance::models::fields;
    using T = PositionData;
    return json::record(
        "PositionData", json::field("symbol", &T::symbol), f::named("initial_margin", "initialMargin", &T::initial_margin).or_default(),
        f::named("maint_margin", "maintMargin", &T::maint_margin).or_default(),
        f::named("unrealized_profit", "unrealizedProfit", &T::unrealized_profit).or_default(),
        f::named("position_initial_margin", "positionInitialMargin", &T::position_initial_margin).or_default(),
        f::named("open_order_initial_margin", "openOrderInitialMargin", &T::open_order_initial_margin).or_default(),
        json::field("leverage", &T::leverage).or_default(), json::field("isolated", &T::isolated).or_default(),
        f::named("entry_price", "entryPrice", &T::entry_price).or_default(),
        f::named("max_notional", "maxNotional", &T::max_notional).or_default(),
        f::named("bid_notional", "bidNotional", &T::bid_notional).or_default(),
        f::named("ask_notional", "askNotional", &T::ask_notional).or_default(),
        f::named("position_side", "positionSide", &T::position_side).or_default(),
        f::named("position_amt", "positionAmt", &T::position_amt).or_default(),
        f::named("update_time", "updateTime", &T::update_time).or_default());
}

constexpr auto json_record(vx_core::json::For<GetBalanceResult>) {
    namespace json = vx_core::json;
    namespace f = binance::models::fields;
    using T = GetBalanceResult;
    return json::record(
        "GetBalanceResult", f::named("fee_tier", "feeTier", &T::fee_tier).or_default(), f::named("can_trade", "canTrade", &T::can_trade).or_default(),
        f::named("can_deposit", "canDeposit", &T::can_deposit).or_default(),
        f::named("can_withdraw", "canWithdraw", &T::can_withdraw).or_default(),
        f::named("update_time", "updateTime", &T::update_time).or_default(),
        f::named("multi_assets_margin", "multiAssetsMargin", &T::multi_assets_margin).or_default(),
        f::named("total_initial_margin", "totalInitialMargin", &T::total_initial_margin).or_default(),
        f::named("total_maint_margin", "totalMaintMargin", &T::total_maint_margin).or_default(),
        f::named("total_wallet_balance", "totalWalletBalance", &T::total_wallet_balance).or_default(),
        f::named("total_unrealized_profit", "totalUnrealizedProfit", &T::total_unrealized_profit).or_default(),
        f::named("total_margin_balance", "totalMarginBalance", &T::total_margin_balance).or_default(),
        f::named("total_position_initial_margin", "totalPositionInitialMargin", &T::total_position_initial_margin).or_default(),
        f::named("total_open_order_initial_margin", "totalOpenOrderInitialMargin",
                 &T::total_open_order_initial_margin).or_default(),
        f::named("total_cross_wallet_balance", "totalCrossWalletBalance", &T::total_cross_wallet_balance).or_default(),
        f::named("total_cross_un_pnl", "totalCrossUnPnl", &T::total_cross_un_pnl).or_default(),
        f::named("available_balance", "availableBalance", &T::available_balance).or_default(),
        f::named("max_withdraw_amount", "maxWithdrawAmount", &T::max_withdraw_amount).or_default(),
        json::field("assets", &T::assets), json::field("positions", &T::positions).or_default());
}

// One balance per asset of the account, in reply order, zero balances and
// repeated coins included: its wallet and available balance, no margins.
template <typename Account>
std::vector<vx_core::domain::exchanges::entities::balance::UnifiedBalance> balances_of(
    const Account& account, vx_core::domain::exchanges::entities::Exchange exchange) {
    std::vector<vx_core::domain::exchanges::entities::balance::UnifiedBalance> out;
    out.reserve(account.assets.size());
    for (const auto& asset : account.assets) {
        vx_core::domain::exchanges::entities::balance::UnifiedBalance balance;
        balance.coin = asset.asset;
        balance.wallet_balance = asset.wallet_balance;
        balance.available_balance = asset.available_balance;
        balance.exchange = exchange;
        out.push_back(std::move(balance));
    }
    return out;
}

} // namespace vx_exchanges::binance::models::derivatives
