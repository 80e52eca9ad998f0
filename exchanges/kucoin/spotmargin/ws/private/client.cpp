#include "kucoin/spotmargin/ws/private/client.hpp"

#include "kucoin/common/ws/private_client_impl.hpp"

template class vx_exchanges::kucoin::ws::PrivateClient<vx_exchanges::kucoin::spotmargin::ws::private_::client::Market>;
