#!/usr/bin/env bash
# cmdterm against mx8ksim: the data rate and the port, the parameter screen, the menu; a Query
# goes out as its frame and the reply shows byte by byte, each reply on a line of its own; W
# gives the shell back as it was.
# shellcheck source=tests/e2e/lib.sh disable=SC2016 # $VARIABLES in single quotes are typed as such
source "${BASH_SOURCE[0]%/*}/lib.sh" || exit 1
e2e_begin cmdterm
need_program CMDTERM

# The receive area's rows for the bytes HEX, 9 entries a line: "%02x '%c'  " for a printable
# byte, "%02x ...  " for any other.
entry_rows() {
    local -a bytes
    read -r -a bytes <<<"$1"
    local line='' n=0 b v
    for b in "${bytes[@]}"; do
        v=$((16#$b))
        if ((v >= 0x20 && v <= 0x7e)); then
            line+=$(printf "%02x '%b'  " "$v" "\\x$b")
        else
            line+=$(printf '%02x ...  ' "$v")
        fi
        n=$((n + 1))
        if ((n % 9 == 0)); then
            printf '%s\n' "$line"
            line=''
        fi
    done
    [[ -z $line ]] || printf '%s\n' "$line"
}

# expect_rows FIRST TEXT: the lines of TEXT are the rows FIRST, FIRST+1, ...
expect_rows() {
    local row=$1 line
    while IFS= read -r line; do
        expect_line "$row" "$line"
        row=$((row + 1))
    done <<<"$2"
}

# The reply the simulator logged as sent, the Nth from the start.
nth_reply() { grep -E '^[0-9]+ TX ' "$E2E_SIM_LOG" | sed -n "${1}p" | cut -d' ' -f3-; }
_replies_at_least() { (($(grep -cE '^[0-9]+ TX ' "$E2E_SIM_LOG" || true) >= $1)); }

sim_start --rate 20000
mkdir "$E2E_TMP/work"
session_start "$E2E_TMP/work"
start_program 'MX8K_COM1=$E2E_LINK "$CMDTERM"'

# The data rate, then the port (a lower-case letter does as well).
expect_at 1 1 "A.1200  B.2400  C.4800  D.9600"
expect_at 2 1 "Select baud rate - enter selection: "
press X # not offered: ignored
press B
expect_at 2 1 "Select baud rate - enter selection: B"
expect_at 3 1 "Select the comm port, A.COM1  B.COM2, enter selection: "
press a

# The parameter screen; a key pressed while it shows has no effect.
expect_at 1 1 "COMMUNICATIONS PARAMETERS"
expect_at 3 1 "Data bits: 7  Parity: Even  Stop Bits: 1"
expect_at 4 1 "Baud rate: 2400  Comm port: 1"
press E

# The menu, after the five-second pause.
E2E_WAIT=10 expect_at 1 1 "MENU"
expect_at 2 1 "A.Speed:F  B.Duration:2000  C.Address:049  D.Query_Id  Baud: 2400  COM1"
expect_at 3 1 "E.Query  F.Query_Name  G.Auto  H.Jog_East I.Jog_West  J.Jog_Down K.Jog_Up"
expect_at 4 1 "L.Go_To_Hpol M.Go_To_Vpol  N.Skew_Cw O.Skew_Ccw  P.Reset_Az Q.Reset_El"
expect_at 5 1 "R.Autopol_Enable  S.Autopol_Disable  T.Az_El_Stop  U.Reset_Pol  V.Misc  W.Exit"
expect_at 7 1 "Enter selection (A-W): "
expect_at 10 1 "TRANSMIT"
expect_at 16 1 "RECEIVE"
expect_blank 11 1 80
[[ ! -s $E2E_SIM_LOG ]] || fail "the key pressed during the pause sent: $(cat "$E2E_SIM_LOG")"

# E: the Query frame, shown from column 1 of the transmit area and received by the controller.
press E
expect_at 11 1 "02 ...  31 '1'  31 '1'  03 ...  01 ...  "
expect_sim_log RX "02 31 31 03 01"
wait_until "the simulator's reply" _replies_at_least 1
first=$(nth_reply 1)
[[ $(wc -w <<<"$first") -eq 38 ]] || fail "the Query reply is not 38 bytes: $first"
expect_rows 17 "$(entry_rows "$first")"
expect_blank 22 1 80
expect_at 7 1 "Enter selection (A-W): "

# A second Query: its reply starts a line of its own; the area scrolls up to make room.
press e
expect_at 12 1 "02 ...  31 '1'  31 '1'  03 ...  01 ...  "
wait_until "the second reply" _replies_at_least 2
second=$(nth_reply 2)
expect_rows 21 "$(entry_rows "$second")"
expect_line 20 "$(entry_rows "$first" | tail -n 1)"

# W: the program ends and the shell is back as it was.
press W
expect_shell_back 0
