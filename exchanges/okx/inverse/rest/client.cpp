#include "okx/inverse/rest/client.hpp"

namespace vx_exchanges::okx::inverse::rest::client {

namespace {

namespace okx_rest = okx::rest;

constexpr okx_rest::Market kMarket{.api = API::InverseContract,
                                   .exchange = vx_core::domain::exchanges::entities::Exchange::OkxInverse,
                                   .log_target = kLogTarget,
                                   .inst_type = "SWAP",
                                   .instrument_id = &linear::rest::client::swap_instrument_id,
                                   .open_orders_report_reduce_only = false,
                                   .positions_refused_by_market_name = true,
                                   .contract_type = okx::ContractType::Inverse};

constexpr linear::rest::client::SwapRules kRules{.sizes = okx_rest::SizeRule::Inverse,
                                                 .linear_limits = false,
                                                 .validates_client_order_id = true,
                                                 .reduce_only_as_text = true,
                                                 .passes_margin_coin = true,
                                                 .reports_reduce_only = false,
                                                 .amends = false};

} // namespace

const okx_rest::Market& market() noexcept { return kMarket; }
const linear::rest::client::SwapRules& rules() noexcept { return kRules; }

boost::asio::awaitable<Result<std::unique_ptr<Client>>> Client::create(RestConfig config, RequestLimits limits) {
    return linear::rest::client::create_swap_family<Client>(kMarket, kRules.sizes, std::move(config), limits);
}

} // namespace vx_exchanges::okx::inverse::rest::client
