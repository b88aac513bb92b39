#!/bin/sh
# Configures tests/subproject (a parent taking the project in with add_subdirectory) with
# sanitizers and -Werror on. The project's own targets compile and link with them, the
# parent's target with none of them.
set -u
root=$1 build=$2
rm -rf "$build"
cmake -S "$root/tests/subproject" -B "$build" -G "Unix Makefiles" -DORVI_ROOT="$root" \
  -DORVI_SANITIZE=ON -DORVI_WERROR=ON >"$build.log" 2>&1 || { cat "$build.log"; exit 1; }
flags='-Werror|-Wshadow|-fsanitize'
own_compile=$(grep -F '/odsdk.dir/' "$build/compile_commands.json" | head -n 1)
own_link=$(cat "$build/orvilib_db/platform/sdk/CMakeFiles/odsdk.dir/link.txt")
parent_compile=$(grep -F '/parent.dir/main.cpp' "$build/compile_commands.json")
parent_link=$(cat "$build/CMakeFiles/parent.dir/link.txt")
failed=0
for f in -Werror -Wshadow -fsanitize=address; do
  printf '%s' "$own_compile" | grep -q -- "$f" || { echo "odsdk compiles without $f"; failed=1; }
done
printf '%s' "$own_link" | grep -q -- -fsanitize=address || { echo "odsdk links without -fsanitize"; failed=1; }
if printf '%s' "$parent_compile" | grep -qE -- "$flags"; then
  echo "the parent compiles with the project's flags: $parent_compile"
  failed=1
fi
if printf '%s' "$parent_link" | grep -qE -- "$flags"; then
  echo "the parent links with the project's flags: $parent_link"
  failed=1
fi
exit $failed
