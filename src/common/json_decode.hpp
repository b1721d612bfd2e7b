#pragma once
// Reading typed values out of JSON with one set of texts for every decoder (command arguments,
// templates, masking requests), so replies read alike: "invalid type: {found}, expected {kind}",
// "invalid value: {found}, expected {kind}", "missing field `{key}`" and the two length texts.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/result.hpp"

namespace ostrel {

// `string "12"`, `integer \`12\``, `floating point \`2.0\``, `boolean \`true\``, `null`, `sequence`, `map`.
std::string describe_found(const nlohmann::json& value);

std::string invalid_type(const nlohmann::json& found, std::string_view expected);
std::string invalid_value(const nlohmann::json& found, std::string_view expected);

Result<std::string> decode_string(const nlohmann::json& value);
// Any JSON number; an integer literal becomes the nearest double.
Result<double> decode_f64(const nlohmann::json& value);
// Integer literals from 0 to 4294967295 only; 3.0 is an invalid type, -1 an invalid value.
Result<std::uint32_t> decode_u32(const nlohmann::json& value);
Result<bool> decode_boolean(const nlohmann::json& value);

// Puts a decoded value in its place; the decoder's failure otherwise.
template <class T>
Status assign(T& slot, Result<T> decoded) {
    if (!decoded.ok()) return std::move(decoded).take_error();
    slot = std::move(decoded).value();
    return ok_status();
}

// One member of a record: its key, whether it may be left out, and how it is read into the record.
template <class T>
struct RecordMember {
    const char* key;
    bool optional;
    Status (*decode)(const nlohmann::json& value, T& record);
};

// A record named `name` in either of its two forms: an object (members read in the ascending
// byte order of their keys, which fixes which error wins; a missing member is reported after all
// present ones decoded; others are ignored) or an array of the members in declared order.
template <class T, std::size_t N>
Result<T> decode_record(const nlohmann::json& value, std::string_view name,
                        const std::array<RecordMember<T>, N>& members) {
    T out{};
    if (value.is_object()) {
        std::array<bool, N> present{};
        for (auto it = value.begin(); it != value.end(); ++it) {
            for (std::size_t i = 0; i < N; ++i) {
                if (it.key() != members[i].key) continue;
                OSTREL_TRY(members[i].decode(it.value(), out));
                present[i] = true;
            }
        }
        for (std::size_t i = 0; i < N; ++i) {
            if (!present[i] && !members[i].optional) return fail("missing field `" + std::string(members[i].key) + "`");
        }
        return out;
    }
    if (value.is_array()) {
        for (std::size_t i = 0; i < N; ++i) {
            if (i >= value.size()) {
                return fail("invalid length " + std::to_string(value.size()) + ", expected struct " + std::string(name) +
                            " with " + std::to_string(N) + " elements");
            }
            OSTREL_TRY(members[i].decode(value[i], out));
        }
        if (value.size() > N) return fail("invalid length " + std::to_string(value.size()) + ", expected fewer elements in array");
        return out;
    }
    return fail(invalid_type(value, "struct " + std::string(name)));
}

}  // namespace ostrel
