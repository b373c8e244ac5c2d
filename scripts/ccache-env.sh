# Sourced by the build scripts with $root set to the clone: compiles go through ccache with
# paths relative to the clone. A rebuild of the same clone and the Windows trees that compile the
# same batches hit; another clone's unity batches name their sources by absolute path and miss.
command -v ccache >/dev/null && export CMAKE_CXX_COMPILER_LAUNCHER=ccache
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
# Trees built with -g would otherwise hash the clone's own folder and miss in every other clone.
export CCACHE_NOHASHDIR=1
# On a miss ccache would run the preprocessor once more only to look the result up again; the
# depend mode takes the compiler's own list of headers (-MD) instead: a compile that misses costs
# about a quarter less CPU (a batch of the engine: 11.7 s -> 9.3 s, 9.0 s without ccache).
export CCACHE_DEPEND=1
