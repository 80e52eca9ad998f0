#include "bybit/inverse/ws/public/client.hpp"

#include "bybit/common/ws/public_client_impl.hpp"

template class vx_exchanges::bybit::ws::PublicClient<vx_exchanges::bybit::inverse::ws::public_::client::Market>;
