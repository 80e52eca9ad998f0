#pragma once

// The frames OKX's version-5 streams share: the channel argument of a
// subscription, the subscribe and unsubscribe requests (compact JSON, keys in
// byte order, with an "id" OKX echoes in its answer), the answers to them and
// to the login, and the topic a push belongs to, read from its "arg".
// https://www.okx.com/docs-v5/en/#overview-websocket-subscribe
// https://www.okx.com/docs-v5/en/#overview-websocket-login

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "vx_core/client/ws/messages.hpp"
#include "vx_core/client/ws/models.hpp"

namespace vx_exchanges::okx::ws {

using vx_core::client::ws::messages::Acknowledgement;
using vx_core::client::ws::messages::SubscriptionMessage;
using vx_core::client::ws::models::Frame;

// {"channel": ..., "instId": ..., ...}: what OKX subscribes and echoes.
using Argument = std::map<std::string, std::string>;

// A JSON string of the text, escaped as JSON wants.
std::string quoted(std::string_view text);

// The topic text of an argument: the channel, then "|key=value" for every
// other member in key order ("books5|instId=BTC-USDT"). Streams are told
// apart by it, and a push is routed by the same text made from its "arg".
std::string topic_of(const Argument& argument);

// The topic of a push, from its "arg" object (OKX's "uid", added to private
// pushes, is left out); none for a frame without "arg" or "data" (answers,
// the heartbeat), which no stream reads.
std::optional<std::string> frame_topic(std::string_view text);

// The request id of a topic: alphanumeric, at most 32 characters, one for
// subscribing and another for unsubscribing.
std::string request_id(std::string_view topic, bool subscribe);

// {"args":[argument],"id":"...","op":"subscribe"|"unsubscribe"}
std::string request_text(const Argument& argument, bool subscribe);

// OKX's answer to the request of `topic`: its "subscribe" or "unsubscribe"
// event confirms it, an "error" event with the request's id refuses it with
// OKX's message and code; anything else is not its answer.
Acknowledgement match_answer(const Frame& frame, std::string_view topic, bool subscribe);

// The "login" event with code 0 confirms the login; an "error" event while
// it waits refuses it with OKX's message and code.
Acknowledgement match_login(const Frame& frame);

} // namespace vx_exchanges::okx::ws
