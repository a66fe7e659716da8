#!/usr/bin/env bash
# The programs on terminals other than xterm, as the pane's TERM says: on the Linux console and
# the VT100 and VT220 (no alternate screen) the panel leaves the screen cleared with the prompt
# at the top; without colours the menu bar's selected item and the greyed boxes still show as
# such; a terminal type that is not known is refused with a message, by every program.
# shellcheck source=tests/e2e/lib.sh disable=SC2016 # $VARIABLES in single quotes are typed as such
source "${BASH_SOURCE[0]%/*}/lib.sh" || exit 1
e2e_begin terminals
# shellcheck source=tests/e2e/panel_lib.sh
source "${BASH_SOURCE[0]%/*}/panel_lib.sh"
need_program CMDTERM
need_program DISHCAL

sim_start --baud 2400
station_dir
session_start "$E2E_STATION"

for term in linux vt100 vt220; do
    run_line clear
    expect_at 1 1 "$E2E_PROMPT"
    start_program "TERM=$term MX8K_COM1=\$E2E_LINK \"\$CTLPANEL\""
    expect_at 1 3 "MX8100 Control Panel"
    expect_at 16 4 "  Controller:  ON LINE"
    expect_at 3 3 "${MENU_HELP[Move]}"
    if [[ $term != linux ]]; then
        # No colours: the bar reversed, its selected item not; the greyed boxes plain, the
        # description bold.
        expect_attrs 2 3 plain
        expect_attrs 2 10 reverse
        expect_attrs 3 3 "bold reverse"
        expect_attrs 1 66 reverse
        press Right
        expect_attrs 2 3 reverse
        expect_attrs 2 9 plain
    fi
    press e
    # The screen cleared, the shell's prompt at the top, nothing of the panel left.
    expect_line 1 "${E2E_PROMPT% }"
    for row in $(seq 2 25); do expect_line "$row" ""; done
    _after_program 0
done

# A terminal type with no terminfo entry: refused before anything is drawn, status 1.
for program in CTLPANEL CMDTERM DISHCAL; do
    run_line clear
    run_line "TERM=mx8k-no-such-terminal MX8K_COM1=\$E2E_TMP/none MX8K_COM2=\$E2E_TMP/none \"\$$program\"; echo \"status \$?\""
    expect_text 'the terminal type "mx8k-no-such-terminal" is not known here'
    expect_text "status 1"
done
