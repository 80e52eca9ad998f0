#pragma once

// Zoomex's REST client for inverse perpetuals (family InverseContract, market
// ZoomexInverse) on Zoomex's V3 API, as the linear client with category
// inverse; its quantities are whole contracts (USD).

#include <memory>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "zoomex/common/v3.hpp"

namespace vx_exchanges::zoomex::inverse::rest::client {

namespace ent = vx_core::domain::exchanges::entities;
namespace models = zoomex::v3::models;
using zoomex::v3::RequestLimits;
using zoomex::v3::RestConfig;
template <typename T>
using Result = zoomex::v3::Result<T>;

inline constexpr std::string_view kLogTarget = "vx_exchanges::zoomex::inverse::rest::client";

const bybit::v5::Market& market() noexcept;

class Client final : public zoomex::v3::MarketClient<Client> {
public:
    // Fails for Demo before anything is sent.
    static boost::asio::awaitable<Result<std::unique_ptr<Client>>> create(RestConfig config,
                                                                          RequestLimits limits = {});

    // As the linear placement: the quantity in contracts, cut down to the
    // instrument's qtyStep.
    boost::asio::awaitable<Result<ent::order::UnifiedOrder<models::CreateOrderResult>>> place_order(
        ent::order::OrderRequest request) const;

    explicit Client(bybit::v5::FuturesParts parts) : zoomex::v3::MarketClient<Client>(market(), std::move(parts)) {}
};

} // namespace vx_exchanges::zoomex::inverse::rest::client

extern template class vx_exchanges::kit::UnifiedRestAdapter<vx_exchanges::zoomex::inverse::rest::client::Client>;
extern template class vx_exchanges::bybit::v5::MarketClient<vx_exchanges::zoomex::inverse::rest::client::Client,
                                                           vx_exchanges::bybit::models::GetFuturesSymbolData>;
