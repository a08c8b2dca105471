#!/usr/bin/env bash
# Runs clang-tidy with the checks of .clang-tidy over every source file of src/, one process per
# processor, and fails on any finding. The compile database comes from build/tidy (TIDY_BUILD_DIR),
# configured here with clang when it is missing. Files given as arguments are checked instead of
# all of src/, for a quick look at a change.
set -euo pipefail
given=()
for file in "$@"; do
    given+=("$(realpath "$file")")
done
cd "$(dirname "${BASH_SOURCE[0]}")/.."
root=$PWD
build=${TIDY_BUILD_DIR:-build/tidy}

if [[ ! -f "$build/compile_commands.json" ]]; then
    # Tests, benchmarks and fuzz targets are not checked, so they are not configured either (the
    # tidy preset).
    cmake --preset tidy -B "$build" >/dev/null
fi

if [[ ${#given[@]} -gt 0 ]]; then
    files=("${given[@]}")
else
    # Only the files the build compiles: a platform file of another system has no compile command.
    mapfile -t files < <(python3 - "$build/compile_commands.json" "$root/src/" <<'PY'
import json, os, sys
entries = json.load(open(sys.argv[1]))
src = sys.argv[2]
names = sorted({os.path.realpath(os.path.join(e["directory"], e["file"])) for e in entries})
print("\n".join(n for n in names if n.startswith(src)))
PY
    )
fi
if [[ ${#files[@]} -eq 0 ]]; then
    echo "no source files in $build/compile_commands.json" >&2
    exit 1
fi

started=$(date +%s)
status=0
printf '%s\0' "${files[@]}" |
    xargs -0 -n 1 -P "$(nproc)" clang-tidy --quiet -p "$build" \
        2> >(grep -v -E '^[0-9]+ warnings? generated\.$' >&2) || status=$?
echo "clang-tidy checked ${#files[@]} files in $(($(date +%s) - started)) s" >&2
exit "$status"
