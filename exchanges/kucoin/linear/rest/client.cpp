#include "kucoin/linear/rest/client.hpp"

template class vx_exchanges::kit::UnifiedRestAdapter<vx_exchanges::kit::MarketClient<vx_exchanges::kucoin::rest::FuturesState, vx_exchanges::kucoin::linear::rest::client::Market>>;
template class vx_exchanges::kit::MarketClient<vx_exchanges::kucoin::rest::FuturesState, vx_exchanges::kucoin::linear::rest::client::Market>;

namespace vx_exchanges::kucoin::linear::rest::client {

namespace {
constexpr kucoin::rest::FuturesMarket kMarket{vx_core::domain::exchanges::entities::Exchange::KucoinLinear, API::LinearContract, kLogTarget,
                                              futures::models::SizeRule::BaseAsset, false, true};
} // namespace

const kucoin::rest::FuturesMarket& Market::market() noexcept { return kMarket; }

} // namespace vx_exchanges::kucoin::linear::rest::client
