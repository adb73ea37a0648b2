#!/usr/bin/env bash
# Installs what the project needs on a Debian 12 machine: the Debian packages that building and
# running the program take (deps-apt.txt) and the page's npm packages. With --tests, also what the
# test suites take (deps-apt-tests.txt: browsers, Xvfb, the WebDriver, a keyring, minisign...).
# Usage: setup.sh [--tests]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

lists=("$root/scripts/deps-apt.txt")
case "${1:-}" in
  --tests) lists+=("$root/scripts/deps-apt-tests.txt") ;;
  "") ;;
  *) echo "usage: setup.sh [--tests]" >&2; exit 2 ;;
esac

mapfile -t wanted < <(grep -vhE '^\s*(#|$)' "${lists[@]}")
missing=()
for pkg in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
done
if ((${#missing[@]})); then
  echo "setup: installing Debian packages: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
fi

# npm ci only when the lock file changed since the last install.
stamp="$root/web/node_modules/.qw-lock-stamp"
if [ ! -f "$stamp" ] || ! cmp -s "$root/web/package-lock.json" "$stamp"; then
  echo "setup: installing npm packages"
  (cd "$root/web" && npm ci --no-audit --no-fund)
  cp "$root/web/package-lock.json" "$stamp"
fi
