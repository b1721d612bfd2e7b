#pragma once
// qpdf keeps dictionary keys sorted, but the reading engine must walk some dictionaries in the
// order in which the file stores them. This re-reads the dictionary's text with qpdf's own
// tokenizer at the offset where qpdf parsed it. C++17 only (see page_images.hpp).
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel::omr {

// The keys of `dict` (qpdf spelling, with the leading slash) in stored order. `owner` is the
// indirect object whose text holds `dict` (the dictionary itself when it is indirect);
// `file` is the whole file as loaded. Keys whose value is null or a reference to a missing
// object are listed too (qpdf hides them). When the stored order cannot be recovered, the
// keys come in qpdf's sorted order.
std::vector<std::string> stored_key_order(QPDF& pdf, std::string_view file, QPDFObjectHandle dict,
                                          QPDFObjGen owner);

}  // namespace ostrel::omr
