#include "zoomex/inverse/rest/client.hpp"

namespace vx_exchanges::zoomex::inverse::rest::client {

namespace {

constexpr bybit::v5::Market kMarket = zoomex::v3::market(bybit::API::InverseV5, "inverse",
                                                         ent::Exchange::ZoomexInverse, kLogTarget,
                                                         "zoomex-inverse_contract");

} // namespace

const bybit::v5::Market& market() noexcept { return kMarket; }

boost::asio::awaitable<Result<std::unique_ptr<Client>>> Client::create(RestConfig config, RequestLimits limits) {
    return bybit::v5::create_futures_client<Client>(kMarket, std::move(config), limits);
}

boost::asio::awaitable<Result<ent::order::UnifiedOrder<models::CreateOrderResult>>> Client::place_order(
    ent::order::OrderRequest request) const {
    // Whole contracts of one USD: the quantity is cut down to the qtyStep (1).
    return bybit::v5::place_contract_order(kMarket, base_url_, rest_client_, symbol_info_, std::move(request));
}

} // namespace vx_exchanges::zoomex::inverse::rest::client

template class vx_exchanges::kit::UnifiedRestAdapter<vx_exchanges::zoomex::inverse::rest::client::Client>;
template class vx_exchanges::bybit::v5::MarketClient<vx_exchanges::zoomex::inverse::rest::client::Client,
                                                    vx_exchanges::bybit::models::GetFuturesSymbolData>;
