#!/usr/bin/env bash
# Builds what a user downloads into dist/, each file named with the version
# that CMakeLists.txt states, and prints their sizes and SHA-256 sums:
#
#   dist/mirelda_VERSION_amd64.deb         the Debian package (CPack, from a
#                                          build of its own in build-release/)
#   dist/mirelda-VERSION-windows-x64.zip   mirelda.exe (static, stripped) and
#                                          README.txt (scripts/build_windows.sh)
#   dist/mirelda-VERSION-web.tar.gz        the folder mirelda-VERSION-web/: the
#                                          page's four files and README.txt
#                                          (scripts/build_web.sh)
#   dist/SHA256SUMS                        the three files' sums
#
#   scripts/release.sh [--no-install]
#
#   --no-install   install nothing: a missing package ends the script with
#                  its name
#
# Each file is written under a temporary name and takes its own only when
# whole. Their tests: ctest -L release in build/.
set -uo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/scripts/lib/cross_build.sh"
readInstallOption "$@"
noInstall=()
((install)) || noInstall=(--no-install)

# The Debian package's build needs dpkg-shlibdeps and dpkg-buildflags
# (dpkg-dev) besides what the show's build needs, which setup.sh installs.
commands=(cmake ninja c++ dpkg-shlibdeps dpkg-buildflags gzip sha256sum)
declare -A packagesOf=(
    [cmake]="cmake"
    [ninja]="ninja-build"
    [c++]="build-essential"
    [dpkg-shlibdeps]="dpkg-dev"
    [dpkg-buildflags]="dpkg-dev"
    [gzip]="gzip"
    [sha256sum]="coreutils"
)
if ((install)); then
    "$root/scripts/setup.sh" --show || fail "installing the show's packages failed (scripts/setup.sh --show)"
fi
installMissingCommands

cd "$root" || fail "cannot enter $root"
readBuildJobs
release="$root/build-release"
dist="$root/dist"
staging=$(mktemp -d "${TMPDIR:-/tmp}/mirelda-release-XXXXXX") || fail "cannot make a scratch folder"
trap 'rm -rf "$staging"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
mkdir -p "$dist" || fail "cannot make $dist"

# The archives' time stamps: the commit's time, so that the same commit
# gives the same archives.
epoch=$(git -C "$root" log -1 --format=%ct 2>/dev/null) || epoch=$(date +%s)

# Moves the finished $1 to dist/$2.
publish() {
    mv -f "$1" "$dist/$2" || fail "cannot write $dist/$2"
}

# 1. The Debian package, built with Debian's hardening flags (dpkg-buildflags).
echo "release: the Linux build ($release)"
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
cmake -S . -B "$release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMIRELDA_TESTS=OFF -DMIRELDA_BENCHMARKS=OFF \
    -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >/dev/null ||
    fail "configuring the Linux build failed (cmake, above)"
ninja -C "$release" "${jobs[@]}" || fail "the Linux build failed (ninja, above)"
version=$(<"$release/version.txt") || fail "the build wrote no version.txt"
[[ $version =~ ^[0-9]+(\.[0-9]+)*$ ]] || fail "build-release/version.txt: \"$version\" is no version"
echo "release: $("$release/mirelda" --version)"
case $("$release/mirelda" --version) in
*"with local changes"*) echo "release: the tree differs from its commit: the packages say so in --version" >&2 ;;
*"(git "*) ;;
*) echo "release: not built from a Git checkout: --version names no revision" >&2 ;;
esac
(cd "$release" && cpack -G DEB -B "$staging/cpack" >/dev/null) || fail "making the Debian package failed (cpack)"
deb="mirelda_${version}_amd64.deb"
[[ -f $staging/cpack/$deb ]] || fail "cpack made no $deb"
publish "$staging/cpack/$deb" "$deb"

# The builds of the other systems must state the same version.
checkVersion() {
    local stated
    stated=$(<"$1/version.txt") || fail "$1/version.txt is missing"
    [[ $stated == "$version" ]] || fail "$1 is version $stated, the Linux build $version"
}

# 2. The Windows zip: the executable without its symbols, and how to start it
# with its options (what --help prints; the text is the same on every
# system), with Windows' line ends.
"$root/scripts/build_windows.sh" "${noInstall[@]}" || fail "the Windows build failed (above)"
checkVersion "$root/build-windows"
mkdir -p "$staging/windows" || fail "cannot make a scratch folder"
x86_64-w64-mingw32-strip -o "$staging/windows/mirelda.exe" "$root/build-windows/mirelda.exe" ||
    fail "stripping mirelda.exe failed"
{ sed "s/@VERSION@/$version/" packaging/windows-readme.txt && "$release/mirelda" --help; } |
    sed 's/$/\r/' >"$staging/windows/README.txt" || fail "writing README.txt failed"
zip="mirelda-$version-windows-x64.zip"
(cd "$staging/windows" && cmake -E tar cf "../$zip" --format=zip \
    --mtime="$(date -u -d "@$epoch" '+%Y-%m-%d %H:%M:%S UTC')" mirelda.exe README.txt) ||
    fail "making $zip failed"
publish "$staging/$zip" "$zip"

# 3. The web folder.
"$root/scripts/build_web.sh" "${noInstall[@]}" || fail "the browser build failed (above)"
checkVersion "$root/build-web"
folder="mirelda-$version-web"
mkdir -p "$staging/$folder" || fail "cannot make a scratch folder"
for file in index.html page.js mirelda.js mirelda.wasm; do
    cp "$root/build-web/$file" "$staging/$folder/" || fail "build-web/$file is missing"
done
sed "s/@VERSION@/$version/" packaging/web-readme.txt >"$staging/$folder/README.txt" || fail "writing README.txt failed"
# Plain files to serve: emscripten marks the .wasm executable.
chmod 644 "$staging/$folder"/* || fail "cannot set the web files' modes"
tarball="$folder.tar.gz"
tar -C "$staging" --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$epoch" -cf - "$folder" |
    gzip -9n >"$staging/$tarball" || fail "making $tarball failed"
publish "$staging/$tarball" "$tarball"

# The sums, and what was made.
(cd "$dist" && sha256sum "$deb" "$zip" "$tarball" >"$staging/SHA256SUMS") || fail "summing the files failed"
publish "$staging/SHA256SUMS" SHA256SUMS
echo
echo "release: version $version in dist/"
while read -r sum name; do
    bytes=$(stat -c %s "$dist/$name")
    printf '  %-36s %10s bytes (%s)  sha256 %s\n' "$name" "$bytes" \
        "$(awk -v b="$bytes" 'BEGIN { printf "%.1f MB", b / 1048576 }')" "$sum"
done <"$dist/SHA256SUMS"
installed=$(dpkg-deb -f "$dist/$deb" Installed-Size)
echo "  $deb installs $installed KiB; it depends on: $(dpkg-deb -f "$dist/$deb" Depends)"
