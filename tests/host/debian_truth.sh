# shellcheck shell=bash
# Tables of tools/debian-tables.sh whose header names no code page: what
# their text is, as read by eye (names of places), and as their .cpg says
# where they have one. Sets `encodings` to check_dbfread.py's options.
truth=(
  capitals.dbf=cp850            # Asunci\xa2n, Bras\xa1lia: DOS (437 and 850 agree on these)
  bhicv.dbf=latin-1             # Concei\xe7\xe3o: towns of Minas Gerais
  naturalearth_cities.dbf=latin-1  # .cpg: ISO-8859-1
  naturalearth_lowres.dbf=latin-1  # .cpg: ISO-8859-1
  biblio.dbf=utf-8              # its .dbt holds UTF-8 (Fran\xc3\xa7ais)
)
encodings=()
for t in "${truth[@]}"; do encodings+=(--encoding "$t"); done
