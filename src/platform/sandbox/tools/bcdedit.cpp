// The boot configuration editor as the simulated PC runs it: the profile's "boot" section holds
// the elements of the current Windows boot loader (element -> value as /enum shows it);
// /set, /deletevalue and /enum change and read them, and only an administrator may.
#include <algorithm>
#include <array>
#include <string_view>

#include "platform/sandbox/tools/tools.h"

namespace pellucor::sandbox {

using json = nlohmann::ordered_json;

namespace {

// Decides how /set treats a value: a boolean is checked and rewritten as "Yes" or "No", a text is
// stored as typed.
enum class ElementKind { boolean, text };

struct ElementRow {
    std::string_view name;
    ElementKind kind;
};

// The loader elements the sandbox knows; other names are refused as bcdedit refuses them.
constexpr std::array<ElementRow, 16> kElements{{
    {"disabledynamictick", ElementKind::boolean},
    {"useplatformtick", ElementKind::boolean},
    {"useplatformclock", ElementKind::boolean},
    {"bootlog", ElementKind::boolean},
    {"quietboot", ElementKind::boolean},
    {"recoveryenabled", ElementKind::boolean},
    {"testsigning", ElementKind::boolean},
    {"nointegritychecks", ElementKind::boolean},
    {"debug", ElementKind::boolean},
    {"bootdebug", ElementKind::boolean},
    {"nx", ElementKind::text},
    {"bootmenupolicy", ElementKind::text},
    {"hypervisorlaunchtype", ElementKind::text},
    {"tscsyncpolicy", ElementKind::text},
    {"description", ElementKind::text},
    {"locale", ElementKind::text},
}};

// The pointer leads into the constant table, so it stays valid for the whole run; null means the
// name is not known. Callers go on with the table's spelling of the name, not the user's.
const ElementRow* find_element(const std::string& name) {
    const auto row = std::find_if(kElements.begin(), kElements.end(), [&](const ElementRow& r) {
        return same_name(name, std::string(r.name));
    });
    return row == kElements.end() ? nullptr : &*row;
}

// "yes", "on", "true", "1" -> "Yes"; the negative words -> "No"; anything else: none.
std::optional<std::string> boolean_text(const std::string& value) {
    // Folding once lets the lists below hold lower-case words only, so "ON" and "True" are both
    // accepted.
    const std::string word = fold_case(value);
    for (const char* yes : {"yes", "on", "true", "1"}) {
        if (word == yes)
            return "Yes";
    }
    for (const char* no : {"no", "off", "false", "0"}) {
        if (word == no)
            return "No";
    }
    return std::nullopt;
}

// Both help texts begin with a newline, which ends the message they are appended to.
const std::string kHelpZh = "\n运行 \"bcdedit /?\" 获得命令行帮助。\n";
const std::string kHelpEn = "\nRun \"bcdedit /?\" for command line assistance.\n";

// Failures exit with 1 and put their text in the third member of ToolOutput, whereas done() and
// /enum fill the second. The message itself carries no final newline: either the help text or the
// plain "\n" supplies it.
ToolOutput failed(ToolContext& ctx, const std::string& zh, const std::string& en,
                  bool with_help = false) {
    std::string text = ctx.chinese() ? zh : en;
    text += with_help ? (ctx.chinese() ? kHelpZh : kHelpEn) : "\n";
    return {1, {}, text};
}

ToolOutput bad_parameter(ToolContext& ctx) {
    return failed(ctx, "参数错误。", "The parameter is incorrect.", true);
}

ToolOutput unknown_element(ToolContext& ctx) {
    return failed(ctx, "无法识别指定的元素数据类型，或者它不适用于指定的项。",
                  "The element data type specified is not recognized, or does not apply to the "
                  "specified entry.",
                  true);
}

ToolOutput done(ToolContext& ctx) {
    return {0, ctx.say("操作成功完成。\n", "The operation completed successfully.\n"), {}};
}

// Looking up "boot" creates the entry when the profile has none, and a value that is not an object
// is replaced by an empty one. Callers can therefore index, erase and iterate without checking.
// The reference points into the machine, so edits through it change the simulated PC directly.
json& boot_store(ToolContext& ctx) {
    json& boot = ctx.machine.extras["boot"];
    if (!boot.is_object())
        boot = json::object();
    return boot;
}

// The stored name of an element, whatever its case in the store.
std::optional<std::string> stored_name(const json& boot, const std::string& element) {
    for (const auto& [name, value] : boot.items()) {
        if (same_name(name, element))
            return name;
    }
    return std::nullopt;
}

// The arguments after the verb without a leading {current} / {default}; none for another
// entry, which the simulated store does not hold.
std::optional<std::vector<std::string>> loader_arguments(const std::vector<std::string>& args) {
    // Skipping the first element needs a non-empty list, which run_bcdedit guarantees by passing
    // the verb in front. "/set {current} nx OptIn" leaves "nx" and "OptIn", and so does the same
    // command without {current}; "/set {bootmgr} timeout 5" gives none, which the callers report
    // as a bad parameter.
    std::vector<std::string> rest(args.begin() + 1, args.end());
    if (!rest.empty() && rest.front().starts_with("{")) {
        if (!same_name(rest.front(), "{current}") && !same_name(rest.front(), "{default}"))
            return std::nullopt;
        rest.erase(rest.begin());
    }
    return rest;
}

// All checks come before the store is touched, so a refused command leaves neither a change nor a
// log entry. The order also picks the message: argument count first, then the element name, then
// the boolean value.
ToolOutput set_element(ToolContext& ctx, const std::vector<std::string>& args) {
    const auto rest = loader_arguments(args);
    if (!rest || rest->size() != 2)
        return bad_parameter(ctx);
    const ElementRow* element = find_element((*rest)[0]);
    if (element == nullptr)
        return unknown_element(ctx);
    std::string value = (*rest)[1];
    if (element->kind == ElementKind::boolean) {
        const auto word = boolean_text(value);
        if (!word) {
            return failed(ctx, "指定的布尔值数据无效。",
                          "The boolean data is not valid as specified.", true);
        }
        // The canonical word replaces the typed one, so "/set testsigning on" is stored, logged
        // and later listed as "Yes".
        value = *word;
    }
    json& boot = boot_store(ctx);
    // The profile may spell the element in another case than the table. With "NX" in the store,
    // setting "nx" first removes "NX"; without that step both keys would remain and /enum would
    // list the element twice. Erasing a key that is absent does nothing. As the store keeps
    // insertion order, an element that is set again moves to the end of the listing.
    boot.erase(stored_name(boot, std::string(element->name)).value_or(std::string(element->name)));
    boot[std::string(element->name)] = value;
    ctx.record({{"op", "boot.set"}, {"element", element->name}, {"value", value}});
    return done(ctx);
}

// A known element that the store does not hold is an error of its own, apart from an unknown name,
// and leaves nothing in the log.
ToolOutput delete_element(ToolContext& ctx, const std::vector<std::string>& args) {
    const auto rest = loader_arguments(args);
    if (!rest || rest->size() != 1)
        return bad_parameter(ctx);
    if (find_element((*rest)[0]) == nullptr)
        return unknown_element(ctx);
    json& boot = boot_store(ctx);
    // This is a copy of the key, so it can still be logged after the erase. It has the store's
    // spelling, which erase needs because it matches keys exactly.
    const auto name = stored_name(boot, (*rest)[0]);
    if (!name) {
        return failed(ctx, "删除指定的数据元素时出错。\n找不到元素。",
                      "An error occurred while attempting to delete the specified data "
                      "element.\nElement not found.");
    }
    boot.erase(*name);
    ctx.record({{"op", "boot.delete"}, {"element", *name}});
    return done(ctx);
}

// "name" padded to the value column (24 characters, as the real tool aligns it) and the value.
std::string line(std::string_view name, std::string_view value) {
    // Counts characters, not bytes, by leaving out UTF-8 continuation bytes (those of the form
    // 10xxxxxx). "标识符" is nine bytes but three characters and gets 21 spaces; "identifier" has ten
    // and gets 14. Counting bytes would pull the Chinese lines out of the column.
    const auto characters =
        static_cast<std::size_t>(std::count_if(name.begin(), name.end(), [](char c) {
            return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        }));
    std::string text(name);
    // A name of 24 characters or more still gets one space, so name and value never run together.
    text.append(characters < 24 ? 24 - characters : 1, ' ');
    return text + std::string(value) + "\n";
}

// Arguments after the verb are ignored; the parameter is there to fit the signature in the verb
// table. The boot manager block and the first loader lines are fixed text, and only the loop at
// the end shows what the store holds.
ToolOutput enumerate(ToolContext& ctx, const std::vector<std::string>&) {
    const bool zh = ctx.chinese();
    const char* locale = zh ? "zh-CN" : "en-US";
    std::string out = "\n";
    out += zh ? "Windows 启动管理器\n--------------------\n"
              : "Windows Boot Manager\n--------------------\n";
    out += line(zh ? "标识符" : "identifier", "{bootmgr}");
    out += line("device", "partition=\\Device\\HarddiskVolume1");
    out += line("path", "\\EFI\\Microsoft\\Boot\\bootmgfw.efi");
    out += line("description", "Windows Boot Manager");
    out += line("locale", locale);
    out += line("default", "{current}");
    out += line("timeout", "30");
    out += "\n";
    out += zh ? "Windows 启动加载器\n-------------------\n"
              : "Windows Boot Loader\n-------------------\n";
    out += line(zh ? "标识符" : "identifier", "{current}");
    out += line("device", "partition=C:");
    out += line("path", "\\WINDOWS\\system32\\winload.efi");
    out += line("locale", locale);
    out += line("systemroot", "\\WINDOWS");
    // Strings are printed bare. Another JSON kind from a profile is printed in its JSON form, so a
    // number 5 shows as 5 and does not make get<std::string>() throw.
    for (const auto& [name, value] : boot_store(ctx).items())
        out += line(name, value.is_string() ? value.get<std::string>() : value.dump());
    return {0, out, {}};
}

// One signature for all verbs lets run_bcdedit dispatch through the table. A handler receives the
// whole list, with the verb still at index 0.
struct VerbRow {
    std::string_view name;
    ToolOutput (*run)(ToolContext&, const std::vector<std::string>&);
};

constexpr std::array<VerbRow, 3> kVerbs{{
    {"/set", set_element},
    {"/deletevalue", delete_element},
    {"/enum", enumerate},
}};

}  // namespace

// The rights check precedes the verb lookup, so a standard user sees "Access is denied." even for
// a misspelled verb or a plain /enum.
ToolOutput run_bcdedit(ToolContext& ctx, const std::vector<std::string>& args) {
    // Every verb opens the system store first, which a standard user may not do.
    if (!ctx.admin) {
        return failed(ctx, "无法打开启动配置数据存储。\n拒绝访问。",
                      "The boot configuration data store could not be opened.\nAccess is denied.");
    }
    // An empty command line acts as /enum. This also ensures that index 0 exists for the lookup
    // below and for the handlers.
    const std::vector<std::string> verb_and_rest =
        args.empty() ? std::vector<std::string>{"/enum"} : args;
    for (const VerbRow& verb : kVerbs) {
        if (same_name(verb_and_rest[0], std::string(verb.name)))
            return verb.run(ctx, verb_and_rest);
    }
    return bad_parameter(ctx);
}

}  // namespace pellucor::sandbox
