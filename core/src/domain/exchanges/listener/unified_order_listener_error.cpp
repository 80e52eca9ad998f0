/*
 * Renders a listener error as text, either with the wrapped error's plain message for users or
 * with its debug form inside StreamReader(...).
 */
#include "vx_core/domain/exchanges/listener/unified_order_listener_error.hpp"

namespace vx_core::domain::exchanges::listener {

std::string to_string(const UnifiedOrderListenerError& error) {
    return fmt::format("Failed to acquire stream reader: {}", error.error.message());
}

std::string debug_string(const UnifiedOrderListenerError& error) {
    return fmt::format("StreamReader({})", error.error.debug_string());
}

} // namespace vx_core::domain::exchanges::listener
