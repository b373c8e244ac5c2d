#include "platform/sandbox/profile.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/reg_value_json.h"

namespace pellucor::sandbox {

using json = nlohmann::ordered_json;
using platform::Hive;
using platform::NamedRegValue;
using platform::RegType;
using platform::RegValue;

namespace {

constexpr std::array<const char*, 6> kStartTypes = {"boot",         "system", "auto",
                                                    "delayed-auto", "demand", "disabled"};

// Sections later facilities read; kept verbatim until a facility models them.
constexpr std::array<const char*, 11> kExtraSections = {
    "power",  "boot",          "features",    "packages", "gpus", "nvidia_smi",
    "events", "usb_root_hubs", "recycle_bin", "metrics",  "ping"};

// Walks a document and says where it broke: `registry["HKLM\\X"]["Y"].type`.
class Reader {
public:
    explicit Reader(std::string source) : source_(std::move(source)) {}

    [[noreturn]] void fail(const std::string& where, const std::string& what) const {
        throw ProfileError("沙盒配置 " + source_ + " 有误：" + where + "：" + what);
    }

    const json& expect(const json& value, json::value_t type, const std::string& where,
                       const char* type_name) const {
        const bool matches = value.type() == type ||
                             (type == json::value_t::number_integer && value.is_number_integer());
        if (!matches)
            fail(where, std::string("应为") + type_name);
        return value;
    }
    const json& object(const json& v, const std::string& where) const {
        return expect(v, json::value_t::object, where, "对象");
    }
    const json& array(const json& v, const std::string& where) const {
        return expect(v, json::value_t::array, where, "数组");
    }
    std::string text(const json& v, const std::string& where) const {
        return expect(v, json::value_t::string, where, "文本").get<std::string>();
    }
    bool flag(const json& v, const std::string& where) const {
        return expect(v, json::value_t::boolean, where, "true 或 false").get<bool>();
    }
    std::uint64_t unsigned_number(const json& v, const std::string& where,
                                  std::uint64_t max) const {
        if (!v.is_number_integer())
            fail(where, "应为非负整数");
        if (v.is_number_unsigned()) {
            const auto n = v.get<std::uint64_t>();
            if (n > max)
                fail(where, "数值超出范围");
            return n;
        }
        const auto n = v.get<std::int64_t>();
        if (n < 0)
            fail(where, "应为非负整数");
        if (static_cast<std::uint64_t>(n) > max)
            fail(where, "数值超出范围");
        return static_cast<std::uint64_t>(n);
    }
    int integer(const json& v, const std::string& where) const {
        if (!v.is_number_integer())
            fail(where, "应为整数");
        return v.get<int>();
    }

    // Visits an object's members, rejecting keys that are not in `allowed`.
    void members(const json& obj, const std::string& where,
                 std::initializer_list<const char*> allowed,
                 const std::function<void(const std::string&, const json&)>& visit) const {
        for (const auto& [key, value] : object(obj, where).items()) {
            const bool known = std::any_of(allowed.begin(), allowed.end(),
                                           [&](const char* k) { return key == k; });
            if (!known)
                fail(where + "." + key, "未知的配置项");
            visit(key, value);
        }
    }

private:
    std::string source_;
};

std::string quoted(const std::string& key) {
    return "[\"" + key + "\"]";
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower >= 'a' && lower <= 'f')
        return lower - 'a' + 10;
    return -1;
}

std::string bytes_from_hex(const Reader& r, const std::string& hex, const std::string& where) {
    std::string digits;
    for (char c : hex) {
        if (c == ' ' || c == ',')
            continue;
        if (hex_digit(c) < 0)
            r.fail(where, "应为十六进制字节");
        digits += c;
    }
    if (digits.size() % 2 != 0)
        r.fail(where, "十六进制位数应为偶数");
    std::string bytes;
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        bytes += static_cast<char>(hex_digit(digits[i]) * 16 + hex_digit(digits[i + 1]));
    }
    return bytes;
}

RegValue read_reg_value(const Reader& r, const json& entry, const std::string& where) {
    r.object(entry, where);
    if (!entry.contains("type"))
        r.fail(where, "缺少 type");
    const std::string type_name = r.text(entry["type"], where + ".type");
    const auto type = platform::reg_type_from_name(type_name);
    if (!type)
        r.fail(where + ".type", "未知的注册表类型 " + type_name);
    for (const auto& [key, unused] : entry.items()) {
        if (key != "type" && key != "data")
            r.fail(where + "." + key, "未知的配置项");
    }
    const json data = entry.contains("data") ? entry["data"] : json();
    const std::string data_where = where + ".data";
    RegValue value;
    value.type = *type;
    switch (*type) {
        case RegType::sz:
        case RegType::expand_sz:
            value.text = data.is_null() ? "" : r.text(data, data_where);
            break;
        case RegType::dword:
            value.number = r.unsigned_number(data, data_where, 0xFFFFFFFFull);
            break;
        case RegType::qword:
            value.number = r.unsigned_number(data, data_where, UINT64_MAX);
            break;
        case RegType::multi_sz:
            if (!data.is_null()) {
                for (std::size_t i = 0; i < r.array(data, data_where).size(); ++i) {
                    value.strings.push_back(
                        r.text(data[i], data_where + "[" + std::to_string(i) + "]"));
                }
            }
            break;
        case RegType::binary:
        case RegType::none:
            value.bytes =
                data.is_null() ? "" : bytes_from_hex(r, r.text(data, data_where), data_where);
            break;
    }
    return value;
}

RegNode& node_at(MachineState& machine, const RegPath& path) {
    RegNode* node = &machine.hive(path.hive);
    for (const std::string& part : path.parts)
        node = &node->child_or_create(part);
    return *node;
}

void read_registry(const Reader& r, const json& section, MachineState& machine) {
    for (const auto& [key_path, values] : r.object(section, "registry").items()) {
        const std::string where = "registry" + quoted(key_path);
        const auto path = parse_reg_path(key_path);
        if (!path)
            r.fail(where, "不支持的注册表根键");
        RegNode& node = node_at(machine, *path);
        for (const auto& [value_name, entry] : r.object(values, where).items()) {
            RegValue value = read_reg_value(r, entry, where + quoted(value_name));
            if (NamedRegValue* existing = node.find_value(value_name)) {
                existing->value = std::move(value);
            } else {
                node.values.push_back({value_name, std::move(value)});
            }
        }
    }
}

void read_services(const Reader& r, const json& section, MachineState& machine) {
    for (const auto& [name, entry] : r.object(section, "services").items()) {
        const std::string where = "services" + quoted(name);
        ServiceState service{name, "demand", false, false};
        r.members(entry, where, {"start", "running", "protected"},
                  [&](const std::string& key, const json& v) {
                      if (key == "start") {
                          service.start = r.text(v, where + ".start");
                          if (std::find(kStartTypes.begin(), kStartTypes.end(), service.start) ==
                              kStartTypes.end()) {
                              r.fail(where + ".start", "未知的启动类型 " + service.start);
                          }
                      } else if (key == "running") {
                          service.running = r.flag(v, where + ".running");
                      } else {
                          service.protected_service = r.flag(v, where + ".protected");
                      }
                  });
        machine.services.push_back(std::move(service));
    }
}

void read_tasks(const Reader& r, const json& section, MachineState& machine) {
    for (const auto& [path, entry] : r.object(section, "tasks").items()) {
        const std::string where = "tasks" + quoted(path);
        if (!path.starts_with('\\'))
            r.fail(where, "任务路径应以反斜杠开头");
        TaskState task{path, true, false};
        r.members(entry, where, {"enabled", "protected"},
                  [&](const std::string& key, const json& v) {
                      (key == "enabled" ? task.enabled : task.protected_task) =
                          r.flag(v, where + "." + key);
                  });
        machine.tasks.push_back(std::move(task));
    }
}

void read_processes(const Reader& r, const json& section, MachineState& machine) {
    const json& list = r.array(section, "processes");
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string where = "processes[" + std::to_string(i) + "]";
        ProcessState process;
        r.members(list[i], where, {"pid", "name", "rss", "cpu_percent"},
                  [&](const std::string& key, const json& v) {
                      if (key == "pid") {
                          process.pid = static_cast<std::uint32_t>(
                              r.unsigned_number(v, where + ".pid", 0xFFFFFFFFull));
                      } else if (key == "name") {
                          process.name = r.text(v, where + ".name");
                      } else if (key == "cpu_percent") {
                          if (!v.is_number() || v.get<double>() < 0)
                              r.fail(where + ".cpu_percent", "应为非负数");
                          process.cpu_percent = v.get<double>();
                      } else {
                          process.rss = r.unsigned_number(v, where + ".rss", UINT64_MAX);
                      }
                  });
        if (process.name.empty())
            r.fail(where, "缺少 name");
        if (process.pid == 0)
            process.pid = machine.next_pid();
        machine.processes.push_back(std::move(process));
    }
}

void read_deny(const Reader& r, const json& section, MachineState& machine) {
    const json& list = r.array(section, "deny");
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string where = "deny[" + std::to_string(i) + "]";
        const std::string path = r.text(list[i], where);
        if (!parse_reg_path(path))
            r.fail(where, "不支持的注册表根键");
        machine.deny.push_back(path);
    }
}

void read_commands(const Reader& r, const json& section, MachineState& machine) {
    for (const auto& [prefix, entry] : r.object(section, "commands").items()) {
        const std::string where = "commands" + quoted(prefix);
        CommandOverride command{prefix, 0, {}, {}, false, false, 0, false};
        r.members(entry, where, {"exit", "stdout", "stderr", "hang", "missing", "delay_ms"},
                  [&](const std::string& key, const json& v) {
                      const std::string at = where + "." + key;
                      if (key == "delay_ms") {
                          command.delay_ms = r.integer(v, at);
                          if (command.delay_ms < 0 || command.delay_ms > 600000)
                              r.fail(at, "应为 0 到 600000 之间的毫秒数");
                          return;
                      }
                      command.replaces_tool = true;
                      if (key == "exit")
                          command.exit_code = r.integer(v, at);
                      if (key == "stdout")
                          command.out = r.text(v, at);
                      if (key == "stderr")
                          command.err = r.text(v, at);
                      if (key == "hang")
                          command.hang = r.flag(v, at);
                      if (key == "missing")
                          command.missing = r.flag(v, at);
                  });
        machine.commands.push_back(std::move(command));
    }
}

// {"enabled": bool, "last_point": seconds since 1970}; kept as written for Checkpoint-Computer.
void read_system_restore(const Reader& r, const json& section, MachineState& machine) {
    r.members(section, "system_restore", {"enabled", "last_point"},
              [&](const std::string& key, const json& v) {
                  const std::string at = "system_restore." + key;
                  if (key == "enabled")
                      r.flag(v, at);
                  else
                      r.unsigned_number(v, at, UINT64_MAX);
              });
    machine.extras["system_restore"] = section;
}

void read_env(const Reader& r, const json& section, MachineState& machine) {
    for (const auto& [name, value] : r.object(section, "env").items()) {
        machine.env.emplace_back(name, r.text(value, "env" + quoted(name)));
    }
}

void read_files(const Reader& r, const json& section, std::vector<FileSeed>& files) {
    for (const auto& [path, entry] : r.object(section, "files").items()) {
        const std::string where = "files" + quoted(path);
        if (!is_drive_path(path))
            r.fail(where, "不是 Windows 路径");
        FileSeed seed;
        seed.windows_path = path;
        seed.folder = path.ends_with('\\');
        if (entry.is_number()) {
            seed.size = r.unsigned_number(entry, where, UINT64_MAX);
        } else {
            r.members(entry, where, {"size", "text", "link_to"},
                      [&](const std::string& key, const json& v) {
                          const std::string at = where + "." + key;
                          if (key == "size")
                              seed.size = r.unsigned_number(v, at, UINT64_MAX);
                          if (key == "text")
                              seed.text = r.text(v, at);
                          if (key == "link_to") {
                              seed.link_to = r.text(v, at);
                              if (!is_drive_path(*seed.link_to))
                                  r.fail(at, "不是 Windows 路径");
                          }
                      });
        }
        files.push_back(std::move(seed));
    }
}

void write_registry_node(const RegNode& node, const std::string& path, json& out) {
    if (!node.values.empty() || (node.children.empty() && path.find('\\') != std::string::npos)) {
        json values = json::object();
        for (const NamedRegValue& v : node.values)
            values[v.name] = platform::reg_value_json(v.value);
        out[path] = std::move(values);
    }
    for (const RegNode& child : node.children) {
        write_registry_node(child, path + "\\" + child.name, out);
    }
}

}  // namespace

json parse_profile_text(const std::string& text, const std::string& source) {
    try {
        return json::parse(text);
    } catch (const json::parse_error& e) {
        const std::size_t offset = std::min<std::size_t>(e.byte == 0 ? 0 : e.byte - 1, text.size());
        const auto line =
            1 + std::count(text.begin(), text.begin() + static_cast<long>(offset), '\n');
        const std::size_t line_start = text.rfind('\n', offset == 0 ? 0 : offset - 1);
        const std::size_t column =
            offset - (line_start == std::string::npos || offset == 0 ? 0 : line_start + 1) + 1;
        std::string detail = e.what();
        if (const std::size_t colon = detail.find(": "); colon != std::string::npos) {
            detail = detail.substr(colon + 2);
        }
        throw ProfileError("沙盒配置 " + source + " 第 " + std::to_string(line) + " 行第 " +
                           std::to_string(column) + " 列不是有效的 JSON：" + detail);
    }
}

Profile profile_from_json(const json& doc, const std::string& source, bool state_file) {
    const Reader r(source);
    Profile profile;
    MachineState& m = profile.machine;
    for (const auto& [key, value] : r.object(doc, "顶层").items()) {
        if (key == "name") {
            m.name = r.text(value, key);
        } else if (key == "admin") {
            m.admin = r.flag(value, key);
        } else if (key == "language") {
            m.language = r.text(value, key);
            if (m.language != "zh-CN" && m.language != "en-US") {
                r.fail(key, "应为 \"zh-CN\" 或 \"en-US\"");
            }
        } else if (key == "env") {
            read_env(r, value, m);
        } else if (key == "registry") {
            read_registry(r, value, m);
        } else if (key == "services") {
            read_services(r, value, m);
        } else if (key == "tasks") {
            read_tasks(r, value, m);
        } else if (key == "processes") {
            read_processes(r, value, m);
        } else if (key == "deny") {
            read_deny(r, value, m);
        } else if (key == "commands") {
            read_commands(r, value, m);
        } else if (key == "system_restore") {
            read_system_restore(r, value, m);
        } else if (key == "files") {
            read_files(r, value, profile.files);
        } else if (key == "journal" && state_file) {
            profile.journal = r.array(value, key);
        } else if (std::find(kExtraSections.begin(), kExtraSections.end(), key) !=
                   kExtraSections.end()) {
            m.extras[key] = value;
        } else {
            r.fail(key, "未知的配置项");
        }
    }
    return profile;
}

std::string read_text_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw ProfileError("无法读取沙盒配置 " + file.string());
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

Profile load_profile_file(const std::filesystem::path& file, bool state_file) {
    return profile_from_json(parse_profile_text(read_text_file(file), file.string()), file.string(),
                             state_file);
}

json machine_to_json(const MachineState& m, const json& journal) {
    json doc = json::object();
    doc["name"] = m.name;
    doc["admin"] = m.admin;
    doc["language"] = m.language;
    doc["env"] = json::object();
    for (const auto& [name, value] : m.env)
        doc["env"][name] = value;

    json registry = json::object();
    for (std::size_t i = 0; i < kHiveCount; ++i) {
        const RegNode& hive = m.hives[i];
        write_registry_node(hive, platform::hive_short_name(static_cast<Hive>(i)), registry);
    }
    doc["registry"] = std::move(registry);

    doc["services"] = json::object();
    for (const ServiceState& s : m.services) {
        doc["services"][s.name] = {{"start", s.start}, {"running", s.running}};
        if (s.protected_service)
            doc["services"][s.name]["protected"] = true;
    }
    doc["tasks"] = json::object();
    for (const TaskState& t : m.tasks) {
        doc["tasks"][t.path] = {{"enabled", t.enabled}};
        if (t.protected_task)
            doc["tasks"][t.path]["protected"] = true;
    }
    doc["processes"] = json::array();
    for (const ProcessState& p : m.processes) {
        json entry = {{"pid", p.pid}, {"name", p.name}, {"rss", p.rss}};
        if (p.cpu_percent > 0)
            entry["cpu_percent"] = p.cpu_percent;
        doc["processes"].push_back(std::move(entry));
    }
    doc["deny"] = m.deny;
    doc["commands"] = json::object();
    for (const CommandOverride& c : m.commands) {
        doc["commands"][c.prefix] = {{"exit", c.exit_code},
                                     {"stdout", c.out},
                                     {"stderr", c.err},
                                     {"hang", c.hang},
                                     {"missing", c.missing}};
        if (c.delay_ms > 0)
            doc["commands"][c.prefix]["delay_ms"] = c.delay_ms;
        if (!c.replaces_tool)
            doc["commands"][c.prefix] = {{"delay_ms", c.delay_ms}};
    }
    for (const auto& [key, value] : m.extras.items())
        doc[key] = value;
    doc["journal"] = journal;
    return doc;
}

}  // namespace pellucor::sandbox
