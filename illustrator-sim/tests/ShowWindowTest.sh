#!/usr/bin/env bash
# tesk-illustrator-sim --show on a private X display: the window appears with its title and shows
# the document (a red square filling the artboard is red in the window's middle). Without a
# display the program refuses --show with a message and exit code 2.
set -u
sim=$1
dir=$(mktemp -d)
trap 'kill $sim_pid $x_pid 2>/dev/null; wait 2>/dev/null; rm -rf "$dir"' EXIT
sim_pid=0 x_pid=0
cat >"$dir/doc.json" <<'DOC'
{"artboards": [{"name": "A", "rect": [0, 100, 100, 0]}],
 "layers": [{"title": "L", "art": [{"type": "path", "rect": [0, 100, 100, 0], "fill": {"rgb": [1, 0, 0]}}]}]}
DOC
out=$(env -u DISPLAY "$sim" --no-plugin --document "$dir/doc.json" --show --quiet 2>&1); rc=$?
[ $rc -eq 2 ] || { echo "without a display: exit $rc, expected 2 ($out)"; exit 1; }
echo "$out" | grep -q "X 显示" || { echo "no message without a display: $out"; exit 1; }

command -v Xvfb >/dev/null || { echo "no Xvfb: skipped"; exit 0; }
display=""
for n in $(seq 160 220); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=$n; break; fi
done
[ -n "$display" ] || { echo "no free display"; exit 1; }
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >"$dir/xvfb.log" 2>&1 & x_pid=$!
for i in $(seq 100); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.05; done
export DISPLAY=":$display"
"$sim" --no-plugin --document "$dir/doc.json" --show --quiet >"$dir/sim.log" 2>&1 & sim_pid=$!
for i in $(seq 200); do grep -q "ready" "$dir/sim.log" && break; sleep 0.05; done
grep -q "ready" "$dir/sim.log" || { echo "not ready: $(cat "$dir/sim.log")"; exit 1; }
win=""
for i in $(seq 100); do
  win=$(xwininfo -root -tree 2>/dev/null | grep "TESK" | awk '{print $1}' | head -1)
  [ -n "$win" ] && break; sleep 0.05
done
[ -n "$win" ] || { echo "no window"; xwininfo -root -tree; exit 1; }
# The window's middle shows the square (drawn once the window is mapped).
for i in $(seq 100); do
  pixel=$(import -window "$win" -crop 1x1+480+360 txt:- 2>/dev/null | tail -1)
  echo "$pixel" | grep -qiE "#FF0000([^0-9A-F]|$)|#FFFF00000000" && { echo "ok"; exit 0; }
  sleep 0.05
done
echo "the window does not show the document: $pixel"; exit 1
