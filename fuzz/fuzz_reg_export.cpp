// The .reg files the program writes: the registry backups of the risk guard and of the registry
// cleaner come from `reg export`. Any key the fuzzer fills (every value kind, any names and
// data) is exported, and the file read back must give exactly the values the key holds.
#include <fuzzer/FuzzedDataProvider.h>

#include <map>

#include "core/text.h"
#include "fuzz/fuzz_support.h"
#include "platform/utf16.h"

using namespace pellucor;

namespace {

constexpr const char* kKey = "Software\\Fuzz";
constexpr const char* kFile = "C:\\fuzz.reg";

using platform::utf8_from_utf16le;

[[noreturn]] void wrong() {
    __builtin_trap();
}

// A quoted reg string at `at` with \\ and \" undone; `at` ends after the closing quote.
std::string read_quoted(const std::string& line, std::size_t& at) {
    if (at >= line.size() || line[at] != '"')
        wrong();
    std::string text;
    for (++at; at < line.size() && line[at] != '"'; ++at) {
        if (line[at] == '\\' && ++at == line.size())
            wrong();
        text += line[at];
    }
    if (at == line.size())
        wrong();
    ++at;
    return text;
}

std::string hex_bytes(const std::string& list) {
    std::string bytes;
    for (std::size_t at = 0; at < list.size(); at += 3) {
        if (at + 2 > list.size() || (at + 2 < list.size() && list[at + 2] != ','))
            wrong();
        bytes += static_cast<char>(std::stoi(list.substr(at, 2), nullptr, 16));
    }
    return bytes;
}

std::string text_of(const std::string& utf16_with_terminator) {
    if (!utf16_with_terminator.ends_with(std::string(2, '\0')))
        wrong();
    return utf8_from_utf16le(utf16_with_terminator.substr(0, utf16_with_terminator.size() - 2));
}

platform::RegValue value_of(const std::string& data) {
    using platform::RegType;
    platform::RegValue value;
    if (data.starts_with("\"")) {
        std::size_t at = 0;
        value = platform::RegValue::sz(read_quoted(data, at));
        if (at != data.size())
            wrong();
        return value;
    }
    if (data.starts_with("dword:") && data.size() == 14)
        return platform::RegValue::dword(
            static_cast<std::uint32_t>(std::stoul(data.substr(6), nullptr, 16)));
    const std::size_t colon = data.find(':');
    if (colon == std::string::npos)
        wrong();
    const std::string kind = data.substr(0, colon);
    const std::string bytes = hex_bytes(data.substr(colon + 1));
    if (kind == "hex(1)" || kind == "hex(2)") {
        value.type = kind == "hex(1)" ? RegType::sz : RegType::expand_sz;
        value.text = text_of(bytes);
    } else if (kind == "hex(7)") {
        value.type = RegType::multi_sz;
        std::string rest = bytes;
        while (rest.size() > 2) {
            std::size_t end = 0;
            while (end + 1 < rest.size() && (rest[end] != '\0' || rest[end + 1] != '\0'))
                end += 2;
            value.strings.push_back(utf8_from_utf16le(rest.substr(0, end)));
            rest = rest.substr(end + 2);
        }
        if (rest != std::string(2, '\0'))
            wrong();
    } else if (kind == "hex(b)") {
        if (bytes.size() != 8)
            wrong();
        value.type = RegType::qword;
        for (int k = 7; k >= 0; --k)
            value.number = (value.number << 8) | static_cast<unsigned char>(bytes[k]);
    } else if (kind == "hex" || kind == "hex(0)") {
        value.type = kind == "hex" ? RegType::binary : RegType::none;
        value.bytes = bytes;
    } else {
        wrong();
    }
    return value;
}

// The values of the one key the file holds, by name.
std::map<std::string, platform::RegValue> read_reg_file(const std::string& bytes) {
    if (!bytes.starts_with("\xFF\xFE") || bytes.size() % 2 != 0)
        wrong();
    std::string text = utf8_from_utf16le(bytes.substr(2));
    const std::string head = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\" +
                             std::string(kKey) + "]\r\n";
    if (!text.starts_with(head) || !text.ends_with("\r\n\r\n"))
        wrong();
    text = text.substr(head.size());
    for (std::size_t at; (at = text.find("\\\r\n  ")) != std::string::npos;)
        text.erase(at, 5);
    std::map<std::string, platform::RegValue> values;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        const std::string line = text.substr(start, end - start);
        if (line.empty())
            break;  // the key ends with a blank line
        std::size_t at = 0;
        const std::string name = line[0] == '@' ? (at = 1, "") : read_quoted(line, at);
        if (at >= line.size() || line[at] != '=')
            wrong();
        if (!values.emplace(name, value_of(line.substr(at + 1))).second)
            wrong();
    }
    return values;
}

std::string valid_text(FuzzedDataProvider& in) {
    return text::valid_utf8(in.ConsumeRandomLengthString(64));
}

platform::RegValue fuzzed_value(FuzzedDataProvider& in) {
    using platform::RegType;
    platform::RegValue value;
    value.type =
        in.PickValueInArray({RegType::none, RegType::sz, RegType::expand_sz, RegType::binary,
                             RegType::dword, RegType::multi_sz, RegType::qword});
    switch (value.type) {
        case RegType::sz:
        case RegType::expand_sz:
            value.text = valid_text(in);
            break;
        case RegType::dword:
            value.number = in.ConsumeIntegral<std::uint32_t>();
            break;
        case RegType::qword:
            value.number = in.ConsumeIntegral<std::uint64_t>();
            break;
        case RegType::multi_sz:
            for (int n = in.ConsumeIntegralInRange(0, 3); n > 0; --n) {
                std::string s = valid_text(in);
                if (!s.empty() && s.find('\0') == std::string::npos)
                    value.strings.push_back(s);
            }
            break;
        case RegType::binary:
        case RegType::none:
            value.bytes = in.ConsumeRandomLengthString(64);
            break;
    }
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    // Each input starts from an empty key.
    static std::unique_ptr<sandbox::SandboxPlatform> machine;
    if (fuzz::time_for_a_new_machine())
        machine = fuzz::small_machine();
    auto key = machine->registry().create_key(platform::Hive::current_user, kKey,
                                              platform::RegAccess::all);
    if (!key)
        wrong();
    while (auto first = (*key)->enum_value(0)) {
        if (!(*key)->delete_value(first->name))
            wrong();
    }
    for (int n = in.ConsumeIntegralInRange(0, 6); n > 0; --n) {
        // A value name is one line of text; reg export writes names as they are.
        std::string name = valid_text(in);
        if (name.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
            continue;
        const platform::RegValue value = fuzzed_value(in);
        (void)(*key)->set_value(name, value);
    }
    const auto ran =
        machine->commands().run({"reg", "export", std::string("HKCU\\") + kKey, kFile, "/y"}, {});
    if (!ran || ran->exit_code != 0)
        wrong();
    const auto file = machine->files().read_file(kFile);
    if (!file)
        wrong();
    const auto read = read_reg_file(*file);
    // Names differ only in letter case are one value in the registry; compare what it holds.
    std::map<std::string, platform::RegValue> held;
    for (std::uint32_t i = 0;; ++i) {
        auto named = (*key)->enum_value(i);
        if (!named)
            break;
        held[named->name] = named->value;
    }
    if (read != held)
        wrong();
    return 0;
}
