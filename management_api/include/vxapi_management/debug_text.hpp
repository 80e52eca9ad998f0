#pragma once

// One-line diagnostic text of a management message: its name, then each field
// with its value in declaration order. Fields marked secret in the schema
// (passwords, secret contents) appear as "<redacted>" at any depth.

#include <string>

namespace google::protobuf {
class Message;
class Value;
} // namespace google::protobuf

namespace vxapi_management {

std::string debug_string(const google::protobuf::Message& message);

} // namespace vxapi_management
