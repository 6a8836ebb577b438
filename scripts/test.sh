#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test. The network layer refuses every
# destination outside the loopback range while the tests run.
#
# With CI=true (as in CI), or with the variables below set to 1, it does more:
#   VEXLO_WERROR=1    compiler warnings fail the build;
#   VEXLO_FUZZ=1      the loader's fuzz target runs for a bounded time (scripts/fuzz.sh);
#   VEXLO_SANITIZE=1  every test also runs built with AddressSanitizer and
#                     UndefinedBehaviorSanitizer (build-asan), and the tests that run threads
#                     built with ThreadSanitizer (build-tsan); any report fails the run.
#   VEXLO_PRUNE=1     a sanitizer build folder is removed once its tests have passed, so the
#                     run needs room for one build at a time besides the normal one.
# At its end, whatever the outcome, a process of the run that is still running fails the run: it
# is named and ended (scripts/leftover_processes.py).
set -euo pipefail
cd "$(dirname "$0")/.."
# Every process of this run inherits this value; other runs on the same machine have their own.
VEXLO_TEST_RUN=$(cat /proc/sys/kernel/random/uuid)
export VEXLO_TEST_RUN
export VEXLO_LOOPBACK_ONLY=1
export QT_QPA_PLATFORM=offscreen
export QT_ENABLE_HIGHDPI_SCALING=0
if [ "${CI:-}" = true ]; then
  : "${VEXLO_WERROR:=1}" "${VEXLO_FUZZ:=1}" "${VEXLO_SANITIZE:=1}"
fi
# Includes against the layers fail the run before anything is built.
python3 scripts/check_layers.py --self-test
python3 scripts/check_layers.py
python3 scripts/leftover_processes.py --self-test
BUILD_DIR=${BUILD_DIR:-build}
werror=OFF
[ "${VEXLO_WERROR:-}" = 1 ] && werror=ON
# With the sanitizer builds, which build and run every other test, the normal build builds the
# program, the benchmarks and the test programs whose tests it runs itself (below), with line
# tables for debug information as the sanitizer builds have.
normal_targets=""
line_tables=OFF
if [ "${VEXLO_SANITIZE:-}" = 1 ]; then
  normal_targets="vexlo vexlo_benchmarks vexlo_unsanitized_tests"
  line_tables=ON
fi
BUILD_DIR=$BUILD_DIR BUILD_TARGET=$normal_targets \
  VEXLO_CMAKE_ARGS="-DVEXLO_WERROR=$werror -DVEXLO_LINE_TABLES_ONLY=$line_tables" bash scripts/build.sh
# The loaders' fuzz targets run for a bounded time before the tests, so the test summary stays
# last. Beside the sanitizer builds they run while the address build compiles (below).
if [ "${VEXLO_FUZZ:-}" = 1 ] && [ "${VEXLO_SANITIZE:-}" != 1 ]; then bash scripts/fuzz.sh; fi
fuzz_pid=""
fuzz_log=""

jobs=$(nproc)
# The tests that passed only on their second run, one "name (build folder)" a line: named once
# more at the very end of the run, whatever its outcome, so that an intermittent fault stays in
# sight although it does not fail the run.
second_runs=$(mktemp)
ctest_log=$(mktemp)
name_second_runs() {
  if [ -s "$second_runs" ]; then
    echo "== passed only on their second run (a fault that comes and goes; look into it):"
    sed 's/^/  /' "$second_runs"
  fi
  rm -f "$second_runs" "$ctest_log"
}
finish() {
  local status=$?
  # A fuzz run still going when the run ends early is waited for (its bound is a minute and a
  # half), and its output shown.
  if [ -n "$fuzz_pid" ]; then
    wait "$fuzz_pid" || true
    cat "$fuzz_log"
    rm -f "$fuzz_log"
  fi
  if ! python3 scripts/leftover_processes.py "$VEXLO_TEST_RUN" && [ "$status" = 0 ]; then status=1; fi
  name_second_runs
  exit "$status"
}
trap finish EXIT
run_tests() {  # build folder, then further ctest options
  local dir=$1 status=0
  shift
  # A build that yields no test at all fails as well. A test that fails is run once more on its
  # own: the program tests start X servers and sound servers beside a sanitizer build's other
  # tests, and a start that misses its time-out on a loaded machine is told apart from a fault
  # that repeats. The first failure stays in the output.
  ctest --test-dir "$dir" --output-on-failure --parallel "$jobs" --timeout 600 --no-tests=error \
    --repeat until-pass:2 "$@" | tee "$ctest_log" || status=$?
  # ctest's result lines ("Test #12: Name ....   Passed  0.3 sec", "***Failed", "***Timeout",
  # "***Exception: ..."): a test with a failed line and then a passed one passed on its second run.
  awk -v dir="$dir" '
    match($0, /Test +#[0-9]+: [^ ]+/) {
      name = substr($0, RSTART, RLENGTH)
      sub(/^Test +#[0-9]+: /, "", name)
      if ($0 ~ /[*][*][*]|Not Run/) failed[name] = 1
      else if ($0 ~ / Passed +[0-9.]+ sec/ && (name in failed)) print name " (" dir ")"
    }' "$ctest_log" >>"$second_runs"
  return "$status"
}

if [ "${VEXLO_SANITIZE:-}" = 1 ]; then
  # The fuzz run (one process per target, a minute and a half in all) takes a core while the
  # address build compiles, whose last long units leave cores free; its output follows the build.
  if [ "${VEXLO_FUZZ:-}" = 1 ]; then
    fuzz_log=$(mktemp)
    bash scripts/fuzz.sh >"$fuzz_log" 2>&1 &
    fuzz_pid=$!
  fi
  # Every report ends the test that runs into it, with the stack, and fails it.
  export ASAN_OPTIONS=abort_on_error=0:halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  # The sanitizer builds compile the libraries' sources in groups (VEXLO_UNITY_SOURCES); the
  # normal build, which is the program people run, compiles each source alone.
  BUILD_DIR=build-asan BUILD_TYPE=RelWithDebInfo \
    VEXLO_CMAKE_ARGS="-DVEXLO_SANITIZE=address,undefined -DVEXLO_BUILD_BENCH=OFF -DVEXLO_UNITY_SOURCES=ON" \
    bash scripts/build.sh
  if [ -n "$fuzz_pid" ]; then
    fuzz_status=0
    wait "$fuzz_pid" || fuzz_status=$?
    fuzz_pid=""
    echo "== fuzz run of the loaders"
    cat "$fuzz_log"
    rm -f "$fuzz_log"
    if [ "$fuzz_status" != 0 ]; then exit "$fuzz_status"; fi
  fi
  echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
  # The calculation core's and the measurement's test programs run again whole on the other
  # processor paths in the normal build only: here their tests run once, on the path the machine
  # chooses. The inner loops' own tests (engine_test_uDBFilter, engine_test_uLeqPower) run on
  # every path here too. The web page's test runs the page's script in a browser against a
  # stand-in server, no code of this build: it too runs in the normal build only.
  only_normal='^(engine_test_(uCalcCore|measurement)_(baseline|avx2)|web_page_in_browser)$'
  run_tests build-asan -E "$only_normal"
  if [ "${VEXLO_PRUNE:-}" = 1 ]; then rm -rf build-asan; fi

  # Qt, D-Bus and GLib are not built with ThreadSanitizer; reports inside them are suppressed,
  # reports in the project's own code are not.
  export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:die_after_fork=0:suppressions=$PWD/scripts/tsan.supp"
  BUILD_DIR=build-tsan BUILD_TYPE=RelWithDebInfo BUILD_TARGET=vexlo_threaded_tests \
    VEXLO_CMAKE_ARGS="-DVEXLO_SANITIZE=thread -DVEXLO_BUILD_BENCH=OFF -DVEXLO_UNITY_SOURCES=ON" bash scripts/build.sh
  echo "== tests that run threads, under ThreadSanitizer"
  # Two tests are left out; both run in the address build. One first runs a Python helper
  # through QProcess, whose child shares the test's address space until it execs, and
  # ThreadSanitizer then takes the helper's writes on the stack for the test's (a report on a
  # stack slot "written by pthread_create"). The other keeps thirty connections that never read
  # open against the web server: the sanitizer then reports Boost.Asio's hand-over of a
  # descriptor's state from one thread to the other inside the scheduler, whose frames also call
  # every handler, so no suppression can name it alone.
  # The tests of the whole program on an X server carry the label "program", not "threads": the
  # X libraries it loads are not built with the sanitizer, and the program runs in the other two
  # builds.
  run_tests build-tsan -L threads \
    -E '^(OldVersionLoad[.]ReadersNeverSeeAHalfConvertedObject|PlainAndTls/WebServerSlowReaders[.]ClientsThatNeverReadLockNobodyOut/.*)$'
  if [ "${VEXLO_PRUNE:-}" = 1 ]; then rm -rf build-tsan; fi
  unset ASAN_OPTIONS UBSAN_OPTIONS TSAN_OPTIONS
  # Every test with the label "plain", "threads" or "realsound" has run built with the
  # sanitizers: the normal build runs the tests of the whole program, the program people run, and
  # those left to it. The real-sound tests drive the same library code as the address build's
  # run of them, one at a time, minutes long: they do not run again.
  echo "== tests of the normal build"
  run_tests "$BUILD_DIR" -L '^program$'
  run_tests "$BUILD_DIR" -R "$only_normal"
else
  run_tests "$BUILD_DIR"
fi
