// Reading and writing sandbox profiles: the JSON a simulated PC starts from, and the same form
// that the sandbox's state folder keeps the machine in.
#pragma once

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/sandbox/machine_state.h"

namespace pellucor::sandbox {

// A profile or state file that cannot be used; the message names the file and the place.
class ProfileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A file or folder a profile asks to exist on the simulated disks.
struct FileSeed {
    std::string windows_path;
    bool folder = false;
    std::uint64_t size = 0;
    std::optional<std::string> text;     // content; otherwise `size` zero bytes
    std::optional<std::string> link_to;  // a link to this Windows path
};

struct Profile {
    MachineState machine;
    std::vector<FileSeed> files;
    nlohmann::ordered_json journal = nlohmann::ordered_json::array();
};

// Parses JSON text; a syntax error names `source` with its line and column.
nlohmann::ordered_json parse_profile_text(const std::string& text, const std::string& source);

// Reads a profile document. `state_file` allows the keys only a state folder keeps (journal).
Profile profile_from_json(const nlohmann::ordered_json& doc, const std::string& source,
                          bool state_file);

std::string read_text_file(const std::filesystem::path& file);

// Reads and checks a profile file (or, with `state_file`, a state folder's machine file).
Profile load_profile_file(const std::filesystem::path& file, bool state_file);

// The machine (and journal) as a state document, in profile form.
nlohmann::ordered_json machine_to_json(const MachineState& machine,
                                       const nlohmann::ordered_json& journal);

}  // namespace pellucor::sandbox
