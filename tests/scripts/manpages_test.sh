#!/usr/bin/env bash
# The manual-page check passes on the pages as shipped and fails, naming the
# option, on a copy of zelctl.1 from which one option was taken out.
#   manpages_test.sh SOURCE_DIR ZELCTL ZELSIM
set -euo pipefail
source_dir="$1" zelctl="$2" zelsim="$3"
check="$source_dir/scripts/check_manpages.sh"
pages="$(mktemp -d)"
trap 'rm -rf "$pages"' EXIT

cp "$source_dir"/packaging/man/zelctl.1 "$source_dir"/packaging/man/zelsim.1 "$pages"/
bash "$check" "$zelctl" "$zelsim" "$pages"

sed -i 's/only\\-changed/only\\-different/g' "$pages/zelctl.1"
if out="$(bash "$check" "$zelctl" "$zelsim" "$pages" 2>&1)"; then
  echo "the check passed a zelctl.1 without --only-changed" >&2
  exit 1
fi
grep -q -e "--only-changed" <<<"$out" || {
  echo "the check failed without naming --only-changed: $out" >&2
  exit 1
}
echo "a zelctl.1 without --only-changed fails: $out"
