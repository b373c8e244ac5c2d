// reg.exe as the simulated PC runs it: `reg export KEY FILE [/y]` writes the branch, subkeys
// included, as a .reg file the way the real tool does (UTF-16LE with its byte-order mark, reg
// syntax for every value kind). Reading is allowed to every user, HKLM included.
#include <array>
#include <cstdio>
#include <utility>

#include "platform/sandbox/tools/tools.h"
#include "platform/utf16.h"

namespace pellucor::sandbox {

using platform::RegType;
using platform::RegValue;

namespace {

// Indexed by the numeric value of the parsed hive, so the order must match the hive enumeration; a
// swapped pair would put the wrong root into the exported headers.
constexpr std::array<const char*, 5> kHiveNames = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER",
                                                   "HKEY_LOCAL_MACHINE", "HKEY_USERS",
                                                   "HKEY_CURRENT_CONFIG"};

// Lines of a .reg file longer than this continue on the next line after a backslash.
constexpr std::size_t kLineWidth = 80;

ToolOutput reg_error(ToolContext& ctx, const std::string& zh, const std::string& en) {
    return {1, {}, (ctx.chinese() ? "错误: " + zh : "ERROR: " + en) + "\n"};
}

ToolOutput invalid_syntax(ToolContext& ctx, const std::string& verb) {
    const std::string usage = "\"REG" + (verb.empty() ? "" : " " + verb) + " /?\"";
    return reg_error(ctx, "无效语法。\n键入 " + usage + " 了解用法。",
                     "Invalid syntax.\nType " + usage + " for usage.");
}

// Backslashes and quotes each get a backslash in front, so C:\a comes out as "C:\\a". Value names
// and plain strings share this form.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

// "hex(7):41,00,..." wrapped the way regedit wraps it.
std::string hex_data(std::string head, const std::string& bytes) {
    std::string text = std::move(head);
    // The column count starts at the head's length, so whatever the caller puts before the data
    // counts toward the first line's width.
    std::size_t line = text.size();
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        char pair[4];
        std::snprintf(pair, sizeof pair, "%02x", static_cast<unsigned char>(bytes[i]));
        const bool last = i + 1 == bytes.size();
        // A pair with its comma takes three columns, and one more is kept for the backslash. A
        // continuation line starts at 2 and holds 25 pairs (2 + 25 * 3 = 77); the next one breaks
        // because 77 + 3 exceeds 79.
        if (line + 3 > kLineWidth - 1) {
            text += "\\\n  ";
            line = 2;
        }
        text += pair;
        if (!last)
            text += ',';
        line += last ? 2 : 3;
    }
    return text;
}

std::string reg_data(const RegValue& value, std::size_t name_width) {
    const std::string terminator(2, '\0');
    const auto hex = [&](const char* kind, const std::string& bytes) {
        // Blanks stand in for the name and equals sign while hex_data wraps, then substr cuts them
        // off, since export_key writes the name itself.
        std::string head = std::string(name_width, ' ') + kind;
        return hex_data(std::move(head), bytes).substr(name_width);
    };
    switch (value.type) {
        case RegType::sz:
            // Text with a line break or NUL goes out as bytes, which also keeps the newline pass
            // in reg_export from altering it. The explicit length 3 keeps the NUL in the search
            // set.
            if (value.text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
                return hex("hex(1):", platform::utf16le_from_utf8(value.text) + terminator);
            return quoted(value.text);
        case RegType::dword: {
            char digits[16];
            // Only the low 32 bits are written, padded to eight digits: 255 gives dword:000000ff.
            std::snprintf(digits, sizeof digits, "dword:%08x",
                          static_cast<unsigned>(value.number & 0xFFFFFFFFu));
            return digits;
        }
        case RegType::qword: {
            std::string bytes;
            // Lowest byte first: 0x0102 gives 02,01 and then six zero bytes.
            for (int k = 0; k < 8; ++k)
                bytes += static_cast<char>((value.number >> (8 * k)) & 0xFF);
            return hex("hex(b):", bytes);
        }
        case RegType::expand_sz:
            return hex("hex(2):", platform::utf16le_from_utf8(value.text) + terminator);
        case RegType::multi_sz: {
            std::string bytes;
            // Each string carries its own two-byte terminator and the list adds one more: a single
            // "A" gives 41,00,00,00,00,00 and an empty list just 00,00.
            for (const std::string& s : value.strings)
                bytes += platform::utf16le_from_utf8(s) + terminator;
            return hex("hex(7):", bytes + terminator);
        }
        case RegType::binary:
            return hex("hex:", value.bytes);
        case RegType::none:
            break;
    }
    return hex("hex(0):", value.bytes);
}

// Appends a key before its children, depth first, with a blank line after each key's values. The
// nameless value is written as @. Lines end in a bare newline here; reg_export converts them.
void export_key(const RegNode& node, const std::string& path, std::string& text) {
    text += "[" + path + "]\n";
    for (const platform::NamedRegValue& v : node.values) {
        const std::string name = v.name.empty() ? "@" : quoted(v.name);
        text += name + "=" + reg_data(v.value, name.size() + 1) + "\n";
    }
    text += "\n";
    for (const RegNode& child : node.children)
        export_key(child, path + "\\" + child.name, text);
}

// An entry covers its own key and everything below it: an entry for A\B also denies A\B\C.
bool denied(const MachineState& m, const RegPath& key) {
    for (const std::string& entry : m.deny) {
        const auto path = parse_reg_path(entry);
        // The size test must come before std::equal, which is given no end for the second range
        // and would read past a shorter key.
        if (!path || path->hive != key.hive || path->parts.size() > key.parts.size())
            continue;
        if (std::equal(path->parts.begin(), path->parts.end(), key.parts.begin(), same_name))
            return true;
    }
    return false;
}

// True when a denied key lies inside the branch.
bool denies_inside(const MachineState& m, const RegPath& key) {
    // One denied key below refuses the whole export instead of leaving a gap: with A\B denied,
    // exporting A fails here, while A\B itself is caught by denied().
    for (const std::string& entry : m.deny) {
        const auto path = parse_reg_path(entry);
        if (path && path->hive == key.hive && path->parts.size() > key.parts.size() &&
            std::equal(key.parts.begin(), key.parts.end(), path->parts.begin(), same_name)) {
            return true;
        }
    }
    return false;
}

ToolOutput reg_export(ToolContext& ctx, const std::vector<std::string>& args) {
    std::vector<std::string> operands;
    bool overwrite = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (same_name(args[i], "/y"))
            overwrite = true;
        else if (same_name(args[i], "/reg:64") || same_name(args[i], "/reg:32"))
            continue;
        else if (args[i].starts_with("/"))
            return invalid_syntax(ctx, "EXPORT");
        else
            operands.push_back(args[i]);
    }
    if (operands.size() != 2)
        return invalid_syntax(ctx, "EXPORT");
    const auto key = parse_reg_path(operands[0]);
    if (!key)
        return reg_error(ctx, "无效的项名称。", "Invalid key name.");
    const RegNode* node = &std::as_const(ctx.machine).hive(key->hive);
    // The header path is built from the full hive name and the names stored in the tree, not from
    // the spelling the user typed.
    std::string path = kHiveNames[static_cast<std::size_t>(key->hive)];
    for (const std::string& part : key->parts) {
        node = node->find_child(part);
        if (node == nullptr) {
            return reg_error(ctx, "系统找不到指定的注册表项或值。",
                             "The system was unable to find the specified registry key or value.");
        }
        path += "\\" + node->name;
    }
    // Checked after the lookup, so a missing key is reported as not found even below a denied one.
    if (denied(ctx.machine, *key) || denies_inside(ctx.machine, *key))
        return reg_error(ctx, "拒绝访问。", "Access is denied.");
    const std::string& file = operands[1];
    if (!overwrite && ctx.read_file(file)) {
        // Without /y reg asks on the console; a child without input answers nothing.
        return {1,
                ctx.chinese() ? "文件 " + file + " 已存在。要覆盖吗(Yes/No)?"
                              : "File " + file + " already exists. Overwrite (Yes/No)?",
                {}};
    }
    std::string text = "Windows Registry Editor Version 5.00\n\n";
    export_key(*node, path, text);
    std::string crlf;
    // One pass turns each newline into CR LF, the breaks inside wrapped hex data included.
    for (char c : text) {
        if (c == '\n')
            crlf += '\r';
        crlf += c;
    }
    if (auto failure = ctx.replace_file(file, "\xFF\xFE" + platform::utf16le_from_utf8(crlf)))
        return reg_error(ctx, failure->text, failure->text);
    // Reached only once the file is written; a refused or failed export leaves no record.
    ctx.record({{"op", "reg.export"}, {"key", path}, {"file", file}});
    return {0, ctx.say("操作成功完成。\n", "The operation completed successfully.\n"), {}};
}

}  // namespace

ToolOutput run_reg(ToolContext& ctx, const std::vector<std::string>& args) {
    if (args.empty())
        return invalid_syntax(ctx, "");
    if (same_name(args[0], "export"))
        return reg_export(ctx, args);
    return {1,
            {},
            ctx.say("沙盒尚未模拟此命令: reg ",
                    "The sandbox does not simulate this command yet: reg ") +
                args[0] + "\n"};
}

}  // namespace pellucor::sandbox
