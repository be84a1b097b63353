# Sourced by the build scripts: compiler cache settings that make rebuilds cheap.
# juce_core uses __DATE__, so ccache must ignore time macros; paths are made relative to the
# checkout so that caches survive a new clone.
TINDREL_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export CCACHE_SLOPPINESS=time_macros
export CCACHE_BASEDIR="$TINDREL_ROOT"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
TINDREL_JOBS="${TINDREL_JOBS:-$(nproc)}"

tindrel_configure() {
    local dir="$1"; shift
    cmake -S "$TINDREL_ROOT" -B "$dir" -G Ninja \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache "$@"
}
