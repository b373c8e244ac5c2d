#!/usr/bin/env bash
# Checks the Windows release under Wine on a virtual display (Xvfb), in a fresh Wine prefix:
#   - the zip, unpacked into an otherwise empty folder: every program starts with no DLL missing,
#     pellucor-cli.exe ignores an IPHLPAPI.DLL planted beside it, and pellucor.exe shows the
#     password gate;
#   - the installer, silent (/S): the files, the Start-menu entry and the uninstall entry;
#   - pellucor.exe from the install folder: the gate, a chosen password (typed with xdotool),
#     the main window, and a screenshot of it (release-shots/main-window.png);
#   - pellucor-shots.exe from the install folder on the real backend: every page rendered, and
#     no picture blank;
#   - the silent uninstall: no program file left, the uninstall entry gone, the settings kept,
#     保持优化's task and kept selection removed.
# Builds the release first (scripts/build-windows.sh) unless PELLUCOR_RELEASE_PREBUILT=1.
# Prints "[       OK ] release: ..." / "[  FAILED  ] release: ..." per check and
# "[  PASSED  ] N release checks." at the end; exits non-zero when a check failed.
set -uo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
version="$(sed -n 's/^#define PELLUCOR_APP_VERSION "\(.*\)"$/\1/p' "$root/src/core/shell/version_record.h")"
name="Pellucor-$version-win64"
zip="$root/dist/$name.zip"
installer="$root/dist/$name-installer.exe"
work="$root/build-win-gui/release-tests"
shots="$work/release-shots"
password="Pellucor-Wine-2026"

passed=0
failed=0
ok() {
    echo "[       OK ] release: $1"
    passed=$((passed + 1))
}
fail() {
    echo "[  FAILED  ] release: $1"
    failed=$((failed + 1))
}
check() {  # check NAME COMMAND...
    local what="$1"
    shift
    if "$@"; then ok "$what"; else fail "$what"; fi
}
finish() {
    echo "[  PASSED  ] $passed release checks."
    [ "$failed" -eq 0 ]
    exit $?
}

if [ "${PELLUCOR_RELEASE_PREBUILT:-0}" != 1 ]; then
    if ! "$root/scripts/build-windows.sh"; then
        fail "build (scripts/build-windows.sh)"
        finish
    fi
fi
for file in "$zip" "$installer"; do
    [ -f "$file" ] || { fail "package $(basename "$file") exists"; finish; }
done

wine="$(command -v wine64 || command -v wine || echo /usr/lib/wine/wine64)"
wineserver="$(command -v wineserver || echo /usr/lib/wine/wineserver)"

rm -rf "$work"
mkdir -p "$work" "$shots"
export WINEPREFIX="$work/prefix"
export WINEARCH=win64
# Module errors stay on: a missing DLL is reported as "err:module:import_dll".
export WINEDEBUG=-all,err+module
export WINEDLLOVERRIDES="mscoree,mshtml="
unset WAYLAND_DISPLAY QT_QPA_PLATFORM QT_PLUGIN_PATH

# A private virtual display.
exec 5>"$work/display"
Xvfb -displayfd 5 -screen 0 1366x900x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 5>&-
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"
cleanup() {
    "$wineserver" -k >/dev/null 2>&1
    kill "$xvfb_pid" >/dev/null 2>&1
}
trap cleanup EXIT

"$wine" wineboot -i >/dev/null 2>&1
"$wine" winecfg /v win10 >/dev/null 2>&1
"$wineserver" -w
drive_c="$WINEPREFIX/drive_c"

# Chinese glyphs: the program's font fallback names Noto Sans CJK SC; the prefix always gets it
# from Debian's fonts-noto-cjk, so the check does not hang on what the host lends Wine.
noto=/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc
if [ -f "$noto" ]; then
    cp "$noto" "$drive_c/windows/Fonts/"
    "$wine" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\Fonts' \
        /v 'Noto Sans CJK SC (TrueType)' /t REG_SZ /d NotoSansCJK-Regular.ttc /f >/dev/null 2>&1
fi

# The id of the first visible window whose title is exactly $1, waiting up to $2 seconds.
find_window() {
    local id
    for _ in $(seq $(($2 * 2))); do
        id="$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1)"
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.5
    done
    return 1
}
gate_title="Pellucor · 身份验证"

# --- The zip, unpacked into an empty folder --------------------------------------------------
unpacked="$drive_c/unpacked"
mkdir -p "$unpacked"
(cd "$unpacked" && unzip -q "$zip")
folder="$unpacked/$name"
# Only what the programs load: every DLL beside them is named by an import table of the folder,
# and nothing else lies there but programs, plug-ins, qt.conf, the icon and the translations.
imported="$(find "$folder" -iname '*.exe' -o -iname '*.dll' | while read -r pe; do
    x86_64-w64-mingw32-objdump -p "$pe" | sed -n 's/^\s*DLL Name: //p'
done | tr 'A-Z' 'a-z' | sort -u)"
unused="$(cd "$folder" && for dll in *.dll; do
    grep -qx "$(tr 'A-Z' 'a-z' <<<"$dll")" <<<"$imported" || echo "$dll"
done)"
check "zip: every DLL beside the programs is imported${unused:+ (not: $unused)}" test -z "$unused"
strays="$(cd "$folder" && find . -type f ! -iname '*.exe' ! -iname '*.dll' ! -name qt.conf \
    ! -path './app/assets/*' ! -path './translations/*.qm')"
check "zip: no build leftovers${strays:+ ($strays)}" test -z "$strays"
# Each program: no DLL missing. pellucor-cli prints the system overview and ends.
(cd "$folder" && timeout 120 "$wine" ./pellucor-cli.exe info >"$work/cli.out" 2>"$work/cli.err")
check "zip: pellucor-cli.exe starts with every DLL it imports" \
    bash -c "! grep -q 'err:module' '$work/cli.err' && grep -q '系统信息总览' '$work/cli.out'"
# DLLs from System32 only: a stand-in IPHLPAPI.DLL (tests/win32/planted_dll.cpp) beside
# pellucor-cli.exe leaves a marker when loaded. Wine takes it first only with the override, as
# Windows does for every DLL that is not a KnownDLL.
if x86_64-w64-mingw32-g++-posix -shared -static -DUNICODE -D_UNICODE -DWIN32_LEAN_AND_MEAN \
    "$root/tests/win32/planted_dll.cpp" -o "$folder/IPHLPAPI.DLL"; then
    (cd "$folder" && WINEDLLOVERRIDES="$WINEDLLOVERRIDES;iphlpapi=n,b" timeout 120 "$wine" \
        ./pellucor-cli.exe call api_network_report >"$work/planted.out" 2>/dev/null)
    check "zip: pellucor-cli.exe leaves an IPHLPAPI.DLL planted beside it alone" \
        bash -c "[ ! -e '$folder/planted-dll-loaded' ] && grep -q '\"ok\": true' '$work/planted.out'"
    rm -f "$folder/IPHLPAPI.DLL" "$folder/planted-dll-loaded"
else
    fail "zip: the stand-in IPHLPAPI.DLL builds"
fi
(cd "$folder" && QT_DEBUG_PLUGINS=1 QT_FORCE_STDERR_LOGGING=1 "$wine" ./pellucor.exe --settings 'C:\unpacked\gate.ini' \
    >"$work/zip-gui.out" 2>"$work/zip-gui.err" &)
if gate="$(find_window "$gate_title" 90)"; then
    ok "zip: pellucor.exe from the unpacked folder shows \"$gate_title\""
    xdotool windowclose "$gate" 2>/dev/null || xdotool windowkill "$gate" 2>/dev/null
else
    fail "zip: pellucor.exe from the unpacked folder shows \"$gate_title\""
fi
"$wineserver" -k >/dev/null 2>&1
"$wineserver" -w
check "zip: pellucor.exe loads every DLL and plug-in" \
    bash -c "! grep -Eq 'err:module|Cannot load library|could not be loaded' '$work/zip-gui.err'"
rm -rf "$unpacked"

# --- Silent install -----------------------------------------------------------------------------
cp "$installer" "$drive_c/"
timeout 300 "$wine" "C:\\$(basename "$installer")" /S >/dev/null 2>&1
"$wineserver" -w
install_dir="$drive_c/Program Files/Pellucor"
check "install: files in Program Files" \
    bash -c "[ -f '$install_dir/pellucor.exe' ] && [ -f '$install_dir/plugins/platforms/qwindows.dll' ] && [ -f '$install_dir/uninstall.exe' ]"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Pellucor'
"$wine" reg query "$uninstall_key" /reg:64 2>/dev/null | tr -d '\r' >"$work/uninstall-key.txt"
check "install: uninstall entry with name, version, publisher and size" \
    bash -c "grep -q 'DisplayName.*Pellucor' '$work/uninstall-key.txt' &&
             grep -q 'DisplayVersion.*$version' '$work/uninstall-key.txt' &&
             grep -q 'Publisher.*VARNO' '$work/uninstall-key.txt' &&
             grep -q 'EstimatedSize.*0x' '$work/uninstall-key.txt'"
check "install: Start-menu entry" \
    bash -c "find '$drive_c/ProgramData' -path '*Pellucor*' -name 'Pellucor.lnk' | grep -q ."

# --- The installed program: gate, password, main window ------------------------------------------
(cd "$install_dir" && "$wine" ./pellucor.exe >"$work/gui.out" 2>"$work/gui.err" &)
if gate="$(find_window "$gate_title" 90)"; then
    ok "installed pellucor.exe shows \"$gate_title\""
    sleep 2
    import -window root "$shots/gate.png" 2>/dev/null
    # The first password field has the keyboard focus when the gate opens.
    xdotool windowfocus --sync "$gate" 2>/dev/null
    xdotool type --delay 30 "$password"
    xdotool key Tab
    xdotool type --delay 30 "$password"
    xdotool key Return
    if main="$(find_window Pellucor 60)"; then
        ok "choosing a password reaches the main window"
        xdotool windowsize "$main" 1280 800 2>/dev/null
        xdotool windowmove "$main" 0 0 2>/dev/null
        sleep 8
        import -window root "$shots/main-window.png" 2>/dev/null
        check "main window screenshot" test -s "$shots/main-window.png"
        check "the password was stored beside the program" \
            grep -q . "$install_dir/pellucor.ini"
    else
        fail "choosing a password reaches the main window"
        import -window root "$shots/after-gate.png" 2>/dev/null
    fi
else
    fail "installed pellucor.exe shows \"$gate_title\""
fi
"$wineserver" -k >/dev/null 2>&1
"$wineserver" -w

# --- Every page on the real backend ---------------------------------------------------------------
# A picture is blank when it holds a single colour.
not_blank() { [ "$(identify -format '%k' "$1" 2>/dev/null)" -gt 1 ]; }
(cd "$install_dir" && timeout 600 "$wine" ./pellucor-shots.exe --out 'C:\shots' \
    >"$work/shots.out" 2>"$work/shots.err")
shots_status=$?
check "pellucor-shots.exe renders every page on the real backend (exit $shots_status)" \
    test "$shots_status" -eq 0
pages=("$drive_c"/shots/page-*.png)
if [ -e "${pages[0]}" ]; then
    for png in "$drive_c"/shots/*.png; do
        cp "$png" "$shots/"
        check "$(basename "$png") is not blank" not_blank "$png"
    done
else
    fail "pellucor-shots.exe wrote page pictures"
fi
"$wineserver" -w

# --- Silent uninstall -------------------------------------------------------------------------------
# The user's settings stay: the file the gate wrote, or one put there for this check.
[ -f "$install_dir/pellucor.ini" ] || printf '[startup]\r\n' >"$install_dir/pellucor.ini"
# 保持优化 left on: its task (registered through Wine's schtasks, which keeps the definition in
# system32\tasks) and the kept selection beside the settings; both go with the program.
task_file="$drive_c/windows/system32/tasks/Pellucor/KeepTweaks"
iconv -f UTF-8 -t UTF-16 >"$drive_c/keep-task.xml" <<'XML'
<?xml version="1.0" encoding="UTF-16"?>
<Task version="1.3" xmlns="http://schemas.microsoft.com/windows/2004/02/mit/task">
  <Principals><Principal id="Author"><UserId>S-1-5-18</UserId></Principal></Principals>
  <Triggers><LogonTrigger><Enabled>true</Enabled></LogonTrigger></Triggers>
  <Actions Context="Author"><Exec>
    <Command>C:\Program Files\Pellucor\pellucor-cli.exe</Command>
    <Arguments>drift --reapply --selection "C:\Program Files\Pellucor\keep-selection.json"</Arguments>
  </Exec></Actions>
</Task>
XML
"$wine" schtasks /Create /XML 'C:\keep-task.xml' /TN '\Pellucor\KeepTweaks' >/dev/null 2>&1
printf '{}\n' >"$install_dir/keep-selection.json"
check "uninstall: 保持优化's task is registered before" test -f "$task_file"
timeout 300 "$wine" "C:\\Program Files\\Pellucor\\uninstall.exe" /S >/dev/null 2>&1
"$wineserver" -w
left="$(cd "$install_dir" 2>/dev/null && find . -type f ! -name pellucor.ini | head -n5)"
check "uninstall: no program file left${left:+ (left: $left)}" test -z "$left"
check "uninstall: the settings file is kept" test -f "$install_dir/pellucor.ini"
check "uninstall: 保持优化's task is removed" test ! -e "$task_file"
check "uninstall: the kept selection is removed" test ! -e "$install_dir/keep-selection.json"
check "uninstall: the uninstall entry is gone" \
    bash -c "! '$wine' reg query '$uninstall_key' /reg:64 >/dev/null 2>&1"

finish
