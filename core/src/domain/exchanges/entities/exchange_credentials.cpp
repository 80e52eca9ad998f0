#include "vx_core/domain/exchanges/entities/exchange_credentials.hpp"

#include "vx_core/json/detail/messages.hpp"
#include "vx_core/json/record.hpp"

namespace vx_core::domain::exchanges::entities {

namespace {

// The key texts are read with a reader of their own: the JSON layer's type
// errors quote the value met ("invalid type: integer `5`"), and a credential
// value must never reach an error text.
template <typename Key>
struct KeyText {
    static bool read(json::Reader& r, std::string& out) {
        if (r.peek_ws() == '"')
            return r.read_string(out);
        if (!r.skip())
            return false;
        return r.fail(fmt::format("invalid type for `{}`: expected a string", Key::name));
    }
};

struct ApiKeyName {
    static constexpr std::string_view name = "api_key";
};
struct ApiSecretName {
    static constexpr std::string_view name = "api_secret";
};
struct ApiPassphraseName {
    static constexpr std::string_view name = "api_passphrase";
};

} // namespace

constexpr auto json_record(json::For<ApiCredentials>) {
    return json::record("ApiCredentials",
                        json::field("api_key", &ApiCredentials::api_key).read_with<KeyText<ApiKeyName>>(),
                        json::field("api_secret", &ApiCredentials::api_secret).read_with<KeyText<ApiSecretName>>(),
                        json::field("environment", &ApiCredentials::environment))
        .object_only();
}

constexpr auto json_record(json::For<ApiCredentialsWithPassphrase>) {
    using P = ApiCredentialsWithPassphrase;
    return json::record("ApiCredentialsWithPassphrase",
                        json::field("api_key", &P::api_key).read_with<KeyText<ApiKeyName>>(),
                        json::field("api_secret", &P::api_secret).read_with<KeyText<ApiSecretName>>(),
                        json::field("api_passphrase", &P::api_passphrase).read_with<KeyText<ApiPassphraseName>>(),
                        json::field("environment", &P::environment),
                        json::field("api_key_version", &P::api_key_version).or_default())
        .object_only();
}

bool needs_passphrase(Exchange exchange) noexcept {
    switch (exchange) {
    case Exchange::OkxSpot:
    case Exchange::OkxLinear:
    case Exchange::OkxInverse:
    case Exchange::OkxOption:
    case Exchange::OkxSpotMargin:
    case Exchange::KucoinSpot:
    case Exchange::KucoinLinear:
    case Exchange::KucoinInverse:
    case Exchange::KucoinSpotMargin: return true;
    default: return false;
    }
}

ExchangeCredentials ExchangeCredentials::from_exchange_public(Exchange exchange, Environment environment,
                                                              std::optional<std::string> api_key,
                                                              std::optional<std::string> api_secret,
                                                              std::optional<std::string> api_passphrase) {
    std::string key = api_key ? std::move(*api_key) : std::string();
    std::string secret = api_secret ? std::move(*api_secret) : std::string();
    if (needs_passphrase(exchange)) {
        return ExchangeCredentials(
            exchange, ApiCredentialsWithPassphrase{std::move(key), std::move(secret),
                                                   api_passphrase ? std::move(*api_passphrase) : std::string(),
                                                   environment, std::string()});
    }
    return ExchangeCredentials(exchange, ApiCredentials{std::move(key), std::move(secret), environment});
}

std::string ExchangeCredentials::api_key() const {
    return std::visit([](const auto& record) { return record.api_key; }, record_);
}

Environment ExchangeCredentials::environment() const noexcept {
    return std::visit([](const auto& record) { return record.environment; }, record_);
}

namespace {
// Texts of credentials end up in logs: a key shows only whether it is set.
std::string_view key_text(const std::string& key) noexcept { return key.empty() ? "" : "<hidden>"; }
} // namespace

std::string to_string(const ApiCredentials& record) {
    return fmt::format("{{ api_key: {}, environment: {} }}", key_text(record.api_key), to_string(record.environment));
}

std::string to_string(const ApiCredentialsWithPassphrase& record) {
    return fmt::format("{{ api_key: {}, environment: {} }}", key_text(record.api_key), to_string(record.environment));
}

std::string to_string(const ExchangeCredentials& credentials) {
    const std::string record =
        std::visit([](const auto& r) { return to_string(r); }, credentials.record());
    return fmt::format("{}({})", debug_string(credentials.exchange()), record);
}

} // namespace vx_core::domain::exchanges::entities

namespace vx_core::json {

using domain::exchanges::entities::ApiCredentials;
using domain::exchanges::entities::ApiCredentialsWithPassphrase;
using domain::exchanges::entities::Exchange;
using domain::exchanges::entities::ExchangeCredentials;

namespace {

template <typename Rec>
bool read_record(Reader& r, std::string_view raw, Rec& out) {
    Reader sub(raw);
    sub.ignore_key_once("exchange");
    if (!Codec<Rec>::read(sub, out))
        return r.adopt_error_unpositioned(sub);
    return true;
}

} // namespace

// As an internally tagged value: find the tag first, wherever it stands, then
// read the whole object again as the record the tag selects.
bool Codec<ExchangeCredentials>::read(Reader& r, ExchangeCredentials& out) {
    using namespace domain::exchanges::entities;
    const int c = r.peek_ws();
    if (c != '{')
        return r.unexpected(c, "internally tagged enum ExchangeCredentials");
    const std::size_t begin = r.offset();
    if (!r.enter())
        return false;
    std::optional<Exchange> exchange;
    const bool ok = [&] {
        bool first = true;
        for (;;) {
            bool more = false;
            std::string_view key;
            if (!r.next_key(first, more, key))
                return false;
            if (!more)
                break;
            if (key == "exchange") {
                if (exchange)
                    return r.fail(detail::duplicate_field("exchange"));
                std::string_view name;
                if (!r.colon() || !r.read_str(name, "variant identifier"))
                    return false;
                exchange = exchange_from_name(name);
                if (!exchange)
                    return r.fail_here(detail::unknown_variant(name, exchange_variant_names()));
            } else {
                std::string_view value;
                if (!r.colon() || !r.capture(value))
                    return false;
            }
        }
        return exchange.has_value() || r.fail(detail::missing_field("exchange"));
    }();
    if (!r.leave_object(ok))
        return false;
    const std::string_view raw = r.text().substr(begin, r.offset() - begin);
    if (needs_passphrase(*exchange)) {
        ApiCredentialsWithPassphrase record;
        if (!read_record(r, raw, record))
            return false;
        out = ExchangeCredentials(*exchange, std::move(record));
    } else {
        ApiCredentials record;
        if (!read_record(r, raw, record))
            return false;
        out = ExchangeCredentials(*exchange, std::move(record));
    }
    return true;
}

} // namespace vx_core::json
