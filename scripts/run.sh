#!/usr/bin/env bash
# Installs what is missing, builds the application and starts it with the local identity provider (the
# OpenID provider oidc-provider from npm on node, tools/identity_provider) on loopback (port IDP_PORT, 8081
# unless set), the application in the browser host signing in at that provider. Open the address the application prints
# (http://<name>.localhost:8080/#token=... unless --port says otherwise: its name and key are new at every start and
# lets only that browser in); the start button leads the browser to the provider's sign-in page, which offers a corporate
# user, an outside user with the application's role and an outside user without it. A local directions
# service (port DIRECTIONS_PORT, 8082 unless set) answers the trial-location map's route requests and its
# map links; --info FTQMapTileURL=https://tiles.example/{z}/{x}/{y}.png draws map tiles from a tile server.
# A local mail receiver (Debian's aiosmtpd with tools/mail_receiver's handler, port SMTP_PORT, 2525 unless
# set) takes the mail the application sends and writes each message into build/received-mail/; a device
# without a mail account of its own sends through it. JOBS limits the cores the build uses (every core unless set).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# Configured once; the build itself configures again when a CMakeLists.txt changed.
[[ -f build/build.ninja ]] || cmake -S . -B build -G Ninja
cmake --build build -j"${JOBS:-$(nproc)}" --target ftq local_directions_server

idp_port="${IDP_PORT:-8081}"
node tools/identity_provider/provider.mjs --port "$idp_port" &
idp=$!
directions_port="${DIRECTIONS_PORT:-8082}"
build/tools/local_directions/local-directions --port "$directions_port" &
directions=$!
smtp_port="${SMTP_PORT:-2525}"
mkdir -p build/received-mail
/usr/bin/python3 tools/mail_receiver/received_mail.py --port "$smtp_port" --dir build/received-mail &
smtp=$!
trap 'kill "$idp" "$directions" "$smtp" 2>/dev/null || true; wait "$idp" "$directions" "$smtp" 2>/dev/null || true' EXIT
build/ftq --info FTQIdentityProviderScheme=http --info "FTQIdentityProviderHost=127.0.0.1:$idp_port" \
  --info FTQDirectionsScheme=http --info "FTQDirectionsHost=127.0.0.1:$directions_port" \
  --info "FTQMapLinkHost=127.0.0.1:$directions_port" --mail-server "smtp://127.0.0.1:$smtp_port" "$@"
