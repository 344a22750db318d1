#!/bin/sh
# SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
# SPDX-License-Identifier: GPL-3.0-or-later
# What GNOME Software and KDE Discover will list: appstream-generator, as the
# archive runs it, over a local repository that holds the package, in a fresh
# root of a Debian release. Vireta's component must be extracted with its
# name, summary, icon and screenshots, and the generator must report no error
# or warning, for the run or for the package.
#
#   sh ci/debian-appstream.sh DIR [RELEASE]
#
# DIR      the built package: vireta_*.deb
# RELEASE  the Debian release it was built for (trixie by default)
#
# The screenshots named in the metainfo are fetched as the archive fetches
# them, from a local HTTPS server that answers for their host with the
# project's docs/*.png, in a network namespace with no other network. Run as
# root; on demand, not in every CI run.
set -eu
# shellcheck source=ci/debian-root.sh
. "$(dirname "$0")/debian-root.sh"
check_packages "${1:-}" "${2:-trixie}" iproute2

echo "== Debian $release root with appstream-generator"
make_root "$release" "$work/root" appstream-generator optipng librsvg2-common python3 openssl apt-utils xz-utils
root=$work/root
arch=$(dpkg --print-architecture)
archive=$root/srv/archive
mkdir -p "$archive/pool/main/v/vireta" "$archive/dists/local/main/binary-$arch" "$root/srv/workspace" "$root/srv/www"
cp "$input"/vireta*_*.deb "$archive/pool/main/v/vireta/"

# The screenshots' host, served from the project's own copies of them.
metainfo=packaging/app.orbelle.Vireta.metainfo.xml
urls=$(sed -n 's|.*<image>\(https://[^<]*\)</image>.*|\1|p' "$metainfo")
[ -n "$urls" ] || fail "no screenshot URL in $metainfo"
host=$(echo "$urls" | head -n 1 | cut -d/ -f3)
for url in $urls; do
    [ "$(echo "$url" | cut -d/ -f3)" = "$host" ] || fail "screenshots on more than one host: $urls"
    path=${url#https://"$host"/}
    [ -f "docs/${path##*/}" ] || fail "no docs/${path##*/} for the screenshot $url"
    mkdir -p "$root/srv/www/$(dirname "$path")"
    cp "docs/${path##*/}" "$root/srv/www/$path"
done
echo "127.0.0.1 localhost $host" >"$root/etc/hosts"
cat >"$root/srv/serve.py" <<'END'
import http.server, ssl, sys
server = http.server.ThreadingHTTPServer(("127.0.0.1", 443), lambda *a: http.server.SimpleHTTPRequestHandler(*a, directory="/srv/www"))
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain("/srv/tls.pem", "/srv/tls.key")
server.socket = context.wrap_socket(server.socket, server_side=True)
server.serve_forever()
END
cat >"$root/srv/workspace/asgen-config.json" <<END
{
  "ProjectName": "Vireta",
  "ArchiveRoot": "/srv/archive",
  "Backend": "debian",
  "MediaBaseUrl": "https://appstream.example/media",
  "CAInfo": "/srv/tls.pem",
  "Features": { "screenshotVideos": false },
  "Suites": { "local": { "sections": ["main"], "architectures": ["$arch"] } }
}
END

echo "== appstream-generator over the repository of $(cd "$input" && ls vireta*_*.deb | tr '\n' ' ')"
# Loopback alone: the screenshots can come from nowhere else.
unshare --net sh -c '
    ip link set lo up
    . scripts/common.sh
    . ci/debian-root.sh
    in_root "$1" "
        cd /srv
        openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 1 -subj /CN=$2 \
            -addext subjectAltName=DNS:$2 -keyout tls.key -out tls.pem 2>/dev/null
        python3 serve.py 2>/srv/www.log &
        cd archive
        apt-ftparchive packages pool >dists/local/main/binary-$3/Packages
        xz -k dists/local/main/binary-$3/Packages
        apt-ftparchive -o APT::FTPArchive::Release::Suite=local -o APT::FTPArchive::Release::Components=main \
            -o APT::FTPArchive::Release::Architectures=$3 release dists/local >dists/local/InRelease
        cd /srv/workspace
        appstream-generator process --workspace /srv/workspace local
    "' sh "$root" "$host" "$arch" >"$work/asgen.log" 2>&1 || { cat "$work/asgen.log"; fail "appstream-generator failed"; }
cat "$work/asgen.log"
echo "screenshot requests: $(grep -c '"GET .* 200 ' "$root/srv/www.log" || true) served"

export_dir=$root/srv/workspace/export
components=$export_dir/data/local/main/Components-$arch.yml.gz
hints=$export_dir/hints/local/main/Hints-$arch.json.gz
[ -f "$components" ] || fail "appstream-generator wrote no $components"
echo "== Vireta's component"
# All of it but the description's text.
zcat "$components" | awk '/^---$/ { n++ } n < 2 { next }
    /^Description:/ { print "Description: ..."; skip = 1; next } /^[A-Z]/ { skip = 0 } !skip' | sed 's/^/    /'
echo "== hints"
python3 - "$hints" "$export_dir/hints/local/hint-definitions.json" <<'END'
import gzip, json, sys
definitions = json.load(open(sys.argv[2]))
for entry in json.load(gzip.open(sys.argv[1])):
    for cid, hints in entry["hints"].items():
        for hint in hints:
            print("    %s %s: %s (%s)" % (entry["package"], cid, hint["tag"],
                                          definitions.get(hint["tag"], {}).get("severity", "?")))
END

# What the archive would publish for the app, and what it must not say.
component=$(zcat "$components")
for field in "ID: app.orbelle.Vireta" "Package: vireta" "  C: Vireta" \
        "  C: $(sed -n 's|.*<summary>\(.*\)</summary>.*|\1|p' "$metainfo")"; do
    echo "$component" | grep -qxF "$field" || fail "the component lacks '$field'"
done
echo "$component" | grep -A 6 '^Icon:' | grep -q 'name: vireta_app.orbelle.Vireta.png' \
    || fail "the component has no cached icon"
shots=$(echo "$component" | grep -c '^  source-image:' || true)
[ "$shots" -eq "$(echo "$urls" | wc -l)" ] || fail "$shots screenshots extracted, not $(echo "$urls" | wc -l)"
echo "$component" | grep -A 3 '^  source-image:' | grep -q 'width: [1-9]' \
    || fail "the screenshots were not fetched: they have no size"
problems=$(python3 - "$hints" "$export_dir/hints/local/hint-definitions.json" <<'END'
import gzip, json, sys
definitions = json.load(open(sys.argv[2]))
for entry in json.load(gzip.open(sys.argv[1])):
    for hints in entry["hints"].values():
        for hint in hints:
            if definitions.get(hint["tag"], {}).get("severity") in ("error", "warning", None):
                print(hint["tag"])
END
)
[ -z "$problems" ] || fail "appstream-generator's hints for the package: $problems"
if grep -E ' - (ERROR|WARNING|CRITICAL): ' "$work/asgen.log"; then
    fail "appstream-generator reported the errors or warnings above"
fi
echo "PASS: Vireta's component extracted, $shots screenshots, no error or warning ($(($(date +%s) - start)) s)"
