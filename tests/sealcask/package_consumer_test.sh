#!/usr/bin/env bash
# package_consumer_test.sh BUILD_DIR SOURCE_DIR CXX_FLAGS
#
# Installs the build's program folder and the sealing library's development
# files into a fresh folder, then builds and runs a small program against the
# library twice: once through find_package(sealcask), once through
# pkg-config. The installed program folder holds no development file.
set -euo pipefail
build="$1"; here="$2/tests/sealcask/consumer"; flags="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

prefix="$work/Quillforge"
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in include lib libsealcask.so; do
  [ -e "$prefix/$f" ] && fail "the program's folder holds a development file: $f"
done
[ -f "$prefix/libsealcask.so.1" ] || fail "no libsealcask.so.1 in the program's folder"
cmake --install "$build" --prefix "$prefix" --component sealcask_dev >/dev/null

# find_package
cmake -S "$here" -B "$work/cmake" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >/dev/null || fail "find_package(sealcask) failed"
cmake --build "$work/cmake" >/dev/null || fail "build against sealcask::sealcask failed"
out="$(LD_LIBRARY_PATH="$prefix" "$work/cmake/consumer")" || fail "the find_package program failed"
[ "$out" = "c2VhbGNhc2s=" ] || fail "unexpected output: $out"

# pkg-config
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
pc="$(pkg-config --cflags --libs sealcask)" || fail "pkg-config sealcask failed"
# shellcheck disable=SC2086
c++ $flags "$here/consumer.cpp" -o "$work/pc_consumer" $pc || fail "build with pkg-config's flags failed"
out="$(LD_LIBRARY_PATH="$prefix" "$work/pc_consumer")" || fail "the pkg-config program failed"
[ "$out" = "c2VhbGNhc2s=" ] || fail "unexpected output: $out"
echo "find_package and pkg-config both build against the installed library"
