# Sourced by the build scripts with $root set to the clone: compiles go through ccache with
# paths relative to the clone, so a fresh clone reuses what an earlier one compiled.
command -v ccache >/dev/null && export CMAKE_CXX_COMPILER_LAUNCHER=ccache
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
# Trees built with -g would otherwise hash the clone's own folder and miss in every other clone.
export CCACHE_NOHASHDIR=1
