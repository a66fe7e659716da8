#!/usr/bin/env python3
"""Writes the seed inputs in corpus/: a few real frames, key sequences, calculator entries,
a satellite file and console commands, laid out in each target's input format (see the
comment at the top of each target). Run it again after changing a format."""
import os

HERE = os.path.dirname(os.path.abspath(__file__))


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    if isinstance(data, str):
        data = data.encode("latin-1")
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def with_controls(front, controls):
    """Line bytes from the front, control bytes taken from the back one by one."""
    return bytes(front) + bytes(reversed(controls))


def frame(code, data=b"", address=49):
    f = bytes([0x02, address, ord(code)]) + data + b"\x03"
    x = 0
    for b in f:
        x ^= b
    return f + bytes([x])


# key_decoder: bursts of (pause in 4 ms steps, expire first, bytes).
def keys(bursts):
    front, controls = b"", []
    for pause, expire, data in bursts:
        data = data.encode("utf-8") if isinstance(data, str) else data
        for i in range(0, len(data), 8):
            part = data[i:i + 8]
            controls.append((0x80 if expire and i == 0 else 0) | ((pause if i == 0 else 0) << 3)
                            | (len(part) - 1))
            front += part
    return with_controls(front, controls)


write("key_decoder", "arrows", keys([(1, 0, "\x1b[A"), (1, 0, "\x1b[B"), (1, 0, "\x1b[C"),
                                     (1, 0, "\x1b[D"), (1, 0, "\x1bOA"), (1, 0, "\x1b[1;5C")]))
write("key_decoder", "function_keys", keys([(2, 0, "\x1bOP"), (2, 0, "\x1b[15~"),
                                            (2, 0, "\x1b[24~"), (2, 0, "\x1b[[A"),
                                            (2, 0, "\x1b[5~"), (2, 0, "\x1b[6~"),
                                            (2, 0, "\x1b[3~"), (2, 0, "\x1b[Z")]))
write("key_decoder", "lone_esc", keys([(0, 0, "\x1b"), (8, 1, "x"), (0, 0, "\x1b\x1b"),
                                       (8, 1, "\x1b["), (8, 1, "\x1bO")]))
write("key_decoder", "reports", keys([(1, 0, "\x1b[M e!"), (1, 0, "\x1b]0;title\x07"),
                                      (1, 0, "\x1bP1$r0m\x1b\\"), (1, 0, "\x1b[<0;10;5M"),
                                      (8, 1, "\x1b]0;cut"), (1, 0, "\x1bO5A")]))
write("key_decoder", "text", keys([(1, 0, "ASTRA 1\r"), (1, 0, "\x7f\x08\t\x00"),
                                   (1, 0, "\x1bx\x1bA"), (1, 0, "\u00e9\u00b0\u2591\u00c4")]))

# com_port: a server's stream, then the lengths of the reads (from the back, 1 to 64 each).
def server(stream, reads):
    return with_controls(stream, [n - 1 for n in reads])


def sub(code, *value):
    body = bytes([code]) + bytes(value)
    return b"\xff\xfa\x2c" + body.replace(b"\xff", b"\xff\xff") + b"\xff\xf0"


SER2NET = (b"\xff\xfb\x03\xff\xfd\x03\xff\xfb\x01\xff\xfe\x01\xff\xfd\x00\xff\xfb\x00"
           b"\xff\xfd\x2c")
ANSWERS = (sub(107, 0) + sub(106, 0) + sub(112, 3) + sub(101, 0, 0, 9, 0x60) + sub(102, 7)
           + sub(103, 3) + sub(104, 1) + sub(105, 1))
write("com_port", "ser2net", server(SER2NET + ANSWERS + frame("1"), [21, 64, 64]))
write("com_port", "split", server(SER2NET + ANSWERS + sub(106, 0x1e) + b"\x02\xff\xff\x03",
                                  [5, 1, 7, 2, 30, 3, 11, 64, 9]))
write("com_port", "refused", server(b"\xff\xfe\x2c\xff\xfb\x01" + frame("1") + b"\r\x00\r\n",
                                    [3, 64]))
write("com_port", "other_parity", server(b"\xff\xfd\x2c" + sub(101, 0, 0, 9, 0x60) + sub(103, 2),
                                         [64]))
write("com_port", "text", server(SER2NET + b"Port already in use\r\n", [64]))
write("com_port", "odd", server(b"\xff\xfa\x2c\x65\xff\xfd\x00\xff\xf1\xff\xf0"
                                + b"\xff\xfa" + b"\x2c" * 80 + b"\xff\xf0\xff\xfa\x2c\x6c\xff\xf0"
                                + sub(108) + sub(109), [1, 2, 64, 64]))

# command_frames: a stream of frames with some noise between them.
frames = [frame("0"), frame("1"), frame("2", b"HASTRA 1   "), frame("3", b"EF0500"),
          frame("4", b"V"), frame("5", b"01"), frame("6", b"RA"), frame("6", b"PN")]
write("command_frames", "commands", b"".join(frames))
write("command_frames", "noise", b"\x31\x02\x31\x02\x31\x31\x03\x01\x03\x03\x02\x31\x31\x31\x31"
      b"\x31\x31\x31\x31\x31\x31\x31\x31\x31\x31\x31" + frame("1") + frame("1", address=50))


# sim_model: (pause index, console action or None, line bytes) steps after a set-up byte.
def model(setup, steps):
    front, controls = b"", [setup]
    for pause, action, data in steps:
        assert 1 <= len(data) <= 16
        controls.append((0x80 if action else 0) | (pause << 4) | (len(data) - 1))
        if action:
            controls += list(action)
        front += data
    return with_controls(front, controls)


write("sim_model", "queries", model(0, [(1, None, frame("0")), (3, None, frame("1")),
                                        (3, None, frame("5", b"01")), (3, None, frame("5", b"13"))]))
write("sim_model", "auto_move", model(0, [(1, None, frame("2", b"HASTRA 1   ")),
                                          (5, None, frame("1")), (6, None, frame("1")),
                                          (1, None, frame("2", b"PHOTBIRD   ")),
                                          (2, None, frame("6", b"RA")), (7, None, frame("1"))]))
write("sim_model", "jogs", model(0x05, [(1, None, frame("3", b"EF0500")),
                                        (4, None, frame("3", b"US2000")),
                                        (5, None, frame("4", b"C")), (5, None, frame("4", b"V")),
                                        (2, None, frame("6", b"RP")),
                                        (3, None, frame("3", b"XF0000")), (6, None, frame("1"))]))
write("sim_model", "polarizer", model(0, [(1, None, frame("4", b"H")), (5, None, frame("4", b"W")),
                                          (2, None, frame("6", b"PN")),
                                          (2, None, frame("2", b" BADR      ")),
                                          (5, None, frame("6", b"PF")), (2, None, frame("6", b"RE")),
                                          (2, None, frame("5", b"00")), (2, None, frame("5", b"41")),
                                          (6, None, frame("1"))]))
write("sim_model", "line_conditions", model(0, [
    (1, (0, 1), frame("1")),           # off line
    (4, (0, 3), frame("0")),           # NAK
    (4, (0, 2), frame("1")),           # silent
    (4, (7, 0), frame("1")),           # normal
    (4, (1, 10), frame("1")),          # truncate 10
    (4, (2, 3), frame("1")),           # 3 extra bytes
    (4, (6, 20), frame("1")),          # noise
    (4, (4, 1), frame("2", b"VTHOR      ")),  # azimuth fault 41
    (4, (5, 0), frame("1")),           # alarm
    (4, (3, 4), frame("1")),           # reply delay
]))
write("sim_model", "broken_frames", model(0, [(1, None, b"\x02\x31\x31\x03\x00"),
                                              (2, None, b"\x02\x31\x31\x02\x31\x31\x03\x01"),
                                              (2, None, b"\x02\x31\x03\x03"),
                                              (2, None, b"\x82\xb1\xb1\x83\x81"),
                                              (2, None, b"\x02\x31\x39\x03\x09"),
                                              (2, None, b"\x02\x31\x31\x31\x31\x31\x31\x31"),
                                              (2, None, frame("1"))]))

# dishcal: entries one a line, as the screen asks for them.
write("dishcal_entry", "lat", "38.30")
write("dishcal_entry", "lon", "-90.15")
write("dishcal_entry", "suffix", "12abc")
write("dishcal_entry", "exponent", "+.5e-3")
write("dishcal_entry", "count", "-2147483648")
write("dishcal_entry", "too_large", "1e400")
write("dishcal_entry", "comma", "38,30")
write("dishcal_entry", "sixty_minutes", "1.60")
write("dishcal_lines", "session", "38.30\n-90.15\n-101.0\n33000\n15000\n-87.0\n30500\n16200\n")
write("dishcal_lines", "refused", "x\n91.00\n38.61\n38.30\n\n-90.15\n-181\n-101.0\n12\n"
      "70000\n33000\n15000\n-87.0\n30500\n16200\n")
write("dishcal_lines", "same_satellite", "38.30\n-90.15\n-101.0\n33000\n15000\n-101.0\n30500\n"
      "16200\n")
write("dishcal_lines", "ended", "38.30\r\n-90.15\r\n\x1b[2J-101.0")

# sim_satellites: a satellite file.
write("sim_satellites", "sats", "# name, azimuth, elevation, polarization\n"
      "TELSTAR 11, 43500, 9045, H\n\nHOTBIRD,31648,16215,v   # 13 E\n"
      "\tASTRA 1 , 30052 , 15854 , H\r\nBADR, 28349, 15129, V\n")
write("sim_satellites", "bad_count", "ASTRA 1, 30052, 15854, H\nASTRA 2, 70000, 14825, V\n")
write("sim_satellites", "duplicate", "ASTRA 1, 30052, 15854, H\nastra 1, 27812, 14825, V\n")

# sim_console: fault commands.
write("sim_console", "faults", "az-fault 41\nel-fault 40\nalarm 33\nstatus\naz-fault 0\n"
      "alarm 0\n# a comment\n")
write("sim_console", "line", "offline\nnak\nsilent\ndelay 100\nextra 3\ntruncate 10\n"
      "noise 20\nstatus\nnormal\n")
write("sim_console", "refused", "az-fault 39\ndelay -1\nextra\nnoise 0\ntruncate 256\n"
      "bogus\nhelp\nquit\n")

# trace_replay: a program's trace (noise dropped, a NAK, silence) and the simulator's log.
write("trace_replay", "program",
      "MX8K-TRACE 1\n100 START 2027-01-01 10:00:00\n100 OPEN port 1 at 2400\n"
      "200 TX (5) 02 31 31 03 01\n360 RX (5) 15 31 31 03 16\n400 CONNECT dish:4001\n"
      "1400 DROP (2) 2A 2A\n1400 TX (5) 02 31 31 03 01\n2400 RX (0)\n2500 ERROR 66 no answer\n")
write("trace_replay", "simulator",
      "10 RX 02 31\n12 RX 31 03 01\n17 TX 15 31 31 03 16\n500 RX FF 02 31 31 03 01\n")
write("trace_replay", "silent", "MX8K-TRACE 1\n1 TX (5) 02 31 31 03 01\n2 RX (0)\n")

# The control panel's link: replies as the simulator sends them (taken from its controller
# model at address 49).
SIM = {
    "status_rest": "02 31 31 54 45 4c 53 54 41 52 20 31 31 20 34 33 35 30 30 30 39 30 34 35 32 35"
                   " 20 20 20 20 20 30 31 20 20 20 03 44",
    "status_moving": "02 31 31 20 20 20 20 20 20 20 20 20 20 22 33 38 35 30 30 31 34 30 34 35 32 35"
                     " 20 27 27 20 20 30 30 20 20 20 03 2e",
    "status_near": "02 31 31 41 53 54 52 41 20 31 20 20 20 20 33 30 30 35 32 31 35 38 35 34 32 35"
                   " 20 20 20 20 20 30 39 20 20 20 03 42",
    "status_fault": "02 31 31 41 53 54 52 41 20 31 20 20 20 20 33 30 30 35 32 31 35 38 35 34 32 35"
                    " 20 29 20 20 21 30 39 20 20 20 03 4a",
    "status_autopol": "02 31 31 41 53 54 52 41 20 31 20 20 20 20 33 30 30 35 32 31 35 38 35 34 32"
                      " 35 28 20 20 20 20 30 39 20 20 20 03 4a",
    "offline": "02 31 31 46 03 47",
    "nak": "15 31 31 03 16",
    "name_count": "02 31 35 30 31 31 32 54 45 4c 53 54 41 52 20 31 31 03 6e",
    "name_12": "02 31 35 31 32 31 32 41 53 54 52 41 20 32 20 20 20 03 62",
    "name_13": "02 31 35 31 33 31 32 20 20 20 20 20 20 20 20 20 20 03 04",
    "name_offline": "02 31 35 46 03 41",
}
SIM = {k: bytes.fromhex(v) for k, v in SIM.items()}


def sim_name(index, name, count=12):
    """The simulator's Query_Name reply for a stored satellite."""
    return frame("5", b"%02d%02d%-10s" % (index, count, name.encode()))


# panel_status: the answer in parts, after a set-up byte: (pause index, byte-time index, bytes).
def status(setup, parts):
    front, controls = b"", [setup | ((len(parts) - 1) << 5)]
    for k, (pause, byte_time, data) in enumerate(parts):
        controls.append(pause | (byte_time << 3))
        if k + 1 < len(parts):
            controls.append(len(data))
        front += data
    return with_controls(front, controls)


write("panel_status", "rest", status(0, [(0, 0, SIM["status_rest"])]))
write("panel_status", "moving_2400", status(0, [(0, 2, SIM["status_moving"])]))
write("panel_status", "near_lower_case", status(0x01, [(1, 1, SIM["status_near"])]))
write("panel_status", "alarm", status(0x08, [(0, 0, SIM["status_fault"])]))
write("panel_status", "alarm_no_enter", status(0x04, [(0, 0, SIM["status_fault"])]))
write("panel_status", "autopol_split", status(0, [(0, 1, SIM["status_autopol"][:20]),
                                                  (3, 0, SIM["status_autopol"][20:])]))
write("panel_status", "offline", status(0, [(0, 2, SIM["offline"])]))
write("panel_status", "nak_was_offline", status(0x10, [(0, 0, SIM["nak"])]))
write("panel_status", "late", status(0, [(7, 0, SIM["status_rest"])]))
write("panel_status", "cut_then_late", status(0, [(0, 0, SIM["status_rest"][:30]),
                                                  (7, 0, SIM["status_rest"][30:])]))
write("panel_status", "extra_bytes", status(0, [(0, 2, SIM["status_rest"] + b"***")]))
write("panel_status", "bad_status", status(0, [(0, 0, SIM["status_rest"][:27] + b"0"
                                                + SIM["status_rest"][28:])]))
write("panel_status", "overflow", status(0, [(0, 0, SIM["status_rest"] * 8)]))


# panel_names: answers of (timing index, bytes), a control byte each.
def names(answers):
    front, controls = b"", []
    for timing, data in answers:
        assert len(data) < 32
        controls.append((timing << 5) | len(data))
        front += data
    return with_controls(front, controls)


SIM_NAMES = ["TELSTAR 11", "HISPASAT", "EUTELSAT5W", "THOR", "EUTELSAT7", "EUTELSAT9", "HOTBIRD",
             "EUTELSAT16", "ASTRA 1", "ASTRA 3", "BADR", "ASTRA 2"]
assert sim_name(1, SIM_NAMES[0]) == SIM["name_count"]
assert sim_name(12, SIM_NAMES[11]) == SIM["name_12"]
twelve = [(1, SIM["name_count"])] + [(1, sim_name(i + 1, n)) for i, n in enumerate(SIM_NAMES)]
write("panel_names", "twelve", names(twelve))
write("panel_names", "twelve_2400", names([(2, a) for _, a in twelve]))
write("panel_names", "third_silent", names(twelve[:3]))
write("panel_names", "second_late", names(twelve[:2] + [(5, twelve[2][1])] + twelve[3:]))
write("panel_names", "none_stored", names([(0, sim_name(1, "", count=0))]))
write("panel_names", "count_45", names([(0, sim_name(1, "SAT 1", count=45))]
                                       + [(0, sim_name(i, "SAT %d" % i, count=45))
                                          for i in range(1, 41)]))
write("panel_names", "offline", names([(1, SIM["name_offline"])]))
write("panel_names", "nak_then_name", names([(0, SIM["nak"]), (0, SIM["name_13"])]))
write("panel_names", "extra_bytes", names([(3, SIM["name_count"] + b"**")] + twelve[1:]))

# protocol_replies: the command code, then a reply.
write("protocol_replies", "status", b"1" + SIM["status_rest"])
write("protocol_replies", "moving", b"2" + SIM["status_moving"])
write("protocol_replies", "name", b"5" + SIM["name_count"])
write("protocol_replies", "id", b"0" + frame("0", b"MX8100"))
write("protocol_replies", "nak", b"3" + SIM["nak"])
write("protocol_replies", "offline", b"1" + SIM["offline"])
write("protocol_replies", "unknown_code", b"7" + SIM["status_rest"])

# panel_config: mx8kcfg.tab as the panel writes it (the 27-byte example), as typed by hand,
# and a few that are not quite either.
write("panel_config", "written", b'-1,"1","2400","50","0500"\r\n')
assert len(open(os.path.join(HERE, "corpus", "panel_config", "written"), "rb").read()) == 27
write("panel_config", "hand_typed", b"-1,2,9600,50,0100\r\n")
write("panel_config", "hand_typed_no_line_end", b"-1,2,9600,50,0100")
write("panel_config", "first_start", b'0,"1","1200","49","0010"\r\n')
write("panel_config", "spaces", b' -1 , "2" ,  4800 ,"111"x,0100  \r\n')
write("panel_config", "four_values", b'-1,"1","2400","50"\r\n')
write("panel_config", "lines", b'-1\r\n"1"\r"2400"\n"50"\r\n"0500"\r\n-1,"2"')
write("panel_config", "open_quote", b'-1.6e2,"1,2","2400,"50","0500\r\n"1"\r\n')

# panel_messages: Message.txt files.
write("panel_messages", "station", b"Station Nord - Antenna 3\r\nCall the duty engineer: 0141 555 "
      b"0199\r\nLog every move in the book\r\n")
write("panel_messages", "commas_quotes", b'Rain fade, expect outages\n"Keep commas, in quotes",'
      b' after\n\n  leading spaces\n"open quote\nlast\nsixth line\n')
write("panel_messages", "long_line", b"X" * 300 + b"\r\n" + b"=" * 80 + b"\n")
write("panel_messages", "utf8", "\ufeffStation M\u00fcnchen \u00b0C \u2591\u2592\u2593\r\n"
      "\u20ac\u2603 \u00e9\u00e8\n\u00c4\xff".encode("utf-8") + b"\xc3(\n")
write("panel_messages", "controls", b"\x1b[2J\x07\x00bell\r\x08\x7f\n\t tab\x1b]0;x\x07\n")
write("panel_messages", "empty", b"")
# The glyphs whose code page 437 bytes are 0x0A and 0x0D, in a UTF-8 file.
write("panel_messages", "utf8_glyph_line_end", "Moon \u25d9 and note \u266a\r\n".encode("utf-8"))
