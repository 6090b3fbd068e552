#!/usr/bin/env bash
# The Debian package, made by CPack from the build into a temporary folder and
# unpacked there (nothing is installed on the machine): it is named for the
# project's version, holds the install's files under /usr (the programs
# stripped), its desktop entry names /usr/bin/wendle-finance, it depends on
# the libraries the programs link and on the time-zone database, its
# changelog's newest entry is its version, its copyright names the packages
# the page is built with, and Debian's checks (lintian) find no error and no
# warning in it.
#   debian_package.sh <build folder> <version>
set -euo pipefail
source "$(dirname "$0")/common.sh"
build=$1
version=$2
T=$(mktemp -d)
at_exit "rm -rf '$T'"

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$T/out" >"$T/cpack.log" 2>&1 || { cat "$T/cpack.log"; fail "cpack failed"; }
deb=$T/out/wendle-finance_${version}_$(dpkg --print-architecture).deb
[[ -f $deb ]] || fail "no $(basename "$deb"): $(ls "$T/out")"
dpkg-deb -x "$deb" "$T/root"
check_installed "$T/root/usr"
exec_line=$(grep '^Exec=' "$T/root/usr/share/applications/com.wendle.terminal.desktop")
[[ $exec_line == Exec=/usr/bin/wendle-finance ]] || fail "the entry names another program: $exec_line"
[[ -z $(files_under "$T/root" | grep -v '^usr/') ]] || fail "files outside /usr: $(files_under "$T/root" | grep -v '^usr/')"

[[ $(dpkg-deb -f "$deb" Package) == wendle-finance ]] || fail "the package is not named wendle-finance"
[[ $(dpkg-deb -f "$deb" Version) == "$version" ]] || fail "the package's version is not $version"
[[ $(dpkg-deb -f "$deb" Maintainer) =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "no maintainer contact: $(dpkg-deb -f "$deb" Maintainer)"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for want in tzdata libgtk-3-0 libwebkit2gtk-4.1-0 libsqlite3-0 libcurl4 libc6; do
  [[ ", $depends," =~ ,\ $want[\ ,] ]] || fail "the package does not depend on $want"
done
newest=$(zcat "$T/root/usr/share/doc/wendle-finance/changelog.gz" | dpkg-parsechangelog -l - -S Version)
[[ $newest == "$version" ]] ||
  fail "the changelog's newest entry is $newest, not $version (apps/desktop/packaging/changelog)"

# Each package that the page is built with is named in the copyright, with its licence.
copyright=$T/root/usr/share/doc/wendle-finance/copyright
page=$(dirname "$0")/../../apps/desktop/package.json
for dep in $(node -p "Object.keys(require('$(realpath "$page")').dependencies).join(' ')"); do
  grep -qF -e "node_modules/$dep/*" -e "node_modules/${dep%%/*}/*" "$copyright" ||
    fail "the copyright does not name $dep, which the page is built with (apps/desktop/packaging/copyright)"
done

lintian --tag-display-limit 0 --fail-on none "$deb" >"$T/lintian.log" 2>&1 || fail "lintian did not run: $(cat "$T/lintian.log")"
found=$(grep -E '^[EW]: ' "$T/lintian.log" || true)
[[ -z $found ]] || fail "lintian found: $found"
echo "1 passed, 0 failed"
