#!/usr/bin/env bash
# Runs every test: the C++ suite with g++ (plain and under ASan+UBSan), a
# clang++ build with a bounded fuzz run, the Rust workspace tests and the
# demo as a smoke check.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bash scripts/setup.sh
export PATH="$HOME/.cargo/bin:$PATH"

jobs=$(nproc 2>/dev/null || echo 4)
fuzz_seconds=${VKD_FUZZ_SECONDS:-25}
started=$SECONDS
stage() { printf '\n==> [%ss] %s\n' "$((SECONDS - started))" "$*"; }

configure() { # configure DIR COMPILER CMAKE-ARGS...
  local dir=$1 cxx=$2; shift 2
  cmake -S "$root" -B "$root/$dir" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" "$@" >/dev/null
}

stage "g++: build"
configure build-ci-gcc g++
ninja -C build-ci-gcc -j "$jobs"
stage "g++: ctest"
ctest --test-dir build-ci-gcc -j "$jobs" --output-on-failure

stage "g++ with ASan+UBSan: build"
configure build-ci-asan g++ -DVKD_SANITIZE=ON -DVKD_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
ninja -C build-ci-asan -j "$jobs"
stage "g++ with ASan+UBSan: ctest"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-ci-asan -j "$jobs" --output-on-failure

stage "clang++: build (fuzz-instrumented)"
configure build-ci-clang clang++ -DVKD_FUZZ=ON -DVKD_BENCH=ON
ninja -C build-ci-clang -j "$jobs"

stage "fuzz: ${fuzz_seconds}s"
if [ -x build-ci-clang/vkd_fuzz ]; then
  corpus=$(mktemp -d)
  log="$corpus.log"
  trap 'rm -rf "$corpus" "$log"' EXIT
  if ! build-ci-clang/vkd_fuzz -max_total_time="$fuzz_seconds" -rss_limit_mb=2048 -print_final_stats=1 \
      "$corpus" >"$log" 2>&1; then
    cat "$log"
    exit 1
  fi
  tail -n 12 "$log"
else
  build-ci-clang/vkd_fuzz_driver --seconds "$fuzz_seconds"
fi

stage "cargo test --workspace"
cargo test --workspace

stage "demo"
cargo run -q -p demo

stage "all tests passed"
