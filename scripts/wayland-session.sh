#!/usr/bin/env bash
# Runs a command inside a private headless Wayland session: a session bus of its own, sway on the
# headless back end with software rendering, PipeWire and the desktop portal with its wlroots and
# GTK back ends, with a temporary home and runtime folder. Sessions must not overlap on one
# machine: the portal writes its pictures to one fixed file in /tmp.
#
#   scripts/wayland-session.sh [--outputs N] [--scale S] [--mode WxH] [--as-stack-user] \
#       [--xwayland] -- command [args...]
#
# Outputs sit side by side; each has the mode and scale given. The command sees WAYLAND_DISPLAY,
# DBUS_SESSION_BUS_ADDRESS, XDG_RUNTIME_DIR and QUILLORN_WAYLAND_OUTPUTS (the outputs' layout
# rectangles, "x,y,w,h" separated by spaces) and SWAYSOCK; its exit status is the script's.
# --as-stack-user runs the command as the stack's user too, as a portal client must run;
# --xwayland starts Xwayland and gives the command its DISPLAY.
set -euo pipefail

outputs=1
scale=1
mode=1920x1080
command_as_user=false
xwayland=disable
while [[ $# -gt 0 ]]; do
    case "$1" in
        --outputs) outputs=$2; shift 2 ;;
        --scale) scale=$2; shift 2 ;;
        --mode) mode=$2; shift 2 ;;
        --as-stack-user) command_as_user=true; shift ;;
        --xwayland) xwayland=force; shift ;;
        --) shift; break ;;
        *) echo "wayland-session: unknown option $1" >&2; exit 2 ;;
    esac
done
[[ $# -gt 0 ]] || { echo "wayland-session: no command" >&2; exit 2; }

for tool in sway dbus-daemon pipewire grim /usr/libexec/xdg-desktop-portal \
    /usr/libexec/xdg-desktop-portal-wlr /usr/libexec/xdg-desktop-portal-gtk; do
    if ! command -v "$tool" >/dev/null; then
        echo "wayland-session: $tool is not installed (scripts/install-deps.sh installs it)" >&2
        exit 77
    fi
done

# sway refuses to run as root: as root, the compositor stack runs as QUILLORN_WAYLAND_USER
# (default nobody) and the command stays root, so that it reads the build wherever it lies. The
# portal answers only clients of its own user, so the command is told who that is
# (QUILLORN_WAYLAND_UID and QUILLORN_WAYLAND_GID) and runs its portal clients as that user.
as_user=()
if [[ $(id -u) -eq 0 ]]; then
    user=${QUILLORN_WAYLAND_USER:-nobody}
    export QUILLORN_WAYLAND_UID QUILLORN_WAYLAND_GID
    QUILLORN_WAYLAND_UID=$(id -u "$user")
    QUILLORN_WAYLAND_GID=$(id -g "$user")
    as_user=(setpriv --reuid="$QUILLORN_WAYLAND_UID" --regid="$QUILLORN_WAYLAND_GID" --clear-groups)
fi

runtime=$(mktemp -d "${TMPDIR:-/tmp}/wayland-session.XXXXXX")
chmod 0700 "$runtime"
stack=$runtime/stack
mkdir -m 0700 "$stack"
if [[ ${#as_user[@]} -gt 0 ]]; then
    chown "$user" "$stack"
fi
pids=()
cleanup() {
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill "${pids[i]}" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    rm -rf "$runtime"
}
trap cleanup EXIT

# The wlroots portal writes every picture to the same file; one left by another user would
# stand in its way.
rm -f /tmp/out.png 2>/dev/null || true

export XDG_RUNTIME_DIR=$stack
export HOME=$stack
export XDG_CONFIG_HOME=$stack/config
export XDG_CURRENT_DESKTOP=sway
export XDG_SESSION_TYPE=wayland
export NO_AT_BRIDGE=1
export WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1
export WLR_HEADLESS_OUTPUTS=$outputs
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$XDG_CONFIG_HOME"

# The session bus first, so that nothing started later makes a stray one of its own. Any user
# may connect: the command may run as another user than the stack.
cat >"$runtime/bus.conf" <<CONF
<busconfig>
  <type>session</type>
  <listen>unix:path=$stack/bus</listen>
  <auth>EXTERNAL</auth>
  <standard_session_servicedirs/>
  <policy context="default">
    <allow user="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
chmod a+r "$runtime/bus.conf"
chmod a+x "$runtime"
"${as_user[@]}" dbus-daemon --config-file="$runtime/bus.conf" --nofork --nosyslog &
pids+=($!)
export DBUS_SESSION_BUS_ADDRESS=unix:path=$stack/bus
for _ in $(seq 100); do [[ -S $stack/bus ]] && break; sleep 0.02; done

width=${mode%x*}
height=${mode#*x}
config=$stack/sway.conf
layout=""
x=0
{
    echo "default_border none"
    echo "default_floating_border none"
    echo "focus_follows_mouse no"
    echo "xwayland $xwayland"
    echo 'for_window [app_id="quillorn"] floating enable'
    for ((n = 1; n <= outputs; n++)); do
        echo "output HEADLESS-$n mode --custom ${mode}@60Hz position $x 0 scale $scale"
        logical_w=$(awk -v w="$width" -v s="$scale" 'BEGIN { printf "%d", w / s }')
        logical_h=$(awk -v h="$height" -v s="$scale" 'BEGIN { printf "%d", h / s }')
        layout+="$x,0,$logical_w,$logical_h "
        x=$((x + logical_w))
    done
} >"$config"
chmod a+r "$config"
export QUILLORN_WAYLAND_OUTPUTS=${layout% }

x_before=$(ls /tmp/.X11-unix 2>/dev/null || true)
"${as_user[@]}" sway --config "$config" >"$runtime/sway.log" 2>&1 &
pids+=($!)
for _ in $(seq 250); do
    socket=$(find "$stack" -maxdepth 1 -name 'wayland-*' -type s -print -quit)
    [[ -n "$socket" ]] && break
    sleep 0.02
done
if [[ -z "${socket:-}" ]]; then
    echo "wayland-session: sway did not start" >&2
    cat "$runtime/sway.log" >&2
    exit 1
fi
# A full path: the command's runtime folder is its own.
export WAYLAND_DISPLAY=$socket
for _ in $(seq 100); do
    ipc=$(find "$stack" -maxdepth 1 -name 'sway-ipc.*.sock' -type s -print -quit)
    [[ -n "$ipc" ]] && break
    sleep 0.02
done
export SWAYSOCK=$ipc
if [[ $xwayland == force ]]; then
    for _ in $(seq 250); do
        x_new=$(comm -13 <(echo "$x_before" | sort) <(ls /tmp/.X11-unix 2>/dev/null | sort) | head -n 1)
        [[ -n "$x_new" ]] && break
        sleep 0.02
    done
    export DISPLAY=:${x_new#X}
fi
"${as_user[@]}" dbus-update-activation-environment WAYLAND_DISPLAY XDG_CURRENT_DESKTOP XDG_SESSION_TYPE \
    XDG_RUNTIME_DIR NO_AT_BRIDGE 2>/dev/null || true

# The wlroots back end exits without a PipeWire daemon; the GTK one provides the access
# interface without which the portal exports no Screenshot call.
"${as_user[@]}" pipewire >"$runtime/pipewire.log" 2>&1 &
pids+=($!)
"${as_user[@]}" /usr/libexec/xdg-desktop-portal-wlr >"$runtime/portal-wlr.log" 2>&1 &
pids+=($!)
"${as_user[@]}" /usr/libexec/xdg-desktop-portal-gtk >"$runtime/portal-gtk.log" 2>&1 &
pids+=($!)
"${as_user[@]}" /usr/libexec/xdg-desktop-portal >"$runtime/portal.log" 2>&1 &
pids+=($!)
for _ in $(seq 250); do
    if dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
        org.freedesktop.DBus.NameHasOwner string:org.freedesktop.portal.Desktop 2>/dev/null |
        grep -q 'boolean true'; then
        break
    fi
    sleep 0.02
done

# The command's own runtime folder, private to its user.
command_runtime=$runtime/command
mkdir -m 0700 "$command_runtime"
status=0
if $command_as_user; then
    XDG_RUNTIME_DIR=$stack "${as_user[@]}" "$@" || status=$?
else
    XDG_RUNTIME_DIR=$command_runtime "$@" || status=$?
fi
if [[ $status -ne 0 && -n "${QUILLORN_WAYLAND_LOGS:-}" ]]; then
    for log in "$runtime"/*.log; do
        echo "== ${log##*/}" >&2
        tail -n 30 "$log" >&2
    done
fi
exit "$status"
