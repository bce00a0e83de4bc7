#!/usr/bin/env bash
# Fetches the attribute tables of shapefiles that Debian's R packages ship
# (r-cran-sf, r-cran-spdata, r-cran-maptools) into DIR (default
# build/debian-tables), for the test that reads them. Their licences vary:
# they are never committed.
#   tools/debian-tables.sh [DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$(realpath -m "${1:-build/debian-tables}")
mkdir -p "$dir/debs"
cd "$dir/debs"
apt-get download r-cran-sf r-cran-spdata r-cran-maptools
for deb in ./*.deb; do dpkg-deb -x "$deb" "$dir/tree"; done
find "$dir/tree" -iname '*.dbf' | wc -l | xargs echo "tables under $dir/tree:"
