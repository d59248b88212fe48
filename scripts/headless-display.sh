# Sourced by demo.sh and its test. start_headless_display GEOMETRY LOG starts an Xvfb that only
# this user can talk to: its cookie is in a file made 0600 in a folder only this user can enter,
# handed to xauth on standard input so it is in no program's arguments. Sets and exports DISPLAY
# and XAUTHORITY (for the client, xdotool and import), and sets xvfb_pid and display_auth_dir
# (to be removed when the display is done with).
start_headless_display() {
  local display=99
  while [ -e "/tmp/.X${display}-lock" ]; do display=$((display + 1)); done
  display_auth_dir=$(mktemp -d)
  XAUTHORITY=$display_auth_dir/cookie
  (umask 077 && : >"$XAUTHORITY")
  echo "add :$display . $(mcookie)" | xauth -q -f "$XAUTHORITY" source -
  Xvfb ":$display" -auth "$XAUTHORITY" -screen 0 "$1" -nolisten tcp >"$2" 2>&1 &
  xvfb_pid=$!
  export DISPLAY=":$display" XAUTHORITY
  for _ in $(seq 1 50); do [ -e "/tmp/.X11-unix/X${display}" ] && break; sleep 0.1; done
}
