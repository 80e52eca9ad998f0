#include "vx_core/domain/exchanges/common/exchange_error.hpp"

#include <array>

#include "vx_core/log/log.hpp"
#include "vx_core/utils/duration_text.hpp"

namespace vx_core::domain::exchanges::common {

namespace {

constexpr std::array<std::string_view, 12> kErrorKindNames{
    "Unknown",           "Timeout",       "Send",           "RateLimit",      "OrderNotFound",      "OrderCompleted",
    "InsufficientFunds", "InvalidOrder",  "Authentication", "ParsingError",   "ServiceUnavailable", "UnviableParameter"};

std::string debug_code(std::optional<std::int64_t> code) {
    return code ? fmt::format("Some({})", *code) : std::string("None");
}

} // namespace

std::string_view to_string(ExchangeErrorKind kind) noexcept { return kErrorKindNames[static_cast<std::size_t>(kind)]; }

std::string debug_string(const ExchangeErrorType& type) {
    if (type.kind != ExchangeErrorKind::RateLimit)
        return std::string(to_string(type.kind));
    if (!type.retry_after)
        return "RateLimit(None)";
    return fmt::format("RateLimit(Some({}))", utils::debug_duration(*type.retry_after));
}

std::string to_string(const ExchangeError& error) {
    return fmt::format("Type: {} Message: {} Code {}", debug_string(error.error_type()), error.message(),
                       debug_code(error.code()));
}

std::string debug_string(const ExchangeError& error) {
    return fmt::format("ExchangeError {{ error_type: {}, message: \"{}\", code: {} }}",
                       debug_string(error.error_type()), log::escape_debug(error.message()),
                       debug_code(error.code()));
}

} // namespace vx_core::domain::exchanges::common
