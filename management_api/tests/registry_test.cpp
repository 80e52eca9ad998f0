#include <gtest/gtest.h>

#include <set>
#include <thread>

#include <google/protobuf/util/message_differencer.h>

#include "support/bytes.hpp"
#include "support/fill.hpp"
#include "vxapi_management/registered.hpp"

namespace {

namespace registry = vxapi_management::registry;
namespace models = vxapi_management::protos::models;
namespace services = vxapi_management::protos::services;
using registry::RegisteredMessage;
using vxapi_test::bytes;

// Two readers under one tag, linked in at load like any other registration.
std::expected<std::unique_ptr<RegisteredMessage>, vxapi_management::JsonError> never_read(
    const vxapi_management::JsonValue&) {
    return std::unexpected(vxapi_management::JsonError("not used"));
}
registry::TagReaderRecord g_twin_a{"type.googleapis.com/test.Twin", &never_read};
registry::TagReaderRecord g_twin_b{"type.googleapis.com/test.Twin", &never_read};
[[maybe_unused]] const bool g_twins_registered = (registry::register_reader(g_twin_a), registry::register_reader(g_twin_b), true);

constexpr std::string_view kManagementPrefix = "type.googleapis.com/vx.management.";

std::vector<std::string_view> management_urls() {
    std::vector<std::string_view> urls;
    for (auto* r = registry::decoder_registry_head(); r != nullptr; r = r->next)
        if (r->type_url.starts_with(kManagementPrefix))
            urls.push_back(r->type_url);
    return urls;
}

std::unique_ptr<RegisteredMessage> default_of(std::string_view url) {
    const auto decode = registry::find_decoder(url);
    EXPECT_NE(decode, nullptr) << url;
    auto message = decode({});
    EXPECT_TRUE(message.has_value());
    return std::move(*message);
}

bool same_message(const google::protobuf::Message& a, const google::protobuf::Message& b) {
    return google::protobuf::util::MessageDifferencer::Equals(a, b);
}

TEST(Registry, HoldsEachManagementTypeOnceInBothRegistries) {
    const auto urls = management_urls();
    EXPECT_EQ(urls.size(), registry::kManagementTypeCount);
    EXPECT_EQ(std::set<std::string_view>(urls.begin(), urls.end()).size(), urls.size());

    std::set<std::string_view> tags;
    for (auto* r = registry::reader_registry_head(); r != nullptr; r = r->next)
        if (r->tag.starts_with(kManagementPrefix)) {
            EXPECT_TRUE(tags.insert(r->tag).second) << r->tag;
        }
    EXPECT_EQ(tags, std::set<std::string_view>(urls.begin(), urls.end()));
    EXPECT_TRUE(tags.contains("type.googleapis.com/vx.management.services.GetSecretsByUserResponse"));
    EXPECT_TRUE(tags.contains("type.googleapis.com/vx.management.models.SecretNameWithUserCredentials"));
}

TEST(Registry, TextsOfEveryType) {
    for (const auto url : management_urls()) {
        SCOPED_TRACE(url);
        const auto message = default_of(url);
        EXPECT_EQ(message->any_type_url(), url);
        // One stored text serves as both.
        EXPECT_EQ(message->any_type_url().data(), message->json_type_tag().data());
        EXPECT_EQ(std::string(registry::kTypeUrlPrefix) + std::string(message->proto_package()) + "." +
                      std::string(message->proto_name()),
                  url);
        EXPECT_EQ(message->proto_name(), message->message().GetDescriptor()->name());
        EXPECT_EQ(message->proto_package(), message->message().GetDescriptor()->file()->package());
    }
}

TEST(Registry, FindDecoderNeedsTheExactFullUrl) {
    EXPECT_NE(registry::find_decoder("type.googleapis.com/vx.management.models.User"), nullptr);
    for (const char* url : {"vx.management.models.User", "example.com/vx.management.models.User",
                            "type.googleapis.com/vx.management.models.user", "type.googleapis.com/vx.management.models.User ",
                            "type.googleapis.com/vx.management.models.Bot.Parameters",
                            "type.googleapis.com/vx.management.models.Bot.Version", ""}) {
        SCOPED_TRACE(url);
        EXPECT_EQ(registry::find_decoder(url), nullptr);
        EXPECT_EQ(registry::find_reader(url).result, registry::ReaderLookup::Result::Unknown);
    }
}

TEST(Registry, EveryTypeRoundTripsThroughBytesAndThroughAnyJson) {
    for (const auto url : management_urls()) {
        SCOPED_TRACE(url);
        auto message = default_of(url);
        vxapi_test::fill(message->message());

        const auto encoded = message->encode_to_bytes();
        ASSERT_TRUE(encoded.has_value());
        EXPECT_EQ(encoded->size(), message->encoded_len());
        const auto decoded = message->decode_new(*encoded);
        ASSERT_TRUE(decoded.has_value()) << decoded.error().message();
        EXPECT_TRUE(same_message(message->message(), (*decoded)->message()));

        google::protobuf::Any any;
        any.set_type_url(std::string(url));
        any.set_value(std::string(encoded->begin(), encoded->end()));
        vxapi_management::JsonWriter writer;
        ASSERT_TRUE(registry::write_any_json(any, writer).has_value());
        const std::string text = std::move(writer).take();
        EXPECT_TRUE(text.starts_with(R"({"@type":")" + std::string(url) + "\"")) << text;

        const auto json = vxapi_management::parse_json(text);
        ASSERT_TRUE(json.has_value());
        const auto back = registry::read_any_json(*json);
        ASSERT_TRUE(back.has_value()) << back.error().message() << "\n" << text;
        EXPECT_EQ(back->type_url(), url);
        const auto unpacked = registry::unpack_any(*back);
        ASSERT_TRUE(unpacked.has_value());
        EXPECT_TRUE(same_message(message->message(), (*unpacked)->message())) << text;
    }
}

TEST(Registry, EmptyBytesAndDefaultInstances) {
    auto user = default_of("type.googleapis.com/vx.management.models.User");
    EXPECT_EQ(user->encode_to_bytes().value().size(), 0u);
    EXPECT_EQ(user->encode_to_bytes().value().capacity(), 0u);
    ASSERT_NE(user->downcast<models::User>(), nullptr);
    EXPECT_EQ(user->downcast<models::Bot>(), nullptr);

    // decode_new does not read its receiver.
    user->downcast<models::User>()->set_id("receiver");
    const auto fresh = user->decode_new({});
    ASSERT_TRUE(fresh.has_value());
    EXPECT_EQ((*fresh)->downcast<models::User>()->id(), "");
    user->clear();
    EXPECT_EQ(user->downcast<models::User>()->id(), "");
}

TEST(Registry, FieldlessTypeDecodesWellFormedInputOnly) {
    const auto request = default_of("type.googleapis.com/vx.management.services.GetBotRequest");
    EXPECT_TRUE(request->decode_new(bytes({0x08, 0x01, 0x12, 0x00})).has_value());
    EXPECT_FALSE(request->decode_new(bytes({0x00})).has_value());
    EXPECT_FALSE(request->decode_new(bytes({0x0E, 0x00})).has_value());
    EXPECT_EQ(request->encode_to_bytes().value().size(), 0u);
}

TEST(Registry, AnyJsonErrors) {
    struct Case {
        const char* name;
        const char* text;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"no @type", R"({"id":"x"})", "missing field `@type`"},
        {"@type twice", R"({"@type":"a","@type":"b"})", "duplicate field `@type`"},
        {"@type not a string", R"({"@type":1})", "invalid type: integer"},
        {"unknown tag lists the sorted tags", R"({"@type":"type.googleapis.com/nope"})",
         // one entry per record, so the twin tag shows twice
         "unknown type tag `type.googleapis.com/nope`, expected one of `type.googleapis.com/test.Twin`, "
         "`type.googleapis.com/test.Twin`, `type.googleapis.com/vx.management.models.Bot`, "},
        {"ambiguous tag", R"({"@type":"type.googleapis.com/test.Twin"})", "ambiguous type tag"},
        {"message members fail", R"({"@type":"type.googleapis.com/vx.management.models.User","id":"x"})",
         "missing field `email`"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto json = vxapi_management::parse_json(c.text);
        ASSERT_TRUE(json.has_value());
        const auto any = registry::read_any_json(*json);
        ASSERT_FALSE(any.has_value());
        EXPECT_NE(any.error().message().find(c.expected), std::string::npos) << any.error().message();
    }
}

TEST(Registry, AnyWithoutDecoderIsWrittenWithItsBytes) {
    google::protobuf::Any any;
    any.set_type_url("type.googleapis.com/unknown.Thing");
    any.set_value("\x01\x02\xff");
    vxapi_management::JsonWriter writer;
    ASSERT_TRUE(registry::write_any_json(any, writer).has_value());
    EXPECT_EQ(std::move(writer).take(), R"({"@type":"type.googleapis.com/unknown.Thing","value":"AQL/"})");

    const auto unpacked = registry::unpack_any(any);
    ASSERT_FALSE(unpacked.has_value());
    EXPECT_NE(unpacked.error().message().find("type.googleapis.com/unknown.Thing"), std::string::npos);

    any.set_type_url("type.googleapis.com/vx.management.models.User");
    any.set_value("\x20"); // truncated
    const auto broken = registry::unpack_any(any);
    ASSERT_FALSE(broken.has_value());
    EXPECT_NE(broken.error().message().find("failed to decode"), std::string::npos);
}

TEST(Registry, ConcurrentReadersShareOneIndex) {
    std::vector<const std::string_view*> seen(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] {
            seen[i] = registry::find_reader("type.googleapis.com/vx.management.models.Bot").tags.data();
        });
    for (auto& t : threads)
        t.join();
    for (const auto* tags : seen)
        EXPECT_EQ(tags, seen.front());
    EXPECT_EQ(registry::find_reader("type.googleapis.com/vx.management.models.Bot").result,
              registry::ReaderLookup::Result::Found);
}

} // namespace
