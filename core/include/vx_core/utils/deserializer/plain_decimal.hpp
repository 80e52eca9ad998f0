#pragma once

// Order-book levels arrive by the thousand as ["price","size"]; this reads
// that exact shape in one go where it stands.

#include "vx_core/json/reader.hpp"

namespace vx_core::utils::deserializer {

// ["<decimal>","<decimal>"] without blanks, each decimal of the plain shape
// [-]digits[.digits], read as de_str<double> would read the two texts.
// Anything else is left unread and false returned: the caller then reads it
// the general way, with the general way's errors.
bool read_plain_decimal_pair(json::Reader& r, double& first, double& second) noexcept;

} // namespace vx_core::utils::deserializer
