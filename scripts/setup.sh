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
  libcpp-httplib-dev libmicrohttpd-dev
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

# playwright-core drives the browser test (Debian's Chromium, never a browser of its own); oidc-provider
# is the local identity provider. Installed again whenever one differs from the lock file.
cd "$(dirname "$0")/.."
versions() {
  node -p "['playwright-core', 'oidc-provider', 'jose'].map((name) => { try { return $1 } catch { return '' } }).join(' ')"
}
wanted=$(versions "require('./package-lock.json').packages['node_modules/' + name].version")
installed=$(versions "require('./node_modules/' + name + '/package.json').version")
if [[ "$wanted" != "$installed" ]]; then
  npm ci --no-audit --no-fund --loglevel=error
fi
