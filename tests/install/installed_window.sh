#!/usr/bin/env bash
# The window's whole typical run (end_to_end.sh), with the lcdpage of a tree installed
# into one prefix and then moved to another.
#
# installed_window.sh <build folder> <end_to_end.sh> <its other arguments>...
set -euo pipefail

build=$1
end_to_end=$2
shift 2

folder=$(mktemp -d "${TMPDIR:-/tmp}/lcdpage-window-XXXXXX")
trap 'rm -rf "$folder"' EXIT
cmake --install "$build" --prefix "$folder/first" >/dev/null
mv "$folder/first" "$folder/moved"
"$end_to_end" "$folder/moved/bin/lcdpage" "$@"
