#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test through ctest.
#   scripts/test.sh                              Release build in build/
#   scripts/test.sh --sanitize address,undefined  sanitizer build in build-sanitize-address-undefined/
#   scripts/test.sh --sanitize thread
# Extra arguments after -- go to ctest (e.g. -- -R model).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
sanitize=""
ctest_args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --sanitize) sanitize="$2"; shift 2 ;;
    --sanitize=*) sanitize="${1#*=}"; shift ;;
    --) shift; ctest_args=("$@"); break ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
done

"$root/scripts/install-deps.sh" build

build="$root/build"
cmake_args=(-G Ninja -DCMAKE_BUILD_TYPE=Release)
if [ -n "$sanitize" ]; then
  build="$root/build-sanitize-${sanitize//,/-}"
  cmake_args+=(-DORVN_SANITIZE="$sanitize" -DORVN_BUILD_BENCHMARKS=OFF)
  export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
  export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1:suppressions=$root/scripts/ubsan.supp}"
  # The longest history there is: a race is suppressed by the frames of the writing stack
  # (see tsan.supp), which the sanitizer must still have when the other thread reads.
  export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1 history_size=7 suppressions=$root/scripts/tsan.supp}"
fi

# What only the tests need (displays, JACK, a browser, media tools) installs beside the build.
# Where a password would be asked for, it installs first, in front of the user.
mkdir -p "$build"
packages_log="$build/test_packages.log"
packages=""
if [ "$(id -u)" -eq 0 ] || sudo -n true 2>/dev/null; then
  "$root/scripts/install-deps.sh" tests > "$packages_log" 2>&1 &
  packages=$!
else
  "$root/scripts/install-deps.sh" tests
fi
test_packages_installed() {
  [ -n "$packages" ] || return 0
  local result=0
  wait "$packages" || result=$?
  packages=""
  cat "$packages_log"
  [ "$result" -eq 0 ] || echo "Installing the tests' packages failed (above, and in $packages_log)" >&2
  return "$result"
}
# However the script ends (a configure or build that fails ends it at once), the install
# ends first: left running, it would hold apt's lock against a quick rerun, and a sudo ticket
# that expired while it waited for the lock would ask for a password from the background.
# Waited for rather than stopped: an apt stopped half way leaves dpkg to be repaired.
trap 'test_packages_installed || true' EXIT

# ORVN_JOBS caps the parallel jobs on a shared machine.
jobs="${ORVN_JOBS:-$(nproc)}"
cmake -S "$root" -B "$build" "${cmake_args[@]}"
ctest_common=(--output-on-failure --timeout 600)

if [ "${#ctest_args[@]}" -gt 0 ]; then
  cmake --build "$build" --parallel "$jobs"
  test_packages_installed
  cd "$build"
  # Two tests more than the jobs: the tests that start whole programs run in two chains, each
  # case using a tenth to two thirds of a core while it waits on windows, audio servers and
  # timers; with only as many tests as cores, part of a core would idle for their whole length.
  exec ctest "${ctest_common[@]}" --parallel "$((jobs + 2))" "${ctest_args[@]}"
fi

# The whole-program cases run in two chains that mostly wait on windows, audio servers and
# timers: they start as soon as what they need is built, and the rest of the build, at a lower
# priority, takes the processor time they leave.
cmake --build "$build" --parallel "$jobs" --target whole_program_tests
test_packages_installed
early_log="$build/whole_program_tests.log"
setsid bash -c '
  status=0
  while read -r dir; do
    ctest --test-dir "$dir" -L whole_program --parallel 2 "${@:2}" || status=1
  done < "$1"
  exit $status' early "$build/whole_program_test_dirs.txt" "${ctest_common[@]}" > "$early_log" 2>&1 &
early=$!
if ! nice -n 10 cmake --build "$build" --parallel "$jobs" --target tests_and_programs; then
  kill -- "-$early" 2>/dev/null || true
  exit 1
fi
cd "$build"

# The fuzz targets and benchmarks are needed only by their own one-pass runs. They build at the
# lowest priority beside the other cases, which wait on windows, servers and timers for much
# of their length.
later_log="$build/fuzz_targets_and_benchmarks_build.log"
nice -n 19 cmake --build "$build" --parallel "$jobs" > "$later_log" 2>&1 &
later=$!

# Each part's output goes to a log of its own as well, so that what failed can be named at the
# end, after everything else was printed.
unit_log="$build/unit_tests.log"
passes_log="$build/benchmark_passes_and_replays.log"
# Not run when the build above fails: an earlier run's results must not be named then.
rm -f "$passes_log"
status=0
# Two more than the jobs: many cases wait on windows and timers, and with only one more, part
# of a core idled. A sanitized case computes for most of its length, so there one more is enough.
extra_tests=2
[ -z "$sanitize" ] || extra_tests=1
ctest "${ctest_common[@]}" --parallel "$((jobs + extra_tests))" -LE 'whole_program|fuzz_replay|benchmark_pass' \
  2>&1 | tee "$unit_log" || status=1
grep -q '^100% tests passed' "$unit_log" || status=1

later_status=0
wait "$later" || later_status=$?
echo
echo "The rest of the build (beside those cases):"
cat "$later_log"
if [ "$later_status" -ne 0 ]; then
  status=1
else
  ctest "${ctest_common[@]}" --parallel "$((jobs + extra_tests))" -L 'fuzz_replay|benchmark_pass' \
    2>&1 | tee "$passes_log" || status=1
  grep -q -e '^100% tests passed' -e '^No tests were found' "$passes_log" || status=1
fi

early_status=0
wait "$early" || early_status=$?
echo
echo "The whole-program cases (run beside the build):"
cat "$early_log"
[ "$early_status" -eq 0 ] || status=1

if [ "$status" -ne 0 ]; then
  echo
  echo "What failed (details above, and in $unit_log, $passes_log and $early_log):"
  [ "$later_status" -eq 0 ] || echo "The build of the fuzz targets and benchmarks (its output is above and in $later_log)."
  for log in "$unit_log" "$passes_log" "$early_log"; do
    if [ -f "$log" ]; then
      sed -n '/^The following tests FAILED:/,/^Errors while running CTest/p' "$log"
    fi
  done
fi
exit "$status"
