#include <array>
#include <utility>

#include "platform/commands.h"
#include "platform/registry.h"

namespace pellucor::platform {

namespace {
constexpr std::array<std::pair<RegType, const char*>, 7> kRegTypeNames{{
    {RegType::none, "REG_NONE"},
    {RegType::sz, "REG_SZ"},
    {RegType::expand_sz, "REG_EXPAND_SZ"},
    {RegType::binary, "REG_BINARY"},
    {RegType::dword, "REG_DWORD"},
    {RegType::multi_sz, "REG_MULTI_SZ"},
    {RegType::qword, "REG_QWORD"},
}};
}  // namespace

const char* reg_type_name(RegType type) {
    for (const auto& [t, name] : kRegTypeNames) {
        if (t == type)
            return name;
    }
    return "REG_NONE";
}

std::optional<RegType> reg_type_from_name(const std::string& name) {
    for (const auto& [t, n] : kRegTypeNames) {
        if (name == n)
            return t;
    }
    return std::nullopt;
}

const char* hive_short_name(Hive hive) {
    switch (hive) {
        case Hive::classes_root:
            return "HKCR";
        case Hive::current_user:
            return "HKCU";
        case Hive::local_machine:
            return "HKLM";
        case Hive::users:
            return "HKU";
        case Hive::current_config:
            return "HKCC";
    }
    return "HKLM";
}

std::string join_command_line(const std::vector<std::string>& argv) {
    std::string line;
    for (const std::string& arg : argv) {
        if (!line.empty())
            line += ' ';
        const bool quote = arg.empty() || arg.find_first_of(" \t") != std::string::npos;
        if (quote)
            line += '"';
        std::size_t backslashes = 0;
        for (char c : arg) {
            if (c == '\\') {
                ++backslashes;
                continue;
            }
            if (c == '"') {
                line.append(backslashes * 2 + 1, '\\');
            } else {
                line.append(backslashes, '\\');
            }
            backslashes = 0;
            line += c;
        }
        // Trailing backslashes are doubled only when a closing quote follows them.
        line.append(quote ? backslashes * 2 : backslashes, '\\');
        if (quote)
            line += '"';
    }
    return line;
}

std::vector<std::string> split_command_line(const std::string& line) {
    std::vector<std::string> args;
    std::string current;
    bool in_arg = false;
    bool in_quotes = false;
    std::size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (!in_quotes && (c == ' ' || c == '\t')) {
            if (in_arg)
                args.push_back(std::move(current));
            current.clear();
            in_arg = false;
            ++i;
            continue;
        }
        in_arg = true;
        if (c == '\\') {
            std::size_t count = 0;
            while (i < line.size() && line[i] == '\\') {
                ++count;
                ++i;
            }
            if (i < line.size() && line[i] == '"') {
                current.append(count / 2, '\\');
                if (count % 2 == 1) {
                    current += '"';
                    ++i;
                }
            } else {
                current.append(count, '\\');
            }
            continue;
        }
        if (c == '"') {
            if (in_quotes && i + 1 < line.size() && line[i + 1] == '"') {
                current += '"';  // "" inside quotes is a literal quote
                i += 2;
                continue;
            }
            in_quotes = !in_quotes;
            ++i;
            continue;
        }
        current += c;
        ++i;
    }
    if (in_arg)
        args.push_back(std::move(current));
    return args;
}

}  // namespace pellucor::platform
