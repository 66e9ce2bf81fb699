# Sourced by the package tests with their first four arguments: the build tree's package.env, the
# folder with the packages, the shipped plug-in formats ("folder|bundle|entry,points" joined by
# "::") and a scratch folder of the test's own.
set -euo pipefail
env_file=$1
dist=$2
plugins_spec=$3
work=$4
source "$env_file"
deb="$dist/$KELTO_DEB_FILE"
tarball="$dist/$KELTO_TARBALL_FILE"
scripts="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../scripts" && pwd)"
if [ ! -f "$deb" ] || [ ! -f "$tarball" ]; then
    echo "no packages in $dist: the test command runs bash scripts/package.sh before the tests"
    exit 1
fi
mapfile -t plugins < <(printf '%s\n' "${plugins_spec//::/$'\n'}")
mkdir -p "$work"

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
finish() {
    if ((failures)); then
        echo "$failures check(s) failed"
        exit 1
    fi
    echo "all checks passed"
}

# Files of a .deb, one absolute path a line, sorted (names may hold spaces).
deb_files() {
    dpkg-deb -c "$1" | awk '$1 !~ /^d/' | sed -E 's/^([^ ]+ +){5}\.//' | sort
}

is_elf() { [ "$(head -c 4 "$1" | od -An -tx1 | tr -d ' \n')" = 7f454c46 ]; }
