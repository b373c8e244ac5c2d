#include "core/journal/run_seal.h"

#include <cstdint>
#include <span>
#include <stdexcept>

#include "core/paths.h"
#include "core/shell/data_folder.h"
#include "core/shell/password_hash.h"
#include "platform/hex.h"
#include "platform/key_derivation.h"
#include "platform/random_bytes.h"

namespace pellucor::journal {

using platform::Result;

namespace {

constexpr std::size_t kKeyBytes = 32;
constexpr const char* kKeyFile = "journal.key";
constexpr std::string_view kSealMember = ",\"seal\":\"";

// HMAC-SHA-256 of the message under the key: one PBKDF2 round is exactly the HMAC of its salt
// followed by the block number 1, and PBKDF2 is what the system's library gives us here.
std::optional<std::string> mac_of(const std::string& key, const std::string& message) {
    try {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(message.data());
        const auto mac = platform::pbkdf2_hmac_sha256(
            key, std::span<const std::uint8_t>(bytes, message.size()), 1, 32);
        return platform::hex_encode(
            std::string_view(reinterpret_cast<const char*>(mac.data()), mac.size()));
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
}

std::string message_of(const std::string& id, std::size_t line, std::string_view text) {
    return id + "\n" + std::to_string(line) + "\n" + std::string(text);
}

}  // namespace

const char* signer_name(Signer signer) {
    return signer == Signer::machine ? "machine" : "user";
}

std::optional<Signer> signer_named(std::string_view name) {
    if (name == "machine")
        return Signer::machine;
    if (name == "user")
        return Signer::user;
    return std::nullopt;
}

Result<std::string> seal_key_path(platform::Platform& platform, Signer signer) {
    if (signer == Signer::user)
        return core::data_path(platform, kKeyFile);
    // The system profile's folder grants access to Administrators and SYSTEM only, and what is
    // made in it inherits that.
    const std::string windows = platform.environment().get("SystemRoot").value_or("C:\\Windows");
    return core::join_windows_path(
        windows,
        std::string("System32\\config\\systemprofile\\AppData\\Local\\Pellucor\\") + kKeyFile);
}

Result<std::string> SealKeys::key(Signer signer, bool make) {
    auto& kept = keys_[static_cast<int>(signer)];
    if (kept && (kept->ok() || !make))
        return *kept;
    const auto path = seal_key_path(platform_, signer);
    if (!path)
        return path.error();
    platform::Files& files = platform_.files();
    // A key that someone else could have put there or read would let them seal a run that an
    // elevated process then undoes: the machine key is taken only from where administrators
    // alone can change it.
    if (signer == Signer::machine) {
        if (const auto others = files.changeable_by_others(*path))
            return *(kept = Result<std::string>(platform::SysError{
                         platform::win_error::access_denied,
                         "变更记录的签名密钥 " + *path + " 所在位置可被管理员以外的账户更改（" +
                             others->path + "：" + others->reason + "），未使用该密钥"}));
    }
    for (int tries = 0; tries < 2; ++tries) {
        if (auto text = files.read_file(*path)) {
            auto key = platform::hex_decode(*text);
            if (!key || key->size() != kKeyBytes)
                return *(kept = Result<std::string>(platform::SysError{
                             platform::win_error::bad_registry_file, "变更记录的签名密钥已损坏"}));
            return *(kept = Result<std::string>(std::move(*key)));
        } else if (!make || text.error().code != platform::win_error::file_not_found) {
            return *(kept = Result<std::string>(text.error()));
        }
        // None yet: made new, so that no one else's key is ever taken over.
        std::string key;
        try {
            key = platform::random_bytes(kKeyBytes);
        } catch (const std::runtime_error& error) {
            return platform::SysError{platform::win_error::access_denied, error.what()};
        }
        const std::size_t cut = path->rfind('\\');
        if (auto folder = files.create_folders(path->substr(0, cut)); !folder)
            return folder.error();
        auto made = files.create_new_file(*path, platform::hex_encode(key));
        if (made)
            return *(kept = Result<std::string>(key));
        if (made.error().code != platform::win_error::file_exists)
            return made.error();
    }
    return platform::SysError{platform::win_error::file_exists, "变更记录的签名密钥无法读取"};
}

std::string sealed_line(const std::string& key, const std::string& id, std::size_t line,
                        const std::string& record_text) {
    const std::string mac = mac_of(key, message_of(id, line, record_text)).value_or("");
    return record_text.substr(0, record_text.size() - 1) + std::string(kSealMember) + mac + "\"}";
}

std::optional<std::string> unsealed_line(const std::string& key, const std::string& id,
                                         std::size_t line, std::string_view text) {
    const std::size_t at = text.rfind(kSealMember);
    if (at == std::string_view::npos || !text.ends_with("\"}"))
        return std::nullopt;
    const std::string_view mac =
        text.substr(at + kSealMember.size(), text.size() - 2 - at - kSealMember.size());
    std::string record(text.substr(0, at));
    record += '}';
    const auto expected = mac_of(key, message_of(id, line, record));
    const auto bytes = [](std::string_view hex) {
        return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(hex.data()),
                                             hex.size());
    };
    if (!expected || !core::constant_time_equal(bytes(mac), bytes(*expected)))
        return std::nullopt;
    return record;
}

}  // namespace pellucor::journal
