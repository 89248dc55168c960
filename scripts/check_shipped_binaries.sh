#!/usr/bin/env bash
# check_shipped_binaries.sh BUILD_DIR
#
# Checks the release build's program and sealing library as distribution
# packages check theirs (Debian's hardening-check, by hand with readelf):
# position-independent program, full RELRO with immediate binding, stack
# protector and fortified libc calls in the library, and the library's
# versioned soname with only its interface exported (no test seams).
set -euo pipefail
bin="${1:?usage: check_shipped_binaries.sh BUILD_DIR}/bin"
program="$bin/quillforge"
library="$bin/libsealcask.so.1"
faults=()

for f in "$program" "$library"; do
  [ -f "$f" ] || { echo "missing: $f" >&2; exit 1; }
  dyn="$(readelf -d "$f")"
  grep -q "GNU_RELRO" <(readelf -lW "$f") || faults+=("$f: no RELRO segment")
  grep -Eq "\(FLAGS\).*BIND_NOW" <<<"$dyn" || faults+=("$f: not bound at load (BIND_NOW)")
  grep -Eq "\(FLAGS_1\).*NOW" <<<"$dyn" || faults+=("$f: no FLAGS_1 NOW")
done
grep -q "Type:.*DYN" <(readelf -h "$program") || faults+=("$program: not position-independent")
grep -Eq "\(FLAGS_1\).*PIE" <(readelf -d "$program") || faults+=("$program: not flagged PIE")
syms="$(readelf --dyn-syms -W "$library")"
grep -q "__stack_chk_fail" <<<"$syms" || faults+=("$library: no stack protector")
grep -Eq "__[a-z0-9_]+_chk@" <<<"$syms" || faults+=("$library: no fortified libc call")
grep -Eq "\(SONAME\).*\[libsealcask\.so\.1\]" <(readelf -d "$library") || faults+=("$library: soname is not libsealcask.so.1")

if [ "${#faults[@]}" -gt 0 ]; then
  printf '%s\n' "${faults[@]}" >&2
  exit 1
fi
cmake -DLIBRARY="$library" -DNM=nm -DREADELF=readelf -DTEST_HOOKS=OFF \
  -P "$(dirname "$0")/../tests/sealcask/exports_check.cmake"
