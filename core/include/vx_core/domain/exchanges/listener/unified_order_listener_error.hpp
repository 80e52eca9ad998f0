#pragma once

#include <ostream>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "vx_core/utils/error.hpp"
#include "vx_core/utils/text_form.hpp"

namespace vx_core::domain::exchanges::listener {

// The private order stream could not be opened or read.
struct UnifiedOrderListenerError {
    utils::Error error;

    explicit UnifiedOrderListenerError(utils::Error e) : error(std::move(e)) {}
};

// "Failed to acquire stream reader: {}"
std::string to_string(const UnifiedOrderListenerError& error);
std::string debug_string(const UnifiedOrderListenerError& error);

inline std::ostream& operator<<(std::ostream& os, const UnifiedOrderListenerError& error) {
    return os << to_string(error);
}

} // namespace vx_core::domain::exchanges::listener

template <>
struct fmt::formatter<vx_core::domain::exchanges::listener::UnifiedOrderListenerError>
    : vx_core::utils::DisplayDebugFormatter<vx_core::domain::exchanges::listener::UnifiedOrderListenerError> {};
