#!/usr/bin/env bash
# Installs what building, running and testing Sornel needs on Debian 12.
# Idempotent: when everything is present it only checks and returns.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build pkg-config git
  # the program
  libgtk-3-dev libwebkit2gtk-4.1-dev   # shell and page engine
  libcurl4-openssl-dev ca-certificates  # downloads; the Mozilla roots are compiled in
  zlib1g-dev libbrotli-dev              # gzip and br bodies, decoded by the program itself
  libicu-dev                            # UTS #46 for hosts, the GB18030 table generator, regex
  libmodest-dev                         # HTML parsing and selectors
  nlohmann-json3-dev                    # JSON records
  libsqlite3-dev                        # the offline library of web books
  libzip-dev libdeflate-dev             # EPUB containers; their entries inflated in one pass
  libre2-dev                            # a reader's own chapter rule (linear-time matching)
  libdbusmenu-gtk3-dev libayatana-appindicator3-dev  # tray menu over D-Bus
  fonts-noto-cjk                        # Chinese text
  # tests
  libgtest-dev libgmock-dev libbenchmark-dev
  libgumbo-dev                          # reference parser for the HTML benchmark only, never linked into the program
  libssl-dev                            # the download tests' local HTTPS server
  epubcheck                             # checks the EPUB files the library exports
  clang libclang-rt-14-dev              # fuzzing and sanitizers
  nodejs                                # interface and end-to-end tests (node:test)
  xvfb xauth openbox xcompmgr xdotool dbus-x11  # a display for the real program
  xclip                                 # reads the clipboard in the selection test
  sway xwayland grim wtype              # a headless Wayland desktop with its X server, screenshots, a keyboard
  appstream desktop-file-utils librsvg2-bin imagemagick file  # package checks; icons from one source image
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
# A node from elsewhere (nvm, a newer distribution) serves as well as Debian's.
if command -v node >/dev/null 2>&1; then
  missing=("${missing[@]/nodejs}")
fi
read -r -a missing <<<"${missing[*]:-}"

if [ "${#missing[@]}" -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
