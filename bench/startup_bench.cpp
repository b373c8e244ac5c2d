// Start-up of the real program against a bare Qt Widgets window, measured from the outside on a
// virtual display (bench/startup_bench.sh starts Xvfb and this driver):
//   - time from the start of the process until the password gate is mapped (window shown);
//   - time from the Enter of the right password until the main window is mapped;
//   - resident memory (VmRSS of /proc/PID/status) at the gate and in the main window, each
//     read once the process has gone quiet (every page built and its first reading shown);
//   - the same for the bare window, and the four ratios against it;
//   - the time until the bare window is mapped when it holds one label of Chinese text (the
//     start of fontconfig and a CJK font, which any window showing Chinese pays), beside the
//     bare window's for a floor: the ratios stay against the plain bare window;
//   - the time of the key derivation the gate's check and `pellucor --set-password` do.
// First starts (each on a new, empty sandbox folder, which the program seeds) and ordinary starts
// (an existing machine) are reported apart, each as the median of several runs.
//
// Windows are watched through the X server's MapNotify events on the root window; the password
// is typed with xdotool (XTEST), and the Enter is timed when the gate's window receives it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/key_derivation.h"

extern char** environ;

namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;

namespace {

constexpr const char* kGateTitle = "Pellucor · 身份验证";
constexpr const char* kMainTitle = "Pellucor";
constexpr const char* kBareTitle = "startup-bare";
constexpr const char* kPassword = "bench-start-42";
constexpr std::uint32_t kRounds = 600000;
constexpr auto kWindowLimit = std::chrono::seconds(60);

double ms_between(Steady::time_point from, Steady::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "startup_bench: %s\n", message.c_str());
    std::exit(1);
}

// ---- processes --------------------------------------------------------------------------

pid_t spawn(const std::vector<std::string>& argv, const fs::path& log) {
    std::vector<char*> raw;
    for (const std::string& arg : argv)
        raw.push_back(const_cast<char*>(arg.c_str()));
    raw.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    const int error = posix_spawnp(&pid, raw[0], &actions, nullptr, raw.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        fail("cannot start " + argv[0] + ": " + std::strerror(error));
    return pid;
}

int wait_exit(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) < 0)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void stop(pid_t pid) {
    kill(pid, SIGTERM);
    wait_exit(pid);
}

// A line of /proc/PID/status, e.g. "VmRSS:", as its number (kB for the memory lines).
long status_value(pid_t pid, const std::string& key) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(key, 0) == 0)
            return std::strtol(line.c_str() + key.size(), nullptr, 10);
    }
    return -1;
}

double rss_mib(pid_t pid) {
    return static_cast<double>(status_value(pid, "VmRSS:")) / 1024.0;
}

// User and system time of every thread of the process so far, in clock ticks.
long cpu_ticks(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t after_name = text.rfind(')');
    if (after_name == std::string::npos)
        return -1;
    std::istringstream fields(text.substr(after_name + 2));
    std::string field;
    long utime = 0;
    long stime = 0;
    // Fields from the third on: state is the 3rd, utime the 14th, stime the 15th.
    for (int index = 3; index <= 15 && fields >> field; ++index) {
        if (index == 14)
            utime = std::strtol(field.c_str(), nullptr, 10);
        if (index == 15)
            stime = std::strtol(field.c_str(), nullptr, 10);
    }
    return utime + stime;
}

// Waits until the process has used under a tenth of a core over the last second (its start-up
// work and the pages' first readings done; the dashboard's once-a-second reading stays below
// that). Returns when it went quiet, or nothing after `limit`.
std::optional<Steady::time_point> wait_quiet(pid_t pid, std::chrono::seconds limit) {
    const long allowed = std::max(1L, sysconf(_SC_CLK_TCK) / 10);
    const auto give_up = Steady::now() + limit;
    std::vector<long> samples{cpu_ticks(pid)};
    while (Steady::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        samples.push_back(cpu_ticks(pid));
        if (samples.back() < 0)
            return std::nullopt;
        if (samples.size() > 10 && samples.back() - samples[samples.size() - 11] <= allowed)
            return Steady::now();
    }
    return std::nullopt;
}

// Resident memory by what holds it, from /proc/PID/smaps: MiB per kind of mapping.
std::map<std::string, double> rss_by_kind(pid_t pid) {
    std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
    std::map<std::string, double> kinds;
    std::string line;
    std::string kind = "anonymous (heap, malloc arenas)";
    while (std::getline(smaps, line)) {
        std::istringstream fields(line);
        std::string first;
        fields >> first;
        if (first == "Rss:") {
            long kib = 0;
            fields >> kib;
            kinds[kind] += static_cast<double>(kib) / 1024.0;
            continue;
        }
        if (first.find('-') == std::string::npos || first.back() == ':')
            continue;  // another field of the current mapping
        std::string permissions, offset, device, inode, path;
        fields >> permissions >> offset >> device >> inode;
        std::getline(fields >> std::ws, path);
        if (path.empty() || path == "[heap]") {
            kind = "anonymous (heap, malloc arenas)";
        } else if (path.rfind("[stack", 0) == 0) {
            kind = "stacks";
        } else if (path.find("/fonts/") != std::string::npos) {
            kind = "font files";
        } else if (path.find("libQt6") != std::string::npos) {
            kind = "Qt libraries";
        } else if (path.find("/plugins/") != std::string::npos) {
            kind = "Qt plug-ins";
        } else if (path.find(".so") != std::string::npos) {
            kind = "other libraries";
        } else if (path.find("/pellucor") != std::string::npos ||
                   path.find("startup_bare") != std::string::npos) {
            kind = "the executable";
        } else {
            kind = "other files and mappings";
        }
    }
    return kinds;
}

// ---- the X server -----------------------------------------------------------------------

struct Mapped {
    xcb_window_t window;
    std::string title;
    Steady::time_point at;
};

// Watches top-level windows being mapped and key presses on the windows it is told to watch.
class WindowWatch {
public:
    WindowWatch() {
        int screen_number = 0;
        connection_ = xcb_connect(nullptr, &screen_number);
        if (xcb_connection_has_error(connection_))
            fail("cannot reach the X server (DISPLAY)");
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
        for (int i = 0; i < screen_number; ++i)
            xcb_screen_next(&screens);
        root_ = screens.data->root;
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
        net_wm_name_ = atom("_NET_WM_NAME");
        utf8_string_ = atom("UTF8_STRING");
        xcb_flush(connection_);
    }
    ~WindowWatch() { xcb_disconnect(connection_); }
    WindowWatch(const WindowWatch&) = delete;
    WindowWatch& operator=(const WindowWatch&) = delete;

    // Forgets what was seen so far (a new process is about to start).
    void reset() {
        pump(std::chrono::milliseconds(0));
        mapped_.clear();
        key_presses_.clear();
    }

    // The first window titled `title` mapped since the last reset, waiting for it up to `limit`.
    std::optional<Mapped> wait_mapped(const std::string& title, std::chrono::milliseconds limit) {
        const auto give_up = Steady::now() + limit;
        while (true) {
            for (Mapped& seen : mapped_) {
                // A window may get its title just after it is mapped: read it again.
                if (seen.title != title)
                    seen.title = title_of(seen.window);
                if (seen.title == title)
                    return seen;
            }
            if (Steady::now() >= give_up)
                return std::nullopt;
            pump(std::chrono::milliseconds(20));
        }
    }

    void watch_keys(xcb_window_t window) {
        const std::uint32_t mask = XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, window, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection_);
    }

    // When the last key press before `moment` reached a watched window.
    std::optional<Steady::time_point> last_key_press_before(Steady::time_point moment) const {
        std::optional<Steady::time_point> last;
        for (const Steady::time_point pressed : key_presses_) {
            if (pressed <= moment)
                last = pressed;
        }
        return last;
    }

    std::size_t key_presses() const { return key_presses_.size(); }

    // Handles the events that arrive within `limit` (at least those already queued).
    void pump(std::chrono::milliseconds limit) {
        pollfd watched{xcb_get_file_descriptor(connection_), POLLIN, 0};
        const auto give_up = Steady::now() + limit;
        do {
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
                handle(event, Steady::now());
                std::free(event);
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(give_up - Steady::now());
            if (left.count() <= 0 || poll(&watched, 1, static_cast<int>(left.count())) <= 0)
                break;
        } while (true);
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            handle(event, Steady::now());
            std::free(event);
        }
        if (xcb_connection_has_error(connection_))
            fail("lost the X server");
    }

private:
    void handle(xcb_generic_event_t* event, Steady::time_point at) {
        switch (event->response_type & 0x7f) {
            case XCB_MAP_NOTIFY: {
                const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
                if (map->event == root_)
                    mapped_.push_back({map->window, title_of(map->window), at});
                break;
            }
            case XCB_KEY_PRESS:
                key_presses_.push_back(at);
                break;
            default:
                break;
        }
    }

    xcb_atom_t atom(const char* name) {
        const auto cookie =
            xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection_, cookie, nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
        return value;
    }

    std::string property_text(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) {
        const auto cookie = xcb_get_property(connection_, 0, window, property, type, 0, 1024);
        xcb_get_property_reply_t* reply = xcb_get_property_reply(connection_, cookie, nullptr);
        std::string text;
        if (reply) {
            text.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                        static_cast<std::size_t>(xcb_get_property_value_length(reply)));
            std::free(reply);
        }
        return text;
    }

    std::string title_of(xcb_window_t window) {
        std::string title = property_text(window, net_wm_name_, utf8_string_);
        return title.empty() ? property_text(window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING) : title;
    }

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    xcb_atom_t net_wm_name_ = XCB_ATOM_NONE;
    xcb_atom_t utf8_string_ = XCB_ATOM_NONE;
    std::vector<Mapped> mapped_;
    std::vector<Steady::time_point> key_presses_;
};

// ---- one start --------------------------------------------------------------------------

struct StartFigures {
    double shown_ms = 0;  // process start to the first window mapped
    double quiet_ms = 0;  // process start until it went quiet at that window
    double gate_rss = 0;  // MiB, quiet at the first window
    double enter_to_main_ms = 0;
    double main_rss = 0;  // MiB, quiet in the main window
    std::map<std::string, double> gate_kinds;
    std::map<std::string, double> main_kinds;
};

struct Setup {
    std::string pellucor;
    std::string bare;
    fs::path work;
    fs::path settings;
    fs::path log;
    // Type the password as soon as the gate is shown instead of once the program is quiet.
    bool type_at_once = false;
};

Mapped expect_window(WindowWatch& watch, pid_t pid, const char* title) {
    const auto mapped = watch.wait_mapped(title, kWindowLimit);
    if (!mapped) {
        stop(pid);
        fail(std::string("no window titled \"") + title + "\" appeared within a minute");
    }
    return *mapped;
}

void run_tool(const std::vector<std::string>& argv, const fs::path& log) {
    if (wait_exit(spawn(argv, log)) != 0)
        fail(argv[0] + " " + argv[1] + " failed (see " + log.string() + ")");
}

StartFigures measure_bare(WindowWatch& watch, const Setup& setup, bool with_label = false) {
    watch.reset();
    std::vector<std::string> argv{setup.bare};
    if (with_label)
        argv.emplace_back("--label");
    const auto started = Steady::now();
    const pid_t pid = spawn(argv, setup.log);
    const Mapped shown = expect_window(watch, pid, kBareTitle);
    const auto quiet = wait_quiet(pid, std::chrono::seconds(10));
    StartFigures figures;
    figures.shown_ms = ms_between(started, shown.at);
    figures.quiet_ms = quiet ? ms_between(started, *quiet) : -1;
    figures.gate_rss = rss_mib(pid);
    figures.gate_kinds = rss_by_kind(pid);
    stop(pid);
    return figures;
}

StartFigures measure_pellucor(WindowWatch& watch, const Setup& setup, const fs::path& sandbox) {
    watch.reset();
    const auto started = Steady::now();
    const pid_t pid = spawn({setup.pellucor, "--sandbox", sandbox.string(), "--settings",
                             setup.settings.string(), "--no-elevate"},
                            setup.log);
    const Mapped gate = expect_window(watch, pid, kGateTitle);
    StartFigures figures;
    figures.shown_ms = ms_between(started, gate.at);
    if (!setup.type_at_once) {
        // A person reading the gate and typing takes longer than the program takes to go quiet.
        const auto quiet = wait_quiet(pid, std::chrono::seconds(10));
        figures.quiet_ms = quiet ? ms_between(started, *quiet) : -1;
        figures.gate_rss = rss_mib(pid);
        figures.gate_kinds = rss_by_kind(pid);
    }

    watch.watch_keys(gate.window);
    const std::string window = std::to_string(gate.window);
    run_tool({"xdotool", "windowfocus", "--sync", window}, setup.log);
    // Typed into the focused window: with --window xdotool would send synthetic events.
    run_tool({"xdotool", "type", "--delay", "1", kPassword}, setup.log);
    watch.pump(std::chrono::milliseconds(50));
    const pid_t enter = spawn({"xdotool", "key", "Return"}, setup.log);
    const Mapped main = expect_window(watch, pid, kMainTitle);
    wait_exit(enter);
    const auto pressed = watch.last_key_press_before(main.at);
    if (!pressed) {
        stop(pid);
        fail("the gate's window saw no key press");
    }
    figures.enter_to_main_ms = ms_between(*pressed, main.at);
    wait_quiet(pid, std::chrono::seconds(10));
    figures.main_rss = rss_mib(pid);
    figures.main_kinds = rss_by_kind(pid);
    stop(pid);
    return figures;
}

// ---- the key derivation -----------------------------------------------------------------

double derivation_ms() {
    const std::vector<std::uint8_t> salt(16, 7);
    std::vector<double> times;
    for (int run = 0; run < 5; ++run) {
        const auto start = Steady::now();
        const auto hash = pellucor::platform::pbkdf2_hmac_sha256(kPassword, salt, kRounds, 32);
        times.push_back(ms_between(start, Steady::now()));
        if (hash.size() != 32)
            fail("the key derivation gave a hash of the wrong length");
    }
    return median(times);
}

// Writes the settings file with `pellucor --set-password`; returns how long the command took.
double set_password(const Setup& setup) {
    const fs::path input = setup.work / "password.txt";
    std::ofstream(input) << kPassword << '\n';
    std::vector<std::string> argv{setup.pellucor, "--set-password", "--settings",
                                  setup.settings.string()};
    std::vector<char*> raw;
    for (std::string& arg : argv)
        raw.push_back(arg.data());
    raw.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, setup.log.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0644);
    const auto start = Steady::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, raw[0], &actions, nullptr, raw.data(), environ) != 0)
        fail("cannot start " + setup.pellucor);
    posix_spawn_file_actions_destroy(&actions);
    const int code = wait_exit(pid);
    const double took = ms_between(start, Steady::now());
    if (code != 0)
        fail("pellucor --set-password failed (see " + setup.log.string() + ")");
    return took;
}

// ---- the report -------------------------------------------------------------------------

struct Series {
    std::vector<StartFigures> runs;
    double med(double StartFigures::*field) const {
        std::vector<double> values;
        for (const StartFigures& run : runs)
            values.push_back(run.*field);
        return median(values);
    }
    std::string list(double StartFigures::*field, const char* format) const {
        std::string text;
        char cell[32];
        for (const StartFigures& run : runs) {
            std::snprintf(cell, sizeof cell, format, run.*field);
            text += (text.empty() ? "" : ", ") + std::string(cell);
        }
        return text;
    }
};

// A yardstick's window shown and VmRSS; with `bare`, their ratios against the bare window.
void print_yardstick(const char* name, const Series& series, const Series* bare) {
    const auto ratio = [&](double StartFigures::*figure) {
        char text[32] = "            ";
        if (bare != nullptr)
            std::snprintf(text, sizeof text, "%.2fx bare  ",
                          series.med(figure) / bare->med(figure));
        return std::string(text);
    };
    std::printf("\n%s (median of %zu)\n", name, series.runs.size());
    std::printf("  window shown      %7.0f ms   %s [%s]\n", series.med(&StartFigures::shown_ms),
                ratio(&StartFigures::shown_ms).c_str(),
                series.list(&StartFigures::shown_ms, "%.0f").c_str());
    std::printf("  VmRSS             %7.1f MiB  %s [%s]\n", series.med(&StartFigures::gate_rss),
                ratio(&StartFigures::gate_rss).c_str(),
                series.list(&StartFigures::gate_rss, "%.1f").c_str());
}

void print_series(const char* name, const Series& series, const Series& bare,
                  const Series& labelled, bool has_main) {
    const double bare_shown = bare.med(&StartFigures::shown_ms);
    const double bare_rss = bare.med(&StartFigures::gate_rss);
    std::printf("\n%s (median of %zu)\n", name, series.runs.size());
    std::printf("  gate shown        %7.0f ms   %.2fx bare   [%s]   (%.2fx the labelled window)\n",
                series.med(&StartFigures::shown_ms),
                series.med(&StartFigures::shown_ms) / bare_shown,
                series.list(&StartFigures::shown_ms, "%.0f").c_str(),
                series.med(&StartFigures::shown_ms) / labelled.med(&StartFigures::shown_ms));
    if (series.med(&StartFigures::gate_rss) > 0) {
        std::printf("  quiet at the gate %7.0f ms                [%s]\n",
                    series.med(&StartFigures::quiet_ms),
                    series.list(&StartFigures::quiet_ms, "%.0f").c_str());
        std::printf("  VmRSS at the gate %7.1f MiB  %.2fx bare   [%s]\n",
                    series.med(&StartFigures::gate_rss),
                    series.med(&StartFigures::gate_rss) / bare_rss,
                    series.list(&StartFigures::gate_rss, "%.1f").c_str());
    }
    if (!has_main)
        return;
    std::printf("  Enter -> main     %7.0f ms   %.2fx bare   [%s]\n",
                series.med(&StartFigures::enter_to_main_ms),
                series.med(&StartFigures::enter_to_main_ms) / bare_shown,
                series.list(&StartFigures::enter_to_main_ms, "%.0f").c_str());
    std::printf("  VmRSS main window %7.1f MiB  %.2fx bare   [%s]\n",
                series.med(&StartFigures::main_rss), series.med(&StartFigures::main_rss) / bare_rss,
                series.list(&StartFigures::main_rss, "%.1f").c_str());
}

std::string option(std::vector<std::string>& args, const std::string& name,
                   const std::string& fallback) {
    const auto at = std::find(args.begin(), args.end(), name);
    if (at == args.end() || at + 1 == args.end())
        return fallback;
    return *(at + 1);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    Setup setup;
    setup.pellucor = option(args, "--pellucor", "");
    setup.bare = option(args, "--bare", "");
    setup.work = option(args, "--work", "");
    const int runs = std::max(1, std::atoi(option(args, "--runs", "5").c_str()));
    setup.type_at_once = std::find(args.begin(), args.end(), "--type-at-once") != args.end();
    if (setup.pellucor.empty() || setup.bare.empty() || setup.work.empty()) {
        std::fprintf(stderr,
                     "usage: startup_bench --pellucor PATH --bare PATH --work DIR [--runs N]"
                     " [--type-at-once]\n"
                     "(on an X display: DISPLAY set, xdotool on PATH; see startup_bench.sh)\n");
        return 2;
    }
    fs::remove_all(setup.work);
    fs::create_directories(setup.work);
    setup.settings = setup.work / "pellucor.ini";
    setup.log = setup.work / "programs.log";

    const double derivation = derivation_ms();
    const double set_password_ms = set_password(setup);

    WindowWatch watch;
    // One start of each, not counted: the files they read are in the page cache afterwards, and
    // the ordinary starts' machine is seeded.
    const fs::path ordinary = setup.work / "machine";
    measure_bare(watch, setup);
    measure_bare(watch, setup, true);
    measure_pellucor(watch, setup, ordinary);

    Series bare;
    Series labelled;  // the bare window with one label of Chinese text
    Series first;
    Series again;
    for (int run = 0; run < runs; ++run) {
        bare.runs.push_back(measure_bare(watch, setup));
        labelled.runs.push_back(measure_bare(watch, setup, true));
        first.runs.push_back(
            measure_pellucor(watch, setup, setup.work / ("first-" + std::to_string(run))));
        again.runs.push_back(measure_pellucor(watch, setup, ordinary));
        std::fprintf(stderr, "startup_bench: run %d of %d done\n", run + 1, runs);
    }

    std::printf("Pellucor start-up against a bare Qt Widgets window (%d runs, Xvfb)\n", runs);
    std::printf("password typed %s\n", setup.type_at_once
                                           ? "as soon as the gate is shown"
                                           : "once the program is quiet at the gate");
    print_yardstick("bare window", bare, nullptr);
    print_yardstick("bare window with one label of Chinese text, a floor", labelled, &bare);
    print_series("first start (a new sandbox folder, seeded)", first, bare, labelled, true);
    print_series("ordinary start (an existing machine)", again, bare, labelled, true);
    std::printf("\nresident memory by mapping, MiB (last ordinary start; bare window)\n");
    const StartFigures& last = again.runs.back();
    std::printf("  %-34s %8s %8s %8s\n", "", "bare", "gate", "main");
    for (const auto& [kind, mib] : last.main_kinds) {
        const auto in = [&kind](const std::map<std::string, double>& kinds) {
            const auto found = kinds.find(kind);
            return found == kinds.end() ? 0.0 : found->second;
        };
        std::printf("  %-34s %8.1f %8.1f %8.1f\n", kind.c_str(), in(bare.runs.back().gate_kinds),
                    in(last.gate_kinds), mib);
    }
    std::printf(
        "\nkey derivation: %u PBKDF2-HMAC-SHA256 rounds %.0f ms (median of 5); "
        "pellucor --set-password %.0f ms in all\n",
        kRounds, derivation, set_password_ms);
    return 0;
}
