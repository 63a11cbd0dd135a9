# Serving a machine from a check script as a user starts one (POSIX sh,
# sourced):
#
#   . "$(dirname "$0")/.../tools/serving.sh"
#   export ZARN_ROOT=...                  # the machine root, made first
#   trap serving_cleanup EXIT             # or call it from the script's trap
#   serve_machine <zarn-machine> [--machine <description file>]
#   serve_wait_started ZARNFWVideo ...    # drivers Plug and Play started
#   ...
#   stop_machine                          # fails when serve ended badly
#
# serve_machine starts `zarn-machine serve` in the background, returns once
# the machine says it serves the root (or fails when it ended first), and
# keeps the rest of what it says in $ZARN_ROOT/serve.log, so the machine
# never waits on a full pipe. serving_cleanup stops a machine still serving
# (a script that failed half way) and waits for it.

serving_machine=""
serving_pid=""

serving_fail() {
  echo "$1"
  [ -f "$ZARN_ROOT/serve.log" ] && cat "$ZARN_ROOT/serve.log"
  exit 1
}

serve_machine() {
  serving_machine=$1
  shift
  serving_fifo=$ZARN_ROOT/serve.fifo
  rm -f "$serving_fifo"
  mkfifo "$serving_fifo"
  "$serving_machine" serve "$@" >"$serving_fifo" 2>&1 &
  serving_pid=$!
  exec 3<"$serving_fifo"
  serving_ready=""
  while read -r serving_line <&3; do
    echo "$serving_line" >>"$ZARN_ROOT/serve.log"
    case $serving_line in "zarn-machine: serving "*) serving_ready=yes; break ;; esac
  done
  [ "$serving_ready" = yes ] || serving_fail "the machine never served"
  cat <&3 >>"$ZARN_ROOT/serve.log" &
  exec 3<&-
  rm -f "$serving_fifo"
}

# Waits (about ten seconds of status calls) until `zarn-machine status`
# lists each named driver started on a device.
serve_wait_started() {
  for serving_try in $(seq 1 500); do
    serving_status=$("$serving_machine" status)
    serving_all=yes
    for serving_driver in "$@"; do
      echo "$serving_status" | grep -q "  $serving_driver, started\$" || serving_all=""
    done
    [ -n "$serving_all" ] && return 0
  done
  echo "$serving_status"
  serving_fail "the drivers never started: $*"
}

stop_machine() {
  [ -n "$serving_pid" ] || return 0
  "$serving_machine" stop >/dev/null
  serving_code=0
  wait "$serving_pid" || serving_code=$?
  serving_pid=""
  [ "$serving_code" -eq 0 ] || serving_fail "serve ended with $serving_code"
}

serving_cleanup() {
  if [ -n "$serving_pid" ]; then
    "$serving_machine" stop >/dev/null 2>&1 || true
    wait "$serving_pid" 2>/dev/null || true
    serving_pid=""
  fi
}
