#include "gateio/spot/rest/client.hpp"

template class vx_exchanges::kit::UnifiedRestAdapter<vx_exchanges::kit::MarketClient<vx_exchanges::gateio::rest::SpotState, vx_exchanges::gateio::spot::rest::client::SpotMarket>>;
template class vx_exchanges::kit::MarketClient<vx_exchanges::gateio::rest::SpotState, vx_exchanges::gateio::spot::rest::client::SpotMarket>;

namespace vx_exchanges::gateio::spot::rest::client {

namespace {
constexpr gateio::rest::SpotMarket kMarket{vx_core::domain::exchanges::entities::Exchange::GateIoSpot, kLogTarget,
                                           false, true};
} // namespace

const gateio::rest::SpotMarket& SpotMarket::market() noexcept { return kMarket; }

} // namespace vx_exchanges::gateio::spot::rest::client
