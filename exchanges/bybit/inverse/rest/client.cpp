#include "bybit/inverse/rest/client.hpp"

#include <utility>

#include <fmt/format.h>

#include "bybit/common/models/response.hpp"
#include "kit/text_params.hpp"
#include "vx_core/utils/debug_text.hpp"

namespace vx_exchanges::bybit::inverse::rest::client {

namespace {

using models::Response;
using vx_core::utils::Error;
using Kind = ent::order::OrderType::Kind;

// Open orders come 20 a page unless told: every page is followed.
constexpr v5::Market kMarket{.api = API::InverseV5,
                             .category = "inverse",
                             .exchange = ent::Exchange::BybitInverse,
                             .log_target = kLogTarget,
                             .default_recv_window = 15000,
                             .pages_open_orders = true};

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

// POST /v5/order/create
boost::asio::awaitable<Result<ent::order::UnifiedOrder<models::CreateOrderResult>>> Client::place_order(
    ent::order::OrderRequest request) const {
    const std::string symbol = request.currency_pair.symbol();
    kit::Body body{{"symbol", boost::json::string(symbol)}};
    const auto instrument = v5::checked_instrument(symbol_info_, request.currency_pair, request.quantity);
    if (!instrument)
        co_return std::unexpected(std::move(instrument.error()));
    // Contracts of one USD in Bybit's steps (qtyStep 1 on BTCUSD): 150.7 goes as 150.
    body["qty"] = boost::json::string(v5::cut_quantity(request.quantity, (*instrument)->lot_size_filter.qty_step));
    body["reduceOnly"] = request.reduce_only;
    body["positionIdx"] = 0;
    body["timeInForce"] = boost::json::string(
        ent::order::to_string(request.post_only ? ent::order::TimeInForce::PostOnly : request.time_in_force));
    if (request.order_type.kind() == Kind::Limit)
        body["price"] = boost::json::string(v5::number_text(request.price));
    body["side"] = boost::json::string(ent::order::to_exchange_format(request.side, kMarket.exchange));
    body["orderType"] = boost::json::string(ent::order::to_string(request.order_type));
    body["category"] = boost::json::string(kMarket.category);
    if (request.client_order_id)
        body["orderLinkId"] = boost::json::string(request.client_order_id->value);
    if (request.extra_params) {
        if (auto applied = v5::apply_extra_params(body, *request.extra_params, v5::ExtraParamForm::Json); !applied)
            co_return std::unexpected(std::move(applied.error()));
    }
    co_return co_await v5::send_order(kMarket, base_url_, rest_client_, std::move(body), std::move(request));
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
