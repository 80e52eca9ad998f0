#pragma once

// The three ways to name an order: the venue's id, the client's id, or either.

#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include <boost/uuid/uuid.hpp>
#include <fmt/format.h>

#include "vx_core/domain/exchanges/entities/exchange.hpp"
#include "vx_core/utils/text_form.hpp"

namespace vx_core::domain::exchanges::entities::order {

struct ExchangeOrderId {
    std::string value;

    ExchangeOrderId() = default;
    explicit ExchangeOrderId(std::string v) : value(std::move(v)) {}

    const std::string& to_string() const noexcept { return value; }
    friend bool operator==(const ExchangeOrderId&, const ExchangeOrderId&) = default;
};

struct ClientOrderId {
    std::string value;

    ClientOrderId() = default;
    explicit ClientOrderId(std::string v) : value(std::move(v)) {}

    // A fresh id stamped with the bot: the last 8 characters of the bot's UUID
    // text, the current epoch milliseconds and 7 random alphanumerics. Gate.io
    // spot, linear and inverse want their client ids to start with "t-".
    static ClientOrderId construct(const boost::uuids::uuid& bot_id, Exchange exchange);

    // Whether the id carries the bot's stamp. A leading "t-" is skipped first,
    // so ids made for Gate.io verify like every other.
    static bool verify_bot_id(std::string_view client_order_id, const boost::uuids::uuid& bot_id);

    const std::string& to_string() const noexcept { return value; }
    friend bool operator==(const ClientOrderId&, const ClientOrderId&) = default;
};

// Joins the parts of a client order id in order, with nothing between them.
class ClientOrderIdBuilder {
public:
    ClientOrderIdBuilder& prefix(std::string_view text);
    ClientOrderIdBuilder& bot_stamp(std::string_view text);
    ClientOrderIdBuilder& timestamp(std::string_view text);
    ClientOrderIdBuilder& random(std::string_view text);
    ClientOrderId build() const;

private:
    std::string prefix_;
    std::string bot_stamp_;
    std::string timestamp_;
    std::string random_;
};

class OrderId {
public:
    OrderId(ExchangeOrderId id) : id_(std::move(id)) {} // NOLINT: conversion
    OrderId(ClientOrderId id) : id_(std::move(id)) {}   // NOLINT: conversion

    bool is_exchange() const noexcept { return id_.index() == 0; }
    bool is_client() const noexcept { return id_.index() == 1; }
    const ExchangeOrderId* exchange_order_id() const noexcept { return std::get_if<ExchangeOrderId>(&id_); }
    const ClientOrderId* client_order_id() const noexcept { return std::get_if<ClientOrderId>(&id_); }

    // The inner text of either id.
    const std::string& to_string() const noexcept {
        return is_exchange() ? std::get<0>(id_).value : std::get<1>(id_).value;
    }

    friend bool operator==(const OrderId&, const OrderId&) = default;

private:
    std::variant<ExchangeOrderId, ClientOrderId> id_;
};

inline const std::string& to_string(const ExchangeOrderId& id) noexcept { return id.value; }
inline const std::string& to_string(const ClientOrderId& id) noexcept { return id.value; }
inline const std::string& to_string(const OrderId& id) noexcept { return id.to_string(); }
// ExchangeOrderId("..."), ClientOrderId("..."), Exchange(ExchangeOrderId("...")), Client(ClientOrderId("..."))
std::string debug_string(const ExchangeOrderId& id);
std::string debug_string(const ClientOrderId& id);
std::string debug_string(const OrderId& id);

inline std::ostream& operator<<(std::ostream& os, const ExchangeOrderId& id) { return os << id.value; }
inline std::ostream& operator<<(std::ostream& os, const ClientOrderId& id) { return os << id.value; }
inline std::ostream& operator<<(std::ostream& os, const OrderId& id) { return os << id.to_string(); }

} // namespace vx_core::domain::exchanges::entities::order

template <>
struct fmt::formatter<vx_core::domain::exchanges::entities::order::ExchangeOrderId>
    : vx_core::utils::DisplayDebugFormatter<vx_core::domain::exchanges::entities::order::ExchangeOrderId> {};
template <>
struct fmt::formatter<vx_core::domain::exchanges::entities::order::ClientOrderId>
    : vx_core::utils::DisplayDebugFormatter<vx_core::domain::exchanges::entities::order::ClientOrderId> {};
template <>
struct fmt::formatter<vx_core::domain::exchanges::entities::order::OrderId>
    : vx_core::utils::DisplayDebugFormatter<vx_core::domain::exchanges::entities::order::OrderId> {};
