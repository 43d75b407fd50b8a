#!/usr/bin/env bash
# Checks the data files that go into the package, as the tools of a Debian
# system read them. Prints what is wrong and fails.
#   check-data.sh man PAGE...          every page formats without a warning
#   check-data.sh desktop ENTRY        desktop-file-validate
#   check-data.sh metainfo FILE        appstreamcli validate --no-net
#   check-data.sh versions VERSION METAINFO CHANGELOG
#                                      the newest release and changelog entry
#                                      carry VERSION
set -euo pipefail

what=$1
shift
status=0

case $what in
  man)
    for page; do
      # man-db with its warnings on, and groff itself with every warning; both
      # print warnings on standard error and still succeed.
      out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null) || out+=" (man failed)"
      more=$(zcat -f "$page" | preconv -e UTF-8 | groff -man -z -ww -Tutf8 2>&1) || more+=" (groff failed)"
      [[ -n $out && -n $more ]] && out+=$'\n'
      out+=$more
      if [[ -n $out ]]; then
        echo "$page:" >&2
        echo "$out" >&2
        status=1
      fi
    done
    ;;
  desktop)
    # desktop-file-validate prints hints too; any output is a finding.
    out=$(desktop-file-validate "$1" 2>&1) || status=1
    if [[ -n $out ]]; then echo "$out" >&2; status=1; fi
    ;;
  metainfo)
    appstreamcli validate --no-net "$1" >&2 || status=1
    ;;
  versions)
    version=$1 metainfo=$2 changelog=$3
    release=$(sed -n 's/.*<release [^>]*version="\([^"]*\)".*/\1/p' "$metainfo" | head -1)
    entry=$(sed -n '1s/^[^ ]* (\([^)]*\)).*/\1/p' "$changelog")
    [[ $release == "$version" ]] || { echo "$metainfo: newest release '$release', not $version" >&2; status=1; }
    [[ $entry == "$version" ]] || { echo "$changelog: newest entry '$entry', not $version" >&2; status=1; }
    ;;
  *)
    echo "check-data.sh: unknown check '$what'" >&2
    exit 2
    ;;
esac
exit $status
