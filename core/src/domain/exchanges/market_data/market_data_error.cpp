/*
 * Turns market data errors into text and builds the error for an exchange without a unified
 * ticker. Both renderers switch on the error's kind, which also decides the accessor they
 * dereference: rest_error() for RestClient and error() for the two other kinds. The pointers are
 * not tested, so kind and content must agree.
 */
#include "vx_core/domain/exchanges/market_data/market_data_error.hpp"

namespace vx_core::domain::exchanges::market_data {

std::string to_string(const MarketDataError& error) {
    switch (error.kind()) {
    case MarketDataError::Kind::StreamReader:
        return fmt::format("Failed to acquire stream reader: {}", error.error()->message());
    case MarketDataError::Kind::RestClient:
        return fmt::format("Failed to interact with rest client: {}", to_string(*error.rest_error()));
    case MarketDataError::Kind::Unknown: return fmt::format("Unknown error: {}", error.error()->message());
    }
    // Reached only when kind() matches none of the cases, as each of them returns.
    return "Unknown error";
}

std::string debug_string(const MarketDataError& error) {
    switch (error.kind()) {
    case MarketDataError::Kind::StreamReader: return fmt::format("StreamReader({})", error.error()->debug_string());
    case MarketDataError::Kind::RestClient:
        return fmt::format("RestClient({})", rest_caller::debug_string(*error.rest_error()));
    case MarketDataError::Kind::Unknown: return fmt::format("Unknown({})", error.error()->debug_string());
    }
    return "Unknown";
}

MarketDataError unsupported_ticker(entities::Exchange exchange) {
    return MarketDataError::unknown(
        utils::Error(fmt::format("Unified ticker is not supported in this exchange : {}", debug_string(exchange))));
}

} // namespace vx_core::domain::exchanges::market_data
