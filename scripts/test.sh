#!/usr/bin/env bash
# Installs what is missing, builds the test configuration (AddressSanitizer and
# UndefinedBehaviorSanitizer, warnings as errors) and runs every test; then
# builds the program as the run command does (release, jemalloc), installs it
# into a fresh folder and runs the check of that shipped build from there.
#
# Every test sees only the fonts scripts/deps.sh installs
# (tests/fontconfig/fonts.conf.in), whatever else the machine has.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh --test
BUILD_DIR="${QF_TEST_BUILD_DIR:-build/test}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DCMAKE_CXX_FLAGS="-Werror" -DQF_SANITIZE=ON
export FONTCONFIG_FILE="$PWD/$BUILD_DIR/fontconfig/fonts.conf"
export QT_QPA_PLATFORM=offscreen

# The shipped build: only the program, its sealing library and the checker.
source scripts/release.sh
qf_release_build quillforge quillforge_smoke
# Hardened as distribution packages are (PIE, full RELRO, BIND_NOW, stack
# protector, fortified calls); the library exports its interface only.
bash scripts/check_shipped_binaries.sh "$QF_RELEASE_DIR"
smoke_dir="$(mktemp -d)"
trap 'rm -rf "$smoke_dir"' EXIT
qf_install_program "$smoke_dir/Quillforge"
cmake --install "$QF_RELEASE_DIR" --prefix "$smoke_dir/Quillforge" --component smoke >/dev/null
HOME="$smoke_dir/home" "$smoke_dir/Quillforge/quillforge_smoke"

cmake --build "$BUILD_DIR"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$(nproc)"
