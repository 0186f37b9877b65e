#!/usr/bin/env bash
# Installs the Debian packages a fresh machine lacks for building, testing and running the application.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libsqlite3-dev sqlite3
  libplist-dev
  libicu-dev
  nlohmann-json3-dev
  libabsl-dev
  libcurl4-openssl-dev libssl-dev
  libcpp-httplib-dev
  libgmime-3.0-dev
  libpango1.0-dev libcairo2-dev libturbojpeg0-dev fonts-dejavu-core
  # Helvetica's and Arial's measures in the browser: texts laid out for them fit where they should.
  fonts-liberation2
  libjs-leaflet
  # The local mail receiver (tools/mail_receiver) is Debian's SMTP server on Debian's Python.
  python3-aiosmtpd
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  # The CSV export's test reads the file back with a CSV reader.
  libcsv-dev
  clang-16 libclang-rt-16-dev llvm-16
  chromium
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# Node and npm run the browser test; a machine may have them from elsewhere than Debian.
command -v node >/dev/null || missing+=(nodejs)
command -v npm >/dev/null || missing+=(npm)

if ((${#missing[@]})); then
  SUDO=""
  [[ $(id -u) -ne 0 ]] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

cd "$(dirname "$0")/.."

# libmicrohttpd 1.0, for its client discipline (how strictly a request's head is read), which Debian 12's
# 0.9.75 lacks. Debian 13's binaries need a newer C library, so its source package is built here: static,
# without HTTPS, into .deps/ (kept out of git), where CMake looks first. Done once per checkout.
# Any release of the 1.0 series: the archive keeps only Debian 13's current one.
microhttpd_prefix="$PWD/.deps/libmicrohttpd"
if ! grep -qx "Version: 1\.0\.[0-9]*" "$microhttpd_prefix/lib/pkgconfig/libmicrohttpd.pc" 2>/dev/null; then
  SUDO=""
  [[ $(id -u) -ne 0 ]] && SUDO="sudo"
  # Sources only: without a binary line for Debian 13 nothing of it can ever be installed, and the pin
  # below keeps it so should one be added.
  trixie_sources=/etc/apt/sources.list.d/ftq-trixie-sources.sources
  if [[ ! -f $trixie_sources ]]; then
    printf '%s\n' 'Types: deb-src' 'URIs: http://deb.debian.org/debian' 'Suites: trixie' 'Components: main' \
      'Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg' | $SUDO tee "$trixie_sources" >/dev/null
    printf '%s\n' 'Package: *' 'Pin: release n=trixie' 'Pin-Priority: -1' |
      $SUDO tee /etc/apt/preferences.d/ftq-trixie-sources >/dev/null
  fi
  # Fresh lists: a revision of the package replaces the one before it in the archive.
  $SUDO apt-get update -qq
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  (
    cd "$work"
    apt-get source --download-only -qq "libmicrohttpd/trixie"
    release=$(ls libmicrohttpd_1.0.*.orig.tar.gz)
    release=${release#libmicrohttpd_}
    release=${release%.orig.tar.gz}
    tar -xzf "libmicrohttpd_$release.orig.tar.gz"
    cd "libmicrohttpd-$release"
    ./configure -q --prefix="$microhttpd_prefix" --enable-static --disable-shared --with-pic \
      --disable-https --disable-curl --disable-doc --disable-examples --disable-tools
    make -s -j"$(nproc)"
    rm -rf "$microhttpd_prefix"
    make -s install
  ) >"$work/build.log" 2>&1 || { cat "$work/build.log"; exit 1; }
fi

# playwright-core drives the browser test (Debian's Chromium, never a browser of its own); oidc-provider
# is the local identity provider. Installed again whenever one differs from the lock file.
versions() {
  node -p "['playwright-core', 'oidc-provider', 'jose'].map((name) => { try { return $1 } catch { return '' } }).join(' ')"
}
wanted=$(versions "require('./package-lock.json').packages['node_modules/' + name].version")
installed=$(versions "require('./node_modules/' + name + '/package.json').version")
if [[ "$wanted" != "$installed" ]]; then
  npm ci --no-audit --no-fund --loglevel=error
fi
