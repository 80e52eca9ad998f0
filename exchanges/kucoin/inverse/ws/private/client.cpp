#include "kucoin/inverse/ws/private/client.hpp"

#include "kucoin/common/ws/private_client_impl.hpp"

template class vx_exchanges::kucoin::ws::PrivateClient<vx_exchanges::kucoin::inverse::ws::private_::client::Market>;
