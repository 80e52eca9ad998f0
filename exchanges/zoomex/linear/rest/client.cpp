#include "zoomex/linear/rest/client.hpp"

namespace vx_exchanges::zoomex::linear::rest::client {

namespace {

constexpr bybit::v5::Market kMarket = zoomex::v3::market(bybit::API::LinearV5, "linear", ent::Exchange::ZoomexLinear,
                                                         kLogTarget, "zoomex-linear_contract");

} // namespace

const bybit::v5::Market& market() noexcept { return kMarket; }

boost::asio::awaitable<Result<std::unique_ptr<Client>>> Client::create(RestConfig config, RequestLimits limits) {
    return bybit::v5::create_futures_client<Client>(kMarket, std::move(config), limits);
}

boost::asio::awaitable<Result<ent::order::UnifiedOrder<models::CreateOrderResult>>> Client::place_order(
    ent::order::OrderRequest request) const {
    return bybit::v5::place_contract_order(kMarket, base_url_, rest_client_, symbol_info_, std::move(request));
}

} // namespace vx_exchanges::zoomex::linear::rest::client

template class vx_exchanges::kit::UnifiedRestAdapter<vx_exchanges::zoomex::linear::rest::client::Client>;
template class vx_exchanges::bybit::v5::MarketClient<vx_exchanges::zoomex::linear::rest::client::Client,
                                                    vx_exchanges::bybit::models::GetFuturesSymbolData>;
