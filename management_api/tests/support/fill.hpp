#pragma once

#include <string>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <google/protobuf/struct.pb.h>

namespace vxapi_test {

// Gives every field of a management message a non-default value (two
// elements per list and map), recursively; enums get 1 so that the JSON form
// can write them.
inline void fill(google::protobuf::Message& message, int depth = 0) {
    namespace pb = google::protobuf;
    const pb::Descriptor& type = *message.GetDescriptor();
    const pb::Reflection& r = *message.GetReflection();
    for (int i = 0; i < type.field_count(); ++i) {
        const pb::FieldDescriptor& f = *type.field(i);
        if (f.is_map()) {
            for (const char* key : {"k1", "k2"}) {
                pb::Message& entry = *r.AddMessage(&message, &f);
                entry.GetReflection()->SetString(&entry, f.message_type()->map_key(), key);
                pb::Message& value = *entry.GetReflection()->MutableMessage(&entry, f.message_type()->map_value());
                if (auto* v = dynamic_cast<pb::Value*>(&value))
                    v->set_string_value(std::string("v-") + key);
                else
                    fill(value, depth + 1);
            }
        } else if (f.is_repeated()) {
            for (int n = 0; n < 2; ++n) {
                if (f.cpp_type() == pb::FieldDescriptor::CPPTYPE_STRING)
                    r.AddString(&message, &f, "item" + std::to_string(n));
                else
                    fill(*r.AddMessage(&message, &f), depth + 1);
            }
        } else {
            switch (f.cpp_type()) {
            case pb::FieldDescriptor::CPPTYPE_STRING: r.SetString(&message, &f, "text-" + f.name()); break;
            case pb::FieldDescriptor::CPPTYPE_INT64: r.SetInt64(&message, &f, 1000 + f.number()); break;
            case pb::FieldDescriptor::CPPTYPE_BOOL: r.SetBool(&message, &f, true); break;
            case pb::FieldDescriptor::CPPTYPE_ENUM: r.SetEnumValue(&message, &f, 1); break;
            case pb::FieldDescriptor::CPPTYPE_MESSAGE: {
                pb::Message& nested = *r.MutableMessage(&message, &f);
                if (auto* v = dynamic_cast<pb::Value*>(&nested))
                    v->set_number_value(2.5);
                else if (depth < 4)
                    fill(nested, depth + 1);
                break;
            }
            default: break;
            }
        }
    }
}

} // namespace vxapi_test
