#!/usr/bin/env bash
# Installs the Debian packages a fresh machine lacks for building, testing and running the application.
# Its checks take seconds, so they run only when something they look at may have changed since they last
# passed (see the stamp below). JOBS (every core unless set) limits the build of libmicrohttpd.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="${JOBS:-$(nproc)}"

# What the checks depend on: this script (its package list), the npm lock files, the machine's package
# database (any install or removal touches it), the node and npm found, and what was built into .deps/.
# When all of it is as it was after the last full run, nothing setup installs can have changed.
stamp=.deps/setup-stamp
fingerprint() {
  sha256sum scripts/setup.sh package.json package-lock.json node_modules/.package-lock.json \
    .deps/libmicrohttpd/configure-options .deps/libmicrohttpd/lib/pkgconfig/libmicrohttpd.pc 2>&1 || true
  stat -c '%n %y %s' /var/lib/dpkg/status 2>&1 || true
  command -v node npm || true
  ls /etc/apt/sources.list.d/ftq-trixie-sources.sources /etc/apt/preferences.d/ftq-trixie-sources 2>/dev/null || true
}
if [[ -f $stamp && "$(cat "$stamp")" == "$(fingerprint)" ]]; then
  exit 0
fi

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

# An earlier setup put a source entry for Debian 13 and a pin into the machine's apt configuration; the
# fetch below no longer needs them, and the pin hid every package of any release named trixie.
for earlier in /etc/apt/sources.list.d/ftq-trixie-sources.sources /etc/apt/preferences.d/ftq-trixie-sources; do
  if [[ -e $earlier ]]; then
    SUDO=""
    [[ $(id -u) -ne 0 ]] && SUDO="sudo"
    $SUDO rm -f "$earlier"
  fi
done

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

# libmicrohttpd 1.0, for its client discipline (how strictly a request's head is read), which Debian 12's
# 0.9.75 lacks. Debian 13's binaries need a newer C library, so its source package is built here: static,
# without HTTPS, into .deps/ (kept out of git), where CMake looks first. Done once per checkout.
# Any release of the 1.0 series: the archive keeps only Debian 13's current one. Without cookie parsing: the
# host reads no cookie, and the library's copy of a large Cookie field (other programs of this machine may
# set any) would otherwise use up a connection's memory and refuse the page's own request. A build made
# with other options than these is made again.
microhttpd_prefix="$PWD/.deps/libmicrohttpd"
microhttpd_options=(--enable-static --disable-shared --with-pic --disable-https --disable-curl --disable-cookie
  --disable-doc --disable-examples --disable-tools)
microhttpd_stamp="$microhttpd_prefix/configure-options"
if ! grep -qx "Version: 1\.0\.[0-9]*" "$microhttpd_prefix/lib/pkgconfig/libmicrohttpd.pc" 2>/dev/null ||
  [[ "$(cat "$microhttpd_stamp" 2>/dev/null)" != "${microhttpd_options[*]}" ]]; then
  # The machine's own Debian archive: the one its apt sources name for its own release (not the security
  # archive). Debian 13's source package is fetched from there.
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  machine_archive() {
    apt-get indextargets "$@" --format '$(TARGET_OF) $(REPO_URI) $(RELEASE) $(CODENAME) $(LABEL)' |
      awk -v codename="$codename" '($1 == "deb" || $1 == "deb-src") && ($3 == codename || $4 == codename) &&
        $5 != "Debian-Security" && !found { print $2; found = 1 }'
  }
  archive=$(machine_archive)
  # The codename and label come from the lists apt has fetched; a machine whose lists were removed (as
  # container images do) and that lacked no package has none, and its sources alone name the suite.
  [[ -n $archive ]] || archive=$(machine_archive --no-release-info)
  if [[ -z $archive ]]; then
    echo "setup: the machine's apt sources name no Debian archive for ${codename:-its release}" >&2
    exit 1
  fi
  # A private apt configuration under .deps/: its own sources list, lists, cache and state, trusted with the
  # machine's Debian archive keyring. The machine's own settings (a proxy, say) still hold, but none of its
  # sources, pins or update hooks; nothing under /etc/apt or /var/lib/apt is written.
  apt_private="$PWD/.deps/apt"
  rm -rf "$apt_private"
  mkdir -p "$apt_private/lists/partial" "$apt_private/cache/archives/partial"
  echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $archive trixie main" \
    >"$apt_private/sources.list"
  cat >"$apt_private/apt.conf" <<CONF
Dir::Etc::sourcelist "$apt_private/sources.list";
Dir::Etc::sourceparts "-";
Dir::Etc::preferences "-";
Dir::Etc::preferencesparts "-";
Dir::State "$apt_private";
Dir::State::lists "$apt_private/lists";
Dir::Cache "$apt_private/cache";
Acquire::Languages "none";
#clear APT::Update::Pre-Invoke;
#clear APT::Update::Post-Invoke;
#clear APT::Update::Post-Invoke-Success;
CONF
  private_apt=(-c "$apt_private/apt.conf")
  work=$(mktemp -d)
  trap 'rm -rf "$work" "$apt_private"' EXIT
  # Run as root, apt fetches as its own unprivileged user, who must be able to write where the files go.
  [[ $(id -u) -eq 0 ]] && id _apt >/dev/null 2>&1 && chown _apt "$work"
  (
    apt-get "${private_apt[@]}" update
    cd "$work"
    apt-get "${private_apt[@]}" source --download-only libmicrohttpd
    release=$(ls libmicrohttpd_1.0.*.orig.tar.gz)
    release=${release#libmicrohttpd_}
    release=${release%.orig.tar.gz}
    tar -xzf "libmicrohttpd_$release.orig.tar.gz"
    cd "libmicrohttpd-$release"
    ./configure -q --prefix="$microhttpd_prefix" "${microhttpd_options[@]}"
    make -s -j"$jobs"
    rm -rf "$microhttpd_prefix"
    make -s install
    echo "${microhttpd_options[*]}" >"$microhttpd_stamp"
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

# Every check passed: the next run skips them until something they look at changes.
mkdir -p .deps
fingerprint >"$stamp"
