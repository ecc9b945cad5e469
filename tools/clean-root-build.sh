#!/usr/bin/env bash
# Builds the package the way Debian's builders do and installs it where nothing else is.
#
#  1. A minimal Debian 12 root (debootstrap --variant=minbase) from the mirror that apt's
#     sources name; made once and kept in the work folder as a pristine copy (--fresh: again).
#  2. A copy of it with build-essential and the package's Build-Depends alone, in which an
#     unprivileged user runs a plain `dpkg-buildpackage -b -us -uc` (its tests included), twice,
#     from two different folders: the two packages must be the same bit for bit.
#  3. Another fresh copy, in which `apt-get install ./tovivpn_*.deb` installs the package;
#     there `tovivpn --version` answers, a start on the offscreen platform stays up, answers
#     `tovivpn --status` (no daemon there: exit 4) and quits on `tovivpn --quit`.
#
# Needs root (chroot and mounts) and the Debian mirror; takes some 15-25 minutes on two cores,
# so it is a command of its own rather than part of the test command.
# Usage: tools/clean-root-build.sh [--fresh] [work folder, default build/clean-root]
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
fresh=false
if [ "${1:-}" = --fresh ]; then
    fresh=true
    shift
fi
work=${1:-$top/build/clean-root}
[ "$(id -u)" -eq 0 ] || { echo "clean-root-build.sh: needs root (chroot)" >&2; exit 2; }
mkdir -p "$work"
work=$(cd "$work" && pwd)
log=$work/clean-root.log
: >"$log"
step() { printf '%(%T)T == %s\n' -1 "$*" | tee -a "$log"; }
inside() { # root, command...: run in the root with a plain environment
    local root=$1
    shift
    env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
        DEBIAN_FRONTEND=noninteractive chroot "$root" "$@"
}
mounted=()
mount_system() { # root
    mount -t proc proc "$1/proc"
    mounted+=("$1/proc")
    # POSIX shared memory, as Debian's build chroots have it (faketime's semaphores live there).
    mount -t tmpfs -o mode=1777,nosuid,nodev shm "$1/dev/shm"
    mounted+=("$1/dev/shm")
}
cleanup() {
    local point
    for point in "${mounted[@]}"; do umount -l "$point" 2>/dev/null || true; done
}
trap cleanup EXIT
started=$SECONDS

if ! command -v debootstrap >/dev/null; then
    apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends debootstrap >>"$log"
fi
# The mirror apt already uses for bookworm.
mirror=$(apt-get indextargets --format '$(SITE) $(RELEASE)' | awk '$2 == "bookworm" {print $1; exit}')
[ -n "$mirror" ] || { echo "no bookworm mirror in apt's sources" >&2; exit 1; }

base=$work/base
if $fresh || [ ! -f "$base/.complete" ]; then
    step "debootstrap --variant=minbase bookworm from $mirror"
    rm -rf "$base"
    debootstrap --variant=minbase bookworm "$base" "$mirror" >>"$log" 2>&1
    touch "$base/.complete"
fi
fresh_root() { # name: a new copy of the pristine root in $root, with name resolution for apt
    root=$work/$1
    umount -l "$root/proc" 2>/dev/null || true # left by an interrupted run
    rm -rf "$root"
    cp -a "$base" "$root"
    rm -f "$root/.complete"
    cp /etc/resolv.conf "$root/etc/resolv.conf"
    mount_system "$root"
}

step "build root: build-essential and the Build-Depends"
fresh_root build-root
build_root=$root
inside "$build_root" apt-get update -q >>"$log" 2>&1
inside "$build_root" apt-get install -y -q --no-install-recommends build-essential >>"$log" 2>&1
inside "$build_root" useradd --create-home builder
for copy in a b; do
    mkdir -p "$build_root/home/builder/$copy/tovivpn"
    tar -C "$top" --exclude=./.git --exclude='./build*' --exclude='./obj-*' \
        --exclude=./debian/tovivpn --exclude=./debian/.debhelper -cf - . |
        tar -C "$build_root/home/builder/$copy/tovivpn" -xf -
done
inside "$build_root" chown -R builder:builder /home/builder
inside "$build_root" apt-get build-dep -y -q -o APT::Install-Recommends=false \
    /home/builder/a/tovivpn >>"$log" 2>&1
inside "$build_root" dpkg-query -W -f '${Package}\n' | wc -l | sed 's/^/packages in the build root: /' |
    tee -a "$log"

for copy in a b; do
    step "dpkg-buildpackage -b -us -uc in /home/builder/$copy/tovivpn"
    build_started=$SECONDS
    if ! inside "$build_root" setpriv --reuid=builder --regid=builder --init-groups \
        env HOME=/home/builder sh -c "cd /home/builder/$copy/tovivpn && dpkg-buildpackage -b -us -uc" \
        >"$work/build-$copy.log" 2>&1; then
        tail -40 "$work/build-$copy.log"
        echo "FAIL: the package does not build in a clean root (log: $work/build-$copy.log)"
        exit 1
    fi
    echo "build $copy: $((SECONDS - build_started)) s" | tee -a "$log"
    grep -E '^ *[0-9]+/[0-9]+ Test|tests passed' "$work/build-$copy.log" | tee -a "$log" || true
done
deb_a=$(ls "$build_root"/home/builder/a/tovivpn_*.deb)
deb_b=$(ls "$build_root"/home/builder/b/tovivpn_*.deb)
cp "$deb_a" "$work/"
deb=$work/$(basename "$deb_a")
step "reproducible: two builds from two folders"
sha256sum "$deb_a" "$deb_b" | sed "s|$build_root||" | tee -a "$log"
if ! cmp -s "$deb_a" "$deb_b"; then
    echo "FAIL: the two packages differ" | tee -a "$log"
    exit 1
fi
echo "the same bit for bit" | tee -a "$log"

step "install root: apt-get install of the package"
fresh_root install-root
install_root=$root
inside "$install_root" apt-get update -q >>"$log" 2>&1
cp "$deb" "$install_root/tmp/"
inside "$install_root" apt-get install -y -q "/tmp/$(basename "$deb")" >>"$log" 2>&1
inside "$install_root" dpkg-query -W -f '${Package}\n' | wc -l |
    sed 's/^/packages in the install root: /' | tee -a "$log"
version=$(inside "$install_root" tovivpn --version)
echo "tovivpn --version: $version" | tee -a "$log"
[ "$version" = "tovivpn $(dpkg-deb -f "$deb" Version)" ] || { echo "FAIL: version"; exit 1; }

step "install root: a start that stays up"
inside "$install_root" install -d -m 0700 /run/user/0
program_env=(XDG_RUNTIME_DIR=/run/user/0 QT_QPA_PLATFORM=offscreen)
inside "$install_root" env "${program_env[@]}" tovivpn --minimized \
    </dev/null >"$work/program.log" 2>&1 &
program_pid=$!
sleep 8
if ! kill -0 "$program_pid" 2>/dev/null; then
    cat "$work/program.log"
    echo "FAIL: the installed program did not stay up" | tee -a "$log"
    exit 1
fi
set +e
status=$(inside "$install_root" env "${program_env[@]}" tovivpn --status 2>&1)
status_exit=$?
set -e
echo "tovivpn --status (exit $status_exit): $status" | tee -a "$log"
inside "$install_root" env "${program_env[@]}" tovivpn --quit
wait "$program_pid" || { echo "FAIL: the program's exit status"; exit 1; }
[ "$status_exit" -eq 4 ] || { echo "FAIL: --status without a daemon should exit 4"; exit 1; }
echo "the program ran, answered and quit" | tee -a "$log"
echo "all done in $((SECONDS - started)) s; package: $deb" | tee -a "$log"
