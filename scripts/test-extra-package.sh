#!/usr/bin/env bash
# Builds the release package, unpacks it into a throwaway root, checks what it
# installs, and starts the installed program until the reader page has painted.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh reader
version=$(sed -n 's/^set(SORNEL_VERSION "\(.*\)")/\1/p' CMakeLists.txt)
app_id=$(sed -n 's/^set(SORNEL_APP_ID "\(.*\)")/\1/p' CMakeLists.txt)
(cd build/reader && cpack -G DEB >/dev/null)
deb="build/reader/sornel_${version}_amd64.deb"
[ -f "$deb" ] || { echo "package $deb was not built" >&2; exit 1; }

root=$(mktemp -d)
work=$(mktemp -d)
trap 'rm -rf "$root" "$work"' EXIT
dpkg -x "$deb" "$root"

fail() { echo "package check failed: $*" >&2; exit 1; }
for f in usr/bin/sornel "usr/share/applications/$app_id.desktop" "usr/share/metainfo/$app_id.metainfo.xml" \
         "usr/share/icons/hicolor/scalable/apps/$app_id.svg"; do
  [ -f "$root/$f" ] || fail "missing $f"
done
for size in 16 24 32 48 64 128 256 512; do
  [ -f "$root/usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png" ] || fail "missing ${size}px icon"
done
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libwebkit2gtk-4.1 libgtk-3 libcurl4 libicu libmodest libzip libdeflate; do
  grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
grep -q fonts-noto-cjk <<<"$(dpkg-deb -f "$deb" Recommends)" || fail "fonts-noto-cjk is not recommended"
desktop-file-validate "$root/usr/share/applications/$app_id.desktop"
# "Open with" from a file manager: the entry takes text files and EPUBs and passes the file on.
entry="$root/usr/share/applications/$app_id.desktop"
grep -qx 'MimeType=text/plain;application/epub+zip;' "$entry" \
  || fail "the desktop entry does not take text/plain and application/epub+zip: $(grep MimeType "$entry")"
grep -qx 'Exec=sornel %f' "$entry" || fail "the desktop entry does not pass the file: $(grep Exec= "$entry")"
appstreamcli validate --no-net "$root/usr/share/metainfo/$app_id.metainfo.xml" >/dev/null
file "$root/usr/bin/sornel" | grep -q 'stripped' && ! file "$root/usr/bin/sornel" | grep -q 'not stripped' \
  || fail "the executable is not stripped"
if grep -q -a SORNEL_TEST_HOOK "$root/usr/bin/sornel"; then fail "the release build carries the test hook"; fi

# The installed program alone (no source tree, an empty working folder) must bring up its page.
cat >"$work/start.sh" <<'INNER'
set -u
bin=$1; work=$2
cd "$work"
export XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/run" XDG_CONFIG_HOME="$work/config"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
"$bin" & pid=$!
painted=1
for _ in $(seq 120); do
  sleep 0.25
  id=$(xdotool search --onlyvisible --name '^Sornel$' 2>/dev/null | head -n 1)
  [ -n "$id" ] || continue
  # The page paints its background and the initial hint: more than one colour.
  colours=$(import -silent -window "$id" png:- 2>/dev/null | convert - -format '%k' info: 2>/dev/null || echo 0)
  if [ "${colours:-0}" -gt 1 ]; then painted=0; break; fi
done
kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
exit $painted
INNER
scripts/with-display.sh bash "$work/start.sh" "$root/usr/bin/sornel" "$work" || fail "the installed reader did not paint its page"
echo "package $deb: files, dependencies, desktop entry, metainfo and start-up checked"
