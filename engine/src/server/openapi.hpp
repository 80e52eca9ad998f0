#pragma once

// The copy-trade API's OpenAPI 3.0.0 document and its documentation page,
// made once when the server starts.

#include <string>
#include <vector>

namespace zorvane::server::detail {

// The document as JSON text; the licence URL is "<base_url>/license", the
// base URL with its scheme ("http://127.0.0.1:8000").
std::string openapi_document(const std::string& base_url);

// A self-contained HTML page showing the document.
std::string documentation_page(const std::string& document);

// The 23 exchange texts a follower may name, in the document's order.
const std::vector<std::string>& follower_exchange_names();

} // namespace zorvane::server::detail
