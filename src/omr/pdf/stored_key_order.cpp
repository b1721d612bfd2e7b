/*
 * Recovers the order in which a dictionary's keys are stored by re-reading its text.
 * stored_key_order takes the offset where qpdf parsed the dictionary, owner_source supplies the
 * text that offset points into (the file, or the decoded object stream holding the owner), and
 * read_keys walks the dictionary's top-level elements and pairs names with values. The order read
 * is used only when it names exactly qpdf's keys, apart from null-valued ones; a parse failure,
 * mismatch or exception gives qpdf's sorted keys instead.
 */
#include "omr/pdf/stored_key_order.hpp"

#include <qpdf/Buffer.hh>
#include <qpdf/BufferInputSource.hh>
#include <qpdf/QPDFTokenizer.hh>
#include <qpdf/QPDFXRefEntry.hh>

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <set>

namespace ostrel::omr {
namespace {

// Other stands for any value that is neither a bare name nor an integer, including a whole nested
// container or a collapsed reference.
enum class ItemKind { Name, Integer, Other };

struct Item {
    ItemKind kind;
    std::string value;
};

// Reads "<< key value key value ... >>" at `offset` and returns the keys in order, or nothing
// if the text there is not a well-formed dictionary.
std::optional<std::vector<std::string>> read_keys(const std::shared_ptr<InputSource>& input, qpdf_offset_t offset) {
    input->seek(offset, SEEK_SET);
    QPDFTokenizer tokenizer;
    tokenizer.allowEOF();
    // The first token must open the dictionary; anything else means the offset does not point at a
    // dictionary's text.
    if (tokenizer.readToken(input, "", true).getType() != QPDFTokenizer::tt_dict_open) return std::nullopt;

    std::vector<Item> items;  // the dictionary's own elements; nested containers count as one
    // Counts containers opened inside the dictionary; only tokens read at depth 0 are the
    // dictionary's own keys and values.
    int depth = 0;
    for (;;) {
        const QPDFTokenizer::Token token = tokenizer.readToken(input, "", true);
        switch (token.getType()) {
            case QPDFTokenizer::tt_dict_open:
            case QPDFTokenizer::tt_array_open:
                if (depth == 0) items.push_back({ItemKind::Other, {}});
                ++depth;
                continue;
            case QPDFTokenizer::tt_dict_close:
                // A `>>` at depth 0 closes the dictionary itself and ends the walk.
                if (depth == 0) goto closed;
                --depth;
                continue;
            case QPDFTokenizer::tt_array_close:
                // A `]` with no open array is not a well-formed dictionary.
                if (depth == 0) return std::nullopt;
                --depth;
                continue;
            case QPDFTokenizer::tt_space:
            case QPDFTokenizer::tt_comment:
                continue;
            case QPDFTokenizer::tt_name:
            case QPDFTokenizer::tt_integer:
            case QPDFTokenizer::tt_real:
            case QPDFTokenizer::tt_string:
            case QPDFTokenizer::tt_null:
            case QPDFTokenizer::tt_bool:
            case QPDFTokenizer::tt_word:
                break;
            default:  // bad token, end of data, braces, inline image
                return std::nullopt;
        }
        if (depth > 0) continue;
        const std::size_t n = items.size();
        // A reference arrives as two integers and then the word R, so "/Font 5 0 R" gives [Name,
        // Integer, Integer] before R; the two integers become one Other item, keeping names at
        // even positions.
        if (token.isWord("R") && n >= 2 && items[n - 1].kind == ItemKind::Integer && items[n - 2].kind == ItemKind::Integer) {
            items.resize(n - 2);
            items.push_back({ItemKind::Other, {}});  // a reference: one value
            continue;
        }
        const ItemKind kind = token.getType() == QPDFTokenizer::tt_name      ? ItemKind::Name
                              : token.getType() == QPDFTokenizer::tt_integer ? ItemKind::Integer
                                                                             : ItemKind::Other;
        items.push_back({kind, token.getValue()});
    }
closed:
    // An odd count means some key has no value.
    if (items.size() % 2 != 0) return std::nullopt;
    std::vector<std::string> keys;
    std::set<std::string> seen;
    for (std::size_t i = 0; i < items.size(); i += 2) {
        // Every even position must hold a key; a value there means the pairing is off.
        if (items[i].kind != ItemKind::Name) return std::nullopt;
        // A repeated key keeps its first position.
        if (seen.insert(items[i].value).second) keys.push_back(items[i].value);
    }
    return keys;
}

// The text in which the owner object was parsed: the file, or the decoded object stream.
std::shared_ptr<InputSource> owner_source(QPDF& pdf, std::string_view file, QPDFObjGen owner) {
    const auto table = pdf.getXRefTable();
    const auto entry = table.find(owner);
    // Type 2 marks an object stored compressed inside an object stream, so its parsed offset is
    // relative to that stream's decoded data, not to the file.
    if (entry != table.end() && entry->second.getType() == 2) {
        QPDFObjectHandle stream = pdf.getObjectByID(entry->second.getObjStreamNumber(), 0);
        if (!stream.isStream()) return nullptr;
        std::shared_ptr<Buffer> data = stream.getStreamData(qpdf_dl_generalized);
        // The decoded data is copied into a Buffer the input source owns; a missing result yields
        // an empty Buffer, on which read_keys fails.
        return std::make_shared<BufferInputSource>("object stream", data.get() ? new Buffer(*data) : new Buffer(), true);
    }
    // Wraps the bytes, does not copy them.
    auto* view = new Buffer(const_cast<unsigned char*>(reinterpret_cast<const unsigned char*>(file.data())), file.size());
    // The source owns the Buffer object only, so `file` must outlive this read.
    return std::make_shared<BufferInputSource>("file", view, true);
}

}  // namespace

std::vector<std::string> stored_key_order(QPDF& pdf, std::string_view file, QPDFObjectHandle dict,
                                          QPDFObjGen owner) {
    const std::set<std::string> sorted = dict.getKeys();
    try {
        const qpdf_offset_t offset = dict.getParsedOffset();
        // A negative offset means qpdf has no parsed position for the dictionary to re-read.
        if (offset < 0) return {sorted.begin(), sorted.end()};
        const auto input = owner_source(pdf, file, owner);
        if (!input) return {sorted.begin(), sorted.end()};
        const auto keys = read_keys(input, offset);
        if (!keys) return {sorted.begin(), sorted.end()};
        // The text must be this very dictionary: the same keys, apart from null-valued ones.
        std::size_t matched = 0;
        for (const auto& key : *keys) {
            // qpdf omits keys whose value is null, so a key read from the text that qpdf lacks is
            // accepted only when its value is null. Example: text /A /B /C with /B null gives
            // sorted {/A, /C}, matched 2, and the stored order /A /B /C.
            if (sorted.count(key)) {
                ++matched;
            } else if (!dict.getKey(key).isNull()) {
                return {sorted.begin(), sorted.end()};
            }
        }
        // Every key qpdf holds must appear in the text; fewer matches means the text is a
        // different dictionary.
        if (matched != sorted.size()) return {sorted.begin(), sorted.end()};
        return *keys;
    } catch (const std::exception&) {
        return {sorted.begin(), sorted.end()};
    }
}

}  // namespace ostrel::omr
