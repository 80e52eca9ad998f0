#pragma once

#include <boost/json/value.hpp>

#include "vx_core/domain/exchanges/entities/order/unified_order.hpp"

namespace vx_core::domain::exchanges::rest_caller {

// An open order as the unified REST interface lists it, the venue's record kept as JSON.
using UnifiedGetOrder = entities::order::UnifiedOrder<boost::json::value>;

} // namespace vx_core::domain::exchanges::rest_caller
