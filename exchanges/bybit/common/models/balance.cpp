#include "bybit/common/models/balance.hpp"

#include <iterator>
#include <string_view>

#include <fmt/format.h>

namespace vx_exchanges::bybit::models {

namespace bal = vx_core::domain::exchanges::entities::balance;

namespace {

using vx_core::utils::Error;

Error nothing_given(std::string_view what, const GetBalanceData& entry, const GetBalanceFullData& account) {
    return Error(fmt::format("Bybit gives no {} for {} in its {} account", what, entry.coin, account.account_type));
}

bool usd_stablecoin(std::string_view coin) { return coin == "USDT" || coin == "USDC"; }

// What a unified account's coin can still be used for, as Bybit documents the
// derivatives available balance.
std::expected<double, Error> unified_available(const GetBalanceData& entry, const GetBalanceFullData& account,
                                               double wallet) {
    if (entry.total_position_im && entry.total_order_im) {
        double bonus = 0.0;
        if (entry.bonus && !entry.bonus->empty()) {
            const auto read = vx_core::utils::deserializer::parse_float_text(*entry.bonus);
            if (!read)
                return std::unexpected(Error(fmt::format("Unable to parse bonus of {}: {:?}", entry.coin, *entry.bonus)));
            bonus = *read;
        }
        return wallet - *entry.total_position_im - *entry.total_order_im - entry.locked.value_or(0.0) - bonus;
    }
    // Portfolio margin leaves the coin's margins blank: the deprecated
    // availableToWithdraw where it is still given, else the account's
    // available balance, in USD, which a USD stablecoin is worth.
    if (entry.available_to_withdraw)
        return *entry.available_to_withdraw;
    if (account.total_available_balance && usd_stablecoin(entry.coin))
        return *account.total_available_balance;
    return std::unexpected(nothing_given("available balance", entry, account));
}

} // namespace

std::expected<std::vector<bal::UnifiedBalance>, vx_core::utils::Error> into_unified(
    const GetBalanceFullData& account, vx_core::domain::exchanges::entities::Exchange exchange) {
    std::vector<bal::UnifiedBalance> balances;
    balances.reserve(account.coin.size());
    const bool unified = account.account_type == "UNIFIED";
    for (const GetBalanceData& entry : account.coin) {
        if (!entry.wallet_balance)
            return std::unexpected(nothing_given("walletBalance", entry, account));
        bal::UnifiedBalance balance;
        balance.exchange = exchange;
        balance.coin = entry.coin;
        balance.wallet_balance = *entry.wallet_balance;
        if (!unified && entry.available_to_withdraw) {
            balance.available_balance = *entry.available_to_withdraw;
        } else if (!unified && entry.free) {
            balance.available_balance = *entry.free;
        } else {
            auto available = unified_available(entry, account, *entry.wallet_balance);
            if (!available)
                return std::unexpected(std::move(available.error()));
            balance.available_balance = *available;
        }
        balance.initial_margin = account.total_initial_margin;
        balance.margin_balance = account.total_margin_balance;
        balance.maintenance_margin = account.total_maintenance_margin;
        balances.push_back(std::move(balance));
    }
    return balances;
}

std::expected<std::vector<bal::UnifiedBalance>, vx_core::utils::Error> into_unified(
    const GetBalanceResult& result, vx_core::domain::exchanges::entities::Exchange exchange) {
    std::vector<bal::UnifiedBalance> balances;
    for (const GetBalanceFullData& account : result.list) {
        auto converted = into_unified(account, exchange);
        if (!converted)
            return std::unexpected(std::move(converted.error()));
        balances.insert(balances.end(), std::make_move_iterator(converted->begin()),
                        std::make_move_iterator(converted->end()));
    }
    return balances;
}

} // namespace vx_exchanges::bybit::models
