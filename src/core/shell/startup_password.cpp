#include "core/shell/startup_password.h"

#include <charconv>

#include "platform/hex.h"
#include "platform/key_derivation.h"

namespace pellucor::core {

namespace {

std::optional<std::uint32_t> parse_count(std::string_view text) {
    std::uint32_t count = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
    if (error != std::errc{} || end != text.data() + text.size() || count == 0)
        return std::nullopt;
    return count;
}

StoredPassword damaged(std::string problem) {
    return {PasswordState::damaged, {}, "启动密码设置已损坏：" + std::move(problem)};
}

}  // namespace

std::string to_hex(std::span<const std::uint8_t> bytes) {
    return platform::hex_encode(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::optional<Bytes> from_hex(std::string_view text) {
    const auto bytes = platform::hex_decode(text);
    if (!bytes)
        return std::nullopt;
    return Bytes(bytes->begin(), bytes->end());
}

PasswordRecord make_password_record(std::string_view password, Bytes salt,
                                    std::uint32_t iterations) {
    Bytes hash = platform::pbkdf2_hmac_sha256(password, salt, iterations, PASSWORD_HASH_BYTES);
    return {std::move(salt), std::move(hash), iterations};
}

bool password_matches(const PasswordRecord& record, std::string_view typed) {
    if (record.hash.empty() || record.iterations == 0)
        return false;
    const Bytes candidate =
        platform::pbkdf2_hmac_sha256(typed, record.salt, record.iterations, record.hash.size());
    return constant_time_equal(candidate, record.hash);
}

StoredPassword read_startup_password(const IniDocument& settings) {
    if (!settings.has_section(PASSWORD_SECTION))
        return {};

    const auto algorithm = settings.get(PASSWORD_SECTION, "algorithm");
    if (algorithm && *algorithm != PASSWORD_ALGORITHM) {
        return damaged("不支持的算法 " + *algorithm);
    }
    const auto iterations = parse_count(settings.get(PASSWORD_SECTION, "iterations").value_or(""));
    if (!iterations || *iterations < PASSWORD_MIN_ITERATIONS ||
        *iterations > PASSWORD_MAX_ITERATIONS) {
        return damaged("迭代次数应在 " + std::to_string(PASSWORD_MIN_ITERATIONS) + " 到 " +
                       std::to_string(PASSWORD_MAX_ITERATIONS) + " 之间");
    }
    const auto salt = from_hex(settings.get(PASSWORD_SECTION, "salt").value_or(""));
    if (!salt || salt->empty())
        return damaged("盐值缺失或不是十六进制");
    const auto hash = from_hex(settings.get(PASSWORD_SECTION, "hash").value_or(""));
    if (!hash || hash->size() != PASSWORD_HASH_BYTES)
        return damaged("密码摘要缺失或长度不对");

    return {PasswordState::set, {*salt, *hash, *iterations}, {}};
}

void write_startup_password(IniDocument& settings, const PasswordRecord& record) {
    settings.set(PASSWORD_SECTION, "algorithm", PASSWORD_ALGORITHM);
    settings.set(PASSWORD_SECTION, "iterations", std::to_string(record.iterations));
    settings.set(PASSWORD_SECTION, "salt", to_hex(record.salt));
    settings.set(PASSWORD_SECTION, "hash", to_hex(record.hash));
}

}  // namespace pellucor::core
