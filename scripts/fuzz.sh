#!/usr/bin/env bash
# Builds the libFuzzer targets and runs each for a bounded number of executions.
# Usage: scripts/fuzz.sh [runs]   (100000 by default; longer runs: a larger number)
# Seeds come from fuzz/<area>/corpus/<fuzzer>/ and are copied, so the repository is never written.
# The random seed is fixed (TOLVARIN_FUZZ_SEED, 1 by default) so that a gate run is repeatable;
# scripts/fuzz-long.sh explores with fresh seeds.
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-100000}"

bash scripts/install-deps.sh
cmake --preset fuzz
cmake --build --preset fuzz

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=0
export QT_QPA_PLATFORM=offscreen
passed=0 failed=0
for fuzzer in build/fuzz/fuzzers/*; do
  [ -x "$fuzzer" ] || continue
  name=$(basename "$fuzzer")
  corpus="$work/$name"
  mkdir -p "$corpus"
  seeds=$(find fuzz -type d -path "*/corpus/$name" | head -n 1)
  [ -n "$seeds" ] && cp -r "$seeds/." "$corpus/"
  echo "--- $name: $runs executions"
  if "$fuzzer" -seed="${TOLVARIN_FUZZ_SEED:-1}" -runs="$runs" -max_total_time=600 -print_final_stats=1 -artifact_prefix="$work/$name-" "$corpus" \
      > "$work/$name.log" 2>&1; then
    grep -E '^stat::number_of_executed_units|^Done' "$work/$name.log" || true
    passed=$((passed + 1))
  else
    tail -n 60 "$work/$name.log"
    echo "--- $name FAILED (crash input kept under $work is removed at exit; the log above shows it)"
    failed=$((failed + 1))
  fi
done
# Property tests against real programs share this phase (label "property"); the ci build runs
# them briefly, here they run at full size.
echo "--- property tests"
cmake --preset ci > /dev/null
cmake --build --preset ci --target test_profile_property
if TOLVARIN_PROPERTY_PROFILES="${TOLVARIN_PROPERTY_PROFILES:-1500}" ctest --preset ci -L property; then
  passed=$((passed + 1))
else
  echo "--- property tests FAILED"
  failed=$((failed + 1))
fi
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
