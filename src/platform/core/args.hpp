#pragma once
// Decoding of a command's arguments by key and kind. The interface sends one JSON object whose
// members are the arguments; each argument is read by key, in the command's own order, and the
// first failure decides the reply, worded "invalid args `{key}` for command `{command}`: {reason}".
#include "common/json_decode.hpp"
#include "platform/core/bridge.hpp"
#include "common/result.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace ostrel {

// Reads the arguments of one request. The arguments arrive as JSON text so that an integer
// literal (2) stays distinct from a fraction literal (2.0); members keep nlohmann::json's
// ascending key order, which record decoders rely on.
class ArgReader {
public:
    ArgReader(std::string command, const InvokePayload& payload);

    const std::string& command() const { return command_; }

    // Free text (a fixed set of keys: body, contents, json, ...) may hold anything; every other
    // string is a name and refuses U+0000 like a path.
    Result<std::string> string(std::string_view key) const;
    Result<std::optional<std::string>> optional_string(std::string_view key) const;
    // A file or folder path, as text without U+0000; every path argument of every command is
    // read here.
    Result<std::string> path(std::string_view key) const;
    Result<std::optional<std::string>> optional_path(std::string_view key) const;
    // Any JSON number; an integer literal becomes the nearest double.
    Result<double> number(std::string_view key) const;
    // Integer literals from 0 to 4294967295 only; 3.0 is an invalid type.
    Result<std::uint32_t> u32(std::string_view key) const;
    Result<std::optional<std::uint32_t>> optional_u32(std::string_view key) const;
    Result<bool> boolean(std::string_view key) const;

    // A kind defined elsewhere. `decode` is Result<T>(const nlohmann::json&) and returns only
    // the reason text on failure; the reader adds the key and command. Absent: missing key;
    // null goes to the decoder like any other value.
    template <class T, class Decoder>
    Result<T> custom(std::string_view key, Decoder&& decode) const {
        const Member member = find(key);
        if (member.state != Member::found) return required_failure(key, member);
        return wrap(key, std::forward<Decoder>(decode)(*member.value));
    }

    // Optional form of a custom kind: absent or null is none.
    template <class T, class Decoder>
    Result<std::optional<T>> optional_custom(std::string_view key, Decoder&& decode) const {
        const Member member = find(key);
        if (member.state == Member::bytes || member.state == Member::unreadable) {
            return required_failure(key, member);
        }
        if (member.state == Member::absent || member.value->is_null()) return std::optional<T>();
        auto decoded = wrap(key, std::forward<Decoder>(decode)(*member.value));
        if (!decoded.ok()) return std::move(decoded).take_error();
        return std::optional<T>(std::move(decoded).value());
    }

private:
    struct Member {
        enum State { found, absent, bytes, unreadable } state;
        const nlohmann::json* value;
    };

    Member find(std::string_view key) const;
    Error failure(std::string_view key, std::string_view reason) const;
    // The failure for a member that is not there to decode (absent, bytes payload, unreadable text).
    Error required_failure(std::string_view key, const Member& member) const;

    template <class T>
    Result<T> wrap(std::string_view key, Result<T> decoded) const {
        if (decoded.ok()) return decoded;
        return failure(key, decoded.error());
    }

    std::string command_;
    enum class Form { json, bytes, unreadable } form_;
    nlohmann::json arguments_;
};

}  // namespace ostrel
