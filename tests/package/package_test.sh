#!/usr/bin/env bash
# Makes the Debian package of the build tree given, then checks what a clean Debian 12 needs to
# install and run it: every dependency names a package of the distribution (installed on this
# machine, which builds with the same libraries), the programs, desktop entry and icon are in it,
# and the command-line program unpacked into a throw-away root runs from there.
#
#   package_test.sh <build folder>
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "package_test: $*" >&2
    exit 1
}

cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "cpack failed"; }
shopt -s nullglob
debs=("$work"/out/*.deb)
[[ ${#debs[@]} -eq 1 ]] || fail "expected one .deb, found ${#debs[@]}"
deb=${debs[0]}

depends=$(dpkg-deb -f "$deb" Depends)
for wanted in libqt6widgets6 libqt6dbus6 libcurl4 libsodium23 libtesseract5 qt6-qpa-plugins; do
    [[ ",$depends" == *", $wanted"* || ",$depends" == *",$wanted"* ]] ||
        fail "Depends lacks $wanted: $depends"
done
IFS=',' read -ra entries <<<"$depends"
for entry in "${entries[@]}"; do
    name=$(awk '{print $1}' <<<"$entry")
    dpkg-query -W -f='${Status}' "$name" 2>/dev/null | grep -q "install ok installed" ||
        fail "dependency $name is no package of this Debian"
done

contents=$(dpkg-deb -c "$deb")
for path in ./usr/bin/quillorn ./usr/bin/quillorn-ocr ./usr/share/applications/quillorn.desktop \
    ./usr/share/icons/hicolor/32x32/apps/quillorn.png; do
    grep -qF " $path" <<<"$contents" || fail "$path missing from the package"
done

root=$work/root
dpkg-deb -x "$deb" "$root"
desktop=$root/usr/share/applications/quillorn.desktop
grep -qx 'Actions=capture;' "$desktop" || fail "the desktop entry has no capture action"
grep -qx 'Exec=quillorn --capture' "$desktop" || fail "the capture action does not run quillorn --capture"
grep -qx 'Name=截图识别' "$desktop" || fail "the capture action is not named 截图识别"

help=$("$root/usr/bin/quillorn-ocr" --help) || fail "quillorn-ocr --help failed in the unpacked root"
grep -q -- '--engine' <<<"$help" || fail "quillorn-ocr --help says nothing of --engine"
help=$("$root/usr/bin/quillorn" --help) || fail "quillorn --help failed in the unpacked root"
grep -q -- '--capture' <<<"$help" || fail "quillorn --help says nothing of --capture"
echo "package_test: $(basename "$deb") is complete and runs"
