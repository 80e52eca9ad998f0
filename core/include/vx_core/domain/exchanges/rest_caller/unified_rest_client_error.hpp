#pragma once

// The failure of every unified REST operation: the venue call failed
// (Exchange, usually an ExchangeError inside the generic error), or the
// venue's answer could not be written back as JSON (SerDe).

#include <ostream>
#include <string>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "vx_core/domain/exchanges/common/exchange_error.hpp"
#include "vx_core/json/error.hpp"
#include "vx_core/utils/error.hpp"
#include "vx_core/utils/text_form.hpp"

namespace vx_core::domain::exchanges::rest_caller {

class UnifiedRestClientError {
public:
    enum class Kind : std::uint8_t { Exchange = 0, SerDe = 1 };

    UnifiedRestClientError(utils::Error error) : value_(std::move(error)) {}        // NOLINT: conversion
    UnifiedRestClientError(json::Error error) : value_(std::move(error)) {}         // NOLINT: conversion
    UnifiedRestClientError(common::ExchangeError error)                             // NOLINT: conversion
        : value_(common::into_error(std::move(error))) {}

    Kind kind() const noexcept { return value_.index() == 0 ? Kind::Exchange : Kind::SerDe; }
    const utils::Error* exchange() const noexcept { return std::get_if<utils::Error>(&value_); }
    const json::Error* serde() const noexcept { return std::get_if<json::Error>(&value_); }

    // The ExchangeError the venue call failed with, when that is what the generic error holds.
    const common::ExchangeError* exchange_error() const noexcept {
        const utils::Error* error = exchange();
        return error != nullptr ? error->downcast<common::ExchangeError>() : nullptr;
    }

private:
    std::variant<utils::Error, json::Error> value_;
};

std::string to_string(const UnifiedRestClientError& error);
std::string debug_string(const UnifiedRestClientError& error);

inline std::ostream& operator<<(std::ostream& os, const UnifiedRestClientError& error) {
    return os << to_string(error);
}

} // namespace vx_core::domain::exchanges::rest_caller

template <>
struct fmt::formatter<vx_core::domain::exchanges::rest_caller::UnifiedRestClientError>
    : vx_core::utils::DisplayDebugFormatter<vx_core::domain::exchanges::rest_caller::UnifiedRestClientError> {};
