#pragma once

// Zoomex's REST client for USDT perpetuals (family LinearContract, market
// ZoomexLinear) on Zoomex's V3 API: the instruments of category linear read
// once (every page) from the shared cache or the venue; placement, cancel,
// open orders, an order's state and the UNIFIED wallet as zoomex/common/v3.hpp
// declares them.

#include <memory>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "zoomex/common/v3.hpp"

namespace vx_exchanges::zoomex::linear::rest::client {

namespace ent = vx_core::domain::exchanges::entities;
namespace models = zoomex::v3::models;
using zoomex::v3::RequestLimits;
using zoomex::v3::RestConfig;
template <typename T>
using Result = zoomex::v3::Result<T>;

inline constexpr std::string_view kLogTarget = "vx_exchanges::zoomex::linear::rest::client";
inline constexpr std::uint64_t kDefaultRecvWindow = zoomex::v3::kDefaultRecvWindow;

const bybit::v5::Market& market() noexcept;

class Client final : public zoomex::v3::MarketClient<Client> {
public:
    // Fails for Demo before anything is sent.
    static boost::asio::awaitable<Result<std::unique_ptr<Client>>> create(RestConfig config,
                                                                          RequestLimits limits = {});

    // POST /cloud/trade/v3/order/create: the pair and quantity checked against
    // the instrument, the quantity cut down to its qtyStep, every value in
    // Zoomex's string types.
    boost::asio::awaitable<Result<ent::order::UnifiedOrder<models::CreateOrderResult>>> place_order(
        ent::order::OrderRequest request) const;

    explicit Client(bybit::v5::FuturesParts parts) : zoomex::v3::MarketClient<Client>(market(), std::move(parts)) {}
};

} // namespace vx_exchanges::zoomex::linear::rest::client

extern template class vx_exchanges::kit::UnifiedRestAdapter<vx_exchanges::zoomex::linear::rest::client::Client>;
extern template class vx_exchanges::bybit::v5::MarketClient<vx_exchanges::zoomex::linear::rest::client::Client,
                                                           vx_exchanges::bybit::models::GetFuturesSymbolData>;
