// The programs measured from outside, each on a pseudo-terminal of its own as the operator
// would run it, against mx8ksim on another:
//   - ctlpanel's start-up with 40 stored satellites, from the moment it is started to the
//     moment its menu bar is up (the simulator has sent the reply to the first Query, the
//     menu bar's items have reached the terminal and the output has stopped: the panel waits
//     for a key);
//   - the processor time each program takes while it waits for a key (ctlpanel at its menu
//     bar, cmdterm at its selection prompt, dishcal at its first prompt, mx8ksim with the
//     panel connected and quiet), from utime + stime of /proc/PID/stat before and after;
//   - the peak resident memory of each at the end of a typical run (ru_maxrss from wait4),
//     and of two programs that do nothing on the same run-time, the floor.
// Prints "RESULT name value" lines; scripts/bench makes the tables of them.
//
//   program_runs [--idle-seconds N]     (10 unless given)
#include <signal.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/processes.h"
#include "bench/results.h"
#include "host/testing/temp_dir.h"

namespace {

using bench::require;
using bench::result;

using bench::Child;

constexpr int satellites = 40;
constexpr const char* down = "\x1b[B";

using host::testing::TempDir;

// One line of the simulator's log: milliseconds since it started, RX or TX, the bytes.
struct LogLine {
    long long ms = 0;
    bool rx = false;
    std::vector<int> bytes;
    char code() const { return bytes.size() > 2 ? static_cast<char>(bytes[2]) : '\0'; }
};

std::vector<LogLine> read_log(const std::string& path) {
    std::vector<LogLine> out;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        LogLine l;
        std::string dir, hex;
        if (!(s >> l.ms >> dir)) continue;
        l.rx = dir == "RX";
        while (s >> hex) l.bytes.push_back(static_cast<int>(std::strtol(hex.c_str(), nullptr, 16)));
        out.push_back(std::move(l));
    }
    return out;
}

// The reply to the first Query has gone out whole.
bool first_query_answered(const std::vector<LogLine>& log) {
    for (std::size_t i = 0; i + 1 < log.size(); ++i)
        if (log[i].rx && log[i].code() == '1' && !log[i + 1].rx) return true;
    return false;
}

// The simulator on a pseudo-terminal of its own; returns it with the device's path.
Child start_simulator(const std::vector<std::string>& args, std::string& device) {
    std::vector<std::string> all = {"--baud", "2400", "--no-stdin"};
    all.insert(all.end(), args.begin(), args.end());
    Child sim = Child::with_pipe(MX8KSIM_PATH, all);
    const auto line = sim.read_line(5000);
    require(line && line->rfind("/dev/", 0) == 0, "mx8ksim did not name its device");
    device = *line;
    return sim;
}

struct Idle {
    double percent = 0;
    long long ticks = 0;
    long long wakeups = 0;
    double seconds = 0;
};

// Processor time of the children while they wait, reading the first one's terminal meanwhile.
std::vector<Idle> measure_idle(Child& reader, const std::vector<pid_t>& pids, int seconds) {
    std::vector<bench::CpuAccount> before;
    for (pid_t p : pids) before.push_back(bench::cpu_account(p));
    const std::int64_t t0 = bench::now_us();
    reader.read_for(seconds * 1000);
    const std::int64_t t1 = bench::now_us();
    std::vector<Idle> out;
    for (std::size_t i = 0; i < pids.size(); ++i) {
        const bench::CpuAccount after = bench::cpu_account(pids[i]);
        Idle r;
        r.seconds = static_cast<double>(t1 - t0) / 1e6;
        r.ticks = after.ticks - before[i].ticks;
        r.wakeups = after.voluntary_switches - before[i].voluntary_switches;
        r.percent = 100.0 * static_cast<double>(r.ticks) /
                    static_cast<double>(bench::clock_ticks_per_second()) / r.seconds;
        out.push_back(r);
    }
    return out;
}

void report_idle(const std::string& program, const Idle& r) {
    result(program + "_idle_percent", r.percent);
    result(program + "_idle_ticks", r.ticks);
    result(program + "_idle_wakeups", r.wakeups);
    result(program + "_idle_seconds", r.seconds);
}

void report_end(const std::string& program, const Child::End& end) {
    result(program + "_exit_status", static_cast<long long>(end.exit_code()));
    result(program + "_peak_kib", static_cast<long long>(end.peak_rss_kib));
}

void control_panel(int idle_seconds) {
    TempDir dir("mx8k-bench");
    std::string sats;
    for (int i = 1; i <= satellites; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "SAT %02d, %d, %d, %c\n", i, 20000 + 500 * i,
                      15000 + 100 * i, i % 2 ? 'H' : 'V');
        sats += line;
    }
    dir.write("sats.txt", sats);
    dir.write("mx8kcfg.tab", "-1,\"1\",\"2400\",\"49\",\"0100\"\r\n");
    {
        std::ifstream in(MESSAGE_SAMPLE_PATH, std::ios::binary);
        std::ofstream out(dir.file("Message.txt"), std::ios::binary);
        out << in.rdbuf();
    }
    const std::string log = dir.file("wire.log");

    std::string device;
    const std::int64_t sim_started = bench::now_us();
    Child sim =
        start_simulator({"--rate", "20000", "--sats", dir.file("sats.txt"), "--log", log}, device);

    const std::int64_t started = bench::now_us();
    Child panel = Child::on_terminal(
        CTLPANEL_PATH, {}, {"MX8K_COM1=" + device, "MX8K_COM2=" + dir.file("no-com2")}, dir.path());
    const std::int64_t deadline = started + 60'000'000;
    while (!first_query_answered(read_log(log))) {
        require(bench::now_us() < deadline, "ctlpanel did not poll the controller");
        panel.read_for(20);
    }
    // The menu bar's items are drawn when it waits for the operator; the last byte of that
    // present is the moment.
    require(panel.wait_for_text("Exit", 10'000), "ctlpanel did not show its menu bar");
    require(panel.wait_for_quiet(1000, 10'000), "ctlpanel did not come to rest at its menu bar");
    const std::int64_t menu_bar = panel.last_output_us();

    const std::vector<LogLine> wire = read_log(log);
    long long names = 0, polls = 0, first_rx_ms = -1;
    for (const LogLine& l : wire) {
        if (!l.rx) continue;
        if (first_rx_ms < 0) first_rx_ms = l.ms;
        names += l.code() == '5';
        polls += l.code() == '1';
    }
    const std::int64_t first_frame = sim_started + first_rx_ms * 1000;
    result("startup_ms", static_cast<double>(menu_bar - started) / 1000.0);
    result("startup_to_first_frame_ms", static_cast<double>(first_frame - started) / 1000.0);
    result("startup_first_frame_to_menu_ms", static_cast<double>(menu_bar - first_frame) / 1000.0);
    result("startup_name_queries", names);
    result("startup_polls", polls);

    const auto idle = measure_idle(panel, {panel.pid(), sim.pid()}, idle_seconds);
    const std::size_t quiet_bytes = panel.output().size();
    report_idle("ctlpanel", idle[0]);
    report_idle("mx8ksim", idle[1]);
    result("ctlpanel_idle_output_bytes",
           static_cast<long long>(panel.output().size() - quiet_bytes));

    // A typical run goes on: a move to the fourth satellite, watched to its end, and Exit.
    panel.type("m");
    panel.wait_for_quiet(500, 5000);
    for (int i = 0; i < 3; ++i) {
        panel.type(down);
        panel.wait_for_quiet(200, 2000);
    }
    panel.type("\r");  // the satellite
    panel.wait_for_quiet(300, 2000);
    panel.type("\r");  // the polarization
    panel.read_for(500);
    panel.wait_for_quiet(1500, 30'000);
    bool moved = false;
    for (const LogLine& l : read_log(log))
        moved = moved || (l.rx && l.code() == '2' && l.bytes.size() > 9 && l.bytes[9] == '4');
    result("ctlpanel_run_moved", static_cast<long long>(moved));
    panel.type("e");
    report_end("ctlpanel", panel.wait_end(10'000));

    sim.signal(SIGTERM);
    report_end("mx8ksim", sim.wait_end(5000));
}

void command_terminal(int idle_seconds) {
    std::string device;
    Child sim = start_simulator({}, device);
    // Port 2 names a file that is not there: never the built-in device, should it be opened.
    const std::string no_com2 = "/nonexistent/mx8k-no-com2";
    Child term =
        Child::on_terminal(CMDTERM_PATH, {}, {"MX8K_COM1=" + device, "MX8K_COM2=" + no_com2}, "");
    require(term.wait_for_text("A.1200", 5000), "cmdterm did not ask for the data rate");
    term.wait_for_quiet(200, 2000);
    term.type("b");
    require(term.wait_for_text("A.COM1", 5000), "cmdterm did not ask for the port");
    term.wait_for_quiet(200, 2000);
    term.type("a");
    require(term.wait_for_text("(A-W)", 15'000), "cmdterm did not show its selection prompt");
    term.wait_for_quiet(500, 5000);
    report_idle("cmdterm", measure_idle(term, {term.pid()}, idle_seconds)[0]);

    term.type("e");  // Query
    term.wait_for_quiet(800, 5000);
    term.type("f");  // Query_Name
    term.wait_for_quiet(300, 2000);
    term.type("01\r");
    term.wait_for_quiet(800, 5000);
    term.type("w");
    report_end("cmdterm", term.wait_end(10'000));
    sim.signal(SIGTERM);
    sim.wait_end(5000);
}

void calculator(int idle_seconds) {
    Child calc = Child::on_terminal(DISHCAL_PATH, {}, {}, "");
    require(calc.wait_for_text("latitude", 5000), "dishcal did not ask for the latitude");
    calc.wait_for_quiet(500, 5000);
    report_idle("dishcal", measure_idle(calc, {calc.pid()}, idle_seconds)[0]);
    for (const char* v :
         {"38.30", "-95.15", "-101.0", "30000", "20000", "-87.0", "40000", "21000"}) {
        calc.type(v);
        calc.type("\r");
        calc.wait_for_quiet(200, 3000);
    }
    const Child::End end = calc.wait_end(10'000);
    report_end("dishcal", end);
    result("dishcal_run_showed_results",
           static_cast<long long>(calc.output().find("Elev Constant") != std::string::npos));
}

void floors() {
    Child plain = Child::with_pipe(FLOOR_PLAIN_PATH, {});
    report_end("floor_plain", plain.wait_end(5000));
    Child curses = Child::on_terminal(FLOOR_CURSES_PATH, {}, {}, "");
    report_end("floor_curses", curses.wait_end(5000));
}

}  // namespace

int main(int argc, char** argv) {
    int idle_seconds = 10;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--idle-seconds") == 0 && i + 1 < argc) {
            idle_seconds = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: program_runs [--idle-seconds N]\n");
            return 2;
        }
    }
    if (idle_seconds < 1) idle_seconds = 1;
    try {
        control_panel(idle_seconds);
        command_terminal(idle_seconds);
        calculator(idle_seconds);
        floors();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "program_runs: %s\n", e.what());
        return 1;
    }
    return 0;
}
