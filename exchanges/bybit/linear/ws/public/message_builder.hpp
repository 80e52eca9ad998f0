#pragma once

// The message builder of Bybit's public linear stream ("/v5/public/linear"):
// the Bybit public builder, under the linear market's own name.

#include <string>
#include <utility>

#include "bybit/common/ws/message_builder.hpp"

namespace vx_exchanges::bybit::linear::ws::public_::message_builder {

class MessageBuilderBybitLinearPublic : public bybit::ws::PublicMessageBuilder {
public:
    explicit MessageBuilderBybitLinearPublic(std::string url) : PublicMessageBuilder(std::move(url)) {}
};

} // namespace vx_exchanges::bybit::linear::ws::public_::message_builder
