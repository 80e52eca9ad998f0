#pragma once

// The management service's messages, generated from proto/vx/management. This
// header pulls in protobuf (not gRPC); the client header does not include it.
//
// Use debug_string() (debug_text.hpp) for diagnostics, never protobuf's own
// DebugString(): only ours keeps passwords and secret contents out.

#include "vx/management/models.pb.h"
#include "vx/management/services.pb.h"

namespace vxapi_management::protos {
namespace models = ::vx::management::models;
namespace services = ::vx::management::services;
} // namespace vxapi_management::protos
