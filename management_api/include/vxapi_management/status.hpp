#pragma once

// What a call to the management service carries besides its message: gRPC
// status codes and statuses, request metadata, and the request head an
// interceptor sees. Plain types, so that callers need no gRPC header.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace vxapi_management {

enum class StatusCode : std::int32_t {
    Ok = 0,
    Cancelled = 1,
    Unknown = 2,
    InvalidArgument = 3,
    DeadlineExceeded = 4,
    NotFound = 5,
    AlreadyExists = 6,
    PermissionDenied = 7,
    ResourceExhausted = 8,
    FailedPrecondition = 9,
    Aborted = 10,
    OutOfRange = 11,
    Unimplemented = 12,
    Internal = 13,
    Unavailable = 14,
    DataLoss = 15,
    Unauthenticated = 16,
};

std::string_view to_string(StatusCode code) noexcept;

struct Status {
    StatusCode code = StatusCode::Ok;
    std::string message;

    // "status: Internal (13), message: \"Failed to parse metadata\"".
    std::string to_string() const;
    friend bool operator==(const Status&, const Status&) = default;
};

inline std::ostream& operator<<(std::ostream& os, const Status& status) { return os << status.to_string(); }

// Request metadata: lower-case keys, several values per key allowed.
class MetadataMap {
public:
    // Replaces every value the key had.
    void insert(std::string_view key, std::string value);
    void append(std::string_view key, std::string value);
    std::optional<std::string_view> get(std::string_view key) const;
    std::vector<std::string_view> get_all(std::string_view key) const;
    std::size_t size() const noexcept { return entries_.size(); }
    bool empty() const noexcept { return entries_.empty(); }
    const std::vector<std::pair<std::string, std::string>>& entries() const noexcept { return entries_; }

private:
    std::vector<std::pair<std::string, std::string>> entries_;
};

// Which method a request calls.
struct MethodIdentity {
    std::string_view service; // "vx.management.services.SecretService"
    std::string_view method;  // "GetSecretsByUser"
};

// A request without its message: what an interceptor may look at and change.
struct RequestHead {
    MetadataMap metadata;
    MethodIdentity method;
};

// Sees every request before it is sent; a status refuses it (nothing is sent).
using Interceptor = std::function<std::expected<RequestHead, Status>(RequestHead)>;

// A metadata value gRPC can carry: no control byte other than the tab, no 0x7F.
bool valid_metadata_value(std::string_view value) noexcept;

} // namespace vxapi_management

template <>
struct fmt::formatter<vxapi_management::Status> : fmt::formatter<std::string_view> {
    template <typename Context>
    auto format(const vxapi_management::Status& status, Context& ctx) const {
        return fmt::formatter<std::string_view>::format(status.to_string(), ctx);
    }
};
