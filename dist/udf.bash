# bash completion for udf: its commands, each command's options, and their
# values: tables (*.dbf) where a TABLE is expected, a table's field names
# where a FIELD is, an option's fixed set of values, the function names
# after `udf call`, files and folders. It reads all of this from udf's own
# --help at completion time, so it follows udf as its commands change.

# _udf_commands UDF: the command names `UDF --help` lists.
_udf_commands() {
  "$1" --help 2>/dev/null | awk '
    /^[A-Za-z][A-Za-z ]*:$/ { in_list = ($0 ~ /ommands:$/); next }
    /^$/ { in_list = 0 }
    in_list && /^  [a-z]/ { print $1 }'
}

# _udf_options HELP: one line per option, "NAMES ARG": NAMES as -o,--output,
# ARG the name of the value it takes (empty for a flag).
_udf_options() {
  awk '/^  +-/ {
    sub(/^ +/, ""); split($0, cols, /  +/); n = split(cols[1], w, " ")
    print w[1], (n > 1 && w[2] !~ /:$/ ? w[2] : "") }' <<<"$1"
}

# _udf_positionals HELP: the names of the command's arguments, in order,
# "..." kept on one that repeats: TABLE FIELD...
_udf_positionals() {
  sed -n 's/^Usage: *[^ ]* *[^ ]*//p' <<<"$1" | head -n 1 |
    sed 's/\[OPTIONS\]//; s/[][]//g'
}

# _udf_fields UDF TABLE: the table's field names, from `udf struct`.
_udf_fields() {
  "$1" struct "$2" 2>/dev/null | awk 'listing && NF { print $1 } /^Field +Type/ { listing = 1 }'
}

# _udf_functions HELP: the function names `udf call --help` lists.
_udf_functions() {
  awk '/^Functions:$/ { listing = 1; next } listing && /^  / { for (i = 1; i <= NF; i++) print $i; next }
       { listing = 0 }' <<<"$1"
}

# _udf_add: appends each line of its input to the caller's candidates.
_udf_add() {
  local c
  while IFS= read -r c; do [ -n "$c" ] && candidates+=("$c"); done
}

# _udf_values KIND CUR UDF TABLE: adds the candidates for a value named KIND
# (an argument's or an option's value name) to the caller's candidates;
# the command's help is the caller's $help.
_udf_values() {
  local kind=$1 cur=$2 udf=$3 table=$4 f done="" set
  case $kind in
    *:{*})
      # One of a fixed set, as the help shows it: WHICH:{skip,only,all}.
      set=${kind#*:\{}
      set=${set%\}}
      _udf_add < <(compgen -W "${set//,/ }" -- "$cur")
      ;;
    FUNCTION)
      _udf_add < <(compgen -W "$(_udf_functions "$help")" -- "$cur")
      ;;
    *TABLE*)
      compopt -o filenames 2>/dev/null
      _udf_add < <(compgen -d -- "$cur"; compgen -f -X '!*.[dD][bB][fF]' -- "$cur")
      ;;
    FIELD* | A,B*)
      [ -n "$table" ] || return 0
      # A comma list completes its last element.
      [[ $kind == A,B* && $cur == *,* ]] && done=${cur%,*},
      for f in $(_udf_fields "$udf" "$table"); do
        [[ $done$f == "$cur"* ]] && candidates+=("$done$f")
      done
      ;;
    *=DIR)
      [[ $cur == *=* ]] || return 0
      compopt -o filenames 2>/dev/null
      _udf_add < <(compgen -d -P "${cur%%=*}=" -- "${cur#*=}")
      ;;
    *DIR*)
      compopt -o filenames 2>/dev/null
      _udf_add < <(compgen -d -- "$cur")
      ;;
    *FILE* | *PATH* | *SCRIPT*)
      compopt -o filenames 2>/dev/null
      _udf_add < <(compgen -f -- "$cur")
      ;;
  esac
}

# _udf_kind N POSITIONALS...: the name of argument N (from 0); the last name
# when it repeats (FIELD...), else nothing.
_udf_kind() {
  local n=$1
  shift
  if [ "$n" -lt $# ]; then
    local all=("$@")
    printf '%s\n' "${all[n]}"
  elif [ $# -gt 0 ] && [[ ${!#} == *... ]]; then
    printf '%s\n' "${!#}"
  fi
}

_udf() {
  local words cur udf help candidates=()
  # Whitespace alone separates words here; bash's own current word may be a
  # part of the last one (after = or :), and replies are cut to fit it.
  read -r -a words <<<"${COMP_LINE:0:COMP_POINT}"
  [[ ${COMP_LINE:0:COMP_POINT} =~ [[:space:]]$ ]] && words+=("")
  cur=${words[${#words[@]} - 1]}
  udf=${words[0]/#\~/$HOME}
  COMPREPLY=()

  if [ ${#words[@]} -le 2 ]; then
    _udf_add < <(compgen -W "$(_udf_commands "$udf") --help --help-all --version" -- "$cur")
  elif help=$("$udf" "${words[1]}" --help 2>/dev/null); then
    _udf_complete_command
  fi
  local bash_cur=${COMP_WORDS[COMP_CWORD]-$cur} c
  [[ $cur == *"$bash_cur" ]] || bash_cur=$cur
  for c in "${candidates[@]}"; do
    COMPREPLY+=("${c#"${cur%"$bash_cur"}"}")
  done
  return 0
}

# _udf_complete_command: the candidates for the last word of a command's
# line, from the command's help. Each option that takes a value takes the
# next word; the other words are the command's arguments.
_udf_complete_command() {
  local -A takes=()
  local names arg name list positionals n=0 i word kind pending="" table=""
  while read -r names arg; do
    IFS=, read -r -a list <<<"$names"
    for name in "${list[@]}"; do takes[$name]=$arg; done
  done < <(_udf_options "$help")
  read -r -a positionals <<<"$(_udf_positionals "$help")"

  for ((i = 2; i < ${#words[@]} - 1; i++)); do
    word=${words[i]}
    if [ -n "$pending" ]; then
      [[ $pending == *TABLE* ]] && table=${word#*=}
      pending=""
    elif [[ $word == -* ]]; then
      [[ $word == *=* ]] || pending=${takes[$word]-}
    else
      kind=$(_udf_kind "$n" "${positionals[@]}")
      [[ $kind == TABLE* ]] && table=$word
      ((n += 1))
    fi
  done

  if [ -n "$pending" ]; then
    _udf_values "$pending" "$cur" "$udf" "$table"
  elif [[ $cur == -* ]]; then
    _udf_add < <(compgen -W "${!takes[*]}" -- "$cur")
  else
    _udf_values "$(_udf_kind "$n" "${positionals[@]}")" "$cur" "$udf" "$table"
  fi
}

complete -F _udf udf
