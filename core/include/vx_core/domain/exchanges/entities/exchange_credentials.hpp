#pragma once

// Which exchange-market pair a connector serves, in which environment, and
// the keys it signs with. The secret and the passphrase never appear in any
// text this type produces, nor in the errors of its JSON reader; there is no
// accessor for them: the connector factories read them by matching the record.

#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "vx_core/domain/exchanges/entities/environment.hpp"
#include "vx_core/domain/exchanges/entities/exchange.hpp"
#include "vx_core/json/codec.hpp"
#include "vx_core/utils/text_form.hpp"

namespace vx_core::domain::exchanges::entities {

struct ApiCredentials {
    std::string api_key;
    std::string api_secret;
    Environment environment = Environment::Mainnet;
};

struct ApiCredentialsWithPassphrase {
    std::string api_key;
    std::string api_secret;
    std::string api_passphrase;
    Environment environment = Environment::Mainnet;
    // KuCoin's version of the key, as its API Management page shows it
    // ("2", "3"); empty when the stored secret names none.
    std::string api_key_version;
};

// Every OKX and KuCoin market signs with a passphrase as well.
bool needs_passphrase(Exchange exchange) noexcept;

class ExchangeCredentials {
public:
    using Record = std::variant<ApiCredentials, ApiCredentialsWithPassphrase>;

    // Keyless BinanceSpot on mainnet; readers fill a value in place.
    ExchangeCredentials() : exchange_(Exchange::BinanceSpot), record_(ApiCredentials{}) {}

    // The credential of `exchange` with the given texts, each absent one
    // empty; the passphrase is dropped for exchanges that take none.
    static ExchangeCredentials from_exchange_public(Exchange exchange, Environment environment,
                                                    std::optional<std::string> api_key,
                                                    std::optional<std::string> api_secret,
                                                    std::optional<std::string> api_passphrase);

    // The exchange is the credential's tag; it is stored nowhere else.
    Exchange exchange() const noexcept { return exchange_; }
    std::string api_key() const;
    Environment environment() const noexcept;

    // The record the tag selects: ApiCredentials, or ApiCredentialsWithPassphrase
    // for the nine OKX and KuCoin markets.
    const Record& record() const noexcept { return record_; }
    const ApiCredentials* api_credentials() const noexcept { return std::get_if<ApiCredentials>(&record_); }
    const ApiCredentialsWithPassphrase* api_credentials_with_passphrase() const noexcept {
        return std::get_if<ApiCredentialsWithPassphrase>(&record_);
    }

private:
    friend struct vx_core::json::Codec<ExchangeCredentials>;

    ExchangeCredentials(Exchange exchange, Record record) : exchange_(exchange), record_(std::move(record)) {}

    Exchange exchange_;
    Record record_;
};

// OkxSpot({ api_key: KEY, environment: mainnet })
std::string to_string(const ExchangeCredentials& credentials);
inline std::string debug_string(const ExchangeCredentials& credentials) { return to_string(credentials); }
// The records print the same way, without secret or passphrase.
std::string to_string(const ApiCredentials& record);
std::string to_string(const ApiCredentialsWithPassphrase& record);
inline std::string debug_string(const ApiCredentials& record) { return to_string(record); }
inline std::string debug_string(const ApiCredentialsWithPassphrase& record) { return to_string(record); }

inline std::ostream& operator<<(std::ostream& os, const ExchangeCredentials& c) { return os << to_string(c); }
inline std::ostream& operator<<(std::ostream& os, const ApiCredentials& c) { return os << to_string(c); }
inline std::ostream& operator<<(std::ostream& os, const ApiCredentialsWithPassphrase& c) { return os << to_string(c); }

} // namespace vx_core::domain::exchanges::entities

template <>
struct fmt::formatter<vx_core::domain::exchanges::entities::ExchangeCredentials>
    : vx_core::utils::DisplayDebugFormatter<vx_core::domain::exchanges::entities::ExchangeCredentials> {};
template <>
struct fmt::formatter<vx_core::domain::exchanges::entities::ApiCredentials>
    : vx_core::utils::DisplayDebugFormatter<vx_core::domain::exchanges::entities::ApiCredentials> {};
template <>
struct fmt::formatter<vx_core::domain::exchanges::entities::ApiCredentialsWithPassphrase>
    : vx_core::utils::DisplayDebugFormatter<vx_core::domain::exchanges::entities::ApiCredentialsWithPassphrase> {};

// JSON, read only: an object holding the tag "exchange" (any spelling the
// Exchange reader takes) and the keys of the record the tag selects, in any
// order. Errors name keys, never the values of the key texts.
template <>
struct vx_core::json::Codec<vx_core::domain::exchanges::entities::ExchangeCredentials> {
    static bool read(Reader& r, vx_core::domain::exchanges::entities::ExchangeCredentials& out);
};
