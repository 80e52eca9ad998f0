#pragma once

// The error of reading or writing the management messages' JSON form. Its text
// never carries a field's value (only keys, kinds and type names), so that a
// malformed secret cannot leak through it.

#include <ostream>
#include <string>
#include <utility>

#include <fmt/format.h>

namespace vxapi_management {

class JsonError {
public:
    explicit JsonError(std::string message) : message_(std::move(message)) {}
    const std::string& message() const noexcept { return message_; }
    const std::string& to_string() const noexcept { return message_; }
    friend bool operator==(const JsonError&, const JsonError&) = default;

private:
    std::string message_;
};

inline std::ostream& operator<<(std::ostream& os, const JsonError& error) { return os << error.message(); }

} // namespace vxapi_management

template <>
struct fmt::formatter<vxapi_management::JsonError> : fmt::formatter<std::string_view> {
    template <typename Context>
    auto format(const vxapi_management::JsonError& error, Context& ctx) const {
        return fmt::formatter<std::string_view>::format(error.message(), ctx);
    }
};
