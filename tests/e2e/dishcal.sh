#!/usr/bin/env bash
# dishcal through a whole run: the labels and the help texts, refused entries asked for again
# at the same place, the worked entries giving their six results, and the end of the program
# with the results left readable above the shell's prompt.
# shellcheck source=tests/e2e/lib.sh disable=SC2016 # $VARIABLES in single quotes are typed as such
source "${BASH_SOURCE[0]%/*}/lib.sh" || exit 1
e2e_begin dishcal
need_program DISHCAL

# enter ROW TEXT: types TEXT (echoed at column 30 of ROW) and presses Enter.
enter() {
    type_text "$2"
    expect_at "$1" 30 "$2"
    press Enter
}

# refused ROW TEXT: TEXT is refused; the field is asked for again, empty, the help text stays.
refused() {
    local help
    help=$(cells 21 1 80)
    enter "$1" "$2"
    expect_blank "$1" 30 20
    expect_at 21 1 "$help"
}

# accepted ROW TEXT SHOWN: TEXT is taken and shown as SHOWN (%7.2f or %7ld) at column 30.
accepted() {
    enter "$1" "$2"
    expect_at "$1" 30 "$3"
}

mkdir "$E2E_TMP/work"
session_start "$E2E_TMP/work"
start_program '"$DISHCAL"'

# The data area's labels, from screen row 3; the message area from row 21.
labels=(
    3 "Antenna Latitude:" 4 "Antenna Longitude:"
    6 "Satellite 1 Longitude:" 7 "Satellite 1 Azimuth Count:" 8 "Satellite 1 Elevation Count:"
    10 "Satellite 2 Longitude:" 11 "Satellite 2 Azimuth Count:" 12 "Satellite 2 Elevation Count:"
    14 "Display Az Gain:" 15 "Display Az Offset:" 16 "Display El Gain:"
    17 "Display El Offset:" 18 "Azim Constant:" 19 "Elev Constant:"
)
for ((i = 0; i < ${#labels[@]}; i += 2)); do
    expect_at "${labels[i]}" 1 "${labels[i + 1]}"
done
expect_row 1 '[^ ]' # the banner
expect_at 21 1 "Enter the antenna latitude as 'SDD.MM', where S is an optional sign "

refused 3 "38.61" # more than 60 minutes
refused 3 "91.00" # beyond 90 degrees
accepted 3 "38.30" "  38.30"

expect_at 21 1 "Enter the antenna longitude as 'SDDD.MM', where S is the optional sign "
refused 4 "x95.15"
press Enter # an empty line: refused too, the field stays where it is
accepted 4 "-95.15" " -95.15"

expect_at 21 1 "Enter the satellite longitude as 'SDDD.T', where S is an optional sign "
accepted 6 "-101.0" "-101.00"
expect_at 21 1 "Enter the azimuth count value where the satellite was located.  This "
refused 7 "39"
accepted 7 "30000" "  30000"
expect_at 21 1 "Enter the elevation count value where the satellite was located.  This "
refused 8 "65001"
accepted 8 "20000" "  20000"
accepted 10 "-87.0" " -87.00"
accepted 11 "40000" "  40000"

# The last entry: the program shows the results and ends. Its last screen stays on the normal
# screen, above the shell's prompt.
enter 12 "21000"
expect_program_end 0
# Rows as the program had them, moved up by the shell's lines under them.
top=$(($(row_of "Antenna Latitude:") - 3))
((top > -3)) || fail "the results are not left on the screen"
results=(
    14 "   4484" 15 "  65535" 16 " -23598" 17 "  65535" 18 "  25694" 19 "-135205"
)
for ((i = 0; i < ${#results[@]}; i += 2)); do
    expect_at $((results[i] + top)) 30 "${results[i + 1]}"
    expect_at $((results[i] + top)) 1 "${labels[i + 17]}"
done
expect_at $((21 + top)) 1 "Enter the azimuth and elevation Display Gains, Display Offsets, and "
