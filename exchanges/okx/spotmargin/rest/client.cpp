#include "okx/spotmargin/rest/client.hpp"

namespace vx_exchanges::okx::spotmargin::rest::client {

namespace {

constexpr okx::rest::Market kMarket{.api = API::Spot,
                                    .exchange = vx_core::domain::exchanges::entities::Exchange::OkxSpotMargin,
                                    .log_target = kLogTarget,
                                    .inst_type = "SPOT",
                                    .margin_inst_type = "MARGIN"};

} // namespace

const okx::rest::Market& market() noexcept { return kMarket; }

boost::asio::awaitable<Result<std::unique_ptr<Client>>> Client::create(RestConfig config, RequestLimits limits) {
    return spot::rest::client::create_spot_family<Client>(kMarket, std::move(config), limits);
}

} // namespace vx_exchanges::okx::spotmargin::rest::client
