// How the program writes a file it owns (settings, selections, histories, measurements, the
// change journal, the sandbox's machine): the bytes go to a temporary file created new beside
// the target (exclusive create, a link at that name is never followed), flushed to the disk,
// which then takes the target's place in one rename. A link planted at the temporary name makes
// the create fail; a link standing at the target is replaced itself, never what it points at.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace pellucor::platform {

// The temporary file's path for a target: in the same folder, so that the rename stays on one
// volume. Random by default; a test may force a name.
using TemporaryName = std::function<std::filesystem::path(const std::filesystem::path& target)>;

// "<target>.<16 random hex digits>.tmp", from the system's random source.
std::filesystem::path random_temporary_name(const std::filesystem::path& target);

struct OwnedWrite {
    // Permission bits of the new file elsewhere than on Windows (less the umask); on Windows the
    // file takes the permissions its folder hands down.
    unsigned mode = 0644;
    TemporaryName temporary_name = random_temporary_name;
    // For a file the program does not own (the hosts file): the new content takes on the
    // security of the file it replaces. Elsewhere than on Windows the mode and owner are copied
    // to the new file before it moves (the write fails when the owner cannot be given);
    // on Windows ReplaceFileW carries over the permissions, owner and attributes. Without a
    // file to replace (or with a link there) this is the plain write.
    bool keep_security = false;
};

// Replaces `target` with `bytes` as said above; the target's folder must exist. 0 when done,
// otherwise the system's error code (errno, or GetLastError() on Windows), with nothing left
// beside the target. A taken temporary name is tried again with a new one a few times.
int replace_owned_file(const std::filesystem::path& target, std::string_view bytes,
                       const OwnedWrite& how = {});

// Creates `file` with `bytes`, flushed to the disk, only while nothing is at its name (a link
// there counts and is never followed); the file is removed again when the write fails. 0 or the
// system's error code as above. Of two writers racing for one name, exactly one gets it.
int create_file_exclusively(const std::filesystem::path& file, std::string_view bytes,
                            unsigned mode = 0644);

// Adds `bytes` at the end of the existing `file`, flushed to the disk before it returns; a
// link at the name is refused, never followed. 0 or the system's error code.
int append_to_file(const std::filesystem::path& file, std::string_view bytes);

// Why such a write failed, in Chinese, for an error code replace_owned_file returned.
std::string write_error_text(int error);

}  // namespace pellucor::platform
