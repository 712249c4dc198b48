#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (address and undefined-behaviour sanitizers) inside
# the build root and runs them: the pipe frame reader ("ipc") and the chat's Markdown renderer
# ("markdown").
#
#   fuzz/run.sh [ipc|markdown] [seconds] [further libFuzzer options…]   (both, 60 s each, by default)
#
# The builds and the corpora live in $TESK_BUILD/fuzz-clang (TESK_BUILD as for tools/build).
# Exit status 0 when the runs found nothing.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)

if [ "${1:-}" != "--in-root" ]; then
  exec "$src/tools/dev" bash fuzz/run.sh --in-root "$@"
fi
shift
targets="ipc markdown"
case "${1:-}" in ipc|markdown) targets=$1; shift ;; esac
seconds=${1:-60}
[ $# -gt 0 ] && shift

out="${TESK_BUILD:?}/fuzz-clang"
for s in /usr/bin/llvm-symbolizer /usr/bin/llvm-symbolizer-19 /usr/lib/llvm-19/bin/llvm-symbolizer; do
  [ -x "$s" ] && export ASAN_SYMBOLIZER_PATH="$s" && break
done

run_ipc() {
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

  (cd "$out" && ./tesk-fuzz-ipc -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 -print_final_stats=1 "$@" corpus)
}

# The renderer is built from its own sources against the build root's Qt Core (not instrumented).
run_markdown() {
  local corpus="$out/corpus-markdown"
  mkdir -p "$corpus"
  clang++ -std=c++20 -O1 -g -fPIC -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -I "$src/desktop" -isystem /usr/include/x86_64-linux-gnu/qt6 -isystem /usr/include/x86_64-linux-gnu/qt6/QtCore \
    "$src/fuzz/markdown_fuzz.cpp" "$src/desktop/chat/MarkdownInline.cpp" "$src/desktop/chat/MarkdownBlocks.cpp" \
    "$src/desktop/chat/MarkdownPlain.cpp" -lQt6Core -o "$out/tesk-fuzz-markdown"
  printf '%s' '# 标题 ##' > "$corpus/heading"
  printf '%s' '**粗** *斜* ~~删~~ `码` [链接](https://a.cn) https://b.cn/x.' > "$corpus/inline"
  printf '%s\n' '| a | b |' '|:-|-:|' '| 1 | `2|3` |' > "$corpus/table"
  printf '%s\n' '- [x] 完成' '  - 子项' '1) 一' '> > 引用' '```js' 'code' > "$corpus/blocks"
  (cd "$out" && ./tesk-fuzz-markdown -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 "$@" "$corpus")
}

for t in $targets; do
  echo "== fuzz $t"
  "run_$t" "$@"
done
