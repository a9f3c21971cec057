#!/usr/bin/env bash
# Runs each fuzz target for a bounded time and prints its executions and coverage.
#   scripts/fuzz.sh BUILD_DIR SECONDS [TARGET...]     (targets: the *_fuzzer programs built)
# FUZZ_WORKERS=N runs N processes per target on one corpus (default 1); FUZZ_FLAGS adds libFuzzer
# options (e.g. -max_len=512).
# A target's working corpus is BUILD_DIR/fuzz-corpus/<target>, grown from the seeds in
# fuzz/corpus/<target>. An input that fails lands in BUILD_DIR/fuzz-artifacts/<target>/ and the
# script exits 1; keep it as a regression case in fuzz/corpus/<target>/ once it is fixed.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:?build folder}
seconds=${2:?seconds per target}
shift 2
workers=${FUZZ_WORKERS:-1}
read -r -a extra_flags <<<"${FUZZ_FLAGS:-}"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for program in "$build"/fuzz/*_fuzzer; do
    name=$(basename "$program")
    targets+=("${name%_fuzzer}")
  done
fi

# "edges features" of the corpus in $2, read once without fuzzing.
coverage() {
  "$1" -runs=0 "$2" 2>&1 | sed -n 's/.*INITED cov: \([0-9]*\) ft: \([0-9]*\).*/\1 \2/p' | tail -1
}

failed=0
for target in "${targets[@]}"; do
  program="$build/fuzz/${target}_fuzzer"
  seeds="fuzz/corpus/$target"
  corpus="$build/fuzz-corpus/$target"
  artifacts="$build/fuzz-artifacts/$target"
  logs="$build/fuzz-logs/$target"
  [ -x "$program" ] || { echo "fuzz: no program $program (run make fuzz)" >&2; exit 1; }
  mkdir -p "$corpus" "$artifacts" "$logs"
  [ -d "$seeds" ] && cp -n "$seeds"/* "$corpus"/ 2>/dev/null || true

  read -r edges_before features_before < <(coverage "$program" "$corpus") || true
  pids=()
  for ((w = 0; w < workers; w++)); do
    "$program" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 "${extra_flags[@]}" \
      -artifact_prefix="$artifacts/" "$corpus" >"$logs/worker-$w.log" 2>&1 &
    pids+=($!)
  done
  status=0
  for pid in "${pids[@]}"; do wait "$pid" || status=1; done
  read -r edges_after features_after < <(coverage "$program" "$corpus") || true
  edges_before=${edges_before:-0} edges_after=${edges_after:-0}

  executions=$(cat "$logs"/worker-*.log |
    sed -n 's/^stat::number_of_executed_units: *\([0-9]*\)/\1/p' | awk '{n += $1} END {print n + 0}')
  printf '%-17s %5s s x %s: %12s executions, coverage %s -> %s edges (+%s), %s -> %s features\n' \
    "$target" "$seconds" "$workers" "$executions" "$edges_before" "$edges_after" \
    "$((edges_after - edges_before))" "$features_before" "$features_after"
  if [ "$status" -ne 0 ]; then
    failed=1
    for log in "$logs"/worker-*.log; do
      if grep -q -E 'ERROR: |SUMMARY: |fuzzer: ' "$log"; then
        echo "---- $target found a failure ($log):" >&2
        grep -E -A40 'ERROR: |runtime error|fuzzer: ' "$log" | head -60 >&2
      fi
    done
    echo "---- failing inputs: $artifacts/" >&2
  fi
done
exit "$failed"
