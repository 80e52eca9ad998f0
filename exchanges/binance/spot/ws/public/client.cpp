#include "binance/spot/ws/public/client.hpp"

#include "binance/common/ws/public_client_impl.hpp"

template class vx_exchanges::binance::ws::PublicClient<vx_exchanges::binance::spot::ws::public_::client::Market>;
