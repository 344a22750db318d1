#!/bin/sh
# SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks the desktop integration of the build in ./build (configured and built
# by scripts/setup.sh): the menu entry and metainfo validate, an install holds
# every file, the Debian package carries them with its library dependencies,
# passes lintian with no error or warning, installs with apt, and the
# installed program opens its window.
set -eu
cd "$(dirname "$0")/.."

. scripts/common.sh
app_id=app.orbelle.Vireta
sh scripts/install-missing.sh desktop-file-utils appstream dpkg-dev file xvfb xdotool x11-utils python3 lintian

# desktop-file-validate exits 0 even on errors: its silence is the pass.
validate_desktop() {
    report=$(desktop-file-validate "$1" 2>&1) || true
    [ -z "$report" ] || fail "desktop-file-validate $1: $report"
    echo "desktop-file-validate $1: clean"
}

# appstreamcli validate[-tree] PATH, pedantic: any error, warning or
# information fails; pedantic hints are shown. AppStream before 1.0 does not
# know the <developer> element that 1.0 asks for in place of <developer_name>
# and says so as information, which alone is let pass there.
validate_metainfo() {
    report=$(appstreamcli "$1" --no-net --pedantic "$2" 2>&1) || fail "appstreamcli $1 $2: $report"
    echo "$report"
    issues=$(echo "$report" | grep -E '^ *[EWI]: ' || true)
    if [ "$(appstreamcli --version | sed -n 's/^AppStream version: \([0-9]*\)\..*/\1/p')" -lt 1 ]; then
        issues=$(echo "$issues" | grep -v ': unknown-tag developer$' || true)
    fi
    [ -z "$issues" ] || fail "appstreamcli $1 $2: $issues"
}

validate_desktop packaging/$app_id.desktop
validate_metainfo validate packaging/$app_id.metainfo.xml

stage=build/stage
rm -rf "$stage"
DESTDIR="$PWD/$stage" cmake --install build --prefix /usr >/dev/null
installed="usr/bin/vireta
usr/share/applications/$app_id.desktop
usr/share/metainfo/$app_id.metainfo.xml
usr/share/icons/hicolor/256x256/apps/$app_id.png
usr/share/icons/hicolor/512x512/apps/$app_id.png
usr/share/doc/vireta/copyright
usr/share/doc/vireta/changelog.gz
usr/share/man/man1/vireta.1.gz"
for path in $installed; do
    [ -f "$stage/$path" ] || fail "the install lacks /$path"
done
[ -x "$stage/usr/bin/vireta" ] || fail "/usr/bin/vireta is not executable"
for size in 256 512; do
    file "$stage/usr/share/icons/hicolor/${size}x$size/apps/$app_id.png" | grep -q "PNG image data, $size x $size" \
        || fail "the ${size}x$size icon is not a $size x $size PNG"
done
echo "install into $stage: every file present"
validate_desktop "$stage/usr/share/applications/$app_id.desktop"
validate_metainfo validate-tree "$stage"

rm -f build/vireta_*.deb
(cd build && cpack -G DEB >/dev/null)
set -- build/vireta_*.deb
[ -f "$1" ] || fail "cpack made no build/vireta_*.deb"
deb=$1
contents=$(dpkg-deb -c "$deb")
for path in $installed; do
    echo "$contents" | grep -q " \./$path\$" || fail "$deb lacks /$path"
done
depends=$(dpkg-deb -f "$deb" Depends)
# The package names alone; Debian 13 renamed some libraries for 64-bit time
# (libqt6core6t64), which stand for the same library here.
depends_names=$(echo "$depends" | tr ',' '\n' | sed 's/^ *//; s/ .*//; s/t64$//')
for library in libqt6core6 libqt6gui6 libqt6widgets6 libc6 libstdc++6 qt6-qpa-plugins; do
    echo "$depends_names" | grep -qxF "$library" || fail "$deb does not depend on $library: $depends"
done
echo "$deb: every file present; Depends: $depends"

# Debian's own checks, pedantic and informational tags included; any error or
# warning fails.
echo "lintian --pedantic -I -E --display-info $deb:"
if ! lintian --pedantic -I -E --display-info --fail-on error,warning "$deb"; then
    fail "lintian reports errors or warnings on $deb"
fi
echo "lintian: no error or warning"

# Install as a user would, and see the window open from the menu entry's
# command, with the class the entry names for it.
DEBIAN_FRONTEND=noninteractive apt-get install -y "./$deb" >/dev/null
trap 'DEBIAN_FRONTEND=noninteractive apt-get remove -y vireta >/dev/null' EXIT
window_class=$(sed -n 's/^StartupWMClass=//p' /usr/share/applications/$app_id.desktop)
command=$(sed -n 's/^Exec=//p' /usr/share/applications/$app_id.desktop)
config=$(mktemp -d)
# On an X session of its own (the session tool every script here uses).
session=tests/screenreader/session.py
XDG_CONFIG_HOME="$config" QT_QPA_PLATFORM=xcb python3 "$session" run --screen 1280x1024x24 sh -c '
    "$1" 2>/dev/null & pid=$!
    window=$(python3 "$2" window Vireta) && xprop -id "$window" WM_CLASS
    kill "$pid"
' sh "$command" "$session" >"$config/window" 2>&1 || true
grep -q "WM_CLASS(STRING) = \"$window_class\", \"$window_class\"" "$config/window" \
    || fail "the installed $command opened no window of class $window_class: $(cat "$config/window")"
rm -rf "$config"
echo "installed $command opened its window, class $window_class"
echo "desktop integration: all checks passed"
