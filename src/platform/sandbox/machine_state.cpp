#include "platform/sandbox/machine_state.h"

#include <algorithm>

namespace pellucor::sandbox {

using platform::Hive;
using platform::NamedRegValue;

std::string fold_case(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return text;
}

bool same_name(const std::string& a, const std::string& b) {
    return a.size() == b.size() && fold_case(a) == fold_case(b);
}

namespace {

auto child_position(std::vector<RegNode>& children, const std::string& folded) {
    return std::lower_bound(
        children.begin(), children.end(), folded,
        [](const RegNode& node, const std::string& key) { return fold_case(node.name) < key; });
}

}  // namespace

NamedRegValue* RegNode::find_value(const std::string& value_name) {
    for (NamedRegValue& v : values) {
        if (same_name(v.name, value_name))
            return &v;
    }
    return nullptr;
}

RegNode* RegNode::find_child(const std::string& child_name) {
    const std::string folded = fold_case(child_name);
    auto it = child_position(children, folded);
    if (it != children.end() && fold_case(it->name) == folded)
        return &*it;
    return nullptr;
}

const RegNode* RegNode::find_child(const std::string& child_name) const {
    return const_cast<RegNode*>(this)->find_child(child_name);
}

RegNode& RegNode::child_or_create(const std::string& child_name) {
    const std::string folded = fold_case(child_name);
    auto it = child_position(children, folded);
    if (it != children.end() && fold_case(it->name) == folded)
        return *it;
    return *children.insert(it, RegNode{child_name, {}, {}});
}

bool RegNode::remove_child(const std::string& child_name) {
    const std::string folded = fold_case(child_name);
    auto it = child_position(children, folded);
    if (it == children.end() || fold_case(it->name) != folded)
        return false;
    children.erase(it);
    return true;
}

ServiceState* MachineState::find_service(const std::string& service_name) {
    for (ServiceState& s : services) {
        if (same_name(s.name, service_name))
            return &s;
    }
    return nullptr;
}

TaskState* MachineState::find_task(const std::string& task_path) {
    const std::string wanted = task_path.starts_with('\\') ? task_path : "\\" + task_path;
    for (TaskState& t : tasks) {
        if (same_name(t.path, wanted))
            return &t;
    }
    return nullptr;
}

std::optional<std::string> MachineState::env_value(const std::string& variable) const {
    for (const auto& [key, value] : env) {
        if (same_name(key, variable))
            return value;
    }
    return std::nullopt;
}

std::uint32_t MachineState::next_pid() const {
    std::uint32_t highest = 1000;
    for (const ProcessState& p : processes)
        highest = std::max(highest, p.pid);
    return highest + 4;  // Windows hands out process ids in steps of four
}

std::vector<std::string> split_subkey(const std::string& subkey) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= subkey.size()) {
        const std::size_t end = std::min(subkey.find('\\', start), subkey.size());
        if (end > start)
            parts.push_back(subkey.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

bool is_drive_path(const std::string& text) {
    return text.size() >= 2 && text[1] == ':' &&
           ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z')) &&
           text.find_first_of(std::string(":\0", 2), 2) == std::string::npos;
}

std::optional<RegPath> parse_reg_path(const std::string& text) {
    static const std::vector<std::pair<std::string, Hive>> kRoots = {
        {"hklm", Hive::local_machine},  {"hkey_local_machine", Hive::local_machine},
        {"hkcu", Hive::current_user},   {"hkey_current_user", Hive::current_user},
        {"hkcr", Hive::classes_root},   {"hkey_classes_root", Hive::classes_root},
        {"hku", Hive::users},           {"hkey_users", Hive::users},
        {"hkcc", Hive::current_config}, {"hkey_current_config", Hive::current_config},
    };
    const std::size_t cut = text.find('\\');
    const std::string root = fold_case(text.substr(0, cut));
    for (const auto& [name, hive] : kRoots) {
        if (name == root) {
            return RegPath{hive, cut == std::string::npos ? std::vector<std::string>{}
                                                          : split_subkey(text.substr(cut + 1))};
        }
    }
    return std::nullopt;
}

}  // namespace pellucor::sandbox
