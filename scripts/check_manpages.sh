#!/usr/bin/env bash
# Checks that the manual pages describe every command and option the
# programs' own help names:
#   bash scripts/check_manpages.sh ZELCTL ZELSIM MANDIR
# ZELCTL and ZELSIM are the programs; MANDIR holds zelctl.1 and zelsim.1
# (plain or gzipped). Each check prints what it checked; any miss fails.
set -euo pipefail
shopt -s inherit_errexit

fail() {
  echo "manual pages: $*" >&2
  exit 1
}

[ $# -eq 3 ] || fail "usage: check_manpages.sh ZELCTL ZELSIM MANDIR"
zelctl="$1" zelsim="$2" mandir="$3"
for program in "$zelctl" "$zelsim"; do
  [ -x "$program" ] || fail "no program $program"
done

# A page as text, with man's hyphens made plain.
page_text() {
  local file="$mandir/$1.1"
  [ -f "$file" ] || file="$file.gz"
  [ -f "$file" ] || fail "no $1.1 in $mandir"
  local text
  text="$(LC_ALL=C.UTF-8 MANWIDTH=200 man -E UTF-8 -l "$file" 2>/dev/null)"
  [ -n "$text" ] || fail "man shows nothing of $file"
  sed 's/‐/-/g' <<<"$text"
}

# Every word of WORDS (one per line) is in TEXT; NAME for the report.
check_words() {
  local name="$1" page="$2" words="$3" text="$4" count=0 missing=()
  while IFS= read -r word; do
    [ -n "$word" ] || continue
    count=$((count + 1))
    grep -q -F -e "$word" <<<"$text" || missing+=("$word")
  done <<<"$words"
  [ "$count" -gt 0 ] || fail "$name: no words found in the program's help"
  [ ${#missing[@]} -eq 0 ] || fail "$name: $page does not describe ${missing[*]}"
  echo "$name: $count, each in $page"
}

zelctl_page="$(page_text zelctl)"
help="$("$zelctl" --help)"
commands="$(grep -o -E '^  [a-z]+ ' <<<"$help" | tr -d ' ' | sort -u)"
check_words "zelctl commands" zelctl.1 "$commands" "$zelctl_page"

all_help="$help"
while IFS= read -r command; do
  all_help+=$'\n'"$("$zelctl" "$command" --help)"
done <<<"$commands"
options="$(grep -o -E '(^|[ [(|])--?[a-z][a-z-]*' <<<"$all_help" | sed 's/^[ [(|]//' | sort -u)"
check_words "zelctl options" zelctl.1 "$options" "$zelctl_page"

zelsim_page="$(page_text zelsim | sed 's/\\-/-/g')"
zelsim_options="$("$zelsim" --help | grep -o -E -- '--[a-z-]+' | sort -u)"
check_words "zelsim options" zelsim.1 "$zelsim_options" "$zelsim_page"
