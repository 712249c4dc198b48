#!/usr/bin/env bash
# Builds the pipe library's libFuzzer target with clang (address and undefined-behaviour
# sanitizers) inside the build root and runs it:
#
#   fuzz/run.sh [seconds] [further libFuzzer options…]      (default 60 s)
#
# The build and the corpus live in $TESK_BUILD/fuzz-clang (TESK_BUILD as for tools/build).
# Exit status 0 when the run found nothing.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)

if [ "${1:-}" != "--in-root" ]; then
  exec "$src/tools/dev" bash fuzz/run.sh --in-root "$@"
fi
shift
seconds=${1:-60}
[ $# -gt 0 ] && shift

out="${TESK_BUILD:?}/fuzz-clang"
mkdir -p "$out/corpus"
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I "$src/ipc/include" -I "$src/ipc/src" \
  "$src/fuzz/ipc_frame_fuzz.cpp" "$src/ipc/src/Frame.cpp" "$src/ipc/src/JsonRpc.cpp" "$src/ipc/src/ServerReply.cpp" \
  -o "$out/tesk-fuzz-ipc"

# A few well-formed frames to start from: a request, a reply, Chinese text, an empty payload.
seed() { printf '%b' "$2" > "$out/corpus/$1"; }
seed request '\x00VXBP\x01\x00\x00\x00\x3f\x00\x00\x00{"id":"7","jsonrpc":"2.0","method":"event.poll","params":{"a":0}}'
seed reply '\x83VXBP\x02\x00\x00\x00\x2a\x00\x00\x00{"id":"1","jsonrpc":"2.0","result":[1,2.5]}'
seed chinese '\x05VXBP\x01\x00\x00\x00\x14\x00\x00\x00{"s":"\xe5\xb2\x9a\xe8\x88\x9f\xe8\x83\xb6"}'
seed empty '\x01VXBP\x01\x00\x00\x00\x00\x00\x00\x00'

cd "$out"
for s in /usr/bin/llvm-symbolizer /usr/bin/llvm-symbolizer-19 /usr/lib/llvm-19/bin/llvm-symbolizer; do
  [ -x "$s" ] && export ASAN_SYMBOLIZER_PATH="$s" && break
done
./tesk-fuzz-ipc -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 -print_final_stats=1 "$@" corpus
