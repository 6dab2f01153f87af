# Sourced by the checks that run JACK clients. Gives the check a temporary folder ($work) that is its
# HOME and configuration folder, and a private JACK server with the dummy driver under a name of its own
# (JACK_DEFAULT_SERVER), so that parallel runs never meet and no client starts a server by itself.
# Every process started through start_process is stopped, newest first, when the check exits.

work="$(mktemp -d)"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$XDG_CONFIG_HOME"
export JACK_NO_START_SERVER=1
export JACK_DEFAULT_SERVER="veltrane-test-$$-$RANDOM"
started_pids=()

# stop_process PID: stops one process this check started (TERM, then KILL after 5 s) and forgets it.
stop_process() {
    local pid="$1" kept=() p
    for p in "${started_pids[@]}"; do
        [ "$p" = "$pid" ] || kept+=("$p")
    done
    started_pids=("${kept[@]}")
    kill "$pid" 2>/dev/null || { wait "$pid" 2>/dev/null; return 0; }
    for _ in $(seq 1 50); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -9 "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    return 0
}

cleanup_session() {
    local i
    for ((i = ${#started_pids[@]} - 1; i >= 0; i--)); do
        stop_process "${started_pids[i]}"
    done
    rm -rf "$work"
}
trap cleanup_session EXIT

# start_process LOG COMMAND...: runs COMMAND in the background with its output in LOG and its input
# from $process_input (default /dev/null); sets $last_pid.
start_process() {
    local log="$1"
    shift
    "$@" <"${process_input:-/dev/null}" >"$log" 2>&1 &
    last_pid=$!
    started_pids+=("$last_pid")
}

# jack_start RATE PERIOD: the dummy driver with two capture and two playback ports. The long period
# keeps a busy machine from causing xruns that have nothing to do with the plug-in.
jack_start() {
    start_process "$work/jackd.log" jackd -R -n "$JACK_DEFAULT_SERVER" -d dummy -r "$1" -p "$2" -C 2 -P 2
    jack_pid=$last_pid
    if ! jack_wait -w -t 15 >/dev/null 2>&1; then
        echo "the JACK server did not start"
        cat "$work/jackd.log"
        exit 1
    fi
}

# wait_for_ports [--pid PID] PORT...: waits up to 20 s until every port exists (giving up early when
# process PID has exited).
wait_for_ports() {
    local pid=""
    if [ "$1" = "--pid" ]; then
        pid="$2"
        shift 2
    fi
    local port ports
    for _ in $(seq 1 100); do
        ports="$(jack_lsp 2>/dev/null)" || ports=""
        local all=1
        for port in "$@"; do
            grep -qxF "$port" <<<"$ports" || all=0
        done
        [ "$all" -eq 1 ] && return 0
        [ -n "$pid" ] && ! kill -0 "$pid" 2>/dev/null && break
        sleep 0.2
    done
    echo "JACK ports did not appear: $*"
    return 1
}

# start_jack_client LOG "PORT..." COMMAND...: starts a long-running JACK client in the background and
# waits for its ports; starts it again, up to three times, when they do not appear (see jack_retry).
# Sets $last_pid.
start_jack_client() {
    local log="$1" ports="$2" attempt
    shift 2
    for attempt in 1 2 3; do
        start_process "$log" "$@"
        # shellcheck disable=SC2086
        wait_for_ports --pid "$last_pid" $ports && return 0
        cat "$log"
        stop_process "$last_pid"
    done
    return 1
}

# jack_retry COMMAND...: runs a short-lived JACK client (jack_connect, jack_lsp, ...) until it succeeds,
# at most ten times. Opening a client now and then fails at once while another JACK server on the machine
# (a parallel test, another user's) is starting or stopping, as their shared registry is busy.
jack_retry() {
    local attempt
    for attempt in $(seq 1 10); do
        "$@" && return 0
        sleep 0.3
    done
    echo "failed ten times: $*"
    return 1
}

# jack_problems: the server's reports of xruns and failed cycles since it started.
jack_problems() {
    grep -iE 'xrun|process error' "$work/jackd.log" || true
}

# jack_overruns_of CLIENT: the cycles the server found CLIENT still running at their deadline, that is
# the xruns that CLIENT caused (when the machine as a whole falls behind, the server reports the clients
# that had not yet been scheduled as "Triggered", and names whichever was running as well).
jack_overruns_of() {
    grep -cF "client = $1 was not finished, state = Running" "$work/jackd.log" || true
}

# mark_recording_start CLIENT / recording_verdict CLIENT: bracket a recording. The verdict calls fail
# when CLIENT overran a cycle in between, and only notes what the server reported otherwise (while the
# clients started, or a machine falling behind as a whole).
mark_recording_start() {
    problems_before="$(jack_problems)"
    overruns_before="$(jack_overruns_of "$1")"
}

recording_verdict() {
    local after overruns_after
    after="$(jack_problems)"
    overruns_after="$(jack_overruns_of "$1")"
    [ -n "$problems_before" ] && echo "note: while the clients started, the server reported: $problems_before"
    if [ "$overruns_before" != "$overruns_after" ]; then
        fail "$1 overran its cycle while recording: ${after#"$problems_before"}"
    elif [ "$problems_before" != "$after" ]; then
        echo "note: the machine fell behind while recording (no cycle overrun by $1): ${after#"$problems_before"}"
    fi
}
