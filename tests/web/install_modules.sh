#!/usr/bin/env bash
# Installs the web tests' node modules (puppeteer-core, from package.json and
# package-lock.json next to this script) into FOLDER/node_modules with
# `npm ci`, unless the same lock file is installed there already. Only
# puppeteer-core: it drives the system's chromium and downloads no browser.
#
#   tests/web/install_modules.sh FOLDER
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
folder=${1:?usage: install_modules.sh FOLDER}
mkdir -p "$folder"
if cmp -s "$here/package-lock.json" "$folder/package-lock.json" && [ -d "$folder/node_modules/puppeteer-core" ]; then
    echo "install_modules: puppeteer-core is installed in $folder"
    exit 0
fi
command -v npm >/dev/null || { echo "install_modules: npm (with Node.js) is needed for puppeteer-core" >&2; exit 1; }
cp "$here/package.json" "$here/package-lock.json" "$folder/"
# --ignore-scripts: no install script runs (none fetches a browser then).
(cd "$folder" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --ignore-scripts --no-audit --no-fund)
