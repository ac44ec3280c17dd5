#!/usr/bin/env bash
# Installs what building and running need, builds the three programs
# (zelpocket, zelctl and zelsim, in build/window, build/cli and build/sim)
# and starts the window against the simulated device on this machine.
# Arguments go to zelpocket (e.g. --show-hidden-pages).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh run
# A new build folder is set up without the tests and benchmarks, which need
# more packages; one set up before (by scripts/test.sh, say) keeps its options.
options=()
if [ ! -f build/CMakeCache.txt ]; then options=(-DZEL_BUILD_TESTS=OFF -DZEL_BUILD_BENCH=OFF); fi
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}" >/dev/null
cmake --build build -j"$(nproc)" --target zelpocket zelctl zelsim
exec ./build/window/zelpocket --simulator "$@"
