// Shell services: administrator check, elevated restart, "open" of documents and addresses,
// detached process starts and the Recycle Bin.
// Used by start-up (admin badge, elevation), the shortcuts page, the cleanup engine and the
// feature bridge's open operations.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/result.h"

namespace pellucor::platform {

struct RecycleBinInfo {
    std::uint64_t items = 0;
    std::uint64_t bytes = 0;
};

class Shell {
public:
    virtual ~Shell() = default;

    virtual bool is_admin() = 0;
    // Starts the program itself again through the "runas" verb with the given parameter text.
    // True when the shell accepted the request (a declined prompt is false).
    virtual bool request_elevated_restart(const std::string& parameters) = 0;
    // The shell's "open" of a document, folder or address.
    virtual Status open(const std::string& target) = 0;
    // Starts a program without waiting, in `working_folder` (empty: inherited), with the given
    // Windows creation flags.
    virtual Status start_detached(const std::vector<std::string>& argv,
                                  const std::string& working_folder, std::uint32_t flags) = 0;
    virtual Result<RecycleBinInfo> recycle_bin() = 0;
    virtual Status empty_recycle_bin() = 0;
};

}  // namespace pellucor::platform
