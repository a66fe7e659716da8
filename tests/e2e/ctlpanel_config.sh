#!/usr/bin/env bash
# ctlpanel's configuration: at the first start (the file's first value is not -1) the window
# comes up before the main screen; Space steps to DATA RATE, Up steps its choices, Enter writes
# mx8kcfg.tab. From the menu, Config opens it over the main screen; Escape leaves it, the file
# is written again, the main screen is back, the port reopened and polled with the new settings.
# shellcheck source=tests/e2e/lib.sh disable=SC2016 # $VARIABLES in single quotes are typed as such
source "${BASH_SOURCE[0]%/*}/lib.sh" || exit 1
e2e_begin ctlpanel-config
# shellcheck source=tests/e2e/panel_lib.sh
source "${BASH_SOURCE[0]%/*}/panel_lib.sh"

expect_config_window() {
    expect_at 4 10 "┌─MX8K CONFIGURATION"
    expect_at 6 13 "PORT #:"
    expect_at 7 13 "DATA RATE:"
    expect_at 8 13 "ADDRESS:"
    expect_at 9 13 "JOG DUR:"
    expect_at 11 13 "SPACE BAR:  MOVE DOWN"
    expect_at 12 13 "ESCAPE:     MOVE UP/EXIT"
    expect_at 13 13 "ENTER:      ACCEPT/EXIT"
    expect_at 14 13 "↑ ↓:        SELECT VALUE"
    expect_at 16 10 "└"
    expect_at 16 39 "┘"
}

sim_start --baud 19200 --any-line
station_dir '0,"1","2400","49","0100"'
session_start "$E2E_STATION"
start_program 'MX8K_COM1=$E2E_LINK "$CTLPANEL"'

# The first start: the configuration window alone, over the shell's screen.
expect_config_window
expect_at 6 24 "1"
expect_at 7 24 "2400"
expect_at 8 24 "49"
expect_at 9 24 "0100"
expect_gone "MX8100 Control Panel"

# Space: DATA RATE. Up steps from the first choice at every entry into the field: 2400, 4800.
press Space
expect_colours 7 24 "fg=11 bg=7" # the field being edited shows yellow
press Up
expect_at 7 24 "2400"
press Up
expect_at 7 24 "4800"
press Enter
expect_main_screen
expect_config_file '-1,"1","4800","49","0100"'

# Config from the menu: the window over the main screen. Down from the first choice is the
# last one; on JOG DUR Up adds 10; Escape steps back field by field and leaves from the first,
# keeping the values.
press C
expect_config_window
expect_at 7 24 "4800"
expect_at 2 3 "Move  Jog  Polar  Reset  Config  Exit  " # the menu bar beside it
press Space
press Down
expect_at 7 24 "9600"
press Space Space
expect_colours 9 24 "fg=11 bg=7"
press Up
expect_at 9 24 "0110"
for field_row in 8 7 6; do
    press Escape
    expect_colours "$field_row" 24 "fg=11 bg=7"
done
press Escape
expect_gone "MX8K CONFIGURATION"
expect_at 4 1 "├──────────" # the main screen as it was under the window
expect_at 9 4 "   Satellite:"
expect_config_file '-1,"1","9600","49","0110"'
# The port reopened and polled: the new jog duration shows after the poll.
expect_rx_count "$(frame 1 '')" 2
expect_at 14 19 "0110"
expect_menu_on Config

panel_exit
