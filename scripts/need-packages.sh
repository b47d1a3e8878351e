#!/bin/sh
# Makes sure the Debian packages named as arguments are installed: as root
# it installs the missing ones (updating the package lists when the first
# try fails); otherwise it stops with the one line to run.
set -u
command -v dpkg-query >/dev/null 2>&1 || exit 0  # not Debian: CMake reports what it lacks

missing=""
for p in "$@"; do
  case "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null)" in
    *"install ok installed"*) ;;
    *) missing="$missing $p" ;;
  esac
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null 2>&1; then
  echo "Installing missing packages:$missing"
  export DEBIAN_FRONTEND=noninteractive
  apt-get install -y $missing || { apt-get update && apt-get install -y $missing; } && exit 0
  echo "Could not install:$missing" >&2
  exit 1
fi
echo "Missing packages; install them as root with:" >&2
echo "apt-get install -y$missing" >&2
exit 1
