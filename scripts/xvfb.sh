# Sourced: starts a private Xvfb for tests that open real windows and exports DISPLAY.
# JUCE looks some atoms up "only if exists" and then uses None, which a bare Xvfb rejects
# (BadAtom); a window manager would have made them. Creating each once by setting and removing a
# root-window property of that name is enough, and -noreset keeps them after xprop exits.
# TINDREL_XVFB_SCREEN sets the screen's size and depth (1600x1000x24).
tindrel_start_xvfb() {
    local display
    for display in $(seq 91 120); do
        [ -e "/tmp/.X${display}-lock" ] && continue
        Xvfb ":${display}" -screen 0 "${TINDREL_XVFB_SCREEN:-1600x1000x24}" -noreset -nolisten tcp >/dev/null 2>&1 &
        TINDREL_XVFB_PID=$!
        for _ in $(seq 1 50); do
            if DISPLAY=":${display}" xprop -root >/dev/null 2>&1; then
                export DISPLAY=":${display}"
                local atom
                for atom in WM_PROTOCOLS WM_TAKE_FOCUS WM_DELETE_WINDOW _NET_WM_PING WM_CHANGE_STATE \
                            WM_STATE _NET_WM_WINDOW_TYPE _NET_WM_STATE _NET_WM_STATE_HIDDEN; do
                    xprop -root -f "$atom" 32a -set "$atom" "$atom" >/dev/null 2>&1 || true
                    xprop -root -remove "$atom" >/dev/null 2>&1 || true
                done
                trap tindrel_stop_xvfb EXIT
                return 0
            fi
            sleep 0.1
        done
        kill "$TINDREL_XVFB_PID" 2>/dev/null || true
    done
    echo "could not start Xvfb" >&2
    return 1
}

tindrel_stop_xvfb() {
    if [ -n "${TINDREL_XVFB_PID:-}" ]; then
        kill "$TINDREL_XVFB_PID" 2>/dev/null || true
        wait "$TINDREL_XVFB_PID" 2>/dev/null || true
        TINDREL_XVFB_PID=""
    fi
}
