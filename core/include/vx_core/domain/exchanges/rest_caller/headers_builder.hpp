#pragma once

// Hook of the generic REST client, one per venue: adds the venue's
// authentication and signature headers to a request under construction (the
// request carries its method and parameters). The request type is the generic
// client's; signing may fail, for instance on a key the venue cannot use.

#include <concepts>
#include <expected>
#include <utility>

#include "vx_core/utils/error.hpp"

namespace vx_core::domain::exchanges::rest_caller {

template <typename H, typename Request>
concept HeadersBuilder = requires(const H& builder, Request request) {
    { builder.add_headers(std::move(request)) } -> std::same_as<std::expected<Request, utils::Error>>;
};

} // namespace vx_core::domain::exchanges::rest_caller
