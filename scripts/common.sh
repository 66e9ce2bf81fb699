# Sourced by the other scripts: where the trees are, and the two steps every command starts with.
# Changes nothing on the machine by itself.

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${KELTO_BUILD_DIR:-$root/build}"
jobs=$(nproc)
# Lets ccache reuse objects across checkouts of the project.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
# Every build is dated by the last commit: the compiler takes __DATE__ and __TIME__ (which JUCE
# compiles in) from it, the packages their files' times, so a commit builds to the same bytes.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct 2>/dev/null || true)
    [ -n "$SOURCE_DATE_EPOCH" ] && export SOURCE_DATE_EPOCH || unset SOURCE_DATE_EPOCH
fi

# Installs missing packages and fetches the framework and the SDK (scripts/fetch-deps.sh), once
# per command: exports KELTO_JUCE_DIR, KELTO_VST3_SDK_DIR and KELTO_VALIDATOR.
kelto_fetch_deps() {
    local key value
    while IFS='=' read -r key value; do
        case "$key" in
            KELTO_JUCE_DIR | KELTO_VST3_SDK_DIR | KELTO_VALIDATOR) export "$key=$value" ;;
        esac
    done < <(bash "$root/scripts/fetch-deps.sh")
    [ -n "${KELTO_JUCE_DIR:-}" ] || { echo "fetching the dependencies failed" >&2; return 1; }
}

# Configures a build tree against the fetched sources: kelto_configure TREE [cmake options...]
kelto_configure() {
    local tree=$1
    shift
    cmake -S "$root" -B "$tree" \
        -DKELTO_JUCE_DIR="$KELTO_JUCE_DIR" \
        -DKELTO_VST3_SDK_DIR="$KELTO_VST3_SDK_DIR" \
        "$@" ${KELTO_CMAKE_ARGS:-}
}

# Prints the Debian mirror of the machine's own apt configuration (never changed by us).
kelto_debian_mirror() {
    local f mirror=""
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        mirror=$(awk '/^URIs:/ { for (i = 2; i <= NF; i++) if ($i !~ /security/) { print $i; exit } }' "$f")
        [ -n "$mirror" ] && break
    done
    if [ -z "$mirror" ] && [ -f /etc/apt/sources.list ]; then
        mirror=$(awk '$1 == "deb" { for (i = 2; i <= NF; i++) if ($i ~ /^[a-z]+:\/\//) { if ($i !~ /security/) { print $i; exit } } }' /etc/apt/sources.list)
    fi
    [ -n "$mirror" ] || return 1
    printf '%s\n' "$mirror"
}
