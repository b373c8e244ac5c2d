#!/usr/bin/env bash
# Packages the Windows build: dist/Pellucor-<version>-win64/, its .zip and the NSIS installer
# dist/Pellucor-<version>-win64-installer.exe.
#   scripts/package-windows.sh GUI_BUILD_DIR QT_DIR
# What goes in is read from the build itself: the three programs, every DLL their import tables
# name (followed recursively through the Qt and MinGW folders), the Qt plug-ins Qt loads at run
# time and the DLLs those import, the assets and qt.conf. A DLL found in none of those folders
# is taken for a system DLL; the Wine check of the unpacked folder catches one that is not.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "$1" && pwd)"
qt="$(cd "$2" && pwd)"
triplet=x86_64-w64-mingw32
objdump="$triplet-objdump"

version="$(sed -n 's/^#define PELLUCOR_APP_VERSION "\(.*\)"$/\1/p' "$root/src/core/shell/version_record.h")"
publisher="$(sed -n 's/^#define PELLUCOR_PUBLISHER "\(.*\)"$/\1/p' "$root/src/core/shell/version_record.h")"
[ -n "$version" ] && [ -n "$publisher" ] ||
    { echo "package-windows: no version or publisher in version_record.h" >&2; exit 1; }
name="Pellucor-$version-win64"
installer="$root/dist/$name-installer.exe"
dist_root="$root/dist"
dist="$dist_root/$name"

programs=(
    "$build/src/app/pellucor.exe"
    "$build/src/cli/pellucor-cli.exe"
    "$build/src/app/pellucor-shots.exe"
)
# The plug-ins Qt loads by name at run time: no import table shows them.
# (qico reads the window icon, app/assets/app_icon.ico.)
plugins=(platforms/qwindows.dll styles/qwindowsvistastyle.dll imageformats/qico.dll)
if [ -f "$qt/plugins/imageformats/qsvg.dll" ]; then
    plugins+=(imageformats/qsvg.dll iconengines/qsvgicon.dll)
else
    echo "package-windows: this Qt has no SVG plug-ins; the interface uses its PNG images" >&2
fi
# Where a DLL named by an import table may come from; anything else belongs to Windows.
gcc_dir="$(dirname "$("$triplet-g++-posix" -print-libgcc-file-name)")"
dll_dirs=("$qt/bin" "/usr/$triplet/lib" "$gcc_dir")

find_dll() {
    local dir match
    for dir in "${dll_dirs[@]}"; do
        match="$(find "$dir" -maxdepth 1 -iname "$1" -print -quit 2>/dev/null)"
        [ -n "$match" ] && { echo "$match"; return 0; }
    done
    return 1
}

declare -A shipped=()
# Copies the DLLs a PE file imports (and theirs) into the package root.
ship_imports() {
    local dll path
    while read -r dll; do
        [ -n "${shipped[${dll,,}]:-}" ] && continue
        path="$(find_dll "$dll")" || continue
        shipped[${dll,,}]=1
        cp "$path" "$dist/"
        ship_imports "$path"
    done < <("$objdump" -p "$1" | sed -n 's/^\s*DLL Name: //p' | tr -d '\r')
}

rm -rf "$dist" "$dist_root/$name.zip"
mkdir -p "$dist/app/assets"
for program in "${programs[@]}"; do
    [ -f "$program" ] || { echo "package-windows: $program is missing" >&2; exit 1; }
    cp "$program" "$dist/"
    ship_imports "$program"
done
for plugin in "${plugins[@]}"; do
    [ -f "$qt/plugins/$plugin" ] || { echo "package-windows: $qt/plugins/$plugin is missing" >&2; exit 1; }
    mkdir -p "$dist/plugins/$(dirname "$plugin")"
    cp "$qt/plugins/$plugin" "$dist/plugins/$plugin"
    ship_imports "$qt/plugins/$plugin"
done
# Shrink what the linker left: symbols are of no use to a user.
find "$dist" -iname '*.dll' -o -iname '*.exe' | while read -r file; do
    "$triplet-strip" --strip-unneeded "$file"
done

cp "$root/assets/app_icon.ico" "$dist/app/assets/"
[ -f "$root/assets/optimizerDuck.pow" ] && cp "$root/assets/optimizerDuck.pow" "$dist/app/assets/"
# Qt's own messages in Chinese, when the host has them (Debian: qt6-translations-l10n).
if [ -f /usr/share/qt6/translations/qtbase_zh_CN.qm ]; then
    mkdir -p "$dist/translations"
    cp /usr/share/qt6/translations/qtbase_zh_CN.qm "$dist/translations/"
fi
# Every program of the folder finds the plug-ins and translations beside it.
printf '[Paths]\r\nPrefix = .\r\nPlugins = plugins\r\nTranslations = translations\r\n' >"$dist/qt.conf"

(cd "$dist_root" && rm -f "$name.zip" && zip -qr -9 -X "$name.zip" "$name")

# The installer: every file of the folder, listed for the uninstaller too, so it removes exactly
# what was installed and nothing the user put there.
nsis_lists="$dist_root/$name-files"
mkdir -p "$nsis_lists"
: >"$nsis_lists/install.nsh"
: >"$nsis_lists/uninstall.nsh"
(cd "$dist" && find . -type d | sort) | while read -r dir; do
    [ "$dir" = "." ] && continue
    win="${dir#./}"
    win="${win//\//\\}"
    echo "CreateDirectory \"\$INSTDIR\\$win\"" >>"$nsis_lists/install.nsh"
done
(cd "$dist" && find . -type f | sort) | while read -r file; do
    win="${file#./}"
    win="${win//\//\\}"
    echo "File \"/oname=$win\" \"$dist/${file#./}\"" >>"$nsis_lists/install.nsh"
    echo "Delete \"\$INSTDIR\\$win\"" >>"$nsis_lists/uninstall.nsh"
done
(cd "$dist" && find . -mindepth 1 -type d | sort -r) | while read -r dir; do
    win="${dir#./}"
    win="${win//\//\\}"
    echo "RMDir \"\$INSTDIR\\$win\"" >>"$nsis_lists/uninstall.nsh"
done
size_kb=$(du -sk "$dist" | cut -f1)
LC_ALL=C.UTF-8 makensis -V2 -INPUTCHARSET UTF8 \
    -DVERSION="$version" -DVERSION_DOTTED="$version.0" -DSIZE_KB="$size_kb" \
    -DLISTS="$nsis_lists" -DICON="$root/assets/app_icon.ico" \
    -DPUBLISHER="$publisher" -DOUTFILE="$installer" \
    "$root/packaging/windows/pellucor.nsi"
rm -rf "$nsis_lists"

zip_size=$(stat -c %s "$dist_root/$name.zip")
setup_size=$(stat -c %s "$installer")
echo "package-windows: $dist ($size_kb KiB unpacked)"
echo "package-windows: $dist_root/$name.zip ($((zip_size / 1024)) KiB)"
echo "package-windows: $installer ($((setup_size / 1024)) KiB)"
if [ "$zip_size" -ge $((40 * 1024 * 1024)) ]; then
    echo "package-windows: the zip is over 40 MB" >&2
    exit 1
fi
