#include "vx_core/domain/exchanges/entities/order/order_id.hpp"

#include <openssl/rand.h>

#include <array>
#include <cstdint>

#include <boost/uuid/uuid.hpp>

#include "vx_core/utils/ascii.hpp"
#include "vx_core/utils/debug_text.hpp"
#include "vx_core/utils/forks.hpp"
#include "vx_core/utils/time/clock.hpp"

namespace vx_core::domain::exchanges::entities::order {

namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kStampLength = 8;
constexpr std::size_t kRandomLength = 7;
constexpr std::string_view kGateIoPrefix = "t-";

// The last kStampLength digits of the bot's uuid as its text writes them
// (lower-case hexadecimal of its last bytes), made without the text: every
// push of the account checks it.
std::array<char, kStampLength> bot_stamp(const boost::uuids::uuid& bot_id) {
    static_assert(kStampLength % 2 == 0 && kStampLength / 2 <= 6, "the stamp lies in the uuid's last group");
    std::array<char, kStampLength> stamp;
    vx_core::utils::write_hex(bot_id.data + (sizeof(bot_id.data) - kStampLength / 2), kStampLength / 2, stamp.data());
    return stamp;
}

std::string_view text_of(const std::array<char, kStampLength>& stamp) { return {stamp.data(), stamp.size()}; }

// Bytes from OpenSSL's DRBG (one generator per thread), drawn a few hundred
// at a time: a draw costs as much as a whole order id otherwise. Each byte is
// used once, and none drawn before a fork is used after it.
class RandomBytes {
public:
    unsigned char next() {
        const std::uint64_t forks = vx_core::utils::fork_generation();
        if (forks != forks_) {
            forks_ = forks;
            used_ = buffer_.size();
        }
        if (used_ == buffer_.size()) {
            if (RAND_bytes(buffer_.data(), static_cast<int>(buffer_.size())) != 1) {
                // The DRBG only fails when the system has no entropy source at all.
                std::abort();
            }
            used_ = 0;
        }
        const unsigned char b = buffer_[used_];
        buffer_[used_++] = 0;
        return b;
    }

private:
    std::array<unsigned char, 256> buffer_{};
    std::size_t used_ = buffer_.size();
    std::uint64_t forks_ = 0;
};

// Bytes of 248 and above are dropped so that each of the 62 characters is
// equally likely.
std::string random_alphanumerics(std::size_t count) {
    thread_local RandomBytes bytes;
    std::string out;
    out.reserve(count);
    while (out.size() < count) {
        const unsigned char b = bytes.next();
        if (b < 248)
            out += kAlphabet[b % kAlphabet.size()];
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
    builder.bot_stamp(text_of(bot_stamp(bot_id)))
        .timestamp(std::to_string(utils::time::get_current_milliseconds()))
        .random(random_alphanumerics(kRandomLength));
    return builder.build();
}

bool ClientOrderId::verify_bot_id(std::string_view client_order_id, const boost::uuids::uuid& bot_id) {
    if (client_order_id.starts_with(kGateIoPrefix))
        client_order_id.remove_prefix(kGateIoPrefix.size());
    if (client_order_id.size() < kStampLength)
        return false;
    return client_order_id.substr(0, kStampLength) == text_of(bot_stamp(bot_id));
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
