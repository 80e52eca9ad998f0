#include "vxapi_management/status.hpp"

#include <algorithm>
#include <cctype>

#include "vx_core/log/log.hpp"

namespace vxapi_management {
namespace {

std::string lower(std::string_view key) {
    std::string out(key);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

} // namespace

std::string_view to_string(StatusCode code) noexcept {
    switch (code) {
    case StatusCode::Ok: return "Ok";
    case StatusCode::Cancelled: return "Cancelled";
    case StatusCode::Unknown: return "Unknown";
    case StatusCode::InvalidArgument: return "InvalidArgument";
    case StatusCode::DeadlineExceeded: return "DeadlineExceeded";
    case StatusCode::NotFound: return "NotFound";
    case StatusCode::AlreadyExists: return "AlreadyExists";
    case StatusCode::PermissionDenied: return "PermissionDenied";
    case StatusCode::ResourceExhausted: return "ResourceExhausted";
    case StatusCode::FailedPrecondition: return "FailedPrecondition";
    case StatusCode::Aborted: return "Aborted";
    case StatusCode::OutOfRange: return "OutOfRange";
    case StatusCode::Unimplemented: return "Unimplemented";
    case StatusCode::Internal: return "Internal";
    case StatusCode::Unavailable: return "Unavailable";
    case StatusCode::DataLoss: return "DataLoss";
    case StatusCode::Unauthenticated: return "Unauthenticated";
    }
    return "Unknown";
}

std::string Status::to_string() const {
    return fmt::format("status: {} ({}), message: \"{}\"", vxapi_management::to_string(code),
                       static_cast<std::int32_t>(code), vx_core::log::escape_debug(message));
}

void MetadataMap::insert(std::string_view key, std::string value) {
    std::string k = lower(key);
    std::erase_if(entries_, [&](const auto& entry) { return entry.first == k; });
    entries_.emplace_back(std::move(k), std::move(value));
}

void MetadataMap::append(std::string_view key, std::string value) { entries_.emplace_back(lower(key), std::move(value)); }

std::optional<std::string_view> MetadataMap::get(std::string_view key) const {
    const std::string k = lower(key);
    for (const auto& [name, value] : entries_)
        if (name == k)
            return value;
    return std::nullopt;
}

std::vector<std::string_view> MetadataMap::get_all(std::string_view key) const {
    const std::string k = lower(key);
    std::vector<std::string_view> values;
    for (const auto& [name, value] : entries_)
        if (name == k)
            values.emplace_back(value);
    return values;
}

bool valid_metadata_value(std::string_view value) noexcept {
    return std::none_of(value.begin(), value.end(), [](char ch) {
        const auto byte = static_cast<unsigned char>(ch);
        return (byte < 0x20 && byte != 0x09) || byte == 0x7F;
    });
}

} // namespace vxapi_management
