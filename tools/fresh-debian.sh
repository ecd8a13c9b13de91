#!/usr/bin/env bash
# Tries the README's commands on a fresh Debian bookworm machine: makes a minimal root with
# debootstrap (from the mirror this machine's apt sources name), clones the repository into it,
# and runs there, as root and with nothing else installed, the first command (tools/build.sh, then
# the decoder on examples/config.toml) and, with --tests, the second (tools/test.sh). Each command
# installs what it needs itself. The root is removed afterwards unless --keep is given.
#
#   tools/fresh-debian.sh [--tests] [--keep]
#
# Needs root (chroot in a mount namespace of its own), and installs debootstrap when missing.
set -euo pipefail
cd "$(dirname "$0")/.."

tests=false
keep=false
for arg in "$@"; do
  case "$arg" in
    --tests) tests=true ;;
    --keep) keep=true ;;
    *) echo "usage: tools/fresh-debian.sh [--tests] [--keep]" >&2; exit 2 ;;
  esac
done
if [ "$(id -u)" -ne 0 ]; then
  echo "fresh-debian: needs root (debootstrap, chroot)" >&2
  exit 1
fi
tools/install-packages.sh debootstrap git

# The first Debian mirror of this machine's apt sources.
mirror=$(sed -n 's/^URIs:[[:space:]]*\([^[:space:]]*\).*/\1/p' /etc/apt/sources.list.d/*.sources 2>/dev/null |
         grep -v security | head -n 1 || true)
if [ -z "$mirror" ] && [ -f /etc/apt/sources.list ]; then
  mirror=$(sed -n 's/^deb[[:space:]]\+\(\[[^]]*\][[:space:]]\+\)\?\([^[:space:]]*\).*/\2/p' /etc/apt/sources.list |
           grep -v security | head -n 1 || true)
fi
if [ -z "$mirror" ]; then
  echo "fresh-debian: no Debian mirror in this machine's apt sources" >&2
  exit 1
fi

root=$(mktemp -d "${TMPDIR:-/tmp}/fresh-debian.XXXXXX")
cleanup() {
  if $keep; then echo "fresh-debian: the root is kept in $root"; else rm -rf --one-file-system "$root"; fi
}
trap cleanup EXIT

echo "fresh-debian: debootstrap bookworm into $root"
start=$SECONDS
debootstrap --variant=minbase bookworm "$root" "$mirror" >"$root.log" 2>&1 ||
  { tail -20 "$root.log" >&2; rm -f "$root.log"; exit 1; }
rm -f "$root.log"
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
git clone -q --no-hardlinks "$PWD" "$root/root/velkor"
git -C "$root/root/velkor" checkout -q "$(git rev-parse HEAD)"
echo "fresh-debian: root made in $((SECONDS - start)) s; repository at $(git rev-parse --short HEAD)"

commands='tools/build.sh && build/release/harnwick-tester < examples/config.toml > /tmp/config.json'
commands+=' && head -c 300 /tmp/config.json && echo " ..."'
if $tests; then commands+=' && tools/test.sh'; fi

# In a mount namespace of its own, so /dev and /proc are mounted for the chroot alone.
unshare --mount --fork /bin/bash -c '
  set -e
  mount --rbind /dev "$1/dev"
  mount -t proc proc "$1/proc"
  exec chroot "$1" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 \
    CI="${CI:-}" /bin/bash -c "cd /root/velkor && $2"' bash "$root" "$commands"
echo "fresh-debian: the README's commands passed in a fresh Debian root ($((SECONDS - start)) s)"
