#!/bin/sh
# The page's benchmark (bench/web_bench.py), when `make web` has built it.
page=${WEB_PAGE:-build-web/thornwhistle.html}
if [ ! -f "$page" ]; then
    echo "web: no page at $page (make web builds it); skipped"
    exit 0
fi
# The canvas drawn on the page's own thread (no GPU), then by a GPU process
# (SwiftShader standing in for a GPU), as in a browser on a desktop.
/usr/bin/python3 bench/web_bench.py "$page" "${1:-build}"
WEB_BENCH_FLAGS="--use-angle=swiftshader --enable-unsafe-swiftshader" \
    /usr/bin/python3 bench/web_bench.py "$page" "${1:-build}"
# The same with the CRT look, drawn by WebGL in that GPU process.
WEB_BENCH_FLAGS="--use-angle=swiftshader --enable-unsafe-swiftshader" WEB_BENCH_QUERY="&crt" \
    /usr/bin/python3 bench/web_bench.py "$page" "${1:-build}"
