#include "openapi.hpp"

#include <boost/json.hpp>
#include <fmt/format.h>

#include "vx_core/domain/exchanges/entities/exchange.hpp"

namespace zorvane::server::detail {

namespace json = boost::json;
namespace entities = vx_core::domain::exchanges::entities;

namespace {

constexpr std::string_view kPlainText = "text/plain; charset=utf-8";
constexpr std::string_view kJson = "application/json; charset=utf-8";

json::object reference(std::string_view name) {
    return json::object{{"$ref", fmt::format("#/components/schemas/{}", name)}};
}

json::object media(std::string_view type, json::value schema) {
    return json::object{{type, json::object{{"schema", std::move(schema)}}}};
}

json::object response(std::string_view type, json::value schema) {
    return json::object{{"description", ""}, {"content", media(type, std::move(schema))}};
}

json::object error_response() { return response(kJson, reference("ErrorResponse")); }

json::object operation(std::string_view id, json::object responses) {
    json::object op;
    op["tags"] = json::array{"Follower"};
    op["operationId"] = id;
    op["responses"] = std::move(responses);
    op["security"] = json::array{json::object{{"BearerAuth", json::array{}}}};
    return op;
}

json::object number() { return json::object{{"type", "number"}, {"format", "double"}}; }
json::object string() { return json::object{{"type", "string"}}; }

json::object schemas() {
    json::object out;
    out["CreateFollowerRequest"] = json::object{
        {"type", "object"},
        {"required", json::array{"secretId", "copyTradeId", "parameters"}},
        {"properties", json::object{{"secretId", string()}, {"copyTradeId", string()}, {"parameters", reference("Params")}}},
    };
    out["Params"] = json::object{
        {"type", "object"},
        {"description", "Refers to the user's pre-set parameters."},
        {"required", json::array{"exchange", "symbol", "comission", "leverage", "initialCapital", "copyStopLoss",
                                 "inverse"}},
        {"properties", json::object{{"exchange", reference("Exchange")},
                                    {"symbol", reference("CurrencyPair")},
                                    {"comission", number()},
                                    {"leverage", number()},
                                    {"initialCapital", number()},
                                    {"copyStopLoss", number()},
                                    {"inverse", json::object{{"type", "boolean"}}}}},
    };
    json::array names;
    for (const auto& name : follower_exchange_names())
        names.emplace_back(name);
    out["Exchange"] = json::object{{"type", "string"}, {"enum", std::move(names)}};
    out["CurrencyPair"] = json::object{
        {"type", "object"},
        {"required", json::array{"base", "quote"}},
        {"properties", json::object{{"base", string()}, {"quote", string()}}},
    };
    out["ErrorResponse"] = json::object{
        {"type", "object"},
        {"required", json::array{"message"}},
        {"properties", json::object{{"message", string()}}},
    };
    return out;
}

// Escapes text for an HTML element's content.
std::string html_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out.push_back(c);
        }
    }
    return out;
}

} // namespace

const std::vector<std::string>& follower_exchange_names() {
    // The domain's values in their order, without the five spot-margin ones.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (int i = 0; i <= static_cast<int>(entities::Exchange::ParadigmFutureSpreadDashboard); ++i)
            out.emplace_back(entities::to_string(static_cast<entities::Exchange>(i)));
        return out;
    }();
    return names;
}

std::string openapi_document(const std::string& base_url) {
    json::object info{{"title", "Zorvane Runtime Server"},
                      {"version", "0.0.1"},
                      {"license", json::object{{"name", "Proprietary"}, {"url", fmt::format("{}/license", base_url)}}}};

    // What the server itself answers before an operation runs: a refused
    // token, a body or header over its limit, a body that is not JSON.
    const auto add_transport_errors = [](json::object& responses, bool json_body) {
        responses["401"] = error_response();
        responses["413"] = error_response();
        if (json_body)
            responses["415"] = error_response();
        responses["431"] = error_response();
    };
    json::object create_responses;
    create_responses["200"] = response(kPlainText, string());
    create_responses["400"] = error_response();
    create_responses["404"] = error_response();
    create_responses["409"] = error_response();
    create_responses["500"] = error_response();
    add_transport_errors(create_responses, true);
    auto create = operation("create-follower", std::move(create_responses));
    create["requestBody"] = json::object{{"content", media(kJson, reference("CreateFollowerRequest"))},
                                         {"required", true}};
    json::object delete_responses;
    delete_responses["200"] = response(kPlainText, string());
    delete_responses["404"] = error_response();
    add_transport_errors(delete_responses, false);
    auto remove = operation("delete-follower", std::move(delete_responses));

    json::object document;
    document["openapi"] = "3.0.0";
    document["info"] = std::move(info);
    document["tags"] = json::array{
        json::object{{"name", "Follower"}, {"description", "Follower related operations such as adding / removing."}}};
    document["paths"] = json::object{{"/followers", json::object{{"post", std::move(create)}, {"delete", std::move(remove)}}}};
    document["components"] = json::object{
        {"schemas", schemas()},
        {"securitySchemes",
         json::object{{"BearerAuth", json::object{{"type", "http"},
                                                  {"scheme", "bearer"},
                                                  {"bearerFormat", "Bearer <access_token>"}}}}},
    };
    return json::serialize(document);
}

std::string documentation_page(const std::string& document) {
    // No script from elsewhere: the page works offline and loads nothing.
    boost::system::error_code error;
    const auto parsed = json::parse(document, error);
    std::string operations;
    if (!error && parsed.is_object()) {
        if (const auto* paths = parsed.get_object().if_contains("paths"); paths != nullptr && paths->is_object()) {
            for (const auto& [path, methods] : paths->get_object()) {
                if (!methods.is_object())
                    continue;
                for (const auto& [method, op] : methods.get_object()) {
                    std::string id;
                    if (op.is_object())
                        if (const auto* value = op.get_object().if_contains("operationId"); value && value->is_string())
                            id = std::string(value->get_string());
                    std::string upper(method);
                    for (auto& c : upper)
                        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                    operations += fmt::format("<li><code>{} {}</code> ({}), bearer token required</li>\n",
                                              html_escape(upper), html_escape(path), html_escape(id));
                }
            }
        }
    }
    return fmt::format(R"(<!DOCTYPE html>
<html lang="en">
<head><meta charset="utf-8"><title>Zorvane Runtime Server</title>
<style>body{{font-family:sans-serif;margin:2em;max-width:60em}}pre{{background:#f4f4f4;padding:1em;overflow:auto}}</style>
</head>
<body>
<h1>Zorvane Runtime Server 0.0.1</h1>
<p>Follower related operations such as adding / removing. The OpenAPI document is served at <a href="/specs">/specs</a>.</p>
<h2>Operations</h2>
<ul>
{}</ul>
<h2>OpenAPI document</h2>
<pre>{}</pre>
</body>
</html>
)",
                       operations, html_escape(document));
}

} // namespace zorvane::server::detail
