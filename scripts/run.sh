#!/usr/bin/env bash
# Installs what is missing, builds, and starts the standalone application.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
exec "build/BrumveltPlugin_artefacts/Release/Standalone/Brumvelt 2" "$@"
