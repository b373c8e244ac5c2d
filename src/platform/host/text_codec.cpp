/*
 * Converts text between UTF-8 and numbered code pages through an iconv descriptor that lives for
 * one call. Both entry points hand the input back unchanged when iconv does not know the code
 * page; otherwise they share one loop and differ in the replacement text and in how many bytes a
 * failed sequence costs. Code page 65001 is returned as it is when encoding, but still goes
 * through iconv when decoding, so malformed UTF-8 is replaced there.
 */
#include "platform/host/text_codec.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <string>

namespace pellucor::host {

namespace {

std::string iconv_name(int code_page) {
    if (code_page == 65001)
        return "UTF-8";
    return "CP" + std::to_string(code_page);
}

class Converter {
public:
    Converter(const std::string& to, const std::string& from)
        : handle_(iconv_open(to.c_str(), from.c_str())) {}
    ~Converter() {
        if (valid())
            iconv_close(handle_);
    }
    // A copy would close the same descriptor a second time.
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool valid() const { return handle_ != reinterpret_cast<iconv_t>(-1); }

    // Converts all of `input`; at an unconvertible sequence, appends `replacement` and skips
    // `skip_bytes_of(pos)` bytes of input.
    template <class SkipFn>
    std::string convert(const std::string& input, const std::string& replacement,
                        SkipFn skip_bytes_of) {
        std::string output;
        char buffer[4096];
        char* in = const_cast<char*>(input.data());
        std::size_t in_left = input.size();
        while (in_left > 0) {
            char* out = buffer;
            std::size_t out_left = sizeof buffer;
            const std::size_t rc = iconv(handle_, &in, &in_left, &out, &out_left);
            output.append(buffer, static_cast<std::size_t>(out - buffer));
            if (rc != static_cast<std::size_t>(-1))
                continue;
            // The 4096-byte buffer is full: iconv has already moved `in` and `in_left` past what
            // it converted, so the next pass carries on from there.
            if (errno == E2BIG)
                continue;
            // EILSEQ or EINVAL: a sequence that does not convert or is cut short.
            output += replacement;
            const std::size_t skip = std::min(in_left, skip_bytes_of(in, in_left));
            in += skip;
            in_left -= skip;
            // Puts the descriptor back in its initial shift state before conversion resumes after
            // the skipped bytes.
            iconv(handle_, nullptr, nullptr, nullptr, nullptr);
        }
        return output;
    }

private:
    iconv_t handle_;
};

// Judges the length by the lead byte alone, so that one character becomes one replacement: 0xE4
// gives 3, or 2 when only two bytes are left. A stray continuation byte such as 0x80 counts as 1.
std::size_t utf8_sequence_length(const char* p, std::size_t left) {
    const auto lead = static_cast<unsigned char>(*p);
    std::size_t length = 1;
    if (lead >= 0xF0) {
        length = 4;
    } else if (lead >= 0xE0) {
        length = 3;
    } else if (lead >= 0xC0) {
        length = 2;
    }
    return std::min(length, left);
}

}  // namespace

std::string encode_code_page(const std::string& utf8, int code_page) {
    if (code_page == 65001)
        return utf8;
    Converter converter(iconv_name(code_page), "UTF-8");
    if (!converter.valid())
        return utf8;
    return converter.convert(utf8, "?", utf8_sequence_length);
}

std::string decode_code_page(const std::string& bytes, int code_page) {
    Converter converter("UTF-8", iconv_name(code_page));
    if (!converter.valid())
        return bytes;
    return converter.convert(bytes, "\xEF\xBF\xBD",
                             [](const char*, std::size_t) -> std::size_t { return 1; });
}

}  // namespace pellucor::host
