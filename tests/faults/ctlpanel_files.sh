#!/usr/bin/env bash
# shellcheck disable=SC2016 # $VARIABLES in single quotes are typed as such
# Files that are not what they should be. A Message.txt or a trace file (MX8K_TRACE) that is a
# FIFO would hold the panel in open() for as long as nobody writes to it or reads from it, out
# of reach of its keys and of the signals that end it; a Message.txt of many megabytes is none
# either. Each is refused at once: the pop-up shows error 75, the panel runs on without them,
# and after Exit the shell is told why. When that farewell cannot be written (standard error on
# a full disk), the exit status says so.
# shellcheck source=tests/e2e/lib.sh
source "${BASH_SOURCE[0]%/*}/../e2e/lib.sh" || exit 1
e2e_begin faults-files
# shellcheck source=tests/e2e/panel_lib.sh
source "${BASH_SOURCE[0]%/*}/../e2e/panel_lib.sh"
# shellcheck source=tests/faults/faults_lib.sh
source "${BASH_SOURCE[0]%/*}/faults_lib.sh"

# the_pane_tells TEXT: TEXT on the pane, long lines joined again.
_pane_has() { [[ $(_tmux capture-pane -p -J -t e2e) == *"$1"* ]]; }
the_pane_tells() { wait_until "\"$1\" on the pane" _pane_has "$1"; }

sim_start "${SIM_OPTIONS[@]}"
station_dir
session_start "$E2E_STATION"

# Both files FIFOs, nobody on their other side.
rm "$E2E_STATION/Message.txt"
mkfifo "$E2E_STATION/Message.txt" "$E2E_TMP/trace"
start_program 'MX8K_COM1=$E2E_LINK MX8K_TRACE=$E2E_TMP/trace "$CTLPANEL"'
expect_popup " 75"
close_popup Move
expect_at 16 4 "  Controller:  ON LINE"
expect_blank 20 4 72 # the message window stays empty
polar_works
press E
expect_program_end 0
the_pane_tells "ctlpanel: cannot read Message.txt in $E2E_STATION: not a regular file (a FIFO)"
the_pane_tells "ctlpanel: cannot trace to $E2E_TMP/trace: not a regular file (a FIFO)"

# A Message.txt of 64 MiB (sparse: nothing is written).
run_line clear
rm "$E2E_STATION/Message.txt"
truncate -s 64M "$E2E_STATION/Message.txt"
start_program 'MX8K_COM1=$E2E_LINK "$CTLPANEL"'
expect_popup " 75"
close_popup Move
press E
expect_program_end 0
the_pane_tells "ctlpanel: cannot read Message.txt in $E2E_STATION: too large (more than 1 MiB)"

# The same farewell to a standard error that takes nothing.
run_line clear
start_program 'MX8K_COM1=$E2E_LINK "$CTLPANEL" 2>/dev/full'
expect_popup " 75"
close_popup Move
press E
expect_program_end 1

faults_end
