#include "platform/core/args.hpp"

namespace ostrel {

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

// A path, file or folder name, identifier or choice: the system calls that use one stop at U+0000
// while every check before them reads on past it, so U+0000 is refused here, once for all.
Result<std::string> decode_name(const nlohmann::json& value) {
    OSTREL_TRY(text, decode_string(value));
    if (text.find('\0') != std::string::npos) return fail(invalid_value(value, "a string without U+0000"));
    return text;
}

// Arguments that carry free text and may hold anything. Every other string argument is read as a
// name, so a new argument is refused U+0000 without anyone having to remember it.
bool is_free_text(std::string_view key) {
    // The short names become folder names only through the segment rule, which turns U+0000 into
    // "_" like any other character outside it; names from the web service may hold anything.
    static constexpr std::string_view free_text[] = {"body",  "contents", "formatShortName", "json",  "key",
                                                     "message", "resultJson", "title", "value", "windowShortName"};
    for (const std::string_view k : free_text) {
        if (k == key) return true;
    }
    return false;
}

using StringDecoder = Result<std::string> (*)(const nlohmann::json&);

StringDecoder string_decoder(std::string_view key) { return is_free_text(key) ? decode_string : decode_name; }

}  // namespace

Result<std::string> ArgReader::string(std::string_view key) const { return custom<std::string>(key, string_decoder(key)); }

Result<std::optional<std::string>> ArgReader::optional_string(std::string_view key) const {
    return optional_custom<std::string>(key, string_decoder(key));
}

Result<std::string> ArgReader::path(std::string_view key) const { return custom<std::string>(key, decode_name); }

Result<std::optional<std::string>> ArgReader::optional_path(std::string_view key) const {
    return optional_custom<std::string>(key, decode_name);
}

Result<double> ArgReader::number(std::string_view key) const { return custom<double>(key, decode_f64); }

Result<std::uint32_t> ArgReader::u32(std::string_view key) const { return custom<std::uint32_t>(key, decode_u32); }

Result<std::optional<std::uint32_t>> ArgReader::optional_u32(std::string_view key) const {
    return optional_custom<std::uint32_t>(key, decode_u32);
}

Result<bool> ArgReader::boolean(std::string_view key) const { return custom<bool>(key, decode_boolean); }

}  // namespace ostrel
