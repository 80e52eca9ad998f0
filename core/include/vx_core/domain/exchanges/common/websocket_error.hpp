#pragma once

// The failure of the connectors' stream operations.

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <variant>

#include <boost/system/error_code.hpp>
#include <fmt/format.h>

#include "vx_core/json/error.hpp"
#include "vx_core/utils/error.hpp"
#include "vx_core/utils/text_form.hpp"

namespace vx_core::domain::exchanges::common {

class WebsocketError {
public:
    enum class Kind : std::uint8_t {
        Websocket = 0,       // the transport failed
        WebsocketClient = 1, // the generic stream client failed
        SerDe = 2,
        InvalidMessage = 3,
        InvalidParams = 4,
        InitialBaseUrl = 5,
        Unknown = 6,
    };

    static WebsocketError websocket(boost::system::error_code error) {
        return WebsocketError(Kind::Websocket, std::move(error));
    }
    // Keeps the stream client's own error value; take it back with client_error()->downcast<E>().
    template <typename E>
    static WebsocketError websocket_client(E error) {
        return WebsocketError(Kind::WebsocketClient, utils::Error::from(std::move(error)));
    }
    static WebsocketError serde(json::Error error) { return WebsocketError(Kind::SerDe, std::move(error)); }
    static WebsocketError invalid_message() { return WebsocketError(Kind::InvalidMessage, std::monostate{}); }
    static WebsocketError invalid_params(std::string text) {
        return WebsocketError(Kind::InvalidParams, std::move(text));
    }
    static WebsocketError initial_base_url(std::string text) {
        return WebsocketError(Kind::InitialBaseUrl, std::move(text));
    }
    static WebsocketError unknown(utils::Error error) { return WebsocketError(Kind::Unknown, std::move(error)); }

    // A generic error becomes the Unknown case; a JSON error the SerDe case.
    WebsocketError(utils::Error error) : WebsocketError(Kind::Unknown, std::move(error)) {} // NOLINT: conversion
    WebsocketError(json::Error error) : WebsocketError(Kind::SerDe, std::move(error)) {}    // NOLINT: conversion

    Kind kind() const noexcept { return kind_; }

    const boost::system::error_code* transport_error() const noexcept {
        return std::get_if<boost::system::error_code>(&payload_);
    }
    // The wrapped stream-client error (WebsocketClient) or generic error (Unknown).
    const utils::Error* error() const noexcept { return std::get_if<utils::Error>(&payload_); }
    const json::Error* json_error() const noexcept { return std::get_if<json::Error>(&payload_); }
    // InvalidParams and InitialBaseUrl.
    const std::string* text() const noexcept { return std::get_if<std::string>(&payload_); }

private:
    using Payload = std::variant<std::monostate, boost::system::error_code, utils::Error, json::Error, std::string>;

    WebsocketError(Kind kind, Payload payload) : kind_(kind), payload_(std::move(payload)) {}

    Kind kind_;
    Payload payload_;
};

std::string to_string(const WebsocketError& error);
// The case name with its payload as a one-field tuple; InvalidMessage alone.
std::string debug_string(const WebsocketError& error);

inline std::ostream& operator<<(std::ostream& os, const WebsocketError& error) { return os << to_string(error); }

} // namespace vx_core::domain::exchanges::common

template <>
struct fmt::formatter<vx_core::domain::exchanges::common::WebsocketError>
    : vx_core::utils::DisplayDebugFormatter<vx_core::domain::exchanges::common::WebsocketError> {};
