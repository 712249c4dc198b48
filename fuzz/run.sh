#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (address and undefined-behaviour sanitizers) inside
# the build root and runs them: the pipe frame reader ("ipc"), the chat's Markdown renderer
# ("markdown"), the plug-in's static PDF inspector ("pdf") and the legacy script import's
# analysis, dialog-field scanner and templates ("jsx").
#
#   fuzz/run.sh [ipc|markdown|pdf|jsx] [seconds] [further libFuzzer options…]   (all, 60 s each, by default)
#
# The builds and the corpora live in $TESK_BUILD/fuzz-clang (TESK_BUILD as for tools/build).
# Exit status 0 when the runs found nothing.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)

if [ "${1:-}" != "--in-root" ]; then
  exec "$src/tools/dev" bash fuzz/run.sh --in-root "$@"
fi
shift
targets="ipc markdown pdf jsx"
case "${1:-}" in ipc|markdown|pdf|jsx) targets=$1; shift ;; esac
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

# The import's own sources and the script pre-check, against the build root's Qt Core and
# QuickJS-NG (neither instrumented).
run_jsx() {
  local corpus="$out/corpus-jsx"
  mkdir -p "$corpus"
  clang++ -std=c++20 -O1 -g -fPIC -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -I "$src/desktop" -isystem /usr/include/x86_64-linux-gnu/qt6 -isystem /usr/include/x86_64-linux-gnu/qt6/QtCore \
    -isystem /usr/include/qjs \
    "$src/fuzz/jsx_analysis_fuzz.cpp" "$src"/desktop/jsx/Jsx*.cpp "$src/desktop/agent/ScriptPrecheck.cpp" \
    -lQt6Core -lqjs -lm -o "$out/tesk-fuzz-jsx"
  printf '%s\n' "win.add('statictext', undefined, '外扩距离(mm):');" "var e = win.add('edittext', undefined, '2.5');" \
    "var n = prompt('名称', 'x');" > "$corpus/dialog"
  printf '%s' "statictext 'a' add('edittext', u,   '1'  ) add('EditText',,)" > "$corpus/edges"
  printf '%s' '${doc.removeEmptyLayers()}`\'"'" > "$corpus/name"
  (cd "$out" && ./tesk-fuzz-jsx -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 "$@" "$corpus")
}

run_pdf() {
  local corpus="$out/corpus-pdf"
  mkdir -p "$corpus"
  clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -I "$src/hostbridge" "$src/fuzz/pdf_inspect_fuzz.cpp" "$src/hostbridge/geom/PdfInspector.cpp" \
    -o "$out/tesk-fuzz-pdf"
  # Small files with every key the scan looks for, and one each from Ghostscript and qpdf.
  printf '%s' '%PDF-1.7
1 0 obj << /Type /Page /MediaBox [0 0 595.276 841.89] /TrimBox [+1 2 3 4] /Rotate 90 >> endobj
2 0 obj << /Type /OCG /Name (Die \(cut\)) >> endobj
<< /BaseFont /ABCDEF+Noto#20Sans /CS [/Separation /PANTONE#20185#20C /DeviceCMYK 3 0 R] >> endobj
<< /Subtype /Image /Width 4 /Height 2 /ColorSpace [/ICCBased 5 0 R] /BitsPerComponent 8 /Length 3 >>
stream
abc
endstream
<< /Type /Pages /Count 12 >> /Encrypt AIPrivateData' > "$corpus/keys"
  printf '%%!PS\n/Times-Roman findfont 12 scalefont setfont 9 9 moveto (x) show showpage\n' > "$out/seed.ps"
  ps2pdf "$out/seed.ps" "$corpus/ps2pdf" 2>/dev/null || true
  [ -f "$corpus/ps2pdf" ] && qpdf --object-streams=generate "$corpus/ps2pdf" "$corpus/objstm" 2>/dev/null || true
  (cd "$out" && ./tesk-fuzz-pdf -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
    -dict=<(printf '"%s"\n' '<<' '>>' stream endstream endobj /Type /Page /Pages /Count /OCG /Name /BaseFont \
      /Separation /Subtype /Image /Width /Height /ColorSpace /BitsPerComponent /MediaBox /Rotate '%PDF-1.' '#20') \
    -print_final_stats=1 "$@" "$corpus")
}

for t in $targets; do
  echo "== fuzz $t"
  "run_$t" "$@"
done
