#!/usr/bin/env bash
# Installs what is missing, builds Quillforge (release), installs it into its
# program folder and starts it from there.
#
# The program folder is also the data folder (vaults, backups, settings), so
# it lies outside the repository: ~/Quillforge, or $QF_PROGRAM_DIR when set.
# The build tree (build/) holds nothing of the user's and may be deleted.
# Earlier versions ran the program from build/release/bin: data files found
# there are copied over once (scripts/carry_data.sh), never moved or deleted.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
source scripts/release.sh
PROGRAM_DIR="${QF_PROGRAM_DIR:-$HOME/Quillforge}"
qf_release_build quillforge
qf_install_program "$PROGRAM_DIR"
bash scripts/carry_data.sh "$QF_RELEASE_DIR/bin" "$PROGRAM_DIR"
echo "Quillforge runs from $PROGRAM_DIR (its data folder)."
exec "$PROGRAM_DIR/quillforge"
