#pragma once

// Bybit's version-5 REST client for inverse contracts (category "inverse",
// family InverseV5, market BybitInverse): the linear client's twin, with the
// order request of its own (the quantity cut down to the instrument's
// qtyStep, no trigger fields) and no amendment.
// https://bybit-exchange.github.io/docs/v5/order/create-order

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "bybit/common/models/futures_symbol.hpp"
#include "bybit/common/models/open_orders.hpp"
#include "bybit/common/models/order_result.hpp"
#include "bybit/common/v5_rest.hpp"
#include "kit/unified_rest_adapter.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_order_book.hpp"

namespace vx_exchanges::bybit::inverse::rest::client {

namespace ent = vx_core::domain::exchanges::entities;
using v5::RequestLimits;
using v5::RestConfig;
template <typename T>
using Result = v5::Result<T>;

inline constexpr std::string_view kLogTarget = "vx_exchanges::bybit::inverse::rest::client";
// The market of this client: InverseV5, "inverse", BybitInverse, 15000 ms.
const v5::Market& market() noexcept;

class Client final : public v5::MarketClient<Client, models::GetFuturesSymbolData> {
public:
    // Builds the signer (15000 ms unless configured), the REST client and the
    // symbol maps: from the shared cache, or with one instruments request
    // whose list is then stored there. Fails for Demo before anything is
    // sent. `limits` are the generic client's (tests shorten them).
    static boost::asio::awaitable<Result<std::unique_ptr<Client>>> create(RestConfig config,
                                                                          RequestLimits limits = {});

    // --- the venue interface (the rest: v5::MarketClient) --------------------
    boost::asio::awaitable<Result<ent::order::UnifiedOrder<models::CreateOrderResult>>> place_order(
        ent::order::OrderRequest request) const;
    boost::asio::awaitable<Result<ent::order::UnifiedOrder<models::ReplaceOrderResult>>> replace_order(
        ent::order::ReplaceOrderRequest request) const;

    // --- beyond the interfaces --------------------------------------------------
    // Up to `count` candles of the pair between start and end, as Bybit lists them.
    boost::asio::awaitable<Result<std::vector<ent::market::UnifiedCandle>>> kline(
        ent::CurrencyPair pair, ent::market::Interval interval, std::optional<vx_core::utils::time::UtcDateTime> start,
        std::optional<vx_core::utils::time::UtcDateTime> end, std::optional<std::uint32_t> count) const;

    explicit Client(v5::FuturesParts parts)
        : v5::MarketClient<Client, models::GetFuturesSymbolData>(market(), std::move(parts)) {}
};

// GET /v5/market/instruments-info with category inverse, every page joined.
boost::asio::awaitable<Result<models::GetFuturesSymbolResult>> get_symbol_info(
    std::string_view base_url, const v5::RestClient& rest_client, std::optional<ent::CurrencyPair> symbol,
    std::optional<ent::order::ExtraParams> extra_params);

} // namespace vx_exchanges::bybit::inverse::rest::client

// Made once, in client.cpp, not in every unit that holds a client.
extern template class vx_exchanges::kit::UnifiedRestAdapter<vx_exchanges::bybit::inverse::rest::client::Client>;
extern template class vx_exchanges::bybit::v5::MarketClient<vx_exchanges::bybit::inverse::rest::client::Client, vx_exchanges::bybit::models::GetFuturesSymbolData>;
