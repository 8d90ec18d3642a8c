#!/usr/bin/env bash
# Installs what is missing, builds and runs the whole suite twice: a normal
# build, then a clang build with AddressSanitizer, UndefinedBehaviorSanitizer
# and the libFuzzer targets (each fuzzed briefly as part of the suite).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh"
jobs="${KELVORA_JOBS:-$(nproc)}"  # a shared machine can ask for fewer
export QT_QPA_PLATFORM=offscreen

echo "== formatting =="
"$root/scripts/check_format.sh"

echo "== normal build =="
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" -j "$jobs"
ctest --test-dir "$root/build" --output-on-failure -j "$jobs"

echo "== sanitizer build =="
cmake -S "$root" -B "$root/build-asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DKELVORA_SANITIZE=ON -DKELVORA_FUZZ=ON -DKELVORA_BUILD_BENCH=OFF >/dev/null
cmake --build "$root/build-asan" -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp" ctest --test-dir "$root/build-asan" --output-on-failure -j "$jobs"
