// Conversion between UTF-8 and Windows code pages, through the host's iconv.
#pragma once

#include <string>

namespace pellucor::host {

// Encodes UTF-8 text in `code_page` (936, 1252, 65001, ...); characters the code page lacks
// become '?'.
std::string encode_code_page(const std::string& utf8, int code_page);

// Decodes bytes in `code_page` to UTF-8; bytes that do not decode become U+FFFD.
std::string decode_code_page(const std::string& bytes, int code_page);

}  // namespace pellucor::host
