#!/usr/bin/env bash
# Every example in the manual pages that starts a program of the suite on a port names the
# device, in MX8K_COM1 or MX8K_COM2 on the same line: without it the program would open the
# built-in serial port, which on most PCs is not the dish.
#
# check_man_examples.sh PAGE...
set -uo pipefail

failures=0
for page in "$@"; do
    # The lines between .EX and .EE of the EXAMPLES section, with their numbers.
    while IFS=: read -r number line; do
        # The first word that is not a VAR=value assignment is the command.
        command=
        read -ra words <<<"$line"
        for word in "${words[@]}"; do
            if [[ $word != *=* ]]; then
                command=$word
                break
            fi
        done
        case $command in
            ctlpanel | cmdterm | mx8krotd)
                if [[ $line != *MX8K_COM1=* && $line != *MX8K_COM2=* ]]; then
                    echo "FAIL: $page:$number starts $command without naming its port: $line"
                    failures=$((failures + 1))
                fi
                ;;
        esac
    done < <(awk '/^\.SH/ { examples = ($2 == "EXAMPLES") }
                  examples && /^\.EE/ { block = 0 }
                  block { print FNR ":" $0 }
                  examples && /^\.EX/ { block = 1 }' "$page")
done
if ((failures > 0)); then
    exit 1
fi
echo "every example names its port ($# pages)"
