#!/usr/bin/env bash
# Longer fuzz runs than CI's bounded phase: each fuzzer (or those whose name contains FILTER)
# runs for SECONDS, starting from its seeds in fuzz/<area>/corpus/<fuzzer>/ and from what
# earlier long runs found. The grown corpus stays in build/fuzz/corpus/<fuzzer>/ and crash
# inputs in build/fuzz/artifacts/; the repository is never written.
# Usage: scripts/fuzz-long.sh [SECONDS] [FILTER]   (3600 by default)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-3600}"
filter="${2:-}"

bash scripts/install-deps.sh
cmake --preset fuzz
cmake --build --preset fuzz

export ASAN_OPTIONS=detect_leaks=0:abort_on_error=0
export QT_QPA_PLATFORM=offscreen
mkdir -p build/fuzz/corpus build/fuzz/artifacts
failed=0
for fuzzer in build/fuzz/fuzzers/*; do
  [ -x "$fuzzer" ] || continue
  name=$(basename "$fuzzer")
  [[ -z "$filter" || "$name" == *"$filter"* ]] || continue
  corpus="build/fuzz/corpus/$name"
  mkdir -p "$corpus"
  seeds=$(find fuzz -type d -path "*/corpus/$name" | head -n 1)
  echo "--- $name: ${seconds} s"
  if ! "$fuzzer" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="build/fuzz/artifacts/$name-" \
      "$corpus" ${seeds:+"$seeds"} > "build/fuzz/$name.log" 2>&1; then
    tail -n 60 "build/fuzz/$name.log"
    echo "--- $name FAILED: the input is under build/fuzz/artifacts/"
    failed=$((failed + 1))
  else
    grep -E '^stat::number_of_executed_units|^Done' "build/fuzz/$name.log" || true
  fi
done
[ "$failed" -eq 0 ]
