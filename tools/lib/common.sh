# Shared by the tools/ scripts: where the build root and the build trees live, and how to run
# a command inside the root. Sourced, never run.
set -euo pipefail

TESK_SRC=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
TESK_CACHE=${TESK_CACHE:-/var/cache/tesk}
TESK_ROOT=${TESK_ROOT:-$TESK_CACHE/root-trixie}
TESK_BUILD=${TESK_BUILD:-$TESK_CACHE/build}
TESK_JOBS=${TESK_JOBS:-$(nproc)}
# The folder beside the checkout that holds the third-party sources of the Windows build.
TESK_SHARED=${TESK_SHARED:-$TESK_SRC/../shared}
[ -d "$TESK_SHARED" ] && TESK_SHARED=$(cd "$TESK_SHARED" && pwd)
TESK_PACKAGES=$TESK_SRC/tools/packages.txt
# Every command the tools start, inside the root or not, sees the same settings.
export TESK_SRC TESK_CACHE TESK_ROOT TESK_BUILD TESK_JOBS TESK_SHARED

# The build trees beside the main one: Windows, and the two sanitizer configurations.
TESK_TREE_SUFFIXES=(-win -asan -tsan)
# Inside the build root every checkout is also seen at one fixed path, and every main build
# tree (and its siblings) at another: builds are configured there, so the compiler cache
# (kept under TESK_CACHE) serves a fresh clone or a second worktree as it serves this one.
TESK_FIXED_SRC=/tesk/src
TESK_FIXED_BUILD=/tesk/build
TESK_CCACHE=${TESK_CCACHE:-$TESK_CACHE/ccache}
export TESK_CCACHE TESK_FIXED_SRC TESK_FIXED_BUILD

log() { printf '[tools] %s\n' "$*" >&2; }
die() { printf '[tools] 错误: %s\n' "$*" >&2; exit 1; }

# The host's /etc/os-release field $1, read in a subshell so its names stay out of ours.
os_release() { (. /etc/os-release 2>/dev/null && eval "printf '%s' \"\${$1:-}\""); }

# The tools make a Debian build root with debootstrap and apt, or install into a Debian host:
# other systems are refused before anything is changed.
require_debian_host() {
  [ "$(os_release ID)" = debian ] && return
  die "只支持 Debian 主机（Debian 12 或更新）；这台主机是 $(os_release PRETTY_NAME || true)。请在 Debian 上运行，或用 TESK_NO_ROOT=1 在已装好全部依赖的系统上直接构建"
}

# Making and entering the build root (debootstrap, unshare, chroot) and installing packages
# need root.
require_root() {
  [ "$(id -u)" -eq 0 ] && return
  die "需要 root 权限（构建根要用 debootstrap、unshare 与 chroot，软件包要用 apt 安装）：请以 root 身份或用 sudo 运行 $(basename "$0")"
}

# True when the host itself is new enough to build without a root (Debian 13 or later).
host_is_new_enough() {
  [ "$(os_release ID)" = debian ] || return 1
  local v; v=$(os_release VERSION_ID)
  [ "${v%%.*}" -ge 13 ] 2>/dev/null
}

use_root() { [ "${TESK_NO_ROOT:-}" != 1 ] && ! host_is_new_enough; }

# The first Debian archive address of the host's own apt configuration.
host_mirror() {
  local m=""
  if compgen -G '/etc/apt/sources.list.d/*.sources' >/dev/null; then
    m=$(awk '/^URIs:/ {for (i = 2; i <= NF; i++) if ($i !~ /security/) {print $i; exit}}' \
        /etc/apt/sources.list.d/*.sources | head -n1)
  fi
  if [ -z "$m" ] && [ -r /etc/apt/sources.list ]; then
    m=$(awk '$1 == "deb" && $0 !~ /security/ {for (i = 2; i <= NF; i++) if ($i ~ /^[a-z]+:\/\//) {print $i; exit}}' \
        /etc/apt/sources.list | head -n1)
  fi
  [ -n "$m" ] || die "在主机的 apt 配置中找不到 Debian 镜像地址"
  printf '%s\n' "$m"
}

packages_main() { grep -v '^\s*#' "$TESK_PACKAGES" | grep -v '^\s*$' | grep -v '^sid:' | tr '\n' ' '; }
packages_sid() { grep '^sid:' "$TESK_PACKAGES" | sed 's/^sid://' | tr '\n' ' '; }
packages_hash() { sha256sum "$TESK_PACKAGES" | cut -c1-16; }

# Runs "$@" inside the build root with the checkout, the build trees and (read-only) the shared
# third-party folder at their host paths. The mounts live in a private namespace and vanish
# when the command ends. Without a root the command runs on the host with the same settings.
in_root() {
  if ! use_root; then
    (cd "$TESK_SRC" && export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" CTEST_OUTPUT_ON_FAILURE=1 \
      GTEST_COLOR=no && exec "$@")
    return
  fi
  require_root
  local trees=("$TESK_BUILD") s
  for s in "${TESK_TREE_SUFFIXES[@]}"; do trees+=("$TESK_BUILD$s"); done
  mkdir -p "${trees[@]}" "$TESK_ROOT$TESK_SRC" "$TESK_ROOT/run/tesk"
  for s in "${trees[@]}"; do mkdir -p "$TESK_ROOT$s"; done
  local shared=""
  if [ -d "$TESK_SHARED" ]; then shared=$TESK_SHARED; mkdir -p "$TESK_ROOT$shared"; fi
  mkdir -p "$TESK_CCACHE" "$TESK_ROOT$TESK_FIXED_SRC" "$TESK_ROOT$TESK_CCACHE"
  for s in "" "${TESK_TREE_SUFFIXES[@]}"; do mkdir -p "$TESK_ROOT$TESK_FIXED_BUILD$s"; done
  # Every TESK_* variable of the caller reaches the command (tools/run's TESK_DATA_DIR,
  # TESK_PIPE_NAME, TESK_CLOUD_BASE_URL, …); the root's own settings below win over them.
  local passed=() v
  while IFS= read -r v; do passed+=("$v=${!v}"); done < <(compgen -e | grep '^TESK_' || true)
  local q; q=$(printf '%q ' "$@")
  unshare --mount --propagation private sh -c '
    set -e
    R=$1; S=$2; SH=$3; FS=$4; FB=$5; CC=$6; NP=$7; shift 7
    mount --rbind /dev "$R/dev"
    mount -t proc proc "$R/proc"
    mount --rbind /sys "$R/sys" 2>/dev/null || true
    mount --bind "$S" "$R$S"
    mount --bind "$S" "$R$FS"
    mount --bind "$CC" "$R$CC"
    # The main tree and its siblings: at their host paths, and at the fixed paths builds use.
    main=$1
    i=0
    while [ $i -lt "$NP" ]; do
      t=$1; shift; i=$((i + 1))
      mount --bind "$t" "$R$t"
      mount --bind "$t" "$R$FB${t#"$main"}"
    done
    if [ -n "$SH" ]; then mount --bind "$SH" "$R$SH"; mount -o remount,bind,ro "$R$SH"; fi
    exec chroot "$R" /usr/bin/env -i \
      PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
      HOME=/root LANG=C.UTF-8 LC_ALL=C.UTF-8 TERM="${TERM:-dumb}" CI="${CI:-}" \
      "$@" \
      XDG_RUNTIME_DIR=/run/tesk TESK_BUILD="$TESK_BUILD" TESK_SRC="$S" TESK_SHARED="$SH" \
      TESK_JOBS="$TESK_JOBS" QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" \
      CCACHE_DIR="$CC" CCACHE_SLOPPINESS=include_file_mtime,include_file_ctime,time_macros,pch_defines \
      CCACHE_MAXSIZE=25G CCACHE_NOHASHDIR=1 \
      CTEST_OUTPUT_ON_FAILURE=1 GTEST_COLOR=no \
      bash -c "cd \"$S\" && exec $0" ' "$q" "$TESK_ROOT" "$TESK_SRC" "$shared" "$TESK_FIXED_SRC" \
      "$TESK_FIXED_BUILD" "$TESK_CCACHE" "${#trees[@]}" "${trees[@]}" "${passed[@]}"
}
