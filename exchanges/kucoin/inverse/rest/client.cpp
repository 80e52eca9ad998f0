#include "kucoin/inverse/rest/client.hpp"

template class vx_exchanges::kit::UnifiedRestAdapter<vx_exchanges::kit::MarketClient<vx_exchanges::kucoin::rest::FuturesState, vx_exchanges::kucoin::inverse::rest::client::Market>>;
template class vx_exchanges::kit::MarketClient<vx_exchanges::kucoin::rest::FuturesState, vx_exchanges::kucoin::inverse::rest::client::Market>;

namespace vx_exchanges::kucoin::inverse::rest::client {

namespace {
constexpr kucoin::rest::FuturesMarket kMarket{vx_core::domain::exchanges::entities::Exchange::KucoinInverse, API::InverseContract, kLogTarget,
                                              futures::models::SizeRule::Contracts, true, false};
} // namespace

const kucoin::rest::FuturesMarket& Market::market() noexcept { return kMarket; }

} // namespace vx_exchanges::kucoin::inverse::rest::client
