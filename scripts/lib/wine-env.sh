# Sourced by the scripts: a virtual display when none is set, and the project's own Wine prefix.
# Needs ROOT (the checkout) set by the caller.

export WINEDEBUG=-all
export WINEARCH=win32
export WINEPREFIX="$ROOT/build/wineprefix"
export WINEDLLOVERRIDES="mscoree,mshtml="     # no Mono or Gecko installer dialogs

ORVELANTH_XVFB_PID=

# A Linux path as the Windows programs under Wine take it, on its Z: drive.
windows_path() { echo "Z:${1//\//\\}"; }

# Starts a private Xvfb when DISPLAY is empty; stop_display ends it by its pid.
start_display() {
    if [ -n "${DISPLAY:-}" ] && [ "${1:-}" != "--private" ]; then
        return 0
    fi
    local fdfile
    fdfile=$(mktemp)
    Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp 5>"$fdfile" >/dev/null 2>&1 &
    ORVELANTH_XVFB_PID=$!
    local i
    for i in $(seq 1 100); do
        [ -s "$fdfile" ] && break
        sleep 0.1
    done
    if [ ! -s "$fdfile" ]; then
        echo "could not start Xvfb" >&2
        rm -f "$fdfile"
        return 1
    fi
    export DISPLAY=":$(head -n1 "$fdfile")"
    rm -f "$fdfile"
    echo "virtual display $DISPLAY (Xvfb pid $ORVELANTH_XVFB_PID)"
}

stop_display() {
    if [ -n "$ORVELANTH_XVFB_PID" ]; then
        kill "$ORVELANTH_XVFB_PID" 2>/dev/null || true
        wait "$ORVELANTH_XVFB_PID" 2>/dev/null || true
        ORVELANTH_XVFB_PID=
    fi
}

# Makes the prefix $WINEPREFIX once, with settings of the test bed, never of the program:
# - the theme off, since with it every scroll-bar update of a visible list costs about 13 ms
#   (--default-theme keeps Wine's default theme, for the benchmark that measures that cost);
# - one virtual desktop for all windows: with no window manager on the display, Wine waits two
#   seconds for one at every window it hides or destroys;
# - Wine's own fonts (Tahoma for "MS Shell Dlg", Marlett for the caption buttons) in the prefix's
#   font folder, since this build of Wine does not find them in its data folder.
# --user makes the prefix of the run command on the user's display: no virtual desktop (the
# program's window is a window of the user's desktop) and the theme off as above, which keeps
# the look (Wine keeps the theme's colours) and loses its cost; the fonts are added.
prepare_wine_prefix() {
    local theme=off desktop=yes kind=test
    case "${1:-}" in
        --default-theme) theme=default kind=default-theme ;;
        --user) desktop=no kind=user-theme-off ;;
    esac
    mkdir -p "$ROOT/build"
    if [ "$(cat "$WINEPREFIX/.orvelanth-ready" 2>/dev/null)" != "$kind" ]; then
        echo "making the Wine prefix $WINEPREFIX"
        rm -rf "$WINEPREFIX"
        wineboot -i >/dev/null 2>&1
        if [ "$theme" = off ]; then
            wine reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\ThemeManager' \
                /v ThemeActive /t REG_SZ /d 0 /f >/dev/null 2>&1
        fi
        if [ "$desktop" = yes ]; then
            wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /t REG_SZ /d Default /f \
                >/dev/null 2>&1
            wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /t REG_SZ \
                /d 1280x1024 /f >/dev/null 2>&1
        fi
        wineserver -w
        cp /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
        echo "$kind" >"$WINEPREFIX/.orvelanth-ready"
    fi
}

# One Wine server for all that follows, with Wine's own background programs (services.exe and
# the like) started here: they keep the output of the process that starts them open, and CTest
# waits for the output of every test to close.
start_wine_server() {
    wineserver -p
    wine wineboot </dev/null >/dev/null 2>&1
    # The scripts run from here know that the server is not theirs to end.
    export ORVELANTH_WINE_SERVER="$WINEPREFIX"
}

stop_wine_server() {
    wineserver -k 2>/dev/null || true
}
