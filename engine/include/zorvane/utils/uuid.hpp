#pragma once

// Random version-4 UUIDs for bot ids, request ids and the simulated trader's
// exchange order ids: unique, not secret (a per-thread generator seeded from
// OpenSSL).

#include <string>

#include <boost/uuid/uuid.hpp>

namespace zorvane::utils {

boost::uuids::uuid new_uuid_v4();

// Hyphenated lower-case text.
std::string uuid_text(const boost::uuids::uuid& id);

} // namespace zorvane::utils
