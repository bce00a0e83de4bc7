#!/usr/bin/env bash
# Fetches the DBF tables (with their .dbt, .fpt and .cpg files) that a few
# Debian packages ship into DIR (default build/debian-tables), for the test
# that reads them. Their licences vary: they are never committed.
#   tools/debian-tables.sh [DIR]
# The packages, their download sizes in bookworm, and what they bring:
#   r-cran-sf                  2.9 MB  shapefile tables, Brazilian towns (olinda1, ANSI)
#   r-cran-spdata              3.6 MB  shapefile tables of R's spatial examples
#   r-cran-maptools            1.6 MB  more of them, some naming code page 437
#   r-cran-spdep               2.1 MB  bhicv: towns of Minas Gerais, Latin-1, no code page named
#   python3-geopandas          1.0 MB  Natural Earth tables with .cpg files (ISO-8859-1)
#   php-phpmyadmin-shapefile   0.1 MB  capitals: world capitals, DOS text, no code page named
#   libreoffice-common        24.5 MB  biblio: a dBASE III table with a .dbt memo file
# About 36 MB; only the table files are taken out of them.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$(realpath -m "${1:-build/debian-tables}")
packages=(r-cran-sf r-cran-spdata r-cran-maptools r-cran-spdep python3-geopandas
          php-phpmyadmin-shapefile libreoffice-common)
mkdir -p "$dir/debs" "$dir/tree"
cd "$dir/debs"
# A fresh machine may not have read the archive's lists yet.
if ! apt-cache show "${packages[0]}" >/dev/null 2>&1; then
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get update -qq -o DPkg::Lock::Timeout=300
fi
apt-get download "${packages[@]}"
for deb in ./*.deb; do
  mapfile -t wanted < <(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -iE '\.(dbf|dbt|fpt|cpg)$' || true)
  [ ${#wanted[@]} -eq 0 ] || dpkg-deb --fsys-tarfile "$deb" | tar -x -C "$dir/tree" "${wanted[@]}"
done
find "$dir/tree" -iname '*.dbf' | wc -l | xargs echo "tables under $dir/tree:"
