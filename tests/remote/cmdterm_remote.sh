#!/usr/bin/env bash
# cmdterm over network ports. Over tcp:// to mx8ksim's own TCP port: a Query goes out and its
# reply shows on a line of its own. Through ser2net, whose port another client holds: over
# tcp:// the server's "Port already in use" shows as the bytes received, then the hang-up in
# the status word and, under it, the port named as in use; over rfc2217:// the opening fails with the server's words.
# shellcheck source=tests/e2e/lib.sh disable=SC2016 # $VARIABLES in single quotes are typed as such
source "${BASH_SOURCE[0]%/*}/../e2e/lib.sh" || exit 1
e2e_begin remote-cmdterm
need_program CMDTERM
# shellcheck source=tests/remote/remote_lib.sh
source "${BASH_SOURCE[0]%/*}/remote_lib.sh"

# The receive area's rows for TEXT's bytes, 9 entries a line: "%02x '%c'  " for a printable
# byte, "%02x ...  " for any other.
entry_rows() {
    local line='' n=0 i c v
    for ((i = 0; i < ${#1}; i++)); do
        c=${1:i:1}
        printf -v v '%d' "'$c"
        if ((v >= 0x20 && v <= 0x7e)); then
            line+=$(printf "%02x '%s'  " "$v" "$c")
        else
            line+=$(printf '%02x ...  ' "$v")
        fi
        n=$((n + 1))
        if ((n % 9 == 0)); then
            printf '%s\n' "${line% }"
            line=''
        fi
    done
    [[ -z $line ]] || printf '%s\n' "${line%"${line##*[! ]}"}"
}

# start_cmdterm URL: cmdterm on port 1 at URL, 2400 bit/s.
start_cmdterm() {
    start_program "MX8K_COM1=$1 \"\$CMDTERM\""
    expect_at 2 1 "Select baud rate - enter selection: "
    press B
    expect_at 3 1 "Select the comm port, A.COM1  B.COM2, enter selection: "
    press A
}

mkdir "$E2E_TMP/work"
session_start "$E2E_TMP/work"

# mx8ksim's raw TCP port.
sim_start_tcp --rate 20000
start_cmdterm "tcp://$E2E_SIM_ADDRESS"
expect_at 4 1 "Baud rate: 2400  Comm port: 1"
E2E_WAIT=10 expect_at 7 1 "Enter selection (A-W): "
press E
expect_at 11 1 "02 ...  31 '1'  31 '1'  03 ...  01 ...  "
expect_sim_log RX "02 31 31 03 01"
expect_at 17 1 "02 ...  31 '1'  31 '1'  54 'T'  45 'E'  4c 'L'  53 'S'  54 'T'  41 'A'"
expect_blank 22 1 80
press e
expect_at 21 1 "02 ...  31 '1'  31 '1'  54 'T'  45 'E'  4c 'L'  53 'S'  54 'T'  41 'A'"
press W
expect_shell_back 0
sim_stop

# ser2net's ports held by another client (this shell): one raw, one RFC 2217, each in front of
# a simulator's pseudo-terminal of its own.
run_line 'clear'
sim_start --rate 20000
"$MX8KSIM" --link "$E2E_TMP/line2" --no-stdin >/dev/null 2>&1 &
second_sim=$!
stop_second_sim() { kill -TERM "$second_sim" 2>/dev/null || true; }
E2E_CLEANUPS+=(stop_second_sim)
wait_until "the second simulator" test -L "$E2E_TMP/line2"
ser2net_start "connection: &busy
  accepter: tcp,127.0.0.1,@PORT1@
  connector: serialdev,$E2E_LINK,2400e71,local
connection: &busy2217
  accepter: telnet(rfc2217),tcp,127.0.0.1,@PORT2@
  connector: serialdev,$E2E_TMP/line2,2400e71,local"
exec {holder}<>"/dev/tcp/127.0.0.1/${SER2NET_PORT[1]}"
exec {holder2}<>"/dev/tcp/127.0.0.1/${SER2NET_PORT[2]}"

start_cmdterm "tcp://127.0.0.1:${SER2NET_PORT[1]}"
E2E_WAIT=10 expect_at 7 1 "Enter selection (A-W): "
expect_text "Status Error: 0001"
expect_text "tcp://127.0.0.1:${SER2NET_PORT[1]} is in use by another program: the server says"
while IFS= read -r row; do
    expect_text "$row"
done < <(entry_rows $'Port already in use\r\n')
press W
expect_program_end 0

run_line 'clear'
start_cmdterm "rfc2217://127.0.0.1:${SER2NET_PORT[2]}"
expect_program_end 0 # the screen it ends with stays in the pane
expect_text "Open Error 203"
expect_text "rfc2217://127.0.0.1:${SER2NET_PORT[2]} is in use by another program: the server says \"Port"
exec {holder}>&- {holder2}>&-
