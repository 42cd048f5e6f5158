#!/usr/bin/env bash
# Checks an installed Horalog: the files a Debian system gets, the desktop
# entry, and that the programs start from where they were installed.
#   check-install.sh --install BUILD ROOT PREFIX LIBDIR
#                        installs BUILD into the scratch ROOT first (cmake --install)
#   check-install.sh ROOT PREFIX LIBDIR
#                        checks an install already in ROOT (dpkg --root)
set -euo pipefail
if [[ "${1:-}" == "--install" ]]; then
    build=$2 root=$3
    shift 3
    rm -rf "$root"
    mkdir -p "$root"
    DESTDIR="$root" cmake --install "$build" >/dev/null
else
    root=$1
    shift
fi
prefix=$1 libdir=$2
case "$libdir" in /*) ;; *) libdir="$prefix/$libdir" ;; esac
usr="$root$prefix"
fail=0
need() {
    if [[ ! -e "$1" ]]; then
        echo "missing: ${1#"$root"}"
        fail=1
    fi
}
for f in bin/horalog bin/horalog-cli bin/horalog-clock bin/horaserial \
         share/horalog/Lang/EN/EN.ini share/horalog/Lang/CHT/CHT.ini \
         share/horalog/udev/horalog-usb.rules \
         share/applications/horalog.desktop share/icons/hicolor/scalable/apps/horalog.svg; do
    need "$usr/$f"
done
need "$root$libdir/libhoraserial.so"
for p in horalog horalog-cli horalog-clock horaserial; do
    [[ -x "$usr/bin/$p" ]] || { echo "not executable: bin/$p"; fail=1; }
done
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$usr/share/applications/horalog.desktop" || fail=1
else
    echo "desktop-file-validate is missing (package desktop-file-utils)"
    fail=1
fi
grep -q '^Exec=horalog$' "$usr/share/applications/horalog.desktop" || { echo "desktop entry: Exec"; fail=1; }
grep -q '^Icon=horalog$' "$usr/share/applications/horalog.desktop" || { echo "desktop entry: Icon"; fail=1; }

# The programs run from the scratch root: no path into the build tree.
version=$(env -i PATH=/usr/bin:/bin LD_LIBRARY_PATH="$root$libdir" "$usr/bin/horalog-cli" --version)
echo "horalog-cli --version: $version"
[[ "$version" =~ ^[0-9]+\.[0-9]+\.[0-9]+\.[0-9]+$ ]] || { echo "unexpected version '$version'"; fail=1; }
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
env -i PATH=/usr/bin:/bin HOME="$home" "$usr/bin/horalog-cli" --home "$home/h" init >/dev/null || { echo "horalog-cli init failed"; fail=1; }
# horaserial with no command prints its usage (exit 2); 126/127: it cannot run.
rc=0
env -i PATH=/usr/bin:/bin LD_LIBRARY_PATH="$root$libdir" "$usr/bin/horaserial" >/dev/null 2>&1 || rc=$?
((rc == 2)) || { echo "horaserial: exit code $rc"; fail=1; }
if ldd "$usr/bin/horalog-cli" | grep -q 'not found'; then
    echo "horalog-cli: libraries not found"
    fail=1
fi
if ((fail)); then
    echo "FAILED"
    exit 1
fi
echo "install OK"
