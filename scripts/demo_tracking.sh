# shellcheck shell=bash disable=SC2154,SC2034 # shares the variables of scripts/demo
# scripts/demo --tracking: mx8krotd between the simulator and the panel. Sourced by
# scripts/demo once the simulator runs ($link, $tmp, $station, $own_station, $top, $mx8krotd);
# sets $rotd_pid for its cleanup and $panel_line to the daemon's frame port.

# The demonstration satellite: a geostationary orbit inclined 3 degrees over 5 E, in reach of
# the simulator's dish near 50 N, 9 E; its daily figure eight is a few slow moves, which the
# simulator's pace (mx8ksim --rate) easily follows. Being made up, it is taken for a year.
tracking_elements=$top/samples/inclined-geo.tle

_rotd_log_port() { sed -n "s/^.*mx8krotd: $1 127\.0\.0\.1:\([0-9]*\).*$/\1/p" "$rotd_dir/mx8krotd.log"; }

start_tracking() {
    rotd_dir=$station/mx8krotd
    mkdir -p "$rotd_dir"
    cp "$station/mx8kcfg.tab" "$rotd_dir/mx8kcfg.tab"
    # The two sightings of the simulator's dish (TELSTAR 11 and ASTRA 1), as dishcal --site
    # writes them, and a beam width for the page.
    if [[ ! -e $rotd_dir/mx8k.site ]]; then
        printf '%s\n' "latitude = 50.00" "longitude = 9.00" \
            "sat1_longitude = 19.2" "sat1_azimuth_count = 30052" "sat1_elevation_count = 15854" \
            "sat2_longitude = -15.0" "sat2_azimuth_count = 43500" "sat2_elevation_count = 9045" \
            "satellite = ASTRA 1, 19.2E" "satellite = TELSTAR 11, 15W" "beam_width = 1.5" \
            >"$rotd_dir/mx8k.site"
    fi
    (cd "$rotd_dir" && MX8K_COM1=$link MX8K_COM2=$tmp/no-com2 exec "$mx8krotd" \
        --listen 127.0.0.1:0 --frame-port 127.0.0.1:0 --http 127.0.0.1:0 --http-control \
        --track "$tracking_elements" --track-max-age 365) 2>"$rotd_dir/mx8krotd.log" &
    rotd_pid=$!
    local rotator='' frames='' page=''
    for _ in $(seq 50); do
        kill -0 "$rotd_pid" 2>/dev/null || break
        rotator=$(_rotd_log_port "listening on")
        frames=$(_rotd_log_port "controller frames on")
        page=$(sed -n 's|^.*mx8krotd: web page at \(http://[^ ]*\).*$|\1|p' "$rotd_dir/mx8krotd.log")
        [[ -n $rotator && -n $frames && -n $page ]] && break
        sleep 0.1
    done
    if [[ -z $rotator || -z $frames || -z $page ]]; then
        echo "demo: mx8krotd did not start:" >&2
        cat "$rotd_dir/mx8krotd.log" >&2
        exit 1
    fi
    panel_line=tcp://127.0.0.1:$frames
    local token
    token=$(cat "$rotd_dir/mx8krotd.token")
    # The demo's own message window says where the page and the rotator port are.
    if [[ -n $own_station ]]; then
        {
            head -n 3 "$station/Message.txt"
            printf '%s\r\n' "Web page: $page   rotator port: 127.0.0.1:$rotator"
        } >"$tmp/Message.txt"
        mv "$tmp/Message.txt" "$station/Message.txt"
    fi
    cat <<EOF2
The daemon:               $rotd_dir (its log: mx8krotd.log), tracking $(head -n 1 "$tracking_elements")
The web page:             $page#token=$token
                          (the token, which the page's controls need: $rotd_dir/mx8krotd.token)
The rotator port:         127.0.0.1:$rotator  (rotctl -m 2 -r 127.0.0.1:$rotator p; gpredict)
The panel is on the daemon's frame port, 127.0.0.1:$frames; a move from the panel ends the track.
EOF2
    # The panel's screen covers these lines: a moment to read them.
    sleep "${DEMO_PAUSE:-3}"
}
