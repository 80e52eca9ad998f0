#include "gateio/linear/rest/client.hpp"

template class vx_exchanges::kit::UnifiedRestAdapter<vx_exchanges::kit::MarketClient<vx_exchanges::gateio::rest::FuturesState, vx_exchanges::gateio::linear::rest::client::LinearMarket>>;
template class vx_exchanges::kit::MarketClient<vx_exchanges::gateio::rest::FuturesState, vx_exchanges::gateio::linear::rest::client::LinearMarket>;

namespace vx_exchanges::gateio::linear::rest::client {

namespace {
constexpr gateio::rest::FuturesMarket kMarket{vx_core::domain::exchanges::entities::Exchange::GateIoLinear, API::LinearContract, "usdt",
                                              gateio::models::Settlement::Quanto, kLogTarget};
} // namespace

const gateio::rest::FuturesMarket& LinearMarket::market() noexcept { return kMarket; }

} // namespace vx_exchanges::gateio::linear::rest::client
