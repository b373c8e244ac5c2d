#!/usr/bin/env bash
# Cross-builds the engine, pellucor-cli.exe, the Windows backend and its contract tests with MinGW-w64 into build-win/ and runs
# them under Wine in a private prefix (build-win/wineprefix). Works headless and as root.
# Exits with the test program's exit code (124 if it ran longer than PELLUCOR_WINE_TIMEOUT).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-win"
jobs="${PELLUCOR_JOBS:-2}"
time_limit="${PELLUCOR_WINE_TIMEOUT:-600}"

find_tool() {
    local name
    for name in "$@"; do
        if command -v "$name" >/dev/null 2>&1; then
            command -v "$name"
            return 0
        fi
        if [ -x "/usr/lib/wine/$name" ]; then
            echo "/usr/lib/wine/$name"
            return 0
        fi
    done
    echo "wine-tests: none of $* found; install wine64" >&2
    return 1
}

cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -- -j"$jobs"

wine="$(find_tool wine64 wine)"
wineserver="$(find_tool wineserver)"

export WINEPREFIX="$build/wineprefix"
export WINEARCH=win64
export WINEDEBUG=-all
# No Mono or Gecko: their install prompts would wait for a user who is not there.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

# The prefix is made once; the tests expect Windows 10 as the reported version.
ready="$WINEPREFIX/.pellucor-ready"
if [ ! -f "$ready" ]; then
    echo "wine-tests: preparing $WINEPREFIX"
    "$wine" wineboot -i >/dev/null 2>&1
    "$wine" winecfg /v win10 >/dev/null 2>&1
    "$wineserver" -w
    touch "$ready"
fi

status=0
(cd "$build/tests/win32" &&
    timeout "$time_limit" "$wine" ./win32_contract_tests.exe --gtest_brief=0 </dev/null) ||
    status=$?
# pellucor-cli.exe on the real backend: a DWORD of -1 lands as 4294967295 in Wine's registry,
# and a program that does not exist reports the system's text.
cli() { (cd "$build" && "$wine" ./src/cli/pellucor-cli.exe "$@" </dev/null 2>/dev/null | tr -d '\r'); }
expect() {
    if grep -q -- "$2" <<<"$3"; then
        echo "[       OK ] cli: $1"
        cli_passed=$((cli_passed + 1))
    else
        echo "[  FAILED  ] cli: $1 (no '$2' in: $3)"
        status=1
    fi
}
cli_passed=0
key='HKCU\Software\PellucorCliSmoke'
expect "reg-write" '"ok": true' "$(cli reg-write "$key" X -1)"
expect "reg-query" '"data": 4294967295' "$(cli reg-query "$key" X)"
expect "reg-delete" '"ok": true' "$(cli reg-delete "$key" X)"
expect "exec of a missing program" 'WinError 2' "$(cli exec pellucor-no-such-program)"
expect "unknown root" '不支持的注册表根键: HKCR' "$(cli reg-write 'HKCR\X' Y 1)"
# The overview and the bridge on the real backend: live figures, drives, the URL check.
expect "info" '=== 系统信息总览 ===' "$(cli info)"
expect "call api_disks" '"mount": "C:\\\\"' "$(cli call api_disks)"
expect "call api_open_url" '仅允许 http(s) URL' "$(cli call api_open_url --url ftp://example.com)"
# The latency probe through the Windows calls: real figures of this machine, in order.
figure() { grep -o "\"$1\": [0-9.eE+-]*" <<<"$2" | head -1 | awk '{print $2}'; }
measured="$(cli measure run --seconds 3 --label wine)"
if awk -v n="$(figure samples "$measured")" -v p50="$(figure p50_us "$measured")" \
    -v p99="$(figure p99_us "$measured")" -v max="$(figure max_us "$measured")" \
    'BEGIN { exit !(n > 1000 && p50 <= p99 && p99 <= max) }' &&
    grep -q '"current_ms"' <<<"$measured" && grep -q '"interrupt_pct"' <<<"$measured"; then
    echo "[       OK ] cli: measure run"
    cli_passed=$((cli_passed + 1))
else
    echo "[  FAILED  ] cli: measure run (figures missing or out of order in: $measured)"
    status=1
fi
"$wine" reg delete "$key" /f >/dev/null 2>&1 || true
# A cache location reached through a link: NVIDIA's folder under ProgramData leads to a folder
# of the user's own. The run leaves it, says so, and what the link leads to stays.
drive_c="$WINEPREFIX/drive_c"
mkdir -p "$drive_c/pellucor-public/NV_Cache"
echo mine >"$drive_c/pellucor-public/NV_Cache/notes.txt"
rm -f "$drive_c/ProgramData/NVIDIA Corporation"
ln -s "$drive_c/pellucor-public" "$drive_c/ProgramData/NVIDIA Corporation"
expect "clean run through a link" '经过链接或交接点' "$(cli clean run shader_cache)"
if [ -f "$drive_c/pellucor-public/NV_Cache/notes.txt" ]; then
    echo "[       OK ] cli: the linked location's files stay"
    cli_passed=$((cli_passed + 1))
else
    echo "[  FAILED  ] cli: clean run shader_cache deleted through the link"
    status=1
fi
rm -f "$drive_c/ProgramData/NVIDIA Corporation"
rm -rf "$drive_c/pellucor-public"

# Arguments in UTF-16: a settings file, a selection and frame times in a folder under a Chinese
# user name are read and written as named. A damaged settings file proves it was read; the selection is saved
# by one command and checked by the next.
folder='C:\users\王磊\配置'
native_folder="$WINEPREFIX/drive_c/users/王磊/配置"
rm -rf "$native_folder" && mkdir -p "$native_folder"
printf 'not a line of settings\r\n' >"$native_folder/pellucor.ini"
expect "a damaged settings file under a Chinese path" \
    '设置文件 C:\\\\users\\\\王磊\\\\配置\\\\pellucor.ini 已损坏' \
    "$(cli --settings "$folder\pellucor.ini" keep status)"
printf '[startup]\r\n' >"$native_folder/pellucor.ini"
cli --settings "$folder\pellucor.ini" optimize --foreground-cpu --preview \
    --save-selection "$folder\选择.json" >/dev/null || true
expect "a selection saved under a Chinese path" '"foreground_cpu"' \
    "$(cat "$native_folder/选择.json" 2>/dev/null)"
expect "a selection checked under a Chinese path" '"headline": "不符合：' \
    "$(cli --settings "$folder\pellucor.ini" check --selection "$folder\选择.json")"
printf 'MsBetweenPresents\r\n16.6\r\n16.8\r\n33.4\r\n' >"$native_folder/帧.csv"
expect "frame times imported from a Chinese path" '"samples": 3' \
    "$(cli measure frames "$folder\帧.csv" --label 王磊)"
rm -rf "$native_folder"

# DLLs from System32 only: a stand-in IPHLPAPI.DLL beside pellucor-cli.exe leaves a marker when
# loaded, and neither a command that needs the network facility nor one that does not loads it.
# Wine prefers its own built-in DLLs; the override makes it take a DLL in the program's folder
# first, as Windows does for every DLL that is not a KnownDLL.
# Every DLL the import table of pellucor-cli.exe names (what loads before main could limit the
# search) must be a KnownDLL, which Windows takes from System32 whatever lies beside the program;
# the others are delay-loaded and do not appear here.
known_dlls="advapi32.dll kernel32.dll msvcrt.dll shell32.dll user32.dll ws2_32.dll"
unknown=""
imports="$(x86_64-w64-mingw32-objdump -p "$build/src/cli/pellucor-cli.exe" |
    sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z')" || imports=""
for dll in $imports; do
    case " $known_dlls " in *" $dll "*) ;; *) unknown="$unknown $dll" ;; esac
done
# No table read (objdump missing or failing) proves nothing: every program imports kernel32.
case " $(echo $imports) " in *" kernel32.dll "*) ;; *) unknown="$unknown (no import table read)" ;; esac
if [ -z "$unknown" ]; then
    echo "[       OK ] cli: pellucor-cli.exe imports KnownDLLs only at load time"
    cli_passed=$((cli_passed + 1))
else
    echo "[  FAILED  ] cli: pellucor-cli.exe imports at load time:$unknown"
    status=1
fi

planted="$build/planted"
rm -rf "$planted" && mkdir -p "$planted"
cp "$build/src/cli/pellucor-cli.exe" "$build/tests/win32/IPHLPAPI.DLL" "$planted/"
planted_cli() {
    (cd "$planted" && WINEDLLOVERRIDES="$WINEDLLOVERRIDES;iphlpapi=n,b" \
        "$wine" ./pellucor-cli.exe "$@" </dev/null 2>/dev/null | tr -d '\r')
}
for command in "call api_network_report" "reg-query HKCU\\Software"; do
    # shellcheck disable=SC2086 # the command's words
    answer="$(planted_cli $command)" || true
    if [ ! -e "$planted/planted-dll-loaded" ] && grep -q '"ok": true' <<<"$answer"; then
        echo "[       OK ] cli: $command leaves IPHLPAPI.DLL beside the program alone"
        cli_passed=$((cli_passed + 1))
    else
        echo "[  FAILED  ] cli: $command loaded the IPHLPAPI.DLL beside the program (or failed: $answer)"
        status=1
    fi
    rm -f "$planted/planted-dll-loaded"
done
rm -rf "$planted"
echo "[  PASSED  ] $cli_passed cli checks."

# Let the prefix's server end so nothing outlives this script holding its output open.
"$wineserver" -w
exit "$status"
