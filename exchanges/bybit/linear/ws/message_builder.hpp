#pragma once

// The private stream's message builder of the linear market: Bybit's one
// private builder (the same for every market).

#include "bybit/common/ws/message_builder.hpp"

namespace vx_exchanges::bybit::linear::ws::message_builder {

using MessageBuilderBybitV5 = bybit::ws::MessageBuilderBybitV5;

} // namespace vx_exchanges::bybit::linear::ws::message_builder
