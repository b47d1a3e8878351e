#!/bin/sh
# Builds zstd for 64-bit Windows from Debian's own source package, once:
# Debian ships no mingw build of it. The result (include/ and lib/libzstd.a
# under the folder given) is kept, so later runs only check it is there.
set -eu
out=$1
[ -f "$out/lib/libzstd.a" ] && [ -f "$out/include/zstd.h" ] && exit 0

# apt-get source wants a deb-src entry for the suites the system installs from.
if [ -z "$(apt-cache showsrc libzstd 2>/dev/null)" ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "zstd for Windows is built from Debian's source package; as root, add a deb-src" >&2
    echo "entry for your suite to apt's sources and run apt-get update." >&2
    exit 1
  fi
  list=/etc/apt/sources.list.d/vornath-deb-src.sources
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources >"$list"
  else
    grep -h '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' >"${list%.sources}.list"
  fi
  apt-get update -qq
fi

work="$out/source"
rm -rf "$work" && mkdir -p "$work"
# The version installed on Linux first; a mirror may lack that one's source
# (security updates), so then each other version the archive lists.
installed=$(dpkg-query -W -f='${source:Version}' libzstd-dev 2>/dev/null || true)
got=""
for v in $installed $(apt-cache showsrc libzstd | awk '/^Version:/ {print $2}'); do
  if (cd "$work" && apt-get source --download-only "libzstd=$v" >/dev/null 2>&1); then
    got=$v
    break
  fi
  rm -f "$work"/*
done
[ -n "$got" ] || { echo "cannot fetch Debian's libzstd source package" >&2; exit 1; }
(cd "$work" && dpkg-source -x --no-check ./*.dsc zstd >/dev/null)
# the library alone, single-threaded (the table reader decompresses a block
# per probe on the caller's thread)
make -C "$work/zstd/lib" -j "${JOBS:-6}" libzstd.a \
  CC=x86_64-w64-mingw32-gcc-posix AR=x86_64-w64-mingw32-ar \
  CFLAGS="-O2" ZSTD_LEGACY_SUPPORT=0 >/dev/null
mkdir -p "$out/include" "$out/lib"
cp "$work/zstd/lib/zstd.h" "$work/zstd/lib/zstd_errors.h" "$work/zstd/lib/zdict.h" "$out/include/"
cp "$work/zstd/lib/libzstd.a" "$out/lib/"
rm -rf "$work"
