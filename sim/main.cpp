// mx8ksim: the controller simulator. The model answers the line; standard input takes fault
// commands; everything waits in one event pump.
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/clock.h"
#include "host/core/event_pump.h"
#include "host/core/run_main.h"
#include "host/core/signals.h"
#include "protocol/replies.h"
#include "session/trace_reader.h"
#include "sim/console_commands.h"
#include "sim/controller.h"
#include "sim/lines.h"
#include "sim/options.h"
#include "sim/replay.h"
#include "sim/wire_log.h"

namespace {

// Empty text prints nothing, not even a newline, so a command without a result leaves no blank
// line. The flush is needed because standard output is fully buffered when it is a pipe: a program
// waiting there for the device path would otherwise not see it.
void print_out(const std::string& text) {
    if (text.empty()) return;
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Tells on standard error when the output queue overflows, once as it starts and once with
// the count when the queue has emptied again: a flood must not become a flood of messages.
class DropReport {
  public:
    explicit DropReport(const sim::ControllerModel& model) : model_(model) {}
    // The model's count is taken as a running total. If it goes from 0 to 300, the first message
    // comes; if it then reaches 1000 while bytes still wait, nothing is said; when the queue is
    // empty, 1000 is reported. A later overflow that brings the total to 1200 reports 200. One
    // call tells either the start or the end, not both.
    void check() {
        const std::size_t dropped = model_.dropped_bytes();
        if (!overflowing_ && dropped != reported_) {
            overflowing_ = true;
            std::fprintf(stderr,
                         "mx8ksim: more than %zu bytes wait to go out: the oldest are dropped\n",
                         sim::max_queued_bytes);
        } else if (overflowing_ && model_.queued_bytes() == 0) {
            overflowing_ = false;
            std::fprintf(stderr, "mx8ksim: %zu bytes were dropped from the output queue\n",
                         dropped - reported_);
            reported_ = dropped;
        }
    }

  private:
    const sim::ControllerModel& model_;
    // The total at the end of the last overflow reported. It moves only when the closing message
    // is written, so the difference covers one overflow.
    std::size_t reported_ = 0;
    bool overflowing_ = false;
};

// The model on the pump: woken when a reply byte is due or a drive stops.
class ModelSource final : public host::Source {
  public:
    // Holds references only: run() declares the model, line, log and drop report before this
    // source, so they outlive it.
    ModelSource(sim::ControllerModel& model, sim::Line& line, sim::WireLog& log, DropReport& drops)
        : model_(model), line_(line), log_(log), drops_(drops) {}
    std::optional<std::int64_t> due_us() const override { return model_.next_due(); }
    // The model changes as bytes come and commands are run: the program says so by touched().
    bool tells_changes() const override { return true; }
    // To be called after a change made outside on_due(). run() gets here through model_touched
    // after received bytes, console commands, connects and disconnects.
    void touched() { interest_changed(); }
    void on_due(std::int64_t now_us) override {
        model_.advance(now_us);
        const std::vector<std::uint8_t> out = model_.take_output(now_us);
        // A wake-up for a drive that has stopped may bring no bytes, and then nothing is logged or
        // written.
        if (out.empty()) return;
        log_.sent(out, now_us);
        line_.write(out);
        // A reply can leave in several pieces, so the log is told of its end only when no further
        // byte is due.
        if (!model_.next_output_due()) log_.reply_done();
        drops_.check();
    }

  private:
    sim::ControllerModel& model_;
    sim::Line& line_;
    sim::WireLog& log_;
    DropReport& drops_;
};

// A recording on the pump, answering in the model's place until it diverges.
class ReplaySource final : public host::Source {
  public:
    ReplaySource(sim::Replay& replay, sim::Line& line, sim::WireLog& log)
        : replay_(replay), line_(line), log_(log) {}
    std::optional<std::int64_t> due_us() const override { return replay_.next_due(); }
    bool tells_changes() const override { return true; }
    void touched() { interest_changed(); }
    void on_due(std::int64_t now_us) override {
        // take_output() stops at a recorded loss of the line, so the bytes from before the loss
        // are written first and the hang-up follows below.
        const std::vector<std::uint8_t> out = replay_.take_output(now_us);
        if (!out.empty()) {
            log_.sent(out, now_us);
            line_.write(out);
            // The recorded bytes of a reply are queued as one block, so there is no wait for a
            // last piece as in ModelSource.
            log_.reply_done();
        }
        // Where the recording's line went away; a line that cannot hang up goes on.
        if (const auto back_after_us = replay_.take_line_lost();
            back_after_us && !line_.hang_up(*back_after_us))
            std::fprintf(stderr, "mx8ksim: the recording's line went away here; this one cannot\n");
    }

  private:
    sim::Replay& replay_;
    sim::Line& line_;
    sim::WireLog& log_;
};

// The model goes on from where the recording last showed the dish.
void place_model(sim::ControllerModel& model, const sim::Replay& replay, std::int64_t now_us) {
    // Without a recorded status reply, or with one that cannot be decoded, the model stays where
    // it is.
    if (!replay.last_status()) return;
    const auto r = protocol::decode_status(*replay.last_status());
    if (!r) return;
    // A field that cannot be read falls back on its own: count 0 for an axis, the H position for
    // the polarizer.
    model.place(static_cast<int>(r->azimuth_count().value_or(0)),
                static_cast<int>(r->elevation_count().value_or(0)),
                static_cast<int>(r->polarizer_position().value_or(sim::pol_h_position)), now_us);
}

// Commands from standard input, a line at a time.
class Console final : public host::Source {
  public:
    // The callback is kept as a copy, so it must already be the working one when the console is
    // made; run() assigns model_touched before that.
    Console(sim::ControllerModel& model, sim::Line& line, const host::Clock& clock,
            DropReport& drops, std::function<void()> model_touched)
        : model_(model),
          line_(line),
          clock_(clock),
          drops_(drops),
          model_touched_(std::move(model_touched)) {}
    bool ended() const { return ended_; }
    bool tells_changes() const override { return true; }  // standard input, until it ends

    // Input at its end stays readable, so a poll on it would return at once each time; -1 takes it
    // out of the poll.
    int poll_fd() const override { return ended_ ? -1 : STDIN_FILENO; }
    void on_ready(short) override {
        std::array<char, 4096> buf{};
        const ssize_t n = ::read(STDIN_FILENO, buf.data(), buf.size());
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
        // End of input and a real read error are handled alike. A last line without a newline is
        // still run, so a pipe that ends in "help" gets its answer.
        if (n <= 0) {
            if (!pending_.empty()) run(pending_);
            ended_ = true;
            return;
        }
        pending_.append(buf.data(), static_cast<std::size_t>(n));
        std::size_t nl;
        // One read may bring several lines or part of one: "a\nb\nc" runs a and b and keeps c for
        // the next read. Once a command has ended the console, the lines after it are not run.
        while (!ended_ && (nl = pending_.find('\n')) != std::string::npos) {
            const std::string line = pending_.substr(0, nl);
            pending_.erase(0, nl + 1);
            run(line);
        }
        if (pending_.size() > 4096) {  // no line is that long: drop it
            print_out("error: line too long");
            pending_.clear();
        }
    }

  private:
    // The outcome of a command carries a hang-up as a request, because the model has no hold on
    // the line; it is carried out here, and its success decides the text printed.
    void run(const std::string& line) {
        const sim::ConsoleOutcome r = sim::run_console_command(model_, line, clock_.now_us());
        if (r.hang_up)
            print_out(line_.hang_up(r.back_after_us) ? "hung up on the client"
                                                     : "error: no client to hang up on");
        else
            print_out(r.text);
        drops_.check();
        // A command may have started a drive or changed the output, which moves the due times the
        // pump relies on.
        model_touched_();
        if (r.quit) ended_ = true;
    }

    sim::ControllerModel& model_;
    sim::Line& line_;
    const host::Clock& clock_;
    DropReport& drops_;
    std::function<void()> model_touched_;
    std::string pending_;
    bool ended_ = false;
};

// The order of the locals matters: they are destroyed in reverse, and callbacks and sources hold
// references to those declared earlier. The result is the exit status.
int run(const sim::Options& opt, std::vector<sim::Satellite> sats,
        std::optional<session::TraceRecord> recording) {
    host::SteadyClock clock;
    host::PollPump pump(clock);
    host::SignalWatch signals;
    host::SourceRegistration signal_reg(pump, signals);

    sim::ModelConfig config;
    config.address = static_cast<std::uint8_t>(opt.address);
    config.baud = opt.baud;
    config.rate = opt.rate;
    config.satellites = std::move(sats);
    sim::ControllerModel model(config);
    sim::WireLog log;
    // Opened before the line, so a log file that fails ends the program before a client can
    // connect. The time passed here is the log's starting point.
    if (const host::Result<void> logging = log.open(opt.log_file, clock.now_us()); !logging) {
        std::fprintf(stderr, "mx8ksim: %s\n", logging.reason().c_str());
        return 1;
    }
    DropReport drops(model);
    std::optional<sim::Replay> replay;
    if (recording) replay.emplace(std::move(*recording), opt.replay_speed);
    // Tells the model's and the replay's sources that their due times may have moved; set once
    // they are made.
    std::function<void()> model_touched = [] {};
    // The model is touched however the receiver returns.
    struct Touch {
        // A reference, so the call reaches whatever model_touched holds at that moment: the empty
        // function during setup, the real one later.
        const std::function<void()>& f;
        ~Touch() { f(); }
    };
    // Bytes go to the replay until it diverges, and to the model when there is no replay or when
    // the model takes over. With stop or exit, later bytes are logged but get no answer.
    auto rx = [&](std::span<const std::uint8_t> bytes) {
        const std::int64_t now = clock.now_us();
        const Touch touch{model_touched};
        log.received(bytes, now);
        if (replay && !replay->divergence()) {
            // What comes back at a divergence is the frame that did not match and everything after
            // it. If one read holds a recorded frame and then an unknown one, the first is
            // answered from the recording and only the second goes on to the model.
            std::vector<std::uint8_t> rest = replay->feed(bytes, now);
            if (!replay->divergence()) return;
            std::fprintf(stderr, "mx8ksim: replay of %s diverged at %s\n", opt.replay_file.c_str(),
                         replay->divergence()->message().c_str());
            if (opt.on_divergence != sim::OnDivergence::model) return;
            std::fprintf(stderr, "mx8ksim: the model answers from here on\n");
            // Placed before it is fed, so that its first answer already shows the dish where the
            // recording left it.
            place_model(model, *replay, now);
            model.feed(rest, now);
        } else if (!replay || opt.on_divergence == sim::OnDivergence::model) {
            model.feed(bytes, now);
        }
        drops.check();
    };

    using LineResult = host::Result<std::unique_ptr<sim::Line>>;
    auto open_line = [&]() -> LineResult {
        switch (opt.transport) {
            case sim::Transport::pty:
                // With --any-line no rate is passed, which lifts the check of the rate the other
                // side has set.
                return sim::open_pty_line(pump, rx,
                                          opt.any_line ? std::nullopt : std::optional(opt.baud));
            case sim::Transport::device:
                return sim::open_device_line(pump, rx, opt.device, opt.baud);
            case sim::Transport::tcp:
                return sim::open_tcp_line(pump, rx, {opt.tcp_host, opt.tcp_port});
        }
        return LineResult::failure("no line of that kind");
    };
    LineResult opened = open_line();
    if (!opened) {
        std::fprintf(stderr, "mx8ksim: %s\n", opened.reason().c_str());
        return 1;
    }
    const std::unique_ptr<sim::Line> line = *std::move(opened);
    // The replay forgets a half-received frame and its queued answers but keeps its place in the
    // recording, so a program that connects again goes on from there.
    line->on_connect([&] {
        model.reset_line();
        if (replay) replay->reset_line();
        model_touched();
    });
    // What was on its way to a client that has gone is for nobody.
    line->on_disconnect([&] {
        model.reset_line();
        if (replay) replay->reset_line();
        // Forgetting the queue can end an overflow, so its count is told here.
        drops.check();
        model_touched();
    });

    // Declared after the line, so the link is destroyed before the line it points to.
    std::unique_ptr<sim::DeviceLink> link;
    if (!opt.link.empty()) {
        sim::DeviceLink::Outcome outcome{};
        host::Result<std::unique_ptr<sim::DeviceLink>> made =
            sim::DeviceLink::make(opt.link, line->name(), outcome);
        if (!made) {
            std::fprintf(stderr, "mx8ksim: %s\n", made.reason().c_str());
            // A refused path counts as a bad argument, status 2; any other failure to make the
            // link is status 1.
            return outcome == sim::DeviceLink::Outcome::refused ? 2 : 1;
        }
        link = *std::move(made);
        // A pulled pseudo-terminal takes its link with it, and brings it back under its new name.
        line->on_device([&](const std::optional<std::string>& device) {
            if (const host::Result<void> pointed = link->point_to(device); !pointed)
                std::fprintf(stderr, "mx8ksim: %s\n", pointed.reason().c_str());
        });
    }

    // Printed once the link is in place, so a script that waits for this line can use either path
    // at once.
    print_out(line->name());
    std::fprintf(stderr, "mx8ksim: controller at address %d (\"%c\") on %s%s%s, %zu satellites%s\n",
                 opt.address, static_cast<char>(opt.address), line->name().c_str(),
                 link ? " linked from " : "", link ? opt.link.c_str() : "",
                 model.config().satellites.size(),
                 opt.no_stdin ? "" : "; commands on standard input (help lists them)");

    // Each source is declared before its registration, so the registration goes first when run()
    // ends.
    ModelSource model_source(model, *line, log, drops);
    host::SourceRegistration model_reg(pump, model_source);
    std::optional<ReplaySource> replay_source;
    std::optional<host::SourceRegistration> replay_reg;
    if (replay) {
        replay_source.emplace(*replay, *line, log);
        replay_reg.emplace(pump, *replay_source);
        std::fprintf(stderr, "mx8ksim: replaying %zu frames of %s at speed %g\n", replay->frames(),
                     opt.replay_file.c_str(), opt.replay_speed);
    }
    // How far the replay came, whichever way the simulator ends.
    struct ReplayEnd {
        // A reference, so the counts are read at the very end, after a return or an exception
        // alike.
        const std::optional<sim::Replay>& replay;
        ~ReplayEnd() {
            if (replay)
                std::fprintf(stderr, "mx8ksim: replay answered %zu of %zu recorded frames%s\n",
                             replay->answered(), replay->frames(),
                             replay->divergence() ? ", then diverged" : "");
        }
    } replay_end{replay};
    // True only with a replay, so the tests below that begin with it never dereference an empty
    // one.
    const bool exit_on_divergence = replay && opt.on_divergence == sim::OnDivergence::exit;
    model_touched = [&] {
        model_source.touched();
        if (replay_source) replay_source->touched();
    };
    // Nothing touches the sources once they are gone.
    struct Untouch {
        // The line is destroyed after the sources, and its callbacks call model_touched. Declared
        // after the sources, this guard empties the function before they go.
        std::function<void()>& f;
        ~Untouch() {
            f = [] {};
        }
    } untouch{model_touched};
    Console console(model, *line, clock, drops, model_touched);
    std::optional<host::SourceRegistration> console_reg;
    // With --no-stdin the console exists but is not registered, so ended() stays false and the
    // wait lasts until a signal, a line failure or a divergence that is to exit.
    if (!opt.no_stdin) console_reg.emplace(pump, console);

    try {
        pump.wait_until(
            [&] {
                return console.ended() || line->failure().has_value() ||
                       (exit_on_divergence && replay->divergence());
            },
            std::nullopt);
    } catch (const host::Interrupted&) {
        return 0;  // the normal way to stop a simulator running in the background
    }
    // Tested first, so a failed line gives status 1 even if the console has ended or the replay
    // has diverged as well.
    if (line->failure()) {
        std::fprintf(stderr, "mx8ksim: %s\n", line->failure()->c_str());
        return 1;
    }
    if (exit_on_divergence && replay->divergence()) return sim::exit_diverged;
    return 0;
}

// Reads the options and files before run() opens anything, so a bad satellite file or recording
// ends with status 2 and no line is opened.
int start(int argc, char** argv) {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    sim::Options options;
    if (auto status = sim::read_command_line(args, options, std::cout, std::cerr)) return *status;
    std::vector<sim::Satellite> sats = sim::builtin_satellites();
    if (!options.sats_file.empty()) {
        auto loaded = sim::load_satellites(options.sats_file);
        if (!loaded) {
            std::fprintf(stderr, "mx8ksim: %s\n", loaded.reason().c_str());
            return 2;
        }
        sats = std::move(*loaded);
    }
    std::optional<session::TraceRecord> recording;
    if (!options.replay_file.empty()) {
        session::TraceReadResult r = session::read_trace_file(options.replay_file);
        if (!r.record) {
            std::fprintf(stderr, "mx8ksim: %s%s: %s\n", options.replay_file.c_str(),
                         r.error.line ? (":" + std::to_string(r.error.line)).c_str() : "",
                         r.error.what.c_str());
            return 2;
        }
        // Refused at the start: with nothing recorded, the first frame received would already be a
        // divergence.
        if (r.record->exchanges.empty()) {
            std::fprintf(stderr, "mx8ksim: %s: no frame to replay\n", options.replay_file.c_str());
            return 2;
        }
        recording = std::move(r.record);
    }
    return run(options, std::move(sats), std::move(recording));
}

}  // namespace

int main(int argc, char** argv) {
    return host::run_main("mx8ksim", [&] { return start(argc, argv); });
}
