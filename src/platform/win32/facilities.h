// The facilities the Win32 platform is assembled from, one per source file.
#pragma once

#include <memory>

#include "platform/platform.h"

namespace pellucor::platform::win32 {

std::unique_ptr<Registry> make_registry();
std::unique_ptr<Commands> make_commands();
std::unique_ptr<Shell> make_shell();
std::unique_ptr<Environment> make_environment();
std::unique_ptr<Files> make_files();
std::unique_ptr<Clock> make_clock();
std::unique_ptr<Processes> make_processes();
std::unique_ptr<Metrics> make_metrics();
std::unique_ptr<Probe> make_probe();
std::unique_ptr<Http> make_http();

}  // namespace pellucor::platform::win32
