#!/bin/sh
# Runs a program on a private session bus with a Secret Service of its own:
# a keyring daemon whose keyrings live in a fresh folder, unlocked with a
# throw-away password. The folder goes with the run.
set -eu
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home/run"
mkdir -p "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export QUARRION_EXPECT_KEYRING=1
dbus-run-session -- sh -c 'printf pw | gnome-keyring-daemon --unlock --components=secrets >/dev/null && "$@"' sh "$@"
