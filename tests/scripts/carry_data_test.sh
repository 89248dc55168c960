#!/usr/bin/env bash
# carry_data_test.sh PATH/TO/carry_data.sh
#
# The run command's one-time copy of the data files an earlier version kept
# beside the program in the build tree: what is copied (and what is not), that
# nothing is moved, deleted or replaced, that it happens once, and that it
# waits while a copy of the program still runs from the old folder.
set -uo pipefail
carry="${1:?usage: carry_data_test.sh PATH/TO/carry_data.sh}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAILED: $*"; failed=1; }
# A listing of every file under a folder with its mode and digest.
listing() { (cd "$1" && find . -type f ! -name DATA_COPIED_TO.txt -printf '%p %m ' -exec sha256sum {} \; | awk '{print $1, $2, $3}' | sort); }

# An old program folder as build/release/bin holds it after some use: the
# build's own files, the user's data, a lock left by the last run.
make_old() {
  local d="$1"
  mkdir -p "$d/locales" "$d/backups/pro" "$d/backups/lab"
  echo program >"$d/quillforge"; echo lib >"$d/libsealcask.so"; echo '{}' >"$d/locales/en.json"
  echo logo >"$d/quillforge_logo.png"; echo smoke >"$d/quillforge_smoke"
  echo '{"language": "en"}' >"$d/settings.json"
  echo '[]' >"$d/history.json"
  echo '{"wizard_completed": true}' >"$d/wizard_complete.json"
  echo sealed-pro >"$d/vault_pro.ksb"; echo sealed-lab >"$d/vault_lab.ksb"
  chmod 600 "$d/vault_pro.ksb" "$d/vault_lab.ksb"
  echo before >"$d/vault_pro.ksb.before_restore_20250101_101010"
  echo b1 >"$d/backups/pro/vault_pro_2025-01-01_10-10-10.ksb"
  echo '{}' >"$d/backups/pro/.backup_metadata.json"
  echo b2 >"$d/backups/lab/vault_lab_2025-01-02_10-10-10.ksb.gz"
  echo 12345 >"$d/.quillforge.lock"
  echo tmp >"$d/.vault_pro.ksb.tmpAbC123"
  touch -d '2025-01-01 10:10:10' "$d/vault_pro.ksb"
}

# 1. A first run copies the data files, and only them, keeping modes and times.
old="$work/1/bin"; new="$work/1/Quillforge"
make_old "$old"
mkdir -p "$new"; echo program >"$new/quillforge"
echo partial >"$new/.vault_pro.ksb.copying"  # left by an interrupted copy
before="$(listing "$old")"
out="$(bash "$carry" "$old" "$new" 2>&1)" || fail "first run ended with an error: $out"
[[ "$out" == *"copied from $old to $new"* ]] || fail "the first run did not say what it copied: $out"
for f in settings.json history.json wizard_complete.json vault_pro.ksb vault_lab.ksb \
  vault_pro.ksb.before_restore_20250101_101010 backups/pro/vault_pro_2025-01-01_10-10-10.ksb \
  backups/pro/.backup_metadata.json backups/lab/vault_lab_2025-01-02_10-10-10.ksb.gz; do
  cmp -s "$old/$f" "$new/$f" || fail "not copied whole: $f"
done
for f in libsealcask.so locales quillforge_logo.png quillforge_smoke .quillforge.lock .vault_pro.ksb.tmpAbC123 \
  .vault_pro.ksb.copying DATA_COPIED_TO.txt; do
  [ -e "$new/$f" ] && fail "copied though not a data file: $f"
done
[ "$(cat "$new/quillforge")" = program ] || fail "the installed program was replaced"
[ "$(stat -c %a "$new/vault_pro.ksb")" = 600 ] || fail "the vault file's mode was not kept"
[ "$(stat -c %Y "$new/vault_pro.ksb")" = "$(stat -c %Y "$old/vault_pro.ksb")" ] || fail "the vault file's time was not kept"
[ "$(listing "$old")" = "$before" ] || fail "the old folder changed"
grep -q "$new" "$old/DATA_COPIED_TO.txt" || fail "no note in the old folder naming the new one"

# 2. Once only: a second run copies nothing, says nothing and replaces nothing,
# even after the user's vault in the new folder changed.
echo changed >"$new/vault_pro.ksb"
rm "$new/vault_lab.ksb"
out="$(bash "$carry" "$old" "$new" 2>&1)" || fail "second run ended with an error: $out"
[ -z "$out" ] || fail "the second run said something: $out"
[ "$(cat "$new/vault_pro.ksb")" = changed ] || fail "the second run replaced the user's vault"
[ -e "$new/vault_lab.ksb" ] && fail "the second run copied again"

# 3. Nothing to copy: no vault in the old folder, or no old folder at all.
old="$work/3/bin"; new="$work/3/Quillforge"
mkdir -p "$old"; echo '{}' >"$old/settings.json"
out="$(bash "$carry" "$old" "$new" 2>&1)" || fail "run without a vault ended with an error: $out"
[ -z "$out" ] && [ ! -e "$new/settings.json" ] && [ ! -e "$old/DATA_COPIED_TO.txt" ] || fail "copied without a vault: $out"
out="$(bash "$carry" "$work/none" "$new" 2>&1)" || fail "run without an old folder ended with an error: $out"

# 4. The new folder already has a vault: nothing is copied, and it says why.
old="$work/4/bin"; new="$work/4/Quillforge"
make_old "$old"; mkdir -p "$new"; echo mine >"$new/vault_perso.ksb"
out="$(bash "$carry" "$old" "$new" 2>&1)" || fail "run beside a vault ended with an error: $out"
[[ "$out" == *"nothing was copied"* ]] || fail "no word on the old vaults left: $out"
[ -e "$new/vault_pro.ksb" ] || [ -e "$new/settings.json" ] && fail "copied over a folder that has a vault"

# 5. The new folder has a file of its own but no vault: that file is kept and named.
old="$work/5/bin"; new="$work/5/Quillforge"
make_old "$old"; mkdir -p "$new"; echo '{"language": "fr"}' >"$new/settings.json"
out="$(bash "$carry" "$old" "$new" 2>&1)" || fail "run beside a settings file ended with an error: $out"
[ "$(cat "$new/settings.json")" = '{"language": "fr"}' ] || fail "the new folder's settings were replaced"
[[ "$out" == *"not copied"*settings.json* ]] || fail "the kept settings file was not named: $out"
cmp -s "$old/vault_pro.ksb" "$new/vault_pro.ksb" || fail "the vault was not copied beside the kept settings"

# 6. A copy of the program still running from the old folder holds its lock:
# nothing is copied until it ends.
old="$work/6/bin"; new="$work/6/Quillforge"
make_old "$old"
(exec 9>>"$old/.quillforge.lock" && flock 9 && exec sleep 30) &
holder=$!
for _ in $(seq 50); do flock -n "$old/.quillforge.lock" true 2>/dev/null || break; sleep 0.1; done
out="$(bash "$carry" "$old" "$new" 2>&1)" && fail "ran while the program runs from the old folder"
[[ "$out" == *"is running from $old"* ]] || fail "no word on the running program: $out"
[ -e "$new/vault_pro.ksb" ] || [ -e "$old/DATA_COPIED_TO.txt" ] && fail "copied while the program runs"
kill "$holder" 2>/dev/null; wait "$holder" 2>/dev/null
out="$(bash "$carry" "$old" "$new" 2>&1)" || fail "run after the program ended failed: $out"
cmp -s "$old/vault_pro.ksb" "$new/vault_pro.ksb" || fail "not copied once the program ended"

if [ "$failed" -ne 0 ]; then exit 1; fi
echo "carry_data: every case passed"
