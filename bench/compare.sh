# The one way the benchmark scripts compare our side (A) with its peer (B); sourced, not run.
#
#   compare LABEL_A LABEL_B PAIRS GOAL RUN_A RUN_B [PREPARE]
#
# RUN_A and RUN_B are shell functions that do one run of a side. The sides alternate run by run
# (A B A B ...), so both meet the same load of the machine; the ratio is taken per pair, and the
# minimum, median and maximum over the pairs are printed, the CPU-time ratio (user + sys, children
# included) beside the wall-time ratio. PREPARE, when given, runs untimed before every run.
#
# GOAL is one of
#   "time <= X"   A's time over B's time, at most X          (e.g. "time <= 1.05")
#   "speed >= X"  B's time over A's time, at least X: A's throughput as a share of B's
#   "wall <= X"   A's own median wall time, at most X seconds (B is shown beside it for scale)
# The goal is judged on the median of the pairs; compare returns 1 when it is missed.
#
# With COMPARE_REPORTED=1 the run functions time themselves: each prints "WALL CPU" in seconds as its
# last line (for a peer measured inside its own process, whose start-up is not part of the work).
# The runs still alternate, one in-process round each.

# One timed run of a function: prints "WALL CPU" in seconds.
_compare_run() {
    local fn=$1 out
    if [ "${COMPARE_REPORTED:-0}" = 1 ]; then
        out=$("$fn" 2>"$_compare_err") || { _compare_failed "$fn"; return 1; }
        echo "${out##*$'\n'}"
        return 0
    fi
    local TIMEFORMAT='%3R %3U %3S'
    out=$({ time "$fn" >/dev/null 2>"$_compare_err"; } 2>&1) || { _compare_failed "$fn"; return 1; }
    awk '{ printf "%s %.3f\n", $1, $2 + $3 }' <<<"$out"
}

_compare_failed() {
    echo "compare: $1 failed:" >&2
    cat "$_compare_err" >&2
}

compare() {
    local label_a=$1 label_b=$2 pairs=$3 goal=$4 run_a=$5 run_b=$6 prepare=${7:-}
    local kind op bound
    read -r kind op bound <<<"$goal"
    case "$kind $op" in
        "time <=" | "speed >=" | "wall <=") ;;
        *) echo "compare: goal must be 'time <= X', 'speed >= X' or 'wall <= X', not '$goal'" >&2; return 2 ;;
    esac
    if [ "$pairs" -lt 5 ]; then
        echo "compare: at least 5 pairs are needed, not $pairs" >&2
        return 2
    fi
    local rows="" a b i
    _compare_err=$(mktemp)
    for ((i = 1; i <= pairs; i++)); do
        [ -z "$prepare" ] || "$prepare"
        a=$(_compare_run "$run_a") || { rm -f "$_compare_err"; return 1; }
        [ -z "$prepare" ] || "$prepare"
        b=$(_compare_run "$run_b") || { rm -f "$_compare_err"; return 1; }
        rows+="$a $b"$'\n'
    done
    rm -f "$_compare_err"
    local how="whole runs timed alike"
    [ "${COMPARE_REPORTED:-0}" = 1 ] && how="in-process rounds, each side timing its own work"
    printf '%s' "$rows" | awk -v la="$label_a" -v lb="$label_b" -v kind="$kind" -v bound="$bound" \
        -v pairs="$pairs" -v how="$how" '
        function ratio(x, y) { return kind == "speed" ? y / x : x / y }
        function stats(v, n,    i, j, t, s) {
            for (i = 2; i <= n; i++) { t = v[i]; for (j = i - 1; j >= 1 && v[j] > t; j--) v[j + 1] = v[j]; v[j + 1] = t }
            s = n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
            return sprintf("min %.3f  median %.3f  max %.3f", v[1], s, v[n]) SUBSEP s
        }
        {
            n++; wa[n] = $1; ca[n] = $2; wb[n] = $3; cb[n] = $4
            if ($1 <= 0 || $3 <= 0) { print "compare: a run took no measurable time; use more work per run" > "/dev/stderr"; bad = 1 }
            wr[n] = ratio($1 + 1e-9, $3 + 1e-9); cr[n] = ratio($2 + 1e-9, $4 + 1e-9)
        }
        END {
            if (bad) exit 2
            split(stats(wa, n), sa, SUBSEP); split(stats(wb, n), sb, SUBSEP)
            split(stats(ca, n), xa, SUBSEP); split(stats(cb, n), xb, SUBSEP)
            split(stats(wr, n), w, SUBSEP); split(stats(cr, n), c, SUBSEP)
            what = kind == "speed" ? "throughput " la " / " lb : "time " la " / " lb
            if (kind == "wall") met = sa[2] <= bound
            else met = kind == "time" ? w[2] <= bound : w[2] >= bound
            printf "%s against %s: %d pairs, alternating A B A B, %s\n", la, lb, pairs, how
            printf "  %-28s wall median %.3f s, cpu median %.3f s\n", la, sa[2], xa[2]
            printf "  %-28s wall median %.3f s, cpu median %.3f s\n", lb, sb[2], xb[2]
            printf "  %s, per pair, wall: %s\n", what, w[1]
            printf "  %s, per pair, cpu:  %s\n", what, c[1]
            if (kind == "wall")
                printf "  goal: %s median wall time <= %s s: %s\n", la, bound, met ? "MET" : "MISSED"
            else
                printf "  goal: median wall %s %s %s: %s\n", kind == "time" ? "time ratio" : "throughput ratio",
                    kind == "time" ? "<=" : ">=", bound, met ? "MET" : "MISSED"
            exit met ? 0 : 1
        }'
}
