#!/usr/bin/env bash
# Runs every fuzz target in fuzz/ for the given minutes (default 10), two at a time, and
# prints how many inputs each ran and what it found. Builds the targets with clang into
# build-fuzz/ first. New interesting inputs collect in build-fuzz/fuzz-work/<target>/;
# what is found (crash-*, timeout-*, oom-*, leak-*) lands in build-fuzz/fuzz-found/<target>/.
#
#   tools/fuzz.sh [minutes] [target...]
#   tools/fuzz.sh --minimise [target...]   merge the work corpus into fuzz/corpus/
#
# Exits non-zero when a target found something.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$top/build-fuzz"
all_targets=(pipeclient lineframer settings statsstore instancechannel)

minimise=0
minutes=10
if [ "${1:-}" = --minimise ]; then
    minimise=1
    shift
elif [[ "${1:-}" =~ ^[0-9]+$ ]]; then
    minutes=$1
    shift
fi
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${all_targets[@]}")

"$top/tools/setup-debian.sh"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
if [ ! -f "$build/CMakeCache.txt" ]; then
    CC=clang-14 CXX=clang++-14 cmake -S "$top" -B "$build" -G Ninja \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOVIVPN_FUZZ=ON "${launcher[@]}" >/dev/null
fi
cmake --build "$build" -j2 --target fuzz-targets

export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1:symbolize=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$top/tools/lsan.supp:print_suppressions=0"
export QT_QPA_PLATFORM=offscreen

# The largest input worth mutating: a history file is a few pages of 4 KiB.
max_len() {
    case $1 in
        statsstore) echo 40000 ;;
        settings) echo 8192 ;;
        *) echo 4096 ;;
    esac
}

fuzz_args() {
    local target=$1
    local args=(-rss_limit_mb=3072 -timeout=20 -max_len="$(max_len "$target")"
                -print_final_stats=1 -artifact_prefix="$build/fuzz-found/$target/")
    [ -f "$top/fuzz/dict/$target.dict" ] && args+=(-dict="$top/fuzz/dict/$target.dict")
    # A settings value holds Qt's serialised data, whose counts Qt's reader trusts enough to
    # reserve gigabytes for (fuzz/reproducers/settings/); the allocation fails or stays
    # untouched in the program, so only a larger one is worth a report.
    [ "$target" = settings ] && args+=(-malloc_limit_mb=65536)
    printf '%s\n' "${args[@]}"
}

if [ $minimise -eq 1 ]; then
    for target in "${targets[@]}"; do
        mkdir -p "$build/fuzz-work/$target" "$build/fuzz-found/$target" "$build/fuzz-merged/$target"
        rm -rf "$build/fuzz-merged/$target"/*
        mapfile -t args < <(fuzz_args "$target")
        "$build/fuzz/fuzz_$target" "${args[@]}" -merge=1 "$build/fuzz-merged/$target" \
            "$top/fuzz/corpus/$target" "$build/fuzz-work/$target" >"$build/fuzz-merge-$target.log" 2>&1
        echo "$target: $(ls "$build/fuzz-merged/$target" | wc -l) inputs after merging" \
             "(fuzz/corpus/$target has $(ls "$top/fuzz/corpus/$target" | wc -l));" \
             "copy the ones worth keeping from $build/fuzz-merged/$target"
    done
    exit 0
fi

run_target() {
    local target=$1
    mkdir -p "$build/fuzz-work/$target" "$build/fuzz-found/$target"
    rm -f "$build/fuzz-found/$target"/*
    mapfile -t args < <(fuzz_args "$target")
    # The work folder comes first: libFuzzer adds new inputs only to the first folder,
    # so the seeds in the tree stay as they are.
    # The reproducers in fuzz/reproducers/ are replayed by the tests, not mutated here:
    # some stand for lines of megabytes, and their offspring would slow everything down.
    "$build/fuzz/fuzz_$target" "${args[@]}" -max_total_time=$((minutes * 60)) \
        "$build/fuzz-work/$target" "$top/fuzz/corpus/$target" >"$build/fuzz-$target.log" 2>&1 || true
}

echo "Fuzzing ${targets[*]} for $minutes min each, two at a time; logs in $build/fuzz-<target>.log"
running=0
for target in "${targets[@]}"; do
    run_target "$target" &
    running=$((running + 1))
    if [ $running -ge 2 ]; then
        wait -n
        running=$((running - 1))
    fi
done
wait

found_any=0
printf '%-12s %14s %10s  %s\n' target inputs corpus found
for target in "${targets[@]}"; do
    log="$build/fuzz-$target.log"
    runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | awk '{print $2}' | tail -1)
    if [ -z "$runs" ]; then
        # Stopped by a finding: the last status line has the count.
        runs=$(grep -oE '^#[0-9]+' "$log" | tail -1 | tr -d '#')
    fi
    found=$(cd "$build/fuzz-found/$target" && ls 2>/dev/null | tr '\n' ' ')
    corpus=$(ls "$build/fuzz-work/$target" | wc -l)
    printf '%-12s %14s %10s  %s\n' "$target" "${runs:-?}" "$corpus" "${found:-nothing}"
    if [ -n "$found" ]; then
        found_any=1
        grep -m1 -A12 -E 'ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error|^fatal:|abort' \
            "$log" | sed 's/^/    /' || true
    fi
done
exit $found_any
