#!/usr/bin/env bash
# carry_data.sh OLD NEW
#
# Copies the user's data files from OLD, the folder the program used to run
# from (build/release/bin), into NEW, its program folder, once: when NEW holds
# no vault file yet and OLD holds at least one. Files are copied, never moved
# or deleted, and a file NEW already has is never replaced. A note left in
# OLD (DATA_COPIED_TO.txt) says where the data went and keeps a later run
# from copying again. Says what it did; silent when there is nothing to do.
set -euo pipefail

old="${1:?usage: carry_data.sh OLD NEW}"
new="${2:?usage: carry_data.sh OLD NEW}"
note="$old/DATA_COPIED_TO.txt"

# The data files the program keeps in its folder: settings, history, the
# first-launch marker, the vault files of the profiles, the safety copies
# made beside them before a restore or a master-password change, and the
# backups folder.
# The vault files come last: NEW holds a vault only once the rest is there.
data_items() {
  local dir="$1" f
  for f in settings.json history.json wizard_complete.json; do
    [ -f "$dir/$f" ] && echo "$f"
  done
  [ -d "$dir/backups" ] && echo backups
  for f in "$dir"/vault*.ksb.before_* "$dir"/vault.ksb "$dir"/vault_*.ksb; do
    [ -f "$f" ] && basename "$f"
  done
  return 0
}

# Copies one file (mode and times kept) under a temporary name, then renames
# it into place unless the place is taken: an interrupted copy never leaves
# a partial file under the real name.
copy_file() {
  local from="$1" to="$2"
  local tmp
  tmp="$(dirname "$to")/.$(basename "$to").copying"
  cp -p "$from" "$tmp"
  mv --no-clobber "$tmp" "$to"
  rm -f "$tmp"
}

has_vault() {
  local f
  for f in "$1"/vault.ksb "$1"/vault_*.ksb; do
    [ -f "$f" ] && return 0
  done
  return 1
}

[ -d "$old" ] || exit 0
has_vault "$old" || exit 0
[ -e "$note" ] && exit 0
if has_vault "$new"; then
  echo "Note: $old still holds vault files of an earlier run; $new has its own, so nothing was copied."
  exit 0
fi

# A copy of the program still running from OLD may be writing its files.
if [ -e "$old/.quillforge.lock" ] && ! flock -n "$old/.quillforge.lock" true 2>/dev/null; then
  echo "Quillforge is running from $old: close it, then start this command again to copy its data to $new." >&2
  exit 1
fi

mkdir -p "$new"
copied=()
kept=()
while IFS= read -r item; do
  if [ "$item" = backups ]; then
    # Folder by folder, file by file; a backup NEW already has is kept.
    while IFS= read -r -d '' dir; do
      mkdir -p "$new/$dir"
    done < <(cd "$old" && find backups -type d -print0)
    while IFS= read -r -d '' file; do
      [ -e "$new/$file" ] || copy_file "$old/$file" "$new/$file"
    done < <(cd "$old" && find backups -type f -print0)
    copied+=("backups/")
  elif [ -e "$new/$item" ]; then
    kept+=("$item")
  else
    copy_file "$old/$item" "$new/$item"
    copied+=("$item")
  fi
done < <(data_items "$old")

{
  echo "Quillforge's data files in this folder were copied on $(date '+%Y-%m-%d %H:%M') to:"
  echo "  $new"
  echo "The program now runs from there and keeps its data there. The files here"
  echo "were left as they were; they are no longer used."
} > "$note" || echo "Could not leave the note $note; a later run may offer the copy again." >&2

echo "Your data files were copied from $old to $new: ${copied[*]}."
if [ "${#kept[@]}" -gt 0 ]; then
  echo "Already in $new, so not copied (the copies in $old are unchanged): ${kept[*]}."
fi
echo "The originals stay in $old; Quillforge now keeps its data in $new."
