// A Platform for the shell's tests: a shell whose administrator flag the test chooses and that
// records what it was asked to open or restart; every other facility answers "not supported".
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace pellucor::testing {

using namespace pellucor::platform;

inline SysError not_supported() {
    return {win_error::not_supported, "not supported"};
}

class FakeShell : public Shell {
public:
    bool admin = false;
    bool admin_check_throws = false;
    bool accept_elevation = true;
    std::vector<std::string> opened;
    std::optional<std::string> elevation_parameters;

    bool is_admin() override {
        if (admin_check_throws)
            throw std::runtime_error("shell unavailable");
        return admin;
    }
    bool request_elevated_restart(const std::string& parameters) override {
        elevation_parameters = parameters;
        return accept_elevation;
    }
    Status open(const std::string& target) override {
        opened.push_back(target);
        return ok_status();
    }
    Status start_detached(const std::vector<std::string>&, const std::string&,
                          std::uint32_t) override {
        return not_supported();
    }
    Result<RecycleBinInfo> recycle_bin() override { return not_supported(); }
    Status empty_recycle_bin() override { return not_supported(); }
};

class NoRegistry : public Registry {
public:
    Result<std::unique_ptr<RegKey>> open_key(Hive, const std::string&, RegAccess,
                                             RegView) override {
        return not_supported();
    }
    Result<std::unique_ptr<RegKey>> create_key(Hive, const std::string&, RegAccess,
                                               RegView) override {
        return not_supported();
    }
};

class NoCommands : public Commands {
public:
    Result<CommandOutput> run(const std::vector<std::string>&, const RunOptions&) override {
        return not_supported();
    }
    Status spawn(const std::vector<std::string>&) override { return not_supported(); }
};

class NoProcesses : public Processes {
public:
    Result<std::vector<ProcessEntry>> list() override { return not_supported(); }
    Status trim_working_set(std::uint32_t) override { return not_supported(); }
    Status terminate(std::uint32_t, std::chrono::milliseconds) override { return not_supported(); }
};

class NoMetrics : public Metrics {
public:
    Result<double> cpu_percent() override { return not_supported(); }
    Result<double> cpu_freq_mhz() override { return not_supported(); }
    Result<int> physical_cores() override { return not_supported(); }
    Result<int> logical_cores() override { return not_supported(); }
    Result<MemoryInfo> memory() override { return not_supported(); }
    Result<std::vector<DriveInfo>> drives() override { return not_supported(); }
    Result<DiskCounters> disk_counters() override { return not_supported(); }
    Result<NetCounters> net_counters() override { return not_supported(); }
    Result<std::vector<NetInterface>> interfaces() override { return not_supported(); }
    Result<int> socket_count() override { return not_supported(); }
    Result<double> boot_time() override { return not_supported(); }
    std::optional<double> cpu_temperature() override { return std::nullopt; }
};

class NoHttp : public Http {
public:
    Result<HttpResponse> get(const std::string&, const std::map<std::string, std::string>&,
                             std::chrono::milliseconds) override {
        return not_supported();
    }
    Result<std::vector<std::string>> resolve(const std::string&) override {
        return not_supported();
    }
};

class NoEnvironment : public Environment {
public:
    std::optional<std::string> get(const std::string&) override { return std::nullopt; }
    std::map<std::string, std::string> all() override { return {}; }
    OsVersion os_version() override { return {"Windows", "11", "10.0.22631", "AMD64"}; }
    std::string host_name() override { return "TEST-PC"; }
    std::string user_name() override { return "tester"; }
    std::string temp_folder() override { return "C:\\Temp"; }
    std::string home_folder() override { return "C:\\Users\\tester"; }
    int ansi_code_page() override { return 936; }
    std::string decode_ansi(const std::string& bytes) override { return bytes; }
};

class NoFiles : public Files {
public:
    Result<std::filesystem::path> native_path(const std::string&) override {
        return not_supported();
    }
    FileKind kind(const std::string&) override { return FileKind::missing; }
    Result<std::uint64_t> file_size(const std::string&) override { return not_supported(); }
    Result<std::vector<FileEntry>> list_folder(const std::string&) override {
        return not_supported();
    }
    Result<std::string> read_file(const std::string&) override { return not_supported(); }
    Status write_file(const std::string&, const std::string&) override { return not_supported(); }
    Status create_folders(const std::string&) override { return not_supported(); }
    Status remove_file(const std::string&) override { return not_supported(); }
    Status remove_empty_folder(const std::string&) override { return not_supported(); }
};

class StillClock : public Clock {
public:
    double steady_seconds() override { return 0.0; }
    void sleep_for(std::chrono::duration<double>) override {}
};

class FakePlatform : public Platform {
public:
    FakeShell shell_;

    Registry& registry() override { return registry_; }
    Commands& commands() override { return commands_; }
    Shell& shell() override { return shell_; }
    Processes& processes() override { return processes_; }
    Metrics& metrics() override { return metrics_; }
    Http& http() override { return http_; }
    Environment& environment() override { return environment_; }
    Files& files() override { return files_; }
    Clock& clock() override { return clock_; }

private:
    NoRegistry registry_;
    NoCommands commands_;
    NoProcesses processes_;
    NoMetrics metrics_;
    NoHttp http_;
    NoEnvironment environment_;
    NoFiles files_;
    StillClock clock_;
};

}  // namespace pellucor::testing
