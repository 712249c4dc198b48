# Creating and updating the Debian 13 build root. Sourced after common.sh.

# apt on the host waits for another apt (a second tools run on a fresh machine, an unattended
# upgrade) to let its lock go, instead of failing at once. DPkg::Lock::Timeout covers only dpkg's
# lock, which install takes; update takes the package lists' lock, on which apt fails at once
# whatever the timeout, so two runs started together still collided there. An update that failed
# on that lock is run again for as long (its messages in English, to know the cause).
host_apt() {
  [ "${1:-}" = update ] || { apt-get -o DPkg::Lock::Timeout=900 "$@"; return; }
  local err rc until=$((SECONDS + 900))
  err=$(mktemp)
  while :; do
    rc=0
    LC_ALL=C apt-get "$@" 2>"$err" || rc=$?
    if [ "$rc" -ne 0 ] && [ "$SECONDS" -lt "$until" ] &&
      grep -q '^E: Could not get lock .*/lists/lock' "$err"; then
      sleep 2
      continue
    fi
    cat "$err" >&2
    rm -f "$err"
    return "$rc"
  done
}

ensure_host_tools() {
  command -v debootstrap >/dev/null && return
  log "安装 debootstrap"
  host_apt update -qq
  DEBIAN_FRONTEND=noninteractive host_apt install -y -qq debootstrap >/dev/null
}

root_apt() {
  in_root_raw sh -c "DEBIAN_FRONTEND=noninteractive apt-get $* 2>&1 | grep -v -e 'Can not write log' -e 'No init system' -e '^debconf:' || true; exit \${PIPESTATUS:-0}"
}

# A bare chroot runner for package work (no checkout mount needed).
in_root_raw() {
  unshare --mount --propagation private sh -c '
    R=$1; shift
    mount --rbind /dev "$R/dev"; mount -t proc proc "$R/proc"
    exec chroot "$R" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"' \
    sh "$TESK_ROOT" "$@"
}

install_packages_into_root() {
  local main sid
  main=$(packages_main); sid=$(packages_sid)
  log "安装构建根的软件包"
  in_root_raw sh -c "export DEBIAN_FRONTEND=noninteractive; set -e
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends $main
    apt-get install -y -qq --no-install-recommends -t sid $sid" 2>&1 \
    | grep -v -e 'Can not write log' -e 'No init system' -e '^debconf' -e '^Selecting previously' \
              -e '^Preparing to unpack' -e '^Unpacking ' -e '^Setting up ' -e '^Processing triggers' \
              -e '^(Reading database' || true
  in_root_raw sh -c "dpkg -s $(echo "$main" "$sid" | tr ' ' '\n' | sed 's/:.*//' | tr '\n' ' ') >/dev/null" \
    || die "构建根的软件包没有装全；请重新运行 tools/setup"
}

ensure_root() {
  [ "${TESK_NO_ROOT:-}" = 1 ] && return
  require_debian_host
  use_root || { ensure_host_packages; return; }
  require_root
  local stamp="$TESK_ROOT/.tesk-packages" want
  want=$(packages_hash)
  if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ]; then return; fi
  local t0=$SECONDS
  if [ ! -x "$TESK_ROOT/usr/bin/apt-get" ]; then
    ensure_host_tools
    local mirror; mirror=$(host_mirror)
    log "创建 Debian 13 构建根: $TESK_ROOT"
    rm -rf "$TESK_ROOT.partial"
    mkdir -p "$TESK_CACHE"
    debootstrap --variant=minbase trixie "$TESK_ROOT.partial" "$mirror" >/dev/null \
      || die "debootstrap 失败；检查网络与磁盘空间后重试"
    mv "$TESK_ROOT.partial" "$TESK_ROOT"
    cat > "$TESK_ROOT/etc/apt/sources.list.d/sid.list" <<SRC
deb $mirror sid main
SRC
    cat > "$TESK_ROOT/etc/apt/preferences.d/sid" <<'PIN'
Package: *
Pin: release n=sid
Pin-Priority: 100
PIN
    echo 'Acquire::Check-Valid-Until "false";' > "$TESK_ROOT/etc/apt/apt.conf.d/99tesk-valid-until"
  fi
  cp -L /etc/resolv.conf "$TESK_ROOT/etc/resolv.conf" 2>/dev/null || true
  install_packages_into_root
  echo "$want" > "$stamp"
  log "构建根就绪 ($((SECONDS - t0)) s)"
}

# On a host that is itself new enough the same list goes straight onto it.
ensure_host_packages() {
  local stamp="$TESK_CACHE/.host-packages" want
  want=$(packages_hash)
  [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ] && return
  require_root
  mkdir -p "$TESK_CACHE"
  export DEBIAN_FRONTEND=noninteractive
  host_apt update -qq
  # shellcheck disable=SC2046
  host_apt install -y -qq --no-install-recommends $(packages_main)
  if ! host_apt install -y -qq --no-install-recommends $(packages_sid); then
    die "主机缺少 libclipper2-dev / libqjs-dev；请启用 Debian unstable 源后重试"
  fi
  echo "$want" > "$stamp"
}

# A build tree made from another checkout (CI clones elsewhere) is made anew: every checkout is
# configured at the same fixed path inside the root, so the tree records which checkout it
# belongs to. The compiler cache makes the rebuild cheap.
claim_tree() {
  local mark="$1/.tesk-checkout"
  if [ -f "$1/CMakeCache.txt" ] && [ "$(cat "$mark" 2>/dev/null)" != "$TESK_SRC" ]; then
    log "构建目录来自另一份源码，重新配置: $1"
    rm -rf "$1"
  fi
  mkdir -p "$1"
  printf '%s' "$TESK_SRC" > "$mark"
}

# configure_and_build TREE [CMAKE_OPTION…] [-- TARGET…]: configures TREE once (with the
# options), then builds what changed: everything, or the targets named after "--".
configure_and_build() {
  local tree=$1; shift
  claim_tree "$tree"
  warn_low_disk "$tree"
  # Inside the root the tree is configured and built at its fixed path (see in_root).
  local fixed=$TESK_FIXED_BUILD${tree#"$TESK_BUILD"}
  in_root bash -c '
    set -e
    tree=$1; shift
    opts=()
    while [ $# -gt 0 ] && [ "$1" != -- ]; do opts+=("$1"); shift; done
    [ $# -gt 0 ] && shift
    targets=()
    for t in "$@"; do targets+=(--target "$t"); done
    # Configured again when the options change (a stamp keeps the last ones).
    want="${opts[*]}"
    if [ ! -f "$tree/build.ninja" ] || [ "$(cat "$tree/.tesk-options" 2>/dev/null)" != "$want" ]; then
      launcher=()
      command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
      cmake -S "$TESK_FIXED_SRC" -B "$tree" -G Ninja "${launcher[@]}" "${opts[@]}" >/dev/null
      printf "%s" "$want" > "$tree/.tesk-options"
    fi
    cmake --build "$tree" -j "$TESK_JOBS" "${targets[@]}"' configure-and-build "$fixed" "$@"
}

# A build that runs out of disk fails deep in a link with a message that is easy to miss, so say
# it up front. A full tree with its sanitizer and Windows siblings takes about 15 GB.
warn_low_disk() {
  local dir=$1 avail
  while [ ! -d "$dir" ]; do dir=$(dirname "$dir"); done
  avail=$(df -Pk "$dir" | awk 'NR == 2 { print int($4 / 1048576) }')
  if [ "${avail:-0}" -lt 8 ]; then
    log "警告: $dir 所在磁盘只剩 ${avail} GB，构建可能因空间不足而失败；请先删掉不用的构建目录"
  fi
}

# The Linux tree: build_tree [TARGET…]
build_tree() { configure_and_build "$TESK_BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -- "$@"; }

# The Windows tree, cross-built with mingw-w64 for running under Wine: the pipe library, the
# whole plug-in (QuickJS-NG and Clipper2 built from the shared third-party sources) and the
# syntax check of every Windows file that needs Qt.
build_windows_tree() {
  [ -d "$TESK_SHARED/third_party" ] ||
    die "找不到第三方源码 $TESK_SHARED/third_party（Windows 构建要用）；把 shared 文件夹放在源码旁边，或用 TESK_SHARED 指明它的位置"
  configure_and_build "$TESK_BUILD-win" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$TESK_SRC/cmake/mingw-w64.cmake" -DTESK_THIRD_PARTY_DIR="$TESK_SHARED/third_party" -- "$@"
}

# The sanitizer trees: build_sanitizer_tree asan|tsan [TARGET…]
build_sanitizer_tree() {
  local kind=$1; shift
  configure_and_build "$TESK_BUILD-$kind" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESK_SANITIZE="$kind" -- "$@"
}

# Lists (and fails on) every tracked C++ file that differs from .clang-format, formatted by the
# build root's clang-format. The file list comes from git on the host: inside the root a
# worktree's git folder is not reachable.
check_format() {
  local files
  mapfile -t files < <(cd "$TESK_SRC" && git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h' '*.hpp' |
    while IFS= read -r f; do [ -f "$f" ] && printf '%s\n' "$f"; done)
  [ ${#files[@]} -gt 0 ] || return 0
  in_root bash -c 'clang-format --dry-run --Werror "$@" 2>&1 | grep -o "^[^:]*:[0-9]*:[0-9]*: error" |
    cut -d: -f1 | sort -u | { ! grep .; }' check-format "${files[@]}" ||
    { log "上面列出的文件格式不符；运行 tools/format 后再提交"; return 1; }
  # One comment style: // (doc comments included), not ///.
  if (cd "$TESK_SRC" && grep -n -E '^\s*///' "${files[@]}"); then
    log "上面几行用了 /// 注释；本项目的注释一律用 //"
    return 1
  fi
}

# What the ThreadSanitizer tree builds and runs: the tests whose point is their threads (the
# pipe server and client, the host link's workers, the bridge's main-thread queue, and the
# plug-in's pipe server handing requests to Illustrator's main thread, unload included, and the
# local bleed worker handing its outcome back to the GUI thread). The worker's test of a full
# history is left out: its large canvases make Qt Gui split image conversions across Qt's own
# thread pool, inside the uninstrumented library, whose reports could only be hidden by
# suppressing Qt Gui as a whole.
TESK_TSAN_TARGETS=(tesk_ipc_tests tesk_bridge_queue_tests tesk_bridge_e2e_tests hostlink_connection_tests
  hostlink_eval_tests hostlink_poll_tests hostlink_stall_tests imagegen_worker_tests)
TESK_TSAN_TESTS='^(ipc\.|bridge\.queue\.|bridge\.e2e\.|HostLink|imagegen\.worker\.LocalBleedWorkerTest\.(AFinished|Unusable|AManagerDestroyed))'
