#include "gateio/linear/ws/public/client.hpp"

#include "gateio/common/ws/public_client_impl.hpp"

template class vx_exchanges::gateio::ws::PublicClient<vx_exchanges::gateio::linear::ws::public_::client::Market>;
