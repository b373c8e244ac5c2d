#!/usr/bin/env bash
# Installs what is missing, builds, and starts Pellucor on the simulated Windows PC (the
# sandbox). Arguments are passed to the program, e.g. --standard-user or --profile NAME.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build"

"$root/scripts/install-deps.sh"
# The test command's own tree and flags, so neither rebuilds what the other compiled.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 >/dev/null
cmake --build "$build" --target pellucor pellucor-cli -- -j"${PELLUCOR_JOBS:-2}"
exec "$build/src/app/pellucor" "$@"
