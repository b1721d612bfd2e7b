#include "platform/core/args.hpp"

#include <charconv>
#include <cstdlib>
#include <limits>

namespace ostrel {

std::string invalid_type(const nlohmann::json& found, std::string_view expected) {
    return "invalid type: " + describe_found(found) + ", expected " + std::string(expected);
}

std::string invalid_value(const nlohmann::json& found, std::string_view expected) {
    return "invalid value: " + describe_found(found) + ", expected " + std::string(expected);
}

namespace {

Result<std::string> decode_string(const nlohmann::json& value) {
    if (!value.is_string()) return fail(invalid_type(value, "a string"));
    return value.get<std::string>();
}

Result<double> decode_number(const nlohmann::json& value) {
    if (value.is_number_unsigned()) return static_cast<double>(value.get<std::uint64_t>());
    if (value.is_number_integer()) return static_cast<double>(value.get<std::int64_t>());
    if (value.is_number_float()) return value.get<double>();
    return fail(invalid_type(value, "f64"));
}

Result<std::uint32_t> decode_u32(const nlohmann::json& value) {
    constexpr auto max = std::numeric_limits<std::uint32_t>::max();
    if (value.is_number_unsigned()) {
        if (value.get<std::uint64_t>() > max) return fail(invalid_value(value, "u32"));
        return static_cast<std::uint32_t>(value.get<std::uint64_t>());
    }
    if (value.is_number_integer()) {
        const std::int64_t n = value.get<std::int64_t>();
        if (n < 0 || n > static_cast<std::int64_t>(max)) return fail(invalid_value(value, "u32"));
        return static_cast<std::uint32_t>(n);
    }
    return fail(invalid_type(value, "u32"));
}

Result<bool> decode_boolean(const nlohmann::json& value) {
    if (!value.is_boolean()) return fail(invalid_type(value, "a boolean"));
    return value.get<bool>();
}

}  // namespace

ArgReader::ArgReader(std::string command, const InvokePayload& payload) : command_(std::move(command)) {
    if (std::holds_alternative<BytesPayload>(payload)) {
        form_ = Form::bytes;
    } else if (const auto* text = std::get_if<JsonText>(&payload)) {
        arguments_ = nlohmann::json::parse(text->text, nullptr, /*allow_exceptions=*/false);
        form_ = arguments_.is_discarded() ? Form::unreadable : Form::json;
    } else {
        form_ = Form::json;
    }
}

ArgReader::Member ArgReader::find(std::string_view key) const {
    if (form_ == Form::bytes) return {Member::bytes, nullptr};
    if (form_ == Form::unreadable) return {Member::unreadable, nullptr};
    if (!arguments_.is_object()) return {Member::absent, nullptr};
    const auto it = arguments_.find(key);
    if (it == arguments_.end()) return {Member::absent, nullptr};
    return {Member::found, &*it};
}

Error ArgReader::failure(std::string_view key, std::string_view reason) const {
    return fail("invalid args `" + std::string(key) + "` for command `" + command_ + "`: " + std::string(reason));
}

Error ArgReader::required_failure(std::string_view key, const Member& member) const {
    const std::string k(key);
    switch (member.state) {
        case Member::bytes:
            return failure(key, "command " + command_ + " expected a value for key " + k +
                                    " but the IPC call used a bytes payload");
        case Member::unreadable:
            return failure(key, "the arguments are not valid JSON");
        default:
            return failure(key, "command " + command_ + " missing required key " + k);
    }
}

namespace {

// Arguments that carry free text: every other string names something (a path, a file or folder
// name, an identifier, a choice), and the system calls that use it stop at U+0000 while every
// check before them reads on past it. So U+0000 is refused here, for every command at once.
bool is_free_text(std::string_view key) {
    static constexpr std::string_view free_text[] = {"body", "contents", "json", "key", "message", "resultJson", "title", "value"};
    for (const std::string_view k : free_text) {
        if (k == key) return true;
    }
    return false;
}

auto string_decoder(std::string_view key) {
    return [free = is_free_text(key)](const nlohmann::json& value) -> Result<std::string> {
        OSTREL_TRY(text, decode_string(value));
        if (!free && text.find('\0') != std::string::npos) return fail(invalid_value(value, "a string without U+0000"));
        return text;
    };
}

}  // namespace

Result<std::string> ArgReader::string(std::string_view key) const { return custom<std::string>(key, string_decoder(key)); }

Result<std::optional<std::string>> ArgReader::optional_string(std::string_view key) const {
    return optional_custom<std::string>(key, string_decoder(key));
}

Result<double> ArgReader::number(std::string_view key) const { return custom<double>(key, decode_number); }

Result<std::uint32_t> ArgReader::u32(std::string_view key) const { return custom<std::uint32_t>(key, decode_u32); }

Result<std::optional<std::uint32_t>> ArgReader::optional_u32(std::string_view key) const {
    return optional_custom<std::uint32_t>(key, decode_u32);
}

Result<bool> ArgReader::boolean(std::string_view key) const { return custom<bool>(key, decode_boolean); }

}  // namespace ostrel
