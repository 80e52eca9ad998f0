#include "okx/linear/ws/public/client.hpp"

#include "okx/common/ws/public_client_impl.hpp"

template class vx_exchanges::okx::ws::PublicClient<vx_exchanges::okx::linear::ws::public_::client::Market>;
