#pragma once

// Binance's capital configuration of every coin of the account (GET
// /sapi/v1/capital/config/getall), which the spot and the cross-margin
// clients both read as their wallet balance: free plus locked is the
// wallet, free is what is available. The networks are read and checked in
// full, then dropped.
// https://developers.binance.com/docs/wallet/capital/all-coins-info

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vx_core/domain/exchanges/entities/balance/unified_balance.hpp"
#include "vx_core/json/json.hpp"
#include "vx_core/utils/deserializer/deserializer.hpp"

namespace vx_exchanges::binance::models {

struct NetworkList {
    std::string address_regex;
    std::string coin;
    std::optional<std::string> deposit_desc;
    bool deposit_enable = false;
    bool is_default = false;
    std::string memo_regex;
    std::uint64_t min_confirm = 0;
    std::string name;
    std::string network;
    bool reset_address_status = false;
    std::optional<std::string> special_tips;
    std::uint64_t un_lock_confirm = 0;
    std::string withdraw_desc;
    bool withdraw_enable = false;
    std::string withdraw_fee;
    std::string withdraw_integer_multiple;
    std::string withdraw_max;
    std::string withdraw_min;
    bool same_address = false;
    std::uint64_t estimated_arrival_time = 0;
    bool busy = false;
};

struct GetBalanceResult {
    std::string coin;
    bool deposit_all_enable = false;
    double free = 0;
    double freeze = 0;
    double ipoable = 0;
    double ipoing = 0;
    bool is_legal_money = false;
    double locked = 0;
    std::string name;
    std::vector<NetworkList> network_list;
};

// The whole reply: a bare array of coins.
using BalanceResultResponse = std::vector<GetBalanceResult>;

constexpr auto json_record(vx_core::json::For<NetworkList>) {
    namespace json = vx_core::json;
    using T = NetworkList;
    return json::record(
        "NetworkList", json::field("addressRegex", &T::address_regex), json::field("coin", &T::coin),
        json::field("depositDesc", &T::deposit_desc), json::field("depositEnable", &T::deposit_enable),
        json::field("isDefault", &T::is_default), json::field("memoRegex", &T::memo_regex),
        json::field("minConfirm", &T::min_confirm), json::field("name", &T::name), json::field("network", &T::network),
        json::field("resetAddressStatus", &T::reset_address_status), json::field("specialTips", &T::special_tips),
        // Shown only while withdrawing (depositing) is off, as the docs say.
        json::field("unLockConfirm", &T::un_lock_confirm), json::field("withdrawDesc", &T::withdraw_desc).or_default(),
        json::field("withdrawEnable", &T::withdraw_enable), json::field("withdrawFee", &T::withdraw_fee),
        json::field("withdrawIntegerMultiple", &T::withdraw_integer_multiple),
        json::field("withdrawMax", &T::withdraw_max), json::field("withdrawMin", &T::withdraw_min),
        // Keys of later versions of the reply, missing from earlier ones.
        json::field("sameAddress", &T::same_address).or_default(),
        json::field("estimatedArrivalTime", &T::estimated_arrival_time).or_default(),
        json::field("busy", &T::busy).or_default());
}

constexpr auto json_record(vx_core::json::For<GetBalanceResult>) {
    namespace json = vx_core::json;
    namespace de = vx_core::utils::deserializer;
    using T = GetBalanceResult;
    return json::record("GetBalanceResult", json::field("coin", &T::coin),
                        json::field("deposit_all_enable", &T::deposit_all_enable).alias("depositAllEnable"),
                        json::field("free", &T::free).read_with<&de::de_str<double>>(),
                        json::field("freeze", &T::freeze).read_with<&de::de_str<double>>(),
                        json::field("ipoable", &T::ipoable).read_with<&de::de_str<double>>(),
                        json::field("ipoing", &T::ipoing).read_with<&de::de_str<double>>(),
                        json::field("is_legal_money", &T::is_legal_money).alias("isLegalMoney"),
                        json::field("locked", &T::locked).read_with<&de::de_str<double>>(),
                        json::field("name", &T::name),
                        json::field("network_list", &T::network_list).alias("networkList"));
}

// One balance per coin, in reply order.
std::vector<vx_core::domain::exchanges::entities::balance::UnifiedBalance> into_unified(
    BalanceResultResponse reply, vx_core::domain::exchanges::entities::Exchange exchange);

// The spot account (GET /api/v3/account), served on the Spot Test Network
// as on the live exchange; only its balances are read.
// https://developers.binance.com/docs/binance-spot-api-docs/rest-api/account-endpoints#account-information-user_data
struct AccountBalance {
    std::string asset;
    double free = 0;
    double locked = 0;
};

struct SpotAccount {
    std::vector<AccountBalance> balances;
};

constexpr auto json_record(vx_core::json::For<AccountBalance>) {
    namespace json = vx_core::json;
    namespace de = vx_core::utils::deserializer;
    using T = AccountBalance;
    return json::record("AccountBalance", json::field("asset", &T::asset),
                        json::field("free", &T::free).read_with<&de::de_str<double>>(),
                        json::field("locked", &T::locked).read_with<&de::de_str<double>>());
}

constexpr auto json_record(vx_core::json::For<SpotAccount>) {
    return vx_core::json::record("SpotAccount", vx_core::json::field("balances", &SpotAccount::balances));
}

// One balance per asset, in reply order: wallet free + locked, available free.
std::vector<vx_core::domain::exchanges::entities::balance::UnifiedBalance> into_unified(
    SpotAccount reply, vx_core::domain::exchanges::entities::Exchange exchange);

} // namespace vx_exchanges::binance::models
