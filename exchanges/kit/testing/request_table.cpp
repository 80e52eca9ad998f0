#include "kit/testing/request_table.hpp"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

namespace vx_exchanges::kit::testing {

namespace {

bool ascending(const boost::json::value& value) {
    if (value.is_array()) {
        for (const auto& item : value.as_array())
            if (!ascending(item))
                return false;
        return true;
    }
    if (!value.is_object())
        return true;
    std::string_view previous;
    bool first = true;
    for (const auto& member : value.as_object()) {
        if (!first && !(previous < member.key()))
            return false;
        previous = member.key();
        first = false;
        if (!ascending(member.value()))
            return false;
    }
    return true;
}

} // namespace

boost::json::value body_of(const boost::json::value& recorded) {
    const auto& body = recorded.as_object().at("body").as_string();
    if (body.empty())
        return nullptr;
    boost::system::error_code ec;
    boost::json::value parsed = boost::json::parse(body, ec);
    return ec ? boost::json::value(nullptr) : parsed;
}

::testing::AssertionResult matches(const boost::json::value& recorded, const ExpectedRequest& expected) {
    const auto& r = recorded.as_object();
    const std::string method(r.at("method").as_string());
    const std::string path(r.at("path").as_string());
    if (method != expected.method || path != expected.path)
        return ::testing::AssertionFailure() << "sent " << method << " " << path << ", expected " << expected.method
                                             << " " << expected.path;
    std::map<std::string, std::string> query;
    for (const auto& [key, value] : r.at("params").as_object())
        query.emplace(std::string(key), std::string(value.as_string()));
    for (const std::string& key : expected.varying) {
        if (query.erase(key) == 0)
            return ::testing::AssertionFailure() << "query " << r.at("query").as_string() << " lacks " << key;
    }
    if (query != expected.query) {
        auto failure = ::testing::AssertionFailure() << "query " << r.at("query").as_string() << ", expected";
        for (const auto& [key, value] : expected.query)
            failure << " " << key << "=" << value;
        return failure;
    }
    boost::json::value body = body_of(recorded);
    for (const std::string& key : expected.varying_body) {
        if (!body.is_object() || body.as_object().erase(key) == 0)
            return ::testing::AssertionFailure() << "body " << r.at("body").as_string() << " lacks " << key;
    }
    if (!expected.body) {
        if (!r.at("body").as_string().empty())
            return ::testing::AssertionFailure() << "unexpected body " << r.at("body").as_string();
        return ::testing::AssertionSuccess();
    }
    if (body != *expected.body)
        return ::testing::AssertionFailure() << "body " << r.at("body").as_string() << ", expected "
                                             << boost::json::serialize(*expected.body);
    return ::testing::AssertionSuccess();
}

bool keys_ascending(std::string_view json_text) {
    boost::system::error_code ec;
    const boost::json::value parsed = boost::json::parse(json_text, ec);
    return !ec && ascending(parsed);
}

} // namespace vx_exchanges::kit::testing
