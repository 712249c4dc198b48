# Shared by the tools/ scripts: where the build root and the build tree live, and how to run
# a command inside the root. Sourced, never run.
set -euo pipefail

TESK_SRC=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
TESK_CACHE=${TESK_CACHE:-/var/cache/tesk}
TESK_ROOT=${TESK_ROOT:-$TESK_CACHE/root-trixie}
TESK_BUILD=${TESK_BUILD:-$TESK_CACHE/build}
TESK_PACKAGES=$TESK_SRC/tools/packages.txt

log() { printf '[tools] %s\n' "$*" >&2; }
die() { printf '[tools] 错误: %s\n' "$*" >&2; exit 1; }

# True when the host itself is new enough to build without a root (Debian 13 or later).
host_is_new_enough() {
  [ -r /etc/os-release ] || return 1
  . /etc/os-release
  [ "${ID:-}" = debian ] && [ "${VERSION_ID%%.*}" -ge 13 ] 2>/dev/null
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

# Runs "$@" inside the build root with the checkout and the build tree at their host paths.
# The mounts live in a private namespace and vanish when the command ends.
in_root() {
  if ! use_root; then (cd "$TESK_SRC" && "$@"); return; fi
  mkdir -p "$TESK_BUILD" "$TESK_BUILD-win" "$TESK_ROOT$TESK_SRC" "$TESK_ROOT$TESK_BUILD" "$TESK_ROOT/run/tesk"
  local q; q=$(printf '%q ' "$@")
  unshare --mount --propagation private sh -c '
    set -e
    R=$1; S=$2; B=$3; shift 3
    mount --rbind /dev "$R/dev"
    mount -t proc proc "$R/proc"
    mount --rbind /sys "$R/sys" 2>/dev/null || true
    mount --bind "$S" "$R$S"
    mount --bind "$B" "$R$B"
    [ -d "$B-win" ] && mkdir -p "$R$B-win" && mount --bind "$B-win" "$R$B-win"
    exec chroot "$R" /usr/bin/env -i \
      PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
      HOME=/root LANG=C.UTF-8 LC_ALL=C.UTF-8 TERM="${TERM:-dumb}" CI="${CI:-}" \
      XDG_RUNTIME_DIR=/run/tesk TESK_BUILD="$B" TESK_SRC="$S" \
      TESK_JOBS="${TESK_JOBS:-}" QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" \
      CTEST_OUTPUT_ON_FAILURE=1 GTEST_COLOR=no \
      bash -c "cd \"$S\" && exec $0" ' "$q" "$TESK_ROOT" "$TESK_SRC" "$TESK_BUILD"
}
