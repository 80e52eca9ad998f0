#include "zorvane/utils/uuid.hpp"

#include <openssl/rand.h>

#include <cstdlib>

#include <boost/uuid/uuid_io.hpp>

namespace zorvane::utils {

boost::uuids::uuid new_uuid_v4() {
    boost::uuids::uuid id{};
    if (RAND_bytes(id.data, static_cast<int>(id.size())) != 1) {
        // The generator only fails when the system has no entropy source at all.
        std::abort();
    }
    id.data[6] = static_cast<std::uint8_t>((id.data[6] & 0x0F) | 0x40); // version 4
    id.data[8] = static_cast<std::uint8_t>((id.data[8] & 0x3F) | 0x80); // RFC 4122 variant
    return id;
}

std::string uuid_text(const boost::uuids::uuid& id) { return boost::uuids::to_string(id); }

} // namespace zorvane::utils
