#!/usr/bin/env bash
# Brings JUCE 8 into third_party/juce. Debian 12 only packages JUCE 7, so the
# source package of the next stable release is fetched with apt-get through a
# private apt configuration: the archive address and keyring are taken from
# this machine's own Debian entry, and the machine's apt state is not touched.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
dest="$root/third_party/juce"
suite=trixie
stamp="$dest/.kelvaro-fetched"
patches="$root/scripts/juce-patches"

# The stamp holds a digest of our patches: a tree fetched before a patch was added or changed is
# fetched and patched anew.
patch_list() {
    grep -v -e '^#' -e '^[[:space:]]*$' "$patches/series"
}
patch_digest() {
    (cd "$patches" && cat series $(patch_list)) | sha256sum | cut -d' ' -f1
}
digest=$(patch_digest)

if [ -f "$stamp" ] && [ -f "$dest/CMakeLists.txt" ] && [ "$(cat "$stamp")" = "$digest" ]; then
    exit 0
fi

# Finds the first main-archive entry (not the security archive) in the
# machine's sources, in either the deb822 or the one-line format.
find_debian_entry() {
    local f uri key
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        uri=$(awk '/^URIs:/ { for (i = 2; i <= NF; i++) if ($i !~ /security/) { print $i; exit } }' "$f")
        key=$(awk '/^Signed-By:/ { print $2; exit }' "$f")
        if [ -n "$uri" ] && grep -q '^Suites:.*\b\(bookworm\|stable\)\b' "$f"; then
            echo "$uri ${key:-/usr/share/keyrings/debian-archive-keyring.gpg}"
            return 0
        fi
    done
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$f" ] || continue
        uri=$(awk '$1 == "deb" && $0 !~ /security/ && $0 ~ /debian/ {
                   for (i = 2; i <= NF; i++) if ($i ~ /^[a-z]+:\/\//) { print $i; exit } }' "$f")
        if [ -n "$uri" ]; then
            echo "$uri /usr/share/keyrings/debian-archive-keyring.gpg"
            return 0
        fi
    done
    return 1
}

read -r archive keyring < <(find_debian_entry) || {
    echo "fetch-juce: no Debian archive entry found in /etc/apt" >&2
    exit 1
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/lists/partial" "$work/cache/archives/partial" "$work/src"
cat > "$work/sources.list" <<SRC
deb-src [signed-by=$keyring] $archive $suite main
SRC

apt_private=(
    -o Dir::Etc::SourceList="$work/sources.list"
    -o Dir::Etc::SourceParts=/dev/null
    -o Dir::State::Lists="$work/lists"
    -o Dir::Cache="$work/cache"
    -o APT::Get::List-Cleanup=0
    -o APT::Sandbox::User=root
)

apt-get "${apt_private[@]}" update -qq
(cd "$work/src" && apt-get "${apt_private[@]}" source -qq juce)

unpacked=$(find "$work/src" -maxdepth 1 -mindepth 1 -type d -name 'juce-*' | head -n 1)
[ -n "$unpacked" ] || { echo "fetch-juce: source package did not unpack" >&2; exit 1; }

for p in $(patch_list); do
    patch -d "$unpacked" -p1 --forward --batch --quiet < "$patches/$p" || {
        echo "fetch-juce: $p no longer applies to $(basename "$unpacked"); update the patch" >&2
        exit 1
    }
done

rm -rf "$dest"
mkdir -p "$(dirname "$dest")"
mv "$unpacked" "$dest"
echo "$digest" > "$stamp"
echo "fetch-juce: JUCE $(basename "$unpacked") unpacked into third_party/juce"
