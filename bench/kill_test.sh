#!/usr/bin/env bash
# The long kill test (not run by CI): the real program, killed N times (default 10,000) at random
# moments while it plays with its store and board in a data folder; after each kill both files
# and their backups must load and hold every value the program reported written. The suite runs
# the same test with a few hundred kills.
# Usage: bench/kill_test.sh [KILLS] [BUILD_DIR]    (about 80 ms a kill)
set -eu
kills=${1:-10000}
build=${2:-build/release}
tests="$build/tests/sv_tests"
[ -x "$tests" ] || { echo "kill test: $tests missing; build the release preset first" >&2; exit 1; }
start=$(date +%s)
SV_KILLS="$kills" "$tests" --gtest_filter='GameFilesTest.KilledAtRandomMoments*' --gtest_brief=1
echo "kill test: $kills kills in $(( $(date +%s) - start )) s, nothing lost"
