#!/usr/bin/env bash
# Installs what is missing, builds, and starts Pellucor on the simulated Windows PC (the
# sandbox). Arguments are passed to the program, e.g. --standard-user or --profile NAME.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build"

"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$build" --target pellucor pellucor-cli -- -j"${PELLUCOR_JOBS:-2}"
exec "$build/src/app/pellucor" "$@"
