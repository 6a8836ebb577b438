#!/usr/bin/env bash
# Starts and stops the sound servers the audio tests talk to, each in a folder of its own:
#   audio_server.sh start pulse DIR        PulseAudio with a null sink and a pipe source, 48 kHz,
#                                          its socket at DIR/rt/pulse/native
#   audio_server.sh start jack DIR NAME RATE [PLAYBACK]   a JACK server NAME on the dummy driver
#                                          (PLAYBACK output channels, 2 unless given)
#   audio_server.sh stop DIR               ends the server whose process id DIR/pid holds and
#                                          waits for its end, then removes DIR
# With VX_SERVER_OWNER=PID set at the start, the server is stopped as well once process PID has
# ended (a test that starts a server of its own and is killed before it stops it).
# The servers run without a sound card; names and folders are the caller's, so that several test
# runs on one machine never meet.
set -u

wait_for() {  # wait_for SECONDS COMMAND...: polls every 50 ms
  local limit=$(( $1 * 20 )); shift
  for ((i = 0; i < limit; i++)); do
    if "$@" >/dev/null 2>&1; then return 0; fi
    sleep 0.05
  done
  return 1
}

stop_server() {
  local dir=$1
  if [ -f "$dir/pid" ]; then
    local pid; pid=$(cat "$dir/pid")
    if kill -0 "$pid" 2>/dev/null; then
      kill -TERM "$pid" 2>/dev/null
      for ((i = 0; i < 200; i++)); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
      if kill -0 "$pid" 2>/dev/null; then
        kill -KILL "$pid" 2>/dev/null
        for ((i = 0; i < 100; i++)); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
      fi
    fi
  fi
  rm -rf "$dir"
}

watch_owner() {  # watch_owner DIR: in the background, until the owner or the server has ended
  local dir=$1 owner=${VX_SERVER_OWNER:-} pid
  [ -n "$owner" ] || return 0
  pid=$(cat "$dir/pid")
  (
    while kill -0 "$owner" 2>/dev/null && kill -0 "$pid" 2>/dev/null; do sleep 1; done
    if ! kill -0 "$owner" 2>/dev/null && [ "$(cat "$dir/pid" 2>/dev/null)" = "$pid" ]; then stop_server "$dir"; fi
  ) </dev/null >/dev/null 2>&1 &
}

cmd=${1:-}; kind=${2:-}
case "$cmd" in
  start)
    case "$kind" in
      pulse)
        dir=$3
        stop_server "$dir"
        mkdir -p "$dir/rt" "$dir/home" && chmod 700 "$dir/rt"
        cat > "$dir/server.pa" <<PA
load-module module-native-protocol-unix auth-anonymous=1
load-module module-null-sink sink_name=vx_null rate=48000 format=s16le channels=2
load-module module-pipe-source source_name=vx_pipe file=$dir/source.fifo rate=48000 format=s16le channels=2
load-module module-pipe-source source_name=vx_mono file=$dir/mono.fifo rate=48000 format=s16le channels=1
set-default-source vx_pipe
set-default-sink vx_null
PA
        XDG_RUNTIME_DIR="$dir/rt" HOME="$dir/home" nohup pulseaudio -n --daemonize=no --exit-idle-time=-1 \
          --disallow-exit --log-target=stderr -F "$dir/server.pa" </dev/null >"$dir/log" 2>&1 &
        echo $! > "$dir/pid"
        if ! wait_for 15 env PULSE_SERVER="unix:$dir/rt/pulse/native" pactl info; then
          cat "$dir/log" >&2; echo "PulseAudio did not start" >&2; stop_server "$dir"; exit 1
        fi
        watch_owner "$dir"
        ;;
      jack)
        dir=$3; name=$4; rate=$5; playback=${6:-2}
        stop_server "$dir"
        mkdir -p "$dir"
        JACK_NO_AUDIO_RESERVATION=1 nohup jackd --no-realtime -n "$name" -d dummy -r "$rate" -p 1024 \
          -P "$playback" </dev/null >"$dir/log" 2>&1 &
        echo $! > "$dir/pid"
        sock="${JACK_TMP_DIR:-/dev/shm}/jack_${name}_$(id -u)_0"
        if ! wait_for 15 test -S "$sock"; then
          cat "$dir/log" >&2; echo "JACK did not start" >&2; stop_server "$dir"; exit 1
        fi
        watch_owner "$dir"
        # The socket exists a moment before the server takes clients.
        wait_for 5 env JACK_NO_START_SERVER=1 JACK_DEFAULT_SERVER="$name" jack_lsp
        ;;
      *) echo "unknown server kind: $kind" >&2; exit 2 ;;
    esac
    ;;
  stop)
    stop_server "$2"
    ;;
  *) echo "usage: $0 start pulse DIR | start jack DIR NAME RATE | stop DIR" >&2; exit 2 ;;
esac
