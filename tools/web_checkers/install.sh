#!/bin/sh
# The page tests' outside checkers (package.json beside this file) into
# DIR/node_modules, from the npm registry; the Nu checker runs on Java.
# Usage: install.sh DIR. Quiet when they are there already.
set -e
dir=${1:?usage: install.sh DIR}
here=$(cd "$(dirname "$0")" && pwd)
command -v npm >/dev/null 2>&1 || sh "$here/../ensure_packages.sh" npm
mkdir -p "$dir"
if cmp -s "$here/package.json" "$dir/package.json" &&
   [ -f "$dir/node_modules/axe-core/axe.min.js" ] &&
   [ -f "$dir/node_modules/vnu-jar/build/dist/vnu.jar" ]; then
    exit 0
fi
cp "$here/package.json" "$dir/package.json"
cd "$dir"
timeout 600 npm install --no-audit --no-fund --no-package-lock
