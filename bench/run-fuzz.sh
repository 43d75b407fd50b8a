#!/usr/bin/env bash
# Runs every libFuzzer target for ten minutes each (scripts/fuzz does the
# work; see there for what it prints and where the inputs and crashes go).
#   bench/run-fuzz.sh [TARGET...]        SECONDS_EACH=600 BUILD=build-fuzz OUT=/tmp/tvshelf-fuzz
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
SECONDS_EACH=${SECONDS_EACH:-600} exec "$root/scripts/fuzz" "$@"
