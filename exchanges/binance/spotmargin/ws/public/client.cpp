#include "binance/spotmargin/ws/public/client.hpp"

#include "binance/common/ws/public_client_impl.hpp"

template class vx_exchanges::binance::ws::PublicClient<vx_exchanges::binance::spotmargin::ws::public_::client::Market>;
