#include "gateio/spotmargin/rest/client.hpp"

template class vx_exchanges::kit::UnifiedRestAdapter<vx_exchanges::kit::MarketClient<vx_exchanges::gateio::rest::SpotState, vx_exchanges::gateio::spotmargin::rest::client::SpotMarginMarket>>;
template class vx_exchanges::kit::MarketClient<vx_exchanges::gateio::rest::SpotState, vx_exchanges::gateio::spotmargin::rest::client::SpotMarginMarket>;

namespace vx_exchanges::gateio::spotmargin::rest::client {

namespace {
constexpr gateio::rest::SpotMarket kMarket{vx_core::domain::exchanges::entities::Exchange::GateIoSpotMargin,
                                           kLogTarget, true, false};
} // namespace

const gateio::rest::SpotMarket& SpotMarginMarket::market() noexcept { return kMarket; }

} // namespace vx_exchanges::gateio::spotmargin::rest::client
