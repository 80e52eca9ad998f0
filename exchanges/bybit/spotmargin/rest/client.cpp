#include "bybit/spotmargin/rest/client.hpp"

#include <utility>

namespace vx_exchanges::bybit::spotmargin::rest::client {

namespace {

constexpr v5::Market kMarket{.api = API::SpotV5,
                             .category = "spot",
                             .exchange = ent::Exchange::BybitSpotMargin,
                             .log_target = kLogTarget,
                             .default_recv_window = 5000,
                             .every_code_unknown = true,
                             .cancel_takes_order_filter = true,
                             .pages_open_orders = true,
                             .stops_apart = true};

} // namespace

const v5::Market& market() noexcept { return kMarket; }

boost::asio::awaitable<Result<models::GetSpotSymbolResult>> get_symbol_info(
    std::string_view base_url, const v5::RestClient& rest_client, std::optional<ent::CurrencyPair> symbol,
    std::optional<ent::order::ExtraParams> extra_params) {
    return v5::get_symbol_list<models::GetSpotSymbolResult>(kMarket, base_url, rest_client, std::move(symbol),
                                                            std::move(extra_params));
}

boost::asio::awaitable<Result<std::unique_ptr<Client>>> Client::create(RestConfig config, RequestLimits limits) {
    return spot::rest::client::create_spot_family<Client>(kMarket, std::move(config), limits);
}

} // namespace vx_exchanges::bybit::spotmargin::rest::client
