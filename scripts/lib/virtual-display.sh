# Sourced by the test scripts: when no display is set, starts one virtual X display for the tests
# that open windows, exports DISPLAY, and stops the display when the script exits.
start_virtual_display() {
    [ -z "${DISPLAY:-}" ] || return 0
    local display=99
    while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do
        display=$((display + 1))
    done
    Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    virtual_display_pid=$!
    trap 'kill $virtual_display_pid 2>/dev/null || true' EXIT
    export DISPLAY=":$display"
    for _ in $(seq 50); do
        [ -e "/tmp/.X11-unix/X$display" ] && break
        sleep 0.1
    done
}
