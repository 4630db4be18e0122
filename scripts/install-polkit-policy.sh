#!/usr/bin/env bash
# Installs the polkit action with which the application asks the device's
# owner to authenticate before deleting the journal's data. Without it polkit
# does not know the action and the deletion goes ahead after the user's
# confirmation alone. Safe to run again.
set -euo pipefail

SOURCE="$(dirname "$0")/../resources/polkit/tovquel.corvinta2.policy"
TARGET=/usr/share/polkit-1/actions/tovquel.corvinta2.policy

if [ -f "$TARGET" ] && cmp -s "$SOURCE" "$TARGET"; then
  exit 0
fi
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi
$SUDO install -D -m 0644 "$SOURCE" "$TARGET" ||
  echo "Could not install $TARGET: deleting data will not ask for authentication." >&2
