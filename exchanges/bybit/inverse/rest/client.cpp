#include "bybit/inverse/rest/client.hpp"

#include <utility>

#include "bybit/common/models/response.hpp"

namespace vx_exchanges::bybit::inverse::rest::client {

namespace {

// Open orders come 20 a page unless told: every page is followed. Orders
// go in whole contracts of the qtyStep, on the one-way position, the
// caller's time in force and the extra parameters as JSON values.
constexpr v5::Market kMarket{.api = API::InverseV5,
                             .category = "inverse",
                             .exchange = ent::Exchange::BybitInverse,
                             .log_target = kLogTarget,
                             .default_recv_window = 15000,
                             .pages_open_orders = true,
                             .order_form = {.extras = v5::ExtraParamForm::Json,
                                            .one_way = true,
                                            .time_in_force_as_asked = true}};

} // namespace

const v5::Market& market() noexcept { return kMarket; }

boost::asio::awaitable<Result<models::GetFuturesSymbolResult>> get_symbol_info(
    std::string_view base_url, const v5::RestClient& rest_client, std::optional<ent::CurrencyPair> symbol,
    std::optional<ent::order::ExtraParams> extra_params) {
    return v5::get_futures_symbol_info(kMarket, base_url, rest_client, std::move(symbol), std::move(extra_params));
}

boost::asio::awaitable<Result<std::unique_ptr<Client>>> Client::create(RestConfig config, RequestLimits limits) {
    return v5::create_futures_client<Client>(kMarket, std::move(config), limits);
}

// POST /v5/order/create: a stop goes as a conditional order, orderType Market
// or Limit with its triggerPrice and triggerDirection, as on linear.
// https://bybit-exchange.github.io/docs/v5/order/create-order
boost::asio::awaitable<Result<ent::order::UnifiedOrder<models::CreateOrderResult>>> Client::place_order(
    ent::order::OrderRequest request) const {
    return v5::place_contract_order(kMarket, base_url_, rest_client_, symbol_info_, std::move(request));
}

// GET /v5/market/kline
boost::asio::awaitable<Result<std::vector<ent::market::UnifiedCandle>>> Client::kline(
    ent::CurrencyPair pair, ent::market::Interval interval, std::optional<vx_core::utils::time::UtcDateTime> start,
    std::optional<vx_core::utils::time::UtcDateTime> end, std::optional<std::uint32_t> count) const {
    return v5::kline(kMarket, base_url_, rest_client_, unified_symbol_info_, std::move(pair), interval, start, end,
                     count);
}

boost::asio::awaitable<Result<ent::order::UnifiedOrder<models::ReplaceOrderResult>>> Client::replace_order(
    ent::order::ReplaceOrderRequest /*request*/) const {
    co_return std::unexpected(v5::unsupported(kMarket.exchange, "replace_order"));
}

} // namespace vx_exchanges::bybit::inverse::rest::client

template class vx_exchanges::kit::UnifiedRestAdapter<vx_exchanges::bybit::inverse::rest::client::Client>;
template class vx_exchanges::bybit::v5::MarketClient<vx_exchanges::bybit::inverse::rest::client::Client, vx_exchanges::bybit::models::GetFuturesSymbolData>;
