#include "bybit/linear/rest/client.hpp"

#include <utility>

#include <fmt/format.h>

#include "bybit/common/models/response.hpp"
#include "kit/text_params.hpp"
#include "vx_core/log/log.hpp"
#include "vx_core/utils/debug_text.hpp"
#include "vx_core/utils/precision/precision.hpp"

namespace vx_exchanges::bybit::linear::rest::client {

namespace {

using models::Response;
using vx_core::utils::Error;
using Kind = ent::order::OrderType::Kind;

// Bybit's linear contracts settle in USDT or USDC.
constexpr std::string_view kSettleCoins[] = {"USDT", "USDC"};

constexpr v5::Market kMarket{.api = API::LinearV5,
                             .category = "linear",
                             .exchange = ent::Exchange::BybitLinear,
                             .log_target = kLogTarget,
                             .default_recv_window = 15000,
                             .pages_open_orders = true,
                             .settle_coins = kSettleCoins};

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
    return v5::place_contract_order(kMarket, base_url_, rest_client_, symbol_info_, std::move(request));
}

// POST /v5/order/amend
boost::asio::awaitable<Result<ent::order::UnifiedOrder<models::ReplaceOrderResult>>> Client::replace_order(
    ent::order::ReplaceOrderRequest request) const {
    const auto instrument = v5::checked_instrument(symbol_info_, request.currency_pair, request.quantity);
    if (!instrument)
        co_return std::unexpected(std::move(instrument.error()));
    co_return co_await v5::amend_order(kMarket, base_url_, rest_client_, std::move(request),
                                       (*instrument)->lot_size_filter.qty_step, false);
}

// GET /v5/market/kline
boost::asio::awaitable<Result<std::vector<ent::market::UnifiedCandle>>> Client::kline(
    ent::CurrencyPair pair, ent::market::Interval interval, std::optional<vx_core::utils::time::UtcDateTime> start,
    std::optional<vx_core::utils::time::UtcDateTime> end, std::optional<std::uint32_t> count) const {
    return v5::kline(kMarket, base_url_, rest_client_, unified_symbol_info_, std::move(pair), interval, start, end,
                     count);
}

} // namespace vx_exchanges::bybit::linear::rest::client

template class vx_exchanges::kit::UnifiedRestAdapter<vx_exchanges::bybit::linear::rest::client::Client>;
template class vx_exchanges::bybit::v5::MarketClient<vx_exchanges::bybit::linear::rest::client::Client, vx_exchanges::bybit::models::GetFuturesSymbolData>;
