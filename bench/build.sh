# Sourced by the benchmark scripts: builds the given targets in a Release
# tree (TARVO_BENCH_BUILD, else build-bench) and sets $build to it.
#   . "$(dirname "$0")/build.sh" streams_bench
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TARVO_BENCH_BUILD:-$root/build-bench}
if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null 2>&1 ||
        cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
fi
ninja -C "$build" "$@" >/dev/null
