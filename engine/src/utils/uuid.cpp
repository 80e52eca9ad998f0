#include "zorvane/utils/uuid.hpp"

#include <openssl/rand.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <boost/uuid/uuid_io.hpp>

#include "vx_core/utils/forks.hpp"

namespace zorvane::utils {

namespace {

// Ids need to be unique, not secret: a per-thread xoshiro256** seeded from
// OpenSSL is some twenty times cheaper than a RAND_bytes call, which matters
// at one request id per backtest candle. Seeded again in a forked child, which
// would otherwise repeat the parent's ids.
struct Generator {
    std::uint64_t s[4];
    std::uint64_t forks = 0;

    Generator() { seed(); }

    void seed() {
        forks = vx_core::utils::fork_generation();
        if (RAND_bytes(reinterpret_cast<unsigned char*>(s), sizeof s) != 1)
            std::abort(); // no entropy source at all
        if ((s[0] | s[1] | s[2] | s[3]) == 0)
            s[0] = 1;
    }

    static std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

    std::uint64_t next() {
        if (vx_core::utils::fork_generation() != forks)
            seed();
        const std::uint64_t result = rotl(s[1] * 5, 7) * 9;
        const std::uint64_t t = s[1] << 17;
        s[2] ^= s[0];
        s[3] ^= s[1];
        s[1] ^= s[2];
        s[0] ^= s[3];
        s[2] ^= t;
        s[3] = rotl(s[3], 45);
        return result;
    }
};

} // namespace

boost::uuids::uuid new_uuid_v4() {
    thread_local Generator generator;
    boost::uuids::uuid id{};
    const std::uint64_t halves[2] = {generator.next(), generator.next()};
    std::memcpy(id.data, halves, sizeof halves);
    id.data[6] = static_cast<std::uint8_t>((id.data[6] & 0x0F) | 0x40); // version 4
    id.data[8] = static_cast<std::uint8_t>((id.data[8] & 0x3F) | 0x80); // RFC 4122 variant
    return id;
}

std::string uuid_text(const boost::uuids::uuid& id) { return boost::uuids::to_string(id); }

} // namespace zorvane::utils
