#!/usr/bin/env bash
# Builds the Windows release of Pellucor on Linux:
#   1. Qt for Windows (qtbase, then qtsvg), cross-built with MinGW-w64 from Debian's own source
#      packages of the host's Qt version, once, into a cache outside the clone:
#        ${PELLUCOR_CACHE_DIR:-$HOME/.cache/pellucor}/qt-<version>-mingw-<hash of the options>
#      It is built in a temporary folder beside it and renamed into place only when complete, so
#      an interrupted build is never half-used; a cache without its completion stamp, or whose
#      files no longer match the checksums recorded at completion, is rebuilt. The compilation
#      folder (qt-work-<version>) is kept until then, so a build cut short resumes where it stopped.
#   2. pellucor.exe, pellucor-cli.exe and pellucor-shots.exe against that Qt (build-win-gui/).
#   3. dist/Pellucor-<version>-win64/, its .zip and the NSIS installer (scripts/package-windows.sh).
#
#   scripts/build-windows.sh            everything
#   scripts/build-windows.sh --qt-only  only step 1 (prints the Qt folder on its last line)
#
# Environment: PELLUCOR_CACHE_DIR, PELLUCOR_JOBS (default 2).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="${PELLUCOR_JOBS:-2}"
cache="${PELLUCOR_CACHE_DIR:-$HOME/.cache/pellucor}"
triplet=x86_64-w64-mingw32

log() { echo "build-windows: $*" >&2; }

# The Windows Qt must be the host's version: its moc, rcc and uic come from the host's packages.
qt_version="$(dpkg-query -W -f='${Version}' qt6-base-dev-tools 2>/dev/null | sed 's/+.*//; s/-.*//')"
[ -n "$qt_version" ] || { log "qt6-base-dev-tools is not installed (scripts/install-deps.sh)"; exit 1; }

# Bump the recipe number whenever the steps below change in a way the options do not show.
qt_recipe=1
qtbase_options=(
    -DCMAKE_BUILD_TYPE=Release
    -DBUILD_SHARED_LIBS=ON
    -DQT_HOST_PATH=/usr
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
    -DQT_BUILD_EXAMPLES=OFF
    -DQT_BUILD_TESTS=OFF
    -DFEATURE_tabletevent=OFF
    -DFEATURE_sql=OFF
    -DFEATURE_dbus=OFF
    -DFEATURE_network=OFF
    -DFEATURE_opengl=OFF
    -DINPUT_opengl=no
    -DFEATURE_printsupport=OFF
    -DFEATURE_concurrent=OFF
    -DFEATURE_xml=OFF
    -DFEATURE_vulkan=OFF
    -DFEATURE_testlib=OFF
    -DFEATURE_direct2d=OFF
    # Qt 6.4 links the DirectWrite font database into the platform plug-in only with Direct2D:
    # without it the plug-in does not link. Qt 6.4 draws with GDI fonts by default anyway.
    -DFEATURE_directwrite3=OFF
    -DFEATURE_freetype=OFF
    # Optimised for size (-Os) rather than speed (-O2, -O3 for QtCore and QtGui): the files
    # compile in a quarter to a third less time (qstring.cpp 13.5 s -> 8.6 s, qobject.cpp 7.2 s ->
    # 5.2 s) and the libraries are smaller; nothing in this program spends its time inside Qt.
    -DFEATURE_optimize_size=ON
    # Without HarfBuzz (54 heavy files, a tenth of the build) Qt maps characters to glyphs through
    # the Windows font engine itself: Chinese and Latin text draw the same, only Latin kerning and
    # the shaping of complex scripts (Arabic, Indic) go: the interface's own texts never need them,
    # and a name from the PC in such a script still shows, unshaped.
    -DFEATURE_harfbuzz=OFF
    -DFEATURE_jpeg=OFF
    -DFEATURE_gif=OFF
    # Widgets and document formats the program never uses: 47 of qtbase's 886 build steps, the
    # graphics view's large files among them.
    -DFEATURE_graphicsview=OFF
    -DFEATURE_mdiarea=OFF
    -DFEATURE_wizard=OFF
    -DFEATURE_fontdialog=OFF
    -DFEATURE_colordialog=OFF
    -DFEATURE_errormessage=OFF
    -DFEATURE_lcdnumber=OFF
    -DFEATURE_dial=OFF
    -DFEATURE_splashscreen=OFF
    -DFEATURE_keysequenceedit=OFF
    -DFEATURE_columnview=OFF
    -DFEATURE_undocommand=OFF
    -DFEATURE_movie=OFF
    -DFEATURE_pdf=OFF
    -DFEATURE_textodfwriter=OFF
    -DFEATURE_textmarkdownreader=OFF
    -DFEATURE_textmarkdownwriter=OFF
)
compiler_id="$("$triplet-g++-posix" --version | head -n1)"
options_hash="$(printf '%s\n' "$qt_recipe" "$compiler_id" "${qtbase_options[@]}" \
    "$(cat "$root/cmake/mingw-w64.cmake")" | sha256sum | cut -c1-12)"
qt_dir="$cache/qt-$qt_version-mingw-$options_hash"
stamp="$qt_dir/.pellucor-complete"

# Fetches a Debian source package of the host's suite, checked against the signed index, with a
# private apt state: the machine's own apt configuration is left untouched.
fetch_source() {
    local package="$1" version="$2" work="$3"
    local apt="$work/apt"
    mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$apt/etc/preferences.d"
    # The same suite and mirror the machine installs its Qt from.
    local suite mirror keyring
    suite="$(. /etc/os-release && echo "$VERSION_CODENAME")"
    mirror="$(apt-get download --print-uris qt6-base-dev 2>/dev/null | head -n1 |
        sed "s/^'//; s#/pool/.*##")"
    [ -n "$mirror" ] || { log "cannot tell the Debian mirror from apt"; return 1; }
    keyring=/usr/share/keyrings/debian-archive-keyring.gpg
    printf 'deb-src [signed-by=%s] %s %s main\n' "$keyring" "$mirror" "$suite" >"$apt/sources.list"
    local opts=(
        -o "Dir::Etc::SourceList=$apt/sources.list" -o "Dir::Etc::SourceParts=-"
        -o "Dir::Etc::Preferences=-" -o "Dir::Etc::PreferencesParts=$apt/etc/preferences.d"
        -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache"
        -o "Debug::NoLocking=1" -o "APT::Sandbox::User=root"
    )
    # Every step checks its own status: the caller may test this function in a condition,
    # where `set -e` does not act.
    if [ ! -f "$apt/.updated" ]; then
        apt-get "${opts[@]}" update -qq || return 1
        touch "$apt/.updated"
    fi
    [ -f "$work/$package-src/.pellucor-unpacked" ] && return 0
    # apt-get checks the downloaded files against the signed index before it keeps them.
    (cd "$work" && apt-get "${opts[@]}" source --download-only -qq "$package=$version") || return 1
    local dsc
    dsc="$(ls "$work/${package}_$version.dsc" 2>/dev/null)" || return 1
    rm -rf "$work/$package-src"
    dpkg-source -x "$dsc" "$work/$package-src" >/dev/null || return 1
    touch "$work/$package-src/.pellucor-unpacked"
}

build_qt() {
    # The stamp lists every file of the finished build with its checksum: a folder without it
    # is the remains of an interrupted build, one whose files differ from it is damaged.
    if [ -f "$stamp" ] && (cd "$qt_dir" && sha256sum --quiet --strict -c .pellucor-files \
        >/dev/null 2>&1); then
        log "using cached Qt $qt_version in $qt_dir"
        return 0
    fi
    [ -e "$qt_dir" ] && { log "discarding incomplete or damaged $qt_dir"; rm -rf "$qt_dir"; }
    mkdir -p "$cache"
    local started
    started=$(date +%s)
    # The work folder survives a failure so that a second run resumes the compilation; only the
    # renamed, stamped folder is ever used. It is kept per Qt version, not per options: a run with
    # other options reconfigures it and recompiles only what they change.
    stage="$qt_dir.partial"
    work="$cache/qt-work-$qt_version"
    rm -rf "$stage"
    mkdir -p "$work"

    local base_version svg_version
    base_version="$(dpkg-query -W -f='${source:Version}' qt6-base-dev)"
    svg_version="$(dpkg-query -W -f='${source:Version}' libqt6svg6 2>/dev/null || true)"
    [ -n "$svg_version" ] || svg_version="$base_version"
    log "fetching qt6-base $base_version"
    fetch_source qt6-base "$base_version" "$work"

    log "configuring qtbase for Windows into $stage"
    cmake -S "$work/qt6-base-src" -B "$work/qtbase-build" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
        -DCMAKE_INSTALL_PREFIX="$stage" "${qtbase_options[@]}" >"$work/qtbase-configure.log" 2>&1 ||
        { tail -n 40 "$work/qtbase-configure.log" >&2; return 1; }
    log "building qtbase"
    cmake --build "$work/qtbase-build" --parallel "$jobs"
    cmake --install "$work/qtbase-build" >/dev/null

    # SVG support is wanted but not vital: without it the interface uses PNG renderings of its
    # two vector images (src/ui/images/png). A mirror that lacks the package is reported.
    local svg=no
    if fetch_source qt6-svg "$svg_version" "$work"; then
        log "building qtsvg"
        "$stage/bin/qt-cmake" -S "$work/qt6-svg-src" -B "$work/qtsvg-build" -G Ninja \
            -DCMAKE_BUILD_TYPE=Release -DQT_HOST_PATH=/usr \
            -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
            -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF >"$work/qtsvg-configure.log" 2>&1 ||
            { tail -n 40 "$work/qtsvg-configure.log" >&2; return 1; }
        cmake --build "$work/qtsvg-build" --parallel "$jobs"
        cmake --install "$work/qtsvg-build" >/dev/null
        svg=yes
    else
        log "WARNING: the qt6-svg sources could not be fetched; this Qt has no SVG support" \
            "(remove $qt_dir to try again)"
    fi

    local seconds=$(($(date +%s) - started))
    (cd "$stage" && find . -type f ! -name .pellucor-files -print0 | sort -z |
        xargs -0 sha256sum >.pellucor-files)
    printf 'qt %s\noptions %s\nsvg %s\nbuild_seconds %s\n' "$qt_version" "$options_hash" \
        "$svg" "$seconds" >"$stage/.pellucor-complete"
    mv "$stage" "$qt_dir"
    rm -rf "$work"
    log "Qt $qt_version for Windows built in $((seconds / 60)) min $((seconds % 60)) s"
}

# One build of a given Qt at a time, however many clones share the cache.
mkdir -p "$cache"
exec 9>"$cache/qt-$qt_version-mingw-$options_hash.lock"
flock 9
build_qt
exec 9>&-
if [ "${1:-}" = "--qt-only" ]; then
    echo "$qt_dir"
    exit 0
fi

# Pellucor for Windows, against that Qt: Qt's own toolchain file finds its packages and hands
# the compiler settings on to the project's toolchain.
gui_build="$root/build-win-gui"
mkdir -p "$gui_build"
log "building pellucor.exe, pellucor-cli.exe and pellucor-shots.exe in $gui_build"
cmake -S "$root" -B "$gui_build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$qt_dir/lib/cmake/Qt6/qt.toolchain.cmake" \
    -DQT_CHAINLOAD_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DPELLUCOR_WINDOWS_GUI=ON >"$gui_build/configure-output.log" 2>&1 ||
    { tail -n 40 "$gui_build/configure-output.log" >&2; exit 1; }
cmake --build "$gui_build" --target pellucor pellucor-cli pellucor-shots -- -j"$jobs"

"$root/scripts/package-windows.sh" "$gui_build" "$qt_dir"
