#include "okx/common/ws/frames.hpp"

#include <cstdint>

#include <boost/json/object.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <fmt/format.h>

namespace vx_exchanges::okx::ws {

namespace {

// A text frame's JSON object, read only when it can be an event.
std::optional<boost::json::object> event_object(const Frame& frame) {
    if (frame.payload().find("\"event\"") == std::string_view::npos)
        return std::nullopt;
    boost::system::error_code ec;
    auto value = boost::json::parse(frame.payload(), ec);
    if (ec || !value.is_object())
        return std::nullopt;
    return std::move(value.get_object());
}

std::string_view string_at(const boost::json::object& object, std::string_view key) {
    const auto* value = object.if_contains(key);
    return value != nullptr && value->is_string() ? std::string_view(value->get_string()) : std::string_view();
}

std::string refusal_text(const boost::json::object& object) {
    const auto msg = string_at(object, "msg");
    const auto code = string_at(object, "code");
    return fmt::format("{} (code {})", msg.empty() ? std::string_view("refused without a reason") : msg,
                       code.empty() ? std::string_view("none") : code);
}

std::optional<std::string> topic_of_object(const boost::json::object& arg) {
    Argument argument;
    for (const auto& [key, value] : arg) {
        if (key == "uid" || !value.is_string())
            continue;
        argument.emplace(std::string(key), std::string(value.get_string()));
    }
    if (argument.find("channel") == argument.end())
        return std::nullopt;
    return topic_of(argument);
}

} // namespace

std::string quoted(std::string_view text) { return boost::json::serialize(boost::json::string(text)); }

std::string topic_of(const Argument& argument) {
    auto channel = argument.find("channel");
    std::string out = channel == argument.end() ? std::string() : channel->second;
    for (const auto& [key, value] : argument) {
        if (key == "channel")
            continue;
        out += '|';
        out += key;
        out += '=';
        out += value;
    }
    return out;
}

std::optional<std::string> frame_topic(std::string_view text) {
    // Only pushes carry "data"; an answer to a (re)subscription names its
    // topic too, but is no record for the streams to read.
    if (text.find("\"data\"") == std::string_view::npos)
        return std::nullopt;
    // OKX puts "arg" ahead of the data; the argument is a flat object.
    const auto key = text.find("\"arg\"");
    if (key == std::string_view::npos)
        return std::nullopt;
    const auto open = text.find('{', key);
    if (open == std::string_view::npos)
        return std::nullopt;
    const auto close = text.find('}', open);
    if (close == std::string_view::npos)
        return std::nullopt;
    boost::system::error_code ec;
    auto value = boost::json::parse(text.substr(open, close - open + 1), ec);
    if (ec || !value.is_object())
        return std::nullopt;
    return topic_of_object(value.get_object());
}

std::string request_id(std::string_view topic, bool subscribe) {
    // FNV-1a: the same topic always gets the same id, so an answer can be
    // matched without keeping state.
    std::uint64_t hash = 1469598103934665603ULL;
    for (const unsigned char c : topic) {
        hash ^= c;
        hash *= 1099511628211ULL;
    }
    return fmt::format("{}{:016x}", subscribe ? 's' : 'u', hash);
}

std::string request_text(const Argument& argument, bool subscribe) {
    std::string fields;
    for (const auto& [key, value] : argument) {
        fields += fields.empty() ? "{" : ",";
        fields += quoted(key) + ":" + quoted(value);
    }
    fields += "}";
    return fmt::format(R"({{"args":[{}],"id":"{}","op":"{}"}})", fields, request_id(topic_of(argument), subscribe),
                       subscribe ? "subscribe" : "unsubscribe");
}

Acknowledgement match_answer(const Frame& frame, std::string_view topic, bool subscribe) {
    const auto object = event_object(frame);
    if (!object)
        return Acknowledgement::not_mine();
    const auto event = string_at(*object, "event");
    const auto id = string_at(*object, "id");
    const std::string mine = request_id(topic, subscribe);
    if (!id.empty() && id != mine)
        return Acknowledgement::not_mine();
    if (event == (subscribe ? "subscribe" : "unsubscribe")) {
        if (!id.empty())
            return Acknowledgement::confirms();
        // An answer without the id names the argument instead.
        const auto* arg = object->if_contains("arg");
        if (arg == nullptr || !arg->is_object())
            return Acknowledgement::not_mine();
        const auto answered = topic_of_object(arg->get_object());
        return answered && *answered == topic ? Acknowledgement::confirms() : Acknowledgement::not_mine();
    }
    if (event == "error" && !id.empty())
        return Acknowledgement::refuses(refusal_text(*object));
    return Acknowledgement::not_mine();
}

Acknowledgement match_login(const Frame& frame) {
    const auto object = event_object(frame);
    if (!object)
        return Acknowledgement::not_mine();
    const auto event = string_at(*object, "event");
    if (event == "login")
        return string_at(*object, "code") == "0" ? Acknowledgement::confirms()
                                                 : Acknowledgement::refuses(refusal_text(*object));
    if (event == "error")
        return Acknowledgement::refuses(refusal_text(*object));
    return Acknowledgement::not_mine();
}

} // namespace vx_exchanges::okx::ws
