#include "kucoin/spotmargin/rest/client.hpp"

template class vx_exchanges::kit::UnifiedRestAdapter<vx_exchanges::kit::MarketClient<vx_exchanges::kucoin::rest::SpotState, vx_exchanges::kucoin::spotmargin::rest::client::Market>>;
template class vx_exchanges::kit::MarketClient<vx_exchanges::kucoin::rest::SpotState, vx_exchanges::kucoin::spotmargin::rest::client::Market>;

namespace vx_exchanges::kucoin::spotmargin::rest::client {

namespace {
constexpr kucoin::rest::SpotMarket kMarket{vx_core::domain::exchanges::entities::Exchange::KucoinSpotMargin, kLogTarget, true};
} // namespace

const kucoin::rest::SpotMarket& Market::market() noexcept { return kMarket; }

} // namespace vx_exchanges::kucoin::spotmargin::rest::client
