/*
 * Builds a simulated PC from a profile and hands out its facilities, which share one
 * `SandboxCore`. A machine is either laid out in a fresh temporary folder without a state file, or
 * kept in a named folder as a state file beside its drive tree. Both ways seed the drives before
 * the core is constructed. For a named folder the state file is the mark of a complete machine:
 * seeding writes it last, opening depends on it, and resetting removes it last.
 */
#include "platform/sandbox/sandbox_platform.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>

#include "platform/sandbox/profile.h"
#include "platform/sandbox/sandbox_commands.h"
#include "platform/sandbox/sandbox_environment.h"
#include "platform/sandbox/sandbox_files.h"
#include "platform/sandbox/sandbox_http.h"
#include "platform/sandbox/sandbox_metrics.h"
#include "platform/sandbox/sandbox_probe.h"
#include "platform/sandbox/sandbox_processes.h"
#include "platform/sandbox/sandbox_registry.h"
#include "platform/sandbox/sandbox_shell.h"

namespace pellucor::sandbox {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

// Holds the facilities by value, so references given out by the platform's accessors stay valid
// only as long as the platform does.
class SandboxFacilities {
public:
    explicit SandboxFacilities(SandboxCore& core)
        : registry(core),
          commands(core),
          shell(core, commands),
          processes(core),
          metrics(core),
          probe(core),
          environment(core),
          files(core),
          clock(core) {}

    SandboxRegistry registry;
    // Must stay declared before `shell`, whose constructor takes a reference to it; members are
    // initialized in declaration order, whatever the order of the initializer list.
    SandboxCommands commands;
    SandboxShell shell;
    SandboxProcesses processes;
    SandboxMetrics metrics;
    SandboxProbe probe;
    SandboxHttp http;
    SandboxEnvironment environment;
    SandboxFiles files;
    SandboxClock clock;
};

namespace {

constexpr const char* kStateFileName = "machine.json";
constexpr const char* kDrivesFolderName = "drives";

// A path that does not map to a drive is skipped silently, unlike a bad path in the profile's
// files, which is an error. Folders that already exist are left as they are.
void make_folder(const fs::path& drive_root, const std::string& windows_path) {
    if (auto native = map_windows_path(drive_root, windows_path))
        fs::create_directories(*native);
}

// Lays out the folders every Windows PC has and the files the profile asks for.
void lay_out_drives(const fs::path& drive_root, const Profile& profile) {
    const MachineState& m = profile.machine;
    // Variables the machine does not define are passed over.
    for (const char* variable : {"SystemRoot", "ProgramData", "ProgramFiles", "USERPROFILE",
                                 "APPDATA", "LOCALAPPDATA", "TEMP"}) {
        if (auto folder = m.env_value(variable))
            make_folder(drive_root, *folder);
    }
    make_folder(drive_root,
                m.env_value("SystemRoot").value_or("C:\\Windows") + "\\System32\\drivers\\etc");
    // Seeds are applied in profile order, and missing parent folders are created along the way.
    // `folder` is tested before `link_to`, so an entry with both becomes a plain folder.
    for (const FileSeed& seed : profile.files) {
        const auto native = map_windows_path(drive_root, seed.windows_path);
        if (!native)
            throw ProfileError("沙盒配置有误：files[\"" + seed.windows_path +
                               "\"]：不是 Windows 路径");
        if (seed.folder) {
            fs::create_directories(*native);
            continue;
        }
        fs::create_directories(native->parent_path());
        if (seed.link_to) {
            const auto target = map_windows_path(drive_root, *seed.link_to);
            if (!target)
                throw ProfileError("沙盒配置有误：files[\"" + seed.windows_path +
                                   "\"].link_to：不是 Windows 路径");
            // Written relative to the link's own folder, so that it leads to the same place
            // whatever folder the sandbox was named from.
            fs::create_symlink(target->lexically_relative(native->parent_path()), *native);
            // For example, a link C:\Users\a\docs to C:\Data is stored as "../../Data". The target
            // need not exist when the link is made.
            continue;
        }
        std::ofstream out(*native, std::ios::binary | std::ios::trunc);
        if (seed.text) {
            out << *seed.text;
        } else {
            // A seed without text only has a size. The stream creates the file, then `resize_file`
            // extends it with zero bytes, so a large file needs no content in the profile.
            out.close();
            fs::resize_file(*native, seed.size);
        }
    }
}

// Lays out the drives; a profile whose files cannot coexist (a file where a folder must be) is
// refused naming the profile.
void seed_drives(const fs::path& drive_root, const Profile& profile, const std::string& source) {
    // Only file system errors are translated here; a `ProfileError` from the layout already names
    // the faulty entry and passes through unchanged.
    try {
        lay_out_drives(drive_root, profile);
    } catch (const fs::filesystem_error& e) {
        throw ProfileError("沙盒配置 " + source + " 的 files 无法布置：" + e.what());
    }
}

fs::path make_private_drive_root() {
    std::string pattern = (fs::temp_directory_path() / "pellucor-sandbox-XXXXXX").string();
    // `mkdtemp` replaces the X's inside `pattern` itself, so the string holds the real folder name
    // afterwards. The pattern must therefore be a writable string ending in exactly those
    // characters.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("无法创建沙盒临时文件夹 " + pattern);
    }
    return pattern;
}

// A folder that does not exist counts as new. The `error_code` overloads keep both checks from
// throwing.
bool folder_is_new_or_empty(const fs::path& dir) {
    std::error_code ec;
    return !fs::exists(dir, ec) || fs::is_empty(dir, ec);
}

}  // namespace

// The facilities keep a reference to the core, so `core_` has to be initialized before
// `facilities_` and outlive it; the order in which the class declares the two decides this.
SandboxPlatform::SandboxPlatform(std::unique_ptr<SandboxCore> core)
    : core_(std::move(core)), facilities_(std::make_unique<SandboxFacilities>(*core_)) {}

// Defined here because destroying the `unique_ptr` to `SandboxFacilities` needs the complete type.
SandboxPlatform::~SandboxPlatform() = default;

// `source` is used only to name the profile in error messages. The core gets an empty journal and
// no state file path.
std::unique_ptr<SandboxPlatform> SandboxPlatform::from_profile(const json& profile_doc,
                                                               SandboxOptions options,
                                                               const std::string& source) {
    Profile profile = profile_from_json(profile_doc, source, false);
    add_default_environment(profile.machine);
    const fs::path drive_root = make_private_drive_root();
    try {
        seed_drives(drive_root, profile, source);
    } catch (...) {
        // No platform object exists yet to take charge of the temporary folder, so a failed layout
        // has to delete it here before the error goes on.
        fs::remove_all(drive_root);
        throw;
    }
    return std::unique_ptr<SandboxPlatform>(new SandboxPlatform(
        std::make_unique<SandboxCore>(std::move(profile.machine), json::array(), std::nullopt,
                                      drive_root, true, options.standard_user, options.as_system)));
}

std::unique_ptr<SandboxPlatform> SandboxPlatform::from_profile_file(const fs::path& file,
                                                                    SandboxOptions options) {
    return from_profile(parse_profile_text(read_text_file(file), file.string()), options,
                        file.string());
}

// Opens the machine in `state_dir`, seeding one first if the folder is new or empty. The profile
// file, or the default one, matters only for that seeding; an existing machine is loaded from its
// own state file.
std::unique_ptr<SandboxPlatform> SandboxPlatform::open_folder(
    const fs::path& state_dir, const std::optional<fs::path>& profile_file,
    const fs::path& default_profile, SandboxOptions options, std::vector<std::string>& warnings) {
    const fs::path state_file = state_dir / kStateFileName;
    const fs::path drive_root = state_dir / kDrivesFolderName;
    if (folder_is_new_or_empty(state_dir)) {
        const fs::path source = profile_file.value_or(default_profile);
        Profile profile = load_profile_file(source, false);
        add_default_environment(profile.machine);
        fs::create_directories(drive_root);
        try {
            seed_drives(drive_root, profile, source.string());
            const json journal = json::array(
                {json{{"seq", 1}, {"time", 0.0}, {"op", "seed"}, {"profile", source.string()}}});
            // Written after the drives are complete. Were it written first, an interrupted layout
            // would leave a folder that looks like a finished machine. The journal starts with a
            // single "seed" entry naming the profile.
            if (auto failure = write_file_atomically(
                    state_file, machine_to_json(profile.machine, journal).dump(2),
                    profile.machine.chinese())) {
                throw std::runtime_error("无法写入沙盒状态 " + state_file.string() + "：" +
                                         failure->text);
            }
        } catch (...) {
            // A half-laid-out machine would make the folder neither new nor a machine; leave
            // it new so the next start can seed it.
            std::error_code ignored;
            fs::remove_all(drive_root, ignored);
            throw;
        }
    } else if (!fs::exists(state_file)) {
        // Refusing here keeps a mistyped folder name from mixing a drive tree into someone's
        // unrelated files.
        throw std::runtime_error("沙盒文件夹 " + state_dir.string() +
                                 " 不是空的，也没有沙盒机器（" + kStateFileName + "）");
    } else if (profile_file) {
        // Only a profile the caller named explicitly is reported as ignored; falling back to the
        // default one gives no warning.
        warnings.push_back("沙盒文件夹 " + state_dir.string() + " 已有机器，忽略 --profile " +
                           profile_file->string() + "（用 --reset-sandbox 重新生成）");
    }
    // A machine seeded just above is read back from disk too, so new and existing machines start
    // through the same path. The saved journal is handed to the core along with the state.
    Profile state = load_profile_file(state_file, true);
    // Does nothing after seeding; for an existing machine it restores the drive folder if that has
    // gone missing.
    fs::create_directories(drive_root);
    return std::unique_ptr<SandboxPlatform>(new SandboxPlatform(std::make_unique<SandboxCore>(
        std::move(state.machine), std::move(state.journal), state_file, drive_root, false,
        options.standard_user, options.as_system)));
}

// Removes the machine but seeds nothing; `open_folder` does that afterwards if the folder has
// become empty. Any unrelated file stays, and then `open_folder` refuses the folder.
void SandboxPlatform::reset_folder(const fs::path& state_dir) {
    // Only a folder that holds a machine is reset; any other folder keeps everything it has
    // (opening it then says it is not a sandbox folder).
    std::error_code ec;
    // `symlink_status` does not follow links, so a link named like the state file is not taken for
    // a machine. A missing file also ends the reset here without an error.
    if (!fs::is_regular_file(fs::symlink_status(state_dir / kStateFileName, ec)))
        return;
    // The machine file goes last, so a reset cut short can be run again.
    fs::remove_all(state_dir / kDrivesFolderName);
    // A save cut short leaves its temporary file ("machine.json.<random>.tmp").
    const std::string temporary_prefix = std::string(kStateFileName) + ".";
    for (const fs::directory_entry& entry : fs::directory_iterator(state_dir)) {
        const std::string name = entry.path().filename().string();
        // The prefix ends in a dot, so "machine.json" itself does not match and survives until the
        // last step.
        if (name.starts_with(temporary_prefix) && name.ends_with(".tmp"))
            fs::remove(entry.path());
    }
    fs::remove(state_dir / "machine.lock");
    fs::remove(state_dir / kStateFileName);
}

platform::Registry& SandboxPlatform::registry() {
    return facilities_->registry;
}
platform::Commands& SandboxPlatform::commands() {
    return facilities_->commands;
}
platform::Shell& SandboxPlatform::shell() {
    return facilities_->shell;
}
platform::Processes& SandboxPlatform::processes() {
    return facilities_->processes;
}
platform::Metrics& SandboxPlatform::metrics() {
    return facilities_->metrics;
}
platform::Probe& SandboxPlatform::probe() {
    return facilities_->probe;
}
platform::Http& SandboxPlatform::http() {
    return facilities_->http;
}
platform::Environment& SandboxPlatform::environment() {
    return facilities_->environment;
}
platform::Files& SandboxPlatform::files() {
    return facilities_->files;
}
platform::Clock& SandboxPlatform::clock() {
    return facilities_->clock;
}

// Returns by value, as `machine` does, so changing the result does not alter the sandbox.
json SandboxPlatform::journal() const {
    return core_->journal();
}
MachineState SandboxPlatform::machine() const {
    return core_->machine();
}
// Moves the same clock that `SandboxClock` reads and that its `sleep_for` advances, so callers can
// let virtual time pass without really waiting.
void SandboxPlatform::advance_clock(double seconds) {
    core_->clock().advance(seconds);
}
fs::path SandboxPlatform::drive_root() const {
    return core_->drive_root();
}

}  // namespace pellucor::sandbox
