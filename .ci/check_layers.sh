#!/usr/bin/env bash
# Fails when an #include runs against the layers of the tree:
#   platform/ includes nothing of the suite above it;
#   engine/ includes only engine/ and platform/;
#   common/ includes no program, tool, test or bench header;
#   common/host/ and common/text/ include nothing of common/frame/, and
#   common/text/ nothing of common/host/ (frame -> host -> text);
#   a program (tallyrep, restamp, platter) includes no other program and no tool,
#   and below its main.cc reaches the platform and the file database only
#   through its program context: it names neither platform::CurrentEnv nor
#   the engine, and includes neither engine/ nor the file database
#   (common/host/file_database*.h);
#   nothing outside engine/ (and its own tests in tests/engine/) includes an
#   engine internal (engine/internal/);
#   no public engine header (engine/*.h) includes an engine internal, so that
#   none reaches a caller through engine.h or another public header;
#   no operating-system header is included outside platform/ (tests and
#   bench may);
#   the engine's modules (a .h and its .cc, by base name) include one
#   another without a loop.
#
#   .ci/check_layers.sh [ROOT]
set -u
cd "${1:-$(dirname "$0")/..}" || exit 2
status=0

report() {
  echo "layer: $1: $2"
  status=1
}

# "file:line:header" for every #include "..." below the folders given.
includes() {
  grep -rnoE --include='*.h' --include='*.cc' '^#include "[^"]+"' "$@" 2>/dev/null |
    sed -E 's/#include "([^"]+)"/\1/'
}

while IFS=: read -r file line header; do
  case "$header" in
    engine/* | common/* | tallyrep/* | restamp/* | platter/* | tools/* | tests/* | bench/*)
      report "$file:$line" "platform/ includes $header" ;;
  esac
done < <(includes platform)

while IFS=: read -r file line header; do
  case "$header" in
    engine/* | platform/*) ;;
    *) report "$file:$line" "engine/ includes $header" ;;
  esac
done < <(includes engine)

while IFS=: read -r file line header; do
  case "$header" in
    tallyrep/* | restamp/* | platter/* | tools/* | tests/* | bench/*)
      report "$file:$line" "common/ includes $header" ;;
  esac
done < <(includes common)

while IFS=: read -r file line header; do
  case "$header" in
    common/frame/*) report "$file:$line" "${file%/*}/ includes $header" ;;
  esac
done < <(includes common/host common/text)

while IFS=: read -r file line header; do
  case "$header" in
    common/host/*) report "$file:$line" "common/text/ includes $header" ;;
  esac
done < <(includes common/text)

for program in tallyrep restamp platter; do
  while IFS=: read -r file line header; do
    top=${header%%/*}
    case "$top" in
      tallyrep | restamp | platter | tools | tests | bench)
        [ "$top" != "$program" ] && report "$file:$line" "$program/ includes $header" ;;
    esac
  done < <(includes "$program")
done

for program in tallyrep restamp platter; do
  while IFS=: read -r file line header; do
    case "$header" in
      engine/* | common/host/file_database*)
        report "$file:$line" "$program/ below its main includes $header" ;;
    esac
  done < <(includes "$program" | grep -v "^$program/main\.cc:")
  while IFS=: read -r file line word; do
    report "$file:$line" "$program/ below its main names $word instead of its context"
  done < <(grep -rnoE --include='*.h' --include='*.cc' --exclude=main.cc \
    'CurrentEnv|CurrentFileDatabase|engine::' "$program" 2>/dev/null)
done

while IFS=: read -r file line header; do
  case "$file" in tests/engine/*) continue ;; esac
  case "$header" in engine/internal/*) report "$file:$line" "engine internal $header" ;; esac
done < <(includes common tallyrep restamp platter tools bench tests)

while IFS=: read -r file line header; do
  case "$header" in engine/internal/*) report "$file:$line" "public header includes $header" ;; esac
done < <(grep -noE '^#include "[^"]+"' engine/*.h 2>/dev/null | sed -E 's/#include "([^"]+)"/\1/')

while IFS=: read -r file line header; do
  report "$file:$line" "operating-system header <$header> outside platform/"
done < <(grep -rnoE --include='*.h' --include='*.cc' \
  '^#include <(unistd|fcntl|poll|signal|termios|dirent|sys/[a-z_/]+)\.h>' \
  engine common tallyrep restamp platter tools 2>/dev/null | sed -E 's/#include <([^>]+)>/\1/')

# Module edges "from to" of the engine's own includes; tsort names the
# modules of any loop among them.
engine_edges() {
  grep -oE '^#include "engine/[a-z_/]+\.h"' engine/*.h engine/*.cc engine/internal/* 2>/dev/null |
    sed -E 's|^engine/(internal/)?([a-z_]+)\.[a-z]+:#include "engine/(internal/)?([a-z_]+)\.h"|\2 \4|' |
    awk '$1 != $2 && $1 != "engine"' | sort -u
}
loops=$(engine_edges | tsort 2>&1 >/dev/null) || true
if [ -n "$loops" ]; then
  echo "layer: engine include loop among:"
  echo "$loops" | grep -v 'input contains a loop' | sed 's/^tsort: /  /'
  status=1
fi

[ $status -eq 0 ] && echo "layers: every include runs downwards"
exit $status
