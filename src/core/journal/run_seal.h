// The seal on the journal's run files. Every line of a run's file carries an HMAC-SHA-256 of the
// run's id, the line's place in the file and its text, under one of two keys: the machine key,
// which only an elevated process can read or make (it lives in the system profile's data folder,
// where only Administrators and SYSTEM have access), or the user's own key in the user's data
// folder. What a run may do again (undo, re-apply, drift) follows from who sealed it: a run the
// machine key sealed counts whole; one the user's key sealed counts only for the user's own
// HKCU, which that user can change anyway; a file whose seal does not hold counts for nothing.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace pellucor::journal {

enum class Signer { machine, user };

const char* signer_name(Signer signer);  // "machine", "user": as the run's header names it
std::optional<Signer> signer_named(std::string_view name);

// The keys of one process, each read once; the machine key only when this process may.
class SealKeys {
public:
    explicit SealKeys(platform::Platform& platform) : platform_(platform) {}

    // The signer's key, made when there is none yet and `make`; the reason when it cannot be had.
    platform::Result<std::string> key(Signer signer, bool make);

private:
    platform::Platform& platform_;
    std::optional<platform::Result<std::string>> keys_[2];
};

// Where the signer's key is kept.
platform::Result<std::string> seal_key_path(platform::Platform& platform, Signer signer);

// `record_text` (one JSON object) with its seal as the last member, for line `line` of run `id`.
std::string sealed_line(const std::string& key, const std::string& id, std::size_t line,
                        const std::string& record_text);

// The record's text without its seal when the seal holds for line `line` of run `id`.
std::optional<std::string> unsealed_line(const std::string& key, const std::string& id,
                                         std::size_t line, std::string_view text);

}  // namespace pellucor::journal
