#pragma once
// The closed loop of one axis. The controller has no "go to count": it jogs an axis in a
// direction, fast or slow, for a duration. So the axis is jogged towards its target count,
// fast when far and slow near it, for the duration that the rate measured on earlier jogs
// says covers the distance; when the jog has run out the position is read again and the loop
// corrects, until the count is within the tolerance.
//
// Which jog letter raises the count is assumed from the controller's labels (west and up) and
// learned from the first jog of the axis, then kept. An axis that does not move for a jog
// (jammed, at a limit, a drive fault) ends the move with the reason.
#include <cstdint>
#include <optional>
#include <string>

namespace rotd {

// What a status reply says of one axis.
struct AxisReport {
    double count = 0.0;
    int status = ' ';  // the axis status character
    bool moving() const { return status == 36 || status == 37 || status == 39; }
    bool at_limit() const { return status == 34 || status == 35; }
    bool fault() const { return status >= 40; }
};

struct Jog {
    char letter = 'X';
    char speed = 'S';
    int duration = 0;  // in the controller's unit, 1 to 9999
};

class AxisMover {
  public:
    // name: "azimuth" or "elevation", for messages; the letters of the controller's jogs.
    AxisMover(std::string name, char raise_letter, char lower_letter);

    // A new target count (a move, or a new target for the move under way).
    void aim(double target, double tolerance);
    // Moves by hand towards a higher (+1) or lower (-1) count until halted.
    void drive(int sign, bool fast);
    // No target any more (a stop, or the move ended); the jog under way is the caller's to stop.
    void halt();
    // Forgets the fault of the last move (the drive has been reset).
    void clear_fault() { fault_.clear(); }

    bool active() const { return mode_ != Mode::idle; }
    bool driving() const { return mode_ == Mode::drive; }
    // Set when the move ended without reaching the target; cleared by a new aim or drive.
    const std::string& fault() const { return fault_; }
    bool arrived() const { return arrived_; }
    // +1 when the count rises under the jog under way, -1 when it falls, 0 with none.
    int jog_sign() const { return jogging_ ? jog_sign_ : 0; }

    // From a status reply at now_us: the jog to send now, if one is due.
    std::optional<Jog> step(const AxisReport& report, std::int64_t now_us);
    // The jog step() asked for was refused or not answered: it did not start.
    void jog_failed(const std::string& why);

    // The rates learned, counts per unit of duration; for the logs and the tests.
    double fast_rate() const { return fast_rate_; }
    double slow_rate() const { return slow_rate_; }
    bool direction_learned() const { return learned_; }
    char raise_letter() const { return raise_; }
    // A line for the log when something was learned or went wrong at the last step, else empty.
    std::string take_news();

  private:
    enum class Mode { idle, target, drive };
    std::optional<Jog> plan(double position);
    void end_jog(const AxisReport& report);
    void fail(std::string why);

    std::string name_;
    char raise_, lower_;
    Mode mode_ = Mode::idle;
    double target_ = 0.0, tolerance_ = 0.5;
    int drive_sign_ = 0;
    bool drive_fast_ = false;
    bool arrived_ = false;
    std::string fault_;
    std::string news_;

    // The jog under way.
    bool jogging_ = false;
    bool jog_seen_moving_ = false;
    bool jog_replaced_ = false;  // another jog took over before it ran out: no rate from it
    int jog_sign_ = 0;
    Jog jog_;
    double jog_from_ = 0.0;
    std::int64_t jog_sent_us_ = 0;
    int reports_since_jog_ = 0;

    bool learned_ = false;
    bool fast_measured_ = false, slow_measured_ = false;
    double fast_rate_ = 0.5, slow_rate_ = 0.05;  // counts per unit until measured
    int stalls_ = 0;
};

}  // namespace rotd
