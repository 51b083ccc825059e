#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test through CTest, headless.
# SANITIZE=1 also builds and runs the whole suite under ASan + UBSan (in build-asan/), then fuzzes every parser of
# outside input for a few seconds each (clang and libFuzzer, in build-fuzz/).
set -euo pipefail
cd "$(dirname "$0")"
if [[ "${SANITIZE:-0}" == "1" ]]; then
  ./scripts/install-deps.sh --fuzz
else
  ./scripts/install-deps.sh
fi

export QT_QPA_PLATFORM=offscreen
JOBS=${JOBS:-$(nproc)}

run_suite() {
  local dir=$1; shift
  cmake -S . -B "$dir" -DBUILD_TESTING=ON "$@" >/dev/null
  cmake --build "$dir" -j "$JOBS"
  (cd "$dir" && ctest --output-on-failure -j "$JOBS")
}

status=0
run_suite build -DCMAKE_BUILD_TYPE=RelWithDebInfo || status=$?
if [[ "${SANITIZE:-0}" == "1" ]]; then
  export ASAN_OPTIONS=abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  run_suite build-asan -DCMAKE_BUILD_TYPE=Debug -DGLINTROW_SANITIZE=ON || status=$?
  # Only the fuzz targets and the few libraries they use are built there.
  run_suite build-fuzz -DCMAKE_BUILD_TYPE=Debug -DGLINTROW_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ || status=$?
fi
exit $status
