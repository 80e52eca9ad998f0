#pragma once

// Zoomex's V3 contract API as both REST clients speak it. Zoomex documents
// it as Bybit's V5 under "/cloud/trade/v3" on its own hosts: the X-BAPI-*
// header signature, the retCode/retMsg/result/time envelope, cursor pages
// and the same instrument, order, position and wallet records (its open-order
// list with upper-case keys), so each market is declared on Bybit's V5 layer
// rather than written again. Zoomex has no demo environment.
// https://github.com/zoomexglobal/docs (docs/v3/intro.mdx, changelog 2025-09-30, 2025-12-24)

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <fmt/format.h>

#include "bybit/common/v5_rest.hpp"
#include "zoomex/common/api.hpp"

namespace vx_exchanges::zoomex::v3 {

namespace ent = vx_core::domain::exchanges::entities;
namespace v5 = bybit::v5;
namespace models = bybit::models;
using v5::RequestLimits;
using v5::RestConfig;
template <typename T>
using Result = v5::Result<T>;
using Instrument = models::GetFuturesSymbolData;

inline constexpr std::string_view kPathPrefix = "/cloud/trade/v3";
inline constexpr std::uint64_t kDefaultRecvWindow = 1500;

// Zoomex's linear contracts are its USDT perpetuals: a linear order or
// position list needs a symbol, a base coin or this settle coin
// (docs/v3/order/open-order.mdx, docs/v3/position/position.mdx).
inline constexpr std::string_view kLinearSettleCoins[] = {"USDT"};

// The codes of Zoomex's error table that leave an order's outcome open,
// answered under HTTP 200: 10000 "Server Timeout", 10016 "Server error.".
// https://github.com/zoomexglobal/docs (docs/v3/error.mdx)
inline constexpr std::int64_t kUnknownOutcomeCodes[] = {10000, 10016};

// A Zoomex contract market on the V5 layer: its category, exchange and log
// target; the account is the unified trading account (UNIFIED).

constexpr v5::Market market(bybit::API api, std::string_view category, ent::Exchange exchange,
                            std::string_view log_target, std::string_view family) {
    return v5::Market{.api = api,
                      .category = category,
                      .exchange = exchange,
                      .log_target = log_target,
                      .default_recv_window = kDefaultRecvWindow,
                      .pages_open_orders = true,
                      .settle_coins = category == "linear" ? std::span<const std::string_view>(kLinearSettleCoins)
                                                           : std::span<const std::string_view>(),
                      .path_prefix = kPathPrefix,
                      .rest_host = &zoomex::rest_host,
                      .client_family = family,
                      .sign_type = "2",
                      .labels_symbols = true,
                      .plain_status = true,
                      .unknown_outcome_codes = kUnknownOutcomeCodes};
}

// What both markets answer alike; a market adds its placement. Zoomex's
// V3 cancel-all, replacement and order books are not offered through these
// clients: they refuse without sending.
template <typename Venue>
class MarketClient : public v5::MarketClient<Venue, Instrument> {
public:
    MarketClient(const v5::Market& market, v5::FuturesParts parts)
        : v5::MarketClient<Venue, Instrument>(market, std::move(parts)) {}

    boost::asio::awaitable<Result<ent::order::UnifiedOrder<models::ReplaceOrderResult>>> replace_order(
        ent::order::ReplaceOrderRequest) const {
        co_return std::unexpected(v5::unsupported(this->venue_market().exchange, "replace_order"));
    }
    boost::asio::awaitable<Result<void>> cancel_all_orders(ent::order::CancelAllOrdersRequest) const {
        co_return std::unexpected(v5::unsupported(this->venue_market().exchange, "cancel_all_orders"));
    }
};

} // namespace vx_exchanges::zoomex::v3
