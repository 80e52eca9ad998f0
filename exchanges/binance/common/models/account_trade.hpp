#pragma once

// The trades of a spot or cross-margin order as Binance lists them
// (GET /api/v3/myTrades, GET /sapi/v1/margin/myTrades): each with its
// commission and the asset it was paid in.
// https://developers.binance.com/docs/binance-spot-api-docs/rest-api/account-endpoints#account-trade-list-user_data
// https://developers.binance.com/docs/margin_trading/trade/Query-Margin-Account-Trade-List

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "kit/json_fields.hpp"
#include "vx_core/json/json.hpp"

namespace vx_exchanges::binance::models {

struct AccountTrade {
    std::string symbol;
    std::int64_t id = 0;
    std::uint64_t order_id = 0;
    double price = 0;
    double qty = 0;
    double commission = 0;
    std::string commission_asset;
    std::uint64_t time = 0;
    bool is_buyer = false;
    bool is_maker = false;
};

constexpr auto json_record(vx_core::json::For<AccountTrade>) {
    namespace json = vx_core::json;
    using T = AccountTrade;
    return json::record("AccountTrade", json::field("symbol", &T::symbol), json::field("id", &T::id),
                        json::field("orderId", &T::order_id), kit::text_number("price", &T::price),
                        kit::text_number("qty", &T::qty), kit::text_number("commission", &T::commission),
                        json::field("commissionAsset", &T::commission_asset), json::field("time", &T::time),
                        json::field("isBuyer", &T::is_buyer), json::field("isMaker", &T::is_maker));
}

// What the trades paid in `asset`, or none when none paid in it.
template <typename Trade>
std::optional<double> paid_in(std::span<const Trade> trades, std::string_view asset) {
    std::optional<double> paid;
    for (const Trade& trade : trades)
        if (trade.commission_asset == asset)
            paid = paid.value_or(0.0) + trade.commission;
    return paid;
}

} // namespace vx_exchanges::binance::models
