#include "bybit/option/rest/client.hpp"

#include <utility>

namespace vx_exchanges::bybit::option::rest::client {

namespace {

constexpr v5::Market kMarket{.api = API::OptionV5,
                             .category = "option",
                             .exchange = ent::Exchange::BybitOption,
                             .log_target = kLogTarget,
                             .default_recv_window = 15000,
                             .spell = &option_symbol,
                             .pages_open_orders = true};

// The instrument of the option the request names, its quantity checked;
// an unknown option is named by its pair form (base, date-strike-type).
template <typename Request>
Result<const models::GetOptionSymbolData*> checked_option(
    const std::unordered_map<std::string, models::GetOptionSymbolData>& symbol_info, const Request& request) {
    const ent::CurrencyPair option = models::option_pair(request.currency_pair, request.extra_params);
    return v5::checked_instrument(symbol_info, option.symbol_by_exchange(ent::Exchange::BybitOption), option,
                                  request.quantity);
}

} // namespace

std::string option_symbol(const ent::CurrencyPair& pair, const std::optional<ent::order::ExtraParams>& params) {
    return models::option_pair(pair, params).symbol_by_exchange(ent::Exchange::BybitOption);
}

const v5::Market& market() noexcept { return kMarket; }

boost::asio::awaitable<Result<models::GetOptionSymbolResult>> get_symbol_info(
    std::string_view base_url, const v5::RestClient& rest_client, std::optional<ent::CurrencyPair> symbol,
    std::optional<ent::order::ExtraParams> extra_params) {
    return v5::get_symbol_list<models::GetOptionSymbolResult>(kMarket, base_url, rest_client, std::move(symbol),
                                                              std::move(extra_params));
}

boost::asio::awaitable<Result<std::unique_ptr<Client>>> Client::create(RestConfig config, RequestLimits limits) {
    return v5::create_client<Client, models::GetOptionSymbolResult>(
        kMarket, std::move(config), limits,
        [](std::string_view base, const v5::RestClient& rest) {
            return client::get_symbol_info(base, rest, std::nullopt, std::nullopt);
        },
        [](const models::GetOptionSymbolData& data) { return data.symbol; });
}

// POST /v5/order/create
boost::asio::awaitable<Result<ent::order::UnifiedOrder<models::CreateOrderResult>>> Client::place_order(
    ent::order::OrderRequest request) const {
    const auto instrument = checked_option(symbol_info_, request);
    if (!instrument)
        co_return std::unexpected(std::move(instrument.error()));
    kit::Body body = v5::derivative_order_body(kMarket, request, (*instrument)->symbol,
                                               (*instrument)->lot_size_filter.qty_step);
    // Options take every type by its plain name; triggers are not sent.
    body["orderType"] = boost::json::string(ent::order::to_exchange_format(request.order_type, kMarket.exchange));
    if (request.extra_params) {
        if (auto applied = v5::apply_extra_params(body, *request.extra_params, v5::ExtraParamForm::Texts); !applied)
            co_return std::unexpected(std::move(applied.error()));
    }
    co_return co_await v5::send_order(kMarket, base_url_, rest_client_, std::move(body), std::move(request));
}

// POST /v5/order/amend
boost::asio::awaitable<Result<ent::order::UnifiedOrder<models::ReplaceOrderResult>>> Client::replace_order(
    ent::order::ReplaceOrderRequest request) const {
    const auto instrument = checked_option(symbol_info_, request);
    if (!instrument)
        co_return std::unexpected(std::move(instrument.error()));
    co_return co_await v5::amend_order(kMarket, base_url_, rest_client_, std::move(request),
                                       (*instrument)->lot_size_filter.qty_step, true);
}

} // namespace vx_exchanges::bybit::option::rest::client

template class vx_exchanges::kit::UnifiedRestAdapter<vx_exchanges::bybit::option::rest::client::Client>;
template class vx_exchanges::bybit::v5::MarketClient<vx_exchanges::bybit::option::rest::client::Client, vx_exchanges::bybit::models::GetOptionSymbolData>;
