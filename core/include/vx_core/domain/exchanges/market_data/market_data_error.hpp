#pragma once

// The failure of the unified market-data operations.

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "vx_core/domain/exchanges/entities/exchange.hpp"
#include "vx_core/domain/exchanges/rest_caller/unified_rest_client_error.hpp"
#include "vx_core/utils/error.hpp"
#include "vx_core/utils/text_form.hpp"

namespace vx_core::domain::exchanges::market_data {

class MarketDataError {
public:
    enum class Kind : std::uint8_t { StreamReader = 0, RestClient = 1, Unknown = 2 };

    // The venue stream could not be opened or read.
    static MarketDataError stream_reader(utils::Error error) {
        return MarketDataError(Kind::StreamReader, std::move(error));
    }
    MarketDataError(rest_caller::UnifiedRestClientError error) // NOLINT: conversion
        : kind_(Kind::RestClient), payload_(std::move(error)) {}
    // A plain message error, such as a refused ticker subscription.
    static MarketDataError unknown(utils::Error error) { return MarketDataError(Kind::Unknown, std::move(error)); }

    Kind kind() const noexcept { return kind_; }
    const utils::Error* error() const noexcept { return std::get_if<utils::Error>(&payload_); }
    const rest_caller::UnifiedRestClientError* rest_error() const noexcept {
        return std::get_if<rest_caller::UnifiedRestClientError>(&payload_);
    }

private:
    MarketDataError(Kind kind, utils::Error error) : kind_(kind), payload_(std::move(error)) {}

    Kind kind_;
    std::variant<utils::Error, rest_caller::UnifiedRestClientError> payload_;
};

std::string to_string(const MarketDataError& error);
std::string debug_string(const MarketDataError& error);

inline std::ostream& operator<<(std::ostream& os, const MarketDataError& error) { return os << to_string(error); }

// The answer of a venue without tickers: "Unified ticker is not supported in
// this exchange : {}" with the exchange's value name.
MarketDataError unsupported_ticker(entities::Exchange exchange);

} // namespace vx_core::domain::exchanges::market_data

template <>
struct fmt::formatter<vx_core::domain::exchanges::market_data::MarketDataError>
    : vx_core::utils::DisplayDebugFormatter<vx_core::domain::exchanges::market_data::MarketDataError> {};
