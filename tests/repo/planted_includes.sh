#!/bin/sh
# The include check passes on the tree and fails on each planted include, naming it.
set -u
root=$1
"$root/scripts/check-includes" "$root" >/dev/null || { echo "the tree itself fails the check"; exit 1; }
failed=0
plant() {  # FILE LINE EXPECTED-MESSAGE
  t=$(mktemp -d)
  cp -r "$root/platform" "$root/src" "$root/tools" "$t/"
  echo "$2" >>"$t/$1"
  out=$("$root/scripts/check-includes" "$t" 2>&1)
  rc=$?
  rm -rf "$t"
  if [ $rc -ne 1 ] || ! printf '%s' "$out" | grep -qF "$3"; then
    echo "planted $2 in $1: expected exit 1 and '$3', got $rc: $out"
    failed=1
  fi
}
plant platform/tdx/src/DbProperties.cpp '#include "ol_db/Library.h"' 'points up, from platform/tdx to src/library'
plant platform/sdk/src/DbDatabase.cpp '#include "orvilib/Library.h"' 'folders include each other: platform/orvilib, platform/sdk'
plant src/library/Library.cpp '#include "ol_db/DocumentLibraries.h"' 'folders include each other'
plant src/services/Translate.cpp '#include "ol_db/Library.h"' 'src/services'
plant src/library/Library.cpp '#include "Host.h"' 'cannot tell which folder "Host.h" belongs to'
exit $failed
