#pragma once

// The Python run configuration turned into the engine's.

#include <expected>
#include <string>

#include "models/types.hpp"
#include "zorvane/datahub/make_datahub.hpp"
#include "zorvane/runtime/runtime_config.hpp"

namespace zorvane::models {

// Validates the configuration and builds the engine's run configuration of
// the same mode, or gives the message of the first check that fails. Fields
// the mode does not use are neither checked nor carried over.
std::expected<zorvane::runtime::RuntimeConfig, std::string> try_from(const RuntimeConfig& config);

// CSV files when either path is set, else the exchange source; `url` is dropped.
zorvane::datahub::DatahubConfig to_engine(const DatahubConfig& config);

} // namespace zorvane::models
