#!/usr/bin/env bash
# Runs a command on a private session bus, in a throwaway home.
#   with-keyring.sh running COMMAND...   with a Secret Service (gnome-keyring) unlocked by a throwaway password
#   with-keyring.sh absent COMMAND...    with no Secret Service on the bus at all
# The command sees QW_KEYRING=running or absent.
set -euo pipefail
mode=$1; shift
here=$(cd "$(dirname "$0")" && pwd)
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache"
export XDG_RUNTIME_DIR="$home/run" QW_KEYRING="$mode"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS GNOME_KEYRING_CONTROL
exec dbus-run-session --config-file="$here/session-bus.conf" -- bash -c '
  set -e
  if [ "$QW_KEYRING" = running ]; then
    password=$(head -c 24 /dev/urandom | base64)
    eval "$(printf "%s" "$password" | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)"
    export GNOME_KEYRING_CONTROL
    # Wait until the service answers on the bus.
    for _ in $(seq 100); do
      dbus-send --session --print-reply --dest=org.freedesktop.secrets /org/freedesktop/secrets org.freedesktop.DBus.Peer.Ping >/dev/null 2>&1 && break
      sleep 0.1
    done
  fi
  exec "$@"
' with-keyring "$@"
