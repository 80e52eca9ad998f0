#include "gateio/inverse/rest/client.hpp"

template class vx_exchanges::kit::UnifiedRestAdapter<vx_exchanges::kit::MarketClient<vx_exchanges::gateio::rest::FuturesState, vx_exchanges::gateio::inverse::rest::client::InverseMarket>>;
template class vx_exchanges::kit::MarketClient<vx_exchanges::gateio::rest::FuturesState, vx_exchanges::gateio::inverse::rest::client::InverseMarket>;

namespace vx_exchanges::gateio::inverse::rest::client {

namespace {
constexpr gateio::rest::FuturesMarket kMarket{vx_core::domain::exchanges::entities::Exchange::GateIoInverse, API::InverseContract, "btc",
                                              gateio::models::Settlement::Contracts, kLogTarget};
} // namespace

const gateio::rest::FuturesMarket& InverseMarket::market() noexcept { return kMarket; }

} // namespace vx_exchanges::gateio::inverse::rest::client
