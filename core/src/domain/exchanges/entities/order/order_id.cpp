#include "vx_core/domain/exchanges/entities/order/order_id.hpp"

#include <openssl/rand.h>

#include <array>
#include <cstdint>

#include <boost/uuid/uuid_io.hpp>

#include "vx_core/utils/debug_text.hpp"
#include "vx_core/utils/time/clock.hpp"

namespace vx_core::domain::exchanges::entities::order {

namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kStampLength = 8;
constexpr std::size_t kRandomLength = 7;
constexpr std::string_view kGateIoPrefix = "t-";

std::string bot_stamp(const boost::uuids::uuid& bot_id) {
    const std::string text = boost::uuids::to_string(bot_id);
    return text.substr(text.size() - kStampLength);
}

// Draws from OpenSSL's DRBG, which keeps one generator per thread. Bytes of
// 248 and above are dropped so that each of the 62 characters is equally likely.
std::string random_alphanumerics(std::size_t count) {
    std::string out;
    out.reserve(count);
    std::array<unsigned char, 32> buffer{};
    while (out.size() < count) {
        if (RAND_bytes(buffer.data(), static_cast<int>(buffer.size())) != 1) {
            // The DRBG only fails when the system has no entropy source at all.
            std::abort();
        }
        for (const unsigned char b : buffer) {
            if (b >= 248)
                continue;
            out += kAlphabet[b % kAlphabet.size()];
            if (out.size() == count)
                break;
        }
    }
    return out;
}

} // namespace

ClientOrderId ClientOrderId::construct(const boost::uuids::uuid& bot_id, Exchange exchange) {
    ClientOrderIdBuilder builder;
    // Every Gate.io market refuses a client order id without the prefix.
    if (exchange == Exchange::GateIoSpot || exchange == Exchange::GateIoSpotMargin ||
        exchange == Exchange::GateIoLinear || exchange == Exchange::GateIoInverse || exchange == Exchange::GateIoOption)
        builder.prefix(kGateIoPrefix);
    builder.bot_stamp(bot_stamp(bot_id))
        .timestamp(std::to_string(utils::time::get_current_milliseconds()))
        .random(random_alphanumerics(kRandomLength));
    return builder.build();
}

bool ClientOrderId::verify_bot_id(std::string_view client_order_id, const boost::uuids::uuid& bot_id) {
    if (client_order_id.starts_with(kGateIoPrefix))
        client_order_id.remove_prefix(kGateIoPrefix.size());
    if (client_order_id.size() < kStampLength)
        return false;
    return client_order_id.substr(0, kStampLength) == bot_stamp(bot_id);
}

ClientOrderIdBuilder& ClientOrderIdBuilder::prefix(std::string_view text) {
    prefix_ = text;
    return *this;
}

ClientOrderIdBuilder& ClientOrderIdBuilder::bot_stamp(std::string_view text) {
    bot_stamp_ = text;
    return *this;
}

ClientOrderIdBuilder& ClientOrderIdBuilder::timestamp(std::string_view text) {
    timestamp_ = text;
    return *this;
}

ClientOrderIdBuilder& ClientOrderIdBuilder::random(std::string_view text) {
    random_ = text;
    return *this;
}

ClientOrderId ClientOrderIdBuilder::build() const {
    return ClientOrderId(prefix_ + bot_stamp_ + timestamp_ + random_);
}

std::string debug_string(const ExchangeOrderId& id) { return "ExchangeOrderId(" + utils::debug_text(id.value) + ")"; }

std::string debug_string(const ClientOrderId& id) { return "ClientOrderId(" + utils::debug_text(id.value) + ")"; }

std::string debug_string(const OrderId& id) {
    if (const auto* e = id.exchange_order_id())
        return "Exchange(" + debug_string(*e) + ")";
    return "Client(" + debug_string(*id.client_order_id()) + ")";
}

} // namespace vx_core::domain::exchanges::entities::order
