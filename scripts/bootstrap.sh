#!/usr/bin/env bash
# Sets up everything the build needs on a Debian 12 machine, and nothing twice:
#  1. the Debian packages the build, the tests and the plug-in checks use, installed only when missing;
#  2. JUCE 8, fetched as Debian's source package from the next release ("trixie") through a private
#     apt configuration under .deps/ (the machine's own package lists stay as they are), unpacked with
#     Debian's patches applied, and stamped so later runs skip it.
# Set VELTRANE_JUCE_DIR to a JUCE 8 checkout of your own to skip step 2.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
deps="$root/.deps"

say() { printf 'bootstrap: %s\n' "$*" >&2; }
die() { say "error: $*"; exit 1; }

# ---------------------------------------------------------------------------------------------
# 1. Debian packages
packages=(
    build-essential cmake pkg-config dpkg-dev
    libasound2-dev libjack-jackd2-dev libcurl4-openssl-dev
    libfreetype-dev libfontconfig1-dev
    libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libxcomposite-dev
    libjpeg-dev libpng-dev zlib1g-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth xdotool x11-utils imagemagick
    python3 ccache fonts-liberation2 fonts-dejavu-core
    lilv-utils lv2-dev sordi jalv
    jackd2 jack-capture sndfile-tools
    desktop-file-utils strace
    libsndfile1-dev libebur128-dev
)
if [ -n "${VELTRANE_EXTRA_PACKAGES:-}" ]; then
    # shellcheck disable=SC2206
    packages+=(${VELTRANE_EXTRA_PACKAGES})
fi

missing=()
for p in "${packages[@]}"; do
    status="$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)"
    [ "$status" = "installed" ] || missing+=("$p")
done

if [ "${#missing[@]}" -gt 0 ]; then
    say "installing missing Debian packages: ${missing[*]}"
    sudo_cmd=()
    if [ "$(id -u)" -ne 0 ]; then
        command -v sudo >/dev/null || die "not root and no sudo; install these packages yourself: ${missing[*]}"
        sudo_cmd=(sudo)
    fi
    # jackd2 asks whether to enable real-time scheduling for the audio group; answer "no" beforehand
    # (the tests run JACK without real-time priority). sudo drops the environment, so the
    # non-interactive front end is passed through env.
    echo "jackd2 jackd/tweak_rt_limits boolean false" | "${sudo_cmd[@]}" debconf-set-selections
    "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
    "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# ---------------------------------------------------------------------------------------------
# 2. JUCE 8
if [ -n "${VELTRANE_JUCE_DIR:-}" ]; then
    [ -f "$VELTRANE_JUCE_DIR/CMakeLists.txt" ] || die "VELTRANE_JUCE_DIR=$VELTRANE_JUCE_DIR holds no JUCE checkout"
    say "using JUCE from $VELTRANE_JUCE_DIR"
    exit 0
fi

juce_dir="$deps/juce"
stamp="$deps/juce.stamp"
if [ -f "$stamp" ] && [ -f "$juce_dir/CMakeLists.txt" ]; then
    exit 0
fi

# The mirror is read from the machine's own apt sources (one-line or deb822 format).
mirror=""
shopt -s nullglob
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    mirror="$(awk '$1 ~ /^deb(-src)?$/ {
                     for (i = 2; i <= NF; i++) if ($i !~ /^\[/ && $i !~ /\]$/ && $i ~ /:\/\//) {
                         if ($(i+1) !~ /-security$/ && $i !~ /security/) { print $i; exit } } }' "$f")"
    [ -n "$mirror" ] && break
done
if [ -z "$mirror" ]; then
    for f in /etc/apt/sources.list.d/*.sources; do
        mirror="$(awk 'BEGIN { RS = ""; IGNORECASE = 1 }
                       /(^|\n)Suites:[^\n]*bookworm([ \t\n]|$)/ && !/security/ {
                           if (match($0, /(^|\n)URIs:[ \t]*[^ \t\n]+/)) {
                               u = substr($0, RSTART, RLENGTH); sub(/^\n?URIs:[ \t]*/, "", u); print u; exit } }' "$f")"
        [ -n "$mirror" ] && break
    done
fi
shopt -u nullglob
if [ -z "$mirror" ] || ! printf '%s' "$mirror" | grep -qiE 'debian'; then
    die "could not find a Debian mirror in /etc/apt/sources*; fetch JUCE 8 yourself and build with
    VELTRANE_JUCE_DIR=/path/to/JUCE make ...   (or cmake -DVELTRANE_JUCE_DIR=/path/to/JUCE)"
fi

say "fetching JUCE 8 (Debian source package 'juce', suite trixie) from $mirror"
apt_dir="$deps/apt"
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/download"
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
printf 'deb-src [signed-by=%s] %s trixie main\n' "$keyring" "$mirror" > "$apt_dir/sources.list"
apt_opts=(
    -o "Dir::Etc::sourcelist=$apt_dir/sources.list"
    -o "Dir::Etc::sourceparts=/dev/null"
    -o "Dir::State::Lists=$apt_dir/lists"
    -o "Dir::Cache=$apt_dir/cache"
    -o "Debug::NoLocking=1"
    -o "APT::Sandbox::User=$(id -un)"
)
apt-get "${apt_opts[@]}" update -q >&2 || die "apt-get update of the private source list failed"
rm -rf "$apt_dir/download"/*
(cd "$apt_dir/download" && apt-get "${apt_opts[@]}" source --download-only juce >&2) \
    || die "apt-get source juce failed"
dsc="$(ls "$apt_dir/download"/juce_*.dsc | head -n 1)"
[ -f "$dsc" ] || die "no juce .dsc was downloaded"

rm -rf "$juce_dir"
dpkg-source -x "$dsc" "$juce_dir" >&2 || die "dpkg-source -x failed"

version="$(sed -n 's/^Version:[ \t]*//p' "$dsc" | head -n 1)"
case "$version" in
    8.*) ;;
    *) die "unpacked JUCE version is '$version', need 8.x" ;;
esac
[ -f "$juce_dir/CMakeLists.txt" ] || die "unpacked JUCE tree has no CMakeLists.txt"
printf '%s\n' "$version" > "$stamp"
say "JUCE $version ready in $juce_dir"
