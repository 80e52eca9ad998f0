#include "bybit/spotmargin/ws/public/client.hpp"

#include "bybit/common/ws/public_client_impl.hpp"

template class vx_exchanges::bybit::ws::PublicClient<vx_exchanges::bybit::spotmargin::ws::public_::client::Market>;
