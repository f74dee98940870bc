#!/usr/bin/env bash
# Usage: run_fuzz_seeds.sh SOURCE_DIR BIN_DIR SCRATCH
# Runs every fuzz target of fuzz/targets (its seed runner in BIN_DIR) once on each of its seeds:
# the committed ones of fuzz/corpus/TARGET and the full-size ones scripts/fuzz makes from them.
# Fails when a target is missing or an input crashes it.
set -euo pipefail
src=$1 bin=$2 scratch=$3
rm -rf "$scratch"
mkdir -p "$scratch/tmp"
# The targets' scratch files.
export TMPDIR=$scratch/tmp
status=0
while read -r target _; do
  case $target in '' | '#'*) continue ;; esac
  # Makes the full-size seeds in $scratch/seeds/TARGET; builds nothing.
  KRAVIN_FUZZ_BUILD_DIR="$scratch" "$src/scripts/fuzz" --dry-run "$target" 1 >/dev/null
  inputs=("$scratch/seeds/$target")
  [ -d "$src/fuzz/corpus/$target" ] && inputs+=("$src/fuzz/corpus/$target")
  if [ ! -x "$bin/$target" ]; then
    echo "$target: no program $bin/$target"
    status=1
  elif "$bin/$target" "${inputs[@]}" >"$scratch/$target.log" 2>&1; then
    echo "$target: $(tail -n 1 "$scratch/$target.log")"
  else
    cat "$scratch/$target.log"
    echo "$target: failed"
    status=1
  fi
done <"$src/fuzz/targets"
exit $status
