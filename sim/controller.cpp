/*
 * Simulates the controller at the far end of the line: command bytes go in with the time, reply
 * bytes come out when a real line would have carried them. feed passes bytes to the reader,
 * handle_frame checks a whole frame, answer and the do_ methods change the drives and build the
 * reply, and send queues it byte by byte for take_output. Time comes from the caller; methods that
 * take it call clock_to first, so the rest can rely on now_ and on drives brought up to it.
 * next_due tells when something will next happen.
 */
#include "sim/controller.h"

#include <algorithm>
#include <cstdlib>

#include "protocol/commands.h"
#include "protocol/fields.h"
#include "protocol/frames.h"
#include "protocol/replies.h"
#include "protocol/status_texts.h"

namespace sim {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A negative count would turn into a huge unsigned number, so it is sent as 0.
unsigned as_digits(int value) {
    return static_cast<unsigned>(std::max(0, value));
}

bool all_digits(std::span<const std::uint8_t> s) {
    return std::all_of(s.begin(), s.end(), [](std::uint8_t c) { return c >= '0' && c <= '9'; });
}

// Needs all_digits first. The callers pass two or four digits, so the value stays below 10000 and
// cannot overflow.
int digits_value(std::span<const std::uint8_t> s) {
    int v = 0;
    for (std::uint8_t c : s) v = v * 10 + (c - '0');
    return v;
}

}  // namespace

// A byte takes ten bit times on the line, rounded up to whole microseconds: at 9600 baud
// 10,000,000 / 9600 gives 1042. A baud below 1 counts as 1, which avoids a division by zero.
// Members are initialized in the order of their declaration, so config_ has to be declared before
// byte_time_us_.
ControllerModel::ControllerModel(ModelConfig config)
    : config_(std::move(config)),
      byte_time_us_((10 * 1'000'000 + std::max(1, config_.baud) - 1) / std::max(1, config_.baud)) {
    // Axis::move_to needs a speed of at least 1.
    config_.rate = std::max(1, config_.rate);
    if (config_.satellites.size() > max_satellites) config_.satellites.resize(max_satellites);
    // The dish starts on the first stored satellite, or in the middle of its travel.
    if (!config_.satellites.empty()) {
        const Satellite& s = config_.satellites.front();
        az_ = Axis(s.az);
        el_ = Axis(s.el);
        pol_ = Axis(s.pol == 'V' ? pol_v_position : pol_h_position);
    } else {
        az_ = Axis(max_count / 2 + 1);
        el_ = Axis(max_count / 2 + 1);
        pol_ = Axis(pol_h_position);
    }
}

// The clock does not run back: an earlier time leaves now_ as it is. The drives advance before the
// flags are looked at, and an Auto move lasts until both dish drives rest: with azimuth there
// after 2 s and elevation after 5 s, it ends at 5 s. The polarizer does not prolong it.
void ControllerModel::clock_to(std::int64_t now_us) {
    now_ = std::max(now_, now_us);
    az_.advance(now_);
    el_.advance(now_);
    pol_.advance(now_);
    if (auto_move_ && !az_.moving() && !el_.moving()) auto_move_ = false;
    if (!pol_.moving()) pol_motion_ = status::none;
}

void ControllerModel::advance(std::int64_t now_us) {
    clock_to(now_us);
}

void ControllerModel::feed(std::span<const std::uint8_t> bytes, std::int64_t now_us) {
    clock_to(now_us);
    for (std::uint8_t b : bytes) {
        // The line carries 7 data bits.
        if (auto frame = reader_.push(b & 0x7F)) handle_frame(*frame);
    }
}

// The front byte is the earliest, because queue_on_line gives out times that do not decrease.
std::optional<std::int64_t> ControllerModel::next_output_due() const {
    if (out_.empty()) return std::nullopt;
    return out_.front().at_us;
}

std::vector<std::uint8_t> ControllerModel::take_output(std::int64_t now_us) {
    clock_to(now_us);
    Bytes bytes;
    while (!out_.empty() && out_.front().at_us <= now_us) {
        bytes.push_back(out_.front().byte);
        out_.pop_front();
    }
    return bytes;
}

std::optional<std::int64_t> ControllerModel::next_motion_due() const {
    std::optional<std::int64_t> best;
    for (const Axis* a : {&az_, &el_, &pol_}) {
        if (auto t = a->arrival_us(); t && (!best || *t < *best)) best = t;
    }
    return best;
}

std::optional<std::int64_t> ControllerModel::next_due() const {
    const auto a = next_output_due();
    const auto b = next_motion_due();
    if (a && b) return std::min(*a, *b);
    return a ? a : b;
}

// Forgets a half-read frame and the unsent bytes; these are not added to dropped_bytes_.
void ControllerModel::reset_line() {
    reader_.reset();
    std::deque<Pending>().swap(out_);  // clear() would keep the memory
}

// The order of the tests decides the outcome, and a frame lands in exactly one counter. Address
// comes first, then start-up, then the line mode; the checksum is looked at in normal mode alone,
// so a damaged frame still gets the off-line reply or the NAK of those modes.
void ControllerModel::handle_frame(const Bytes& frame) {
    // STX, address, ETX and checksum at the least; a frame for another controller on the line
    // is none of our business, whatever else is wrong with it.
    if (frame.size() < 4 || frame[1] != config_.address) {
        ++counters_.other_address;
        return;
    }
    if (starting_up()) {
        ++counters_.unheard;
        return;
    }
    // A frame of four bytes has no command code: its third byte is ETX. The refusal then carries
    // "?".
    const char code = frame.size() >= 5 ? static_cast<char>(frame[2]) : '?';
    switch (line_mode_) {
        case LineMode::silent:
            ++counters_.unheard;
            return;
        case LineMode::offline:
            ++counters_.offline;
            send(protocol::encode_offline(config_.address, code));
            return;
        case LineMode::nak:
            ++counters_.refused;
            send(protocol::encode_refusal(config_.address, code));
            return;
        case LineMode::normal:
            break;
    }
    const std::uint8_t sum =
        protocol::calc_xor_checksum(frame.data(), static_cast<std::uint16_t>(frame.size() - 1));
    Bytes reply;
    // Five bytes surround the data: STX, address and code before it, ETX and checksum after. A
    // frame of 11 bytes has 6 bytes of data, one of 5 has none; the size test keeps the
    // subtraction from wrapping round.
    if (sum == frame.back() && frame.size() >= 5)
        reply = answer(code, std::span(frame).subspan(3, frame.size() - 5));
    if (reply.empty()) {
        ++counters_.refused;
        send(protocol::encode_refusal(config_.address, code));
        return;
    }
    ++counters_.answered;
    send(std::move(reply));
}

// An empty result means refusal, and handle_frame turns it into a NAK. The data length is checked
// here, so the do_ methods can index their data without a test of their own.
Bytes ControllerModel::answer(char code, std::span<const std::uint8_t> data) {
    switch (code) {
        case protocol::cmd_query_id:
            return data.empty() ? protocol::encode(protocol::IdReply{.address = config_.address})
                                : Bytes{};
        case protocol::cmd_query:
            return data.empty() ? status_reply(code) : Bytes{};
        case protocol::cmd_auto:
            return data.size() == 1 + name_width ? do_auto(data) : Bytes{};
        case protocol::cmd_jog:
            return data.size() == 6 ? do_jog(data) : Bytes{};
        case protocol::cmd_pol:
            return data.size() == 1 ? do_pol(data) : Bytes{};
        case protocol::cmd_query_name:
            return data.size() == 2 ? do_query_name(data) : Bytes{};
        case protocol::cmd_misc:
            return data.size() == 2 ? do_misc(data) : Bytes{};
        default:
            return {};
    }
}

Bytes ControllerModel::do_auto(std::span<const std::uint8_t> data) {
    const char pol = static_cast<char>(data[0]);
    if (pol != 'H' && pol != 'V' && pol != 'P' && pol != ' ') return {};
    const std::string name(data.begin() + 1, data.end());
    const auto index = find_satellite(config_.satellites, name);
    if (!index) return {};  // no satellite of that name is stored: refused
    // A drive in fault does not move until it is reset.
    if (az_fault_ || el_fault_) return status_reply(protocol::cmd_auto);

    // Nothing has changed up to here, so a refused Auto, or one held up by a fault in either
    // drive, leaves a move under way alone.
    const Satellite& sat = config_.satellites[*index];
    end_auto_move();
    az_.move_to(sat.az, config_.rate, now_);
    el_.move_to(sat.el, config_.rate, now_);
    // Stays false when the dish is already on the satellite and neither drive has to move.
    auto_move_ = az_.moving() || el_.moving();
    auto_target_ = index;

    const int stored = sat.pol == 'V' ? pol_v_position : pol_h_position;
    // "P" takes the stored polarization, a blank does so with automatic polarization on; a blank
    // with it off leaves target empty and the polarizer where it is.
    std::optional<int> target;
    if (pol == 'H') target = pol_h_position;
    if (pol == 'V') target = pol_v_position;
    if (pol == 'P' || (pol == ' ' && autopol_)) target = stored;
    if (target) start_pol_move(*target, pol_toggle_rate, status::toggle);
    return status_reply(protocol::cmd_auto);
}

// The data is a direction, a speed and four digits of milliseconds: "EF0250" at 100 counts per
// second moves 25 counts east.
Bytes ControllerModel::do_jog(std::span<const std::uint8_t> data) {
    const char dir = static_cast<char>(data[0]);
    const char speed = static_cast<char>(data[1]);
    if (std::string_view("EWDUX").find(dir) == std::string_view::npos) return {};
    if (speed != 'F' && speed != 'S') return {};
    if (!all_digits(data.subspan(2))) return {};
    const int duration_ms = digits_value(data.subspan(2));

    // Comes before the fault test, so even a jog of a faulted drive ends an Auto move, on both
    // axes.
    end_auto_move();
    if (dir == static_cast<char>(protocol::JogDirection::none)) {
        az_.stop(now_);
        el_.stop(now_);
        return status_reply(protocol::cmd_jog);
    }
    const bool azimuth = dir == 'E' || dir == 'W';
    if (azimuth ? az_fault_ : el_fault_) return status_reply(protocol::cmd_jog);
    Axis& axis = azimuth ? az_ : el_;
    const int counts_per_s = speed == 'F' ? config_.rate : std::max(1, config_.rate / 10);
    // The product is taken in 64 bits, as a high rate times 9999 could overflow an int. A short
    // slow jog can round down to nothing, 10 counts per second for 50 ms for example, and is then
    // raised to one count; a duration of 0 stays 0.
    std::int64_t distance = static_cast<std::int64_t>(counts_per_s) * duration_ms / 1000;
    if (duration_ms > 0) distance = std::max<std::int64_t>(1, distance);
    // East and down count down, west and up count up.
    const int sign = (dir == 'E' || dir == 'D') ? -1 : 1;
    // Clamped before the cast to int: from 3, ten counts east would be -7 and becomes 0.
    const std::int64_t target =
        std::clamp<std::int64_t>(axis.position() + sign * distance, 0, max_count);
    axis.move_to(static_cast<int>(target), counts_per_s, now_);
    return status_reply(protocol::cmd_jog);
}

Bytes ControllerModel::do_pol(std::span<const std::uint8_t> data) {
    using protocol::PolarizerMove;
    switch (static_cast<PolarizerMove>(data[0])) {
        case PolarizerMove::h:
            start_pol_move(pol_h_position, pol_toggle_rate, status::toggle);
            break;
        case PolarizerMove::v:
            start_pol_move(pol_v_position, pol_toggle_rate, status::toggle);
            break;
        case PolarizerMove::skew_cw:
            // The step counts from the present position, so a repeated skew command sets a new
            // target from there, held within the travel.
            start_pol_move(std::min(pol_max_position, pol_.position() + pol_skew_step),
                           pol_skew_rate, status::cw_jog);
            break;
        case PolarizerMove::skew_ccw:
            start_pol_move(std::max(0, pol_.position() - pol_skew_step), pol_skew_rate,
                           status::ccw_jog);
            break;
        default:
            return {};
    }
    return status_reply(protocol::cmd_pol);
}

// The pairs are compared with what the protocol's own command builders produce. A pair that
// matches none of them changes nothing and still gets a status reply.
Bytes ControllerModel::do_misc(std::span<const std::uint8_t> data) {
    using protocol::DriveAxis;
    const std::string pair(data.begin(), data.end());
    const bool reset_az = pair == protocol::reset_drive(DriveAxis::azimuth).data;
    if (reset_az || pair == protocol::reset_drive(DriveAxis::elevation).data) {
        end_auto_move();
        Axis& axis = reset_az ? az_ : el_;
        // Needed besides end_auto_move, which does not stop a drive that was merely jogging.
        axis.stop(now_);
        (reset_az ? az_fault_ : el_fault_) = 0;
    } else if (pair == protocol::reset_polarizer().data) {
        pol_.stop(now_);
        pol_motion_ = status::none;
    } else if (pair == protocol::autopolarization(true).data) {
        autopol_ = true;
    } else if (pair == protocol::autopolarization(false).data) {
        autopol_ = false;
    }
    return status_reply(protocol::cmd_misc);
}

Bytes ControllerModel::do_query_name(std::span<const std::uint8_t> data) {
    if (!all_digits(data)) return {};
    const int index = digits_value(data);
    // Indexes count from 1: "03" reads satellites[2]. For "00" or a number past the last one the
    // reply goes out with an empty name instead of a refusal.
    const bool stored = index >= 1 && static_cast<std::size_t>(index) <= config_.satellites.size();
    return protocol::encode(protocol::NameReply{
        .address = config_.address,
        .index = std::string(data.begin(), data.end()),
        .count = protocol::digits(static_cast<unsigned>(config_.satellites.size()), 2),
        .name = stored ? config_.satellites[static_cast<std::size_t>(index) - 1].name : ""});
}

// Taken at the moment of the command, after it has acted: a move just started already shows, and a
// reply delay of 2 s sends positions that are 2 s old.
Bytes ControllerModel::status_reply(char code) const {
    const auto shown = shown_satellite();
    return protocol::encode(protocol::StatusReply{
        .address = config_.address,
        .code = code,
        .name = shown ? config_.satellites[*shown].name : "",
        .satellite = static_cast<std::uint8_t>(satellite_character()),
        .azimuth = protocol::digits(as_digits(az_.position()), 5),
        .elevation = protocol::digits(as_digits(el_.position()), 5),
        .polarizer = protocol::digits(as_digits(pol_.position()), 2),
        .polarization = static_cast<std::uint8_t>(pol_character()),
        .az_status = static_cast<std::uint8_t>(az_status()),
        .el_status = static_cast<std::uint8_t>(el_status()),
        .pol_status = static_cast<std::uint8_t>(pol_status()),
        .system_status = static_cast<std::uint8_t>(system_status()),
        // "00" when no satellite is shown.
        .satellite_number = protocol::digits(shown ? static_cast<unsigned>(*shown) + 1 : 0, 2),
    });
}

// The first match wins: a fault hides a move, and an Auto move hides the limits. During Auto both
// axes report it, even the one that has arrived. East counts down, so 0 is the east limit.
int ControllerModel::az_status() const {
    if (az_fault_) return az_fault_;
    if (auto_move_) return status::auto_move;
    if (az_.moving()) return az_.direction() < 0 ? status::move_east : status::move_west;
    if (az_.position() == 0) return status::east_limit;
    if (az_.position() == max_count) return status::west_limit;
    return status::none;
}

int ControllerModel::el_status() const {
    if (el_fault_) return el_fault_;
    if (auto_move_) return status::auto_move;
    if (el_.moving()) return el_.direction() < 0 ? status::move_down : status::move_up;
    if (el_.position() == 0) return status::down_limit;
    if (el_.position() == max_count) return status::up_limit;
    return status::none;
}

int ControllerModel::pol_status() const {
    return pol_.moving() ? pol_motion_ : status::none;
}

// 32, plus 8 with automatic polarization on, plus the index: near V with it on gives 32 + 8 + 3 =
// 43. The exact positions are tested before the near ones, which would match them too.
int ControllerModel::pol_character() const {
    const int p = pol_.position();
    int index = 4;  // neither H nor V
    if (p == pol_h_position)
        index = 0;
    else if (std::abs(p - pol_h_position) <= pol_near)
        index = 1;
    else if (p == pol_v_position)
        index = 2;
    else if (std::abs(p - pol_v_position) <= pol_near)
        index = 3;
    return 32 + (autopol_ ? 8 : 0) + index;
}

// The distance is the larger of the two axis differences: 3 in azimuth and 5 in elevation make 5.
// At equal distance the satellite stored first is kept.
std::optional<std::size_t> ControllerModel::shown_satellite() const {
    std::optional<std::size_t> best;
    int best_distance = 0;
    for (std::size_t i = 0; i < config_.satellites.size(); ++i) {
        const Satellite& s = config_.satellites[i];
        const int d = std::max(std::abs(az_.position() - s.az), std::abs(el_.position() - s.el));
        if (d <= near_satellite && (!best || d < best_distance)) {
            best = i;
            best_distance = d;
        }
    }
    return best;
}

int ControllerModel::satellite_character() const {
    const auto shown = shown_satellite();
    if (!shown) return 32 + 2;
    const Satellite& s = config_.satellites[*shown];
    return (az_.position() == s.az && el_.position() == s.el) ? 32 : 32 + 1;
}

// Does nothing without an Auto move, so that a jog of one axis does not stop a jog of the other.
void ControllerModel::end_auto_move() {
    if (!auto_move_) return;
    az_.stop(now_);
    el_.stop(now_);
    auto_move_ = false;
}

void ControllerModel::start_pol_move(int target, int speed, int motion) {
    pol_.move_to(target, speed, now_);
    pol_motion_ = pol_.moving() ? motion : status::none;
}

void ControllerModel::send(Bytes reply) {
    // Cut first, then extended: a 10-byte reply cut to 4 with 2 extra bytes goes out as 6.
    if (truncate_ && *truncate_ < reply.size()) reply.resize(*truncate_);
    reply.insert(reply.end(), extra_bytes_, '*');
    queue_on_line(reply, reply_delay_us_);
}

// The bytes start after the delay or behind the last queued byte, whichever is later, and at_us is
// when a byte is complete: at 1042 microseconds a byte, three bytes queued at 0 on an idle line
// are due at 1042, 2084 and 3126.
void ControllerModel::queue_on_line(const Bytes& bytes, std::int64_t delay_us, bool noise) {
    std::int64_t t = now_ + delay_us;
    if (!out_.empty()) t = std::max(t, out_.back().at_us);
    for (std::uint8_t b : bytes) {
        t += byte_time_us_;
        out_.push_back(Pending{t, b, noise});
    }
    if (out_.size() > max_queued_bytes) {
        // The oldest bytes go; the rest keep their times.
        const std::size_t excess = out_.size() - max_queued_bytes;
        out_.erase(out_.begin(), out_.begin() + static_cast<std::ptrdiff_t>(excess));
        dropped_bytes_ += excess;
    }
}

void ControllerModel::set_axis_fault(AxisId axis, int code, std::int64_t now_us) {
    clock_to(now_us);
    // No fault is stored as 0, which the tests of az_fault_ and el_fault_ rely on; an alarm that
    // is off is stored as status::none.
    const int value = (code == 0 || code == status::none) ? 0 : code;
    if (value) {
        // A drive that faults stops, and so does an Auto move under way.
        end_auto_move();
        (axis == AxisId::az ? az_ : el_).stop(now_);
    }
    (axis == AxisId::az ? az_fault_ : el_fault_) = value;
}

void ControllerModel::place(int az, int el, int pol, std::int64_t now_us) {
    clock_to(now_us);
    end_auto_move();
    az_ = Axis(std::clamp(az, 0, max_count));
    el_ = Axis(std::clamp(el, 0, max_count));
    pol_ = Axis(std::clamp(pol, 0, pol_max_position));
}

void ControllerModel::set_system_alarm(int code) {
    system_alarm_ = code == 0 ? status::none : code;
}

void ControllerModel::send_noise(std::size_t n, std::int64_t now_us) {
    clock_to(now_us);
    Bytes noise(n);
    // Drawn as int because the standard distribution does not allow a byte type; the range keeps
    // to the line's 7 bits.
    std::uniform_int_distribution<int> byte(0, 0x7F);
    for (auto& b : noise) b = static_cast<std::uint8_t>(byte(noise_));
    queue_on_line(noise, 0, true);
}

void ControllerModel::back_to_normal() {
    // Each byte behind the noise goes out as much earlier as the noise before it would have
    // taken, but never before the byte ahead of it.
    std::deque<Pending> kept;
    // With 1000 microseconds a byte, two noise bytes due at 1000 and 2000 and a reply byte at 3000
    // leave the reply byte at 1000. Starting last at now_ keeps a byte from being moved into the
    // past.
    std::int64_t earlier = 0, last = now_;
    for (const Pending& p : out_) {
        if (p.noise) {
            earlier += byte_time_us_;
            continue;
        }
        last = std::max(last, p.at_us - earlier);
        kept.push_back(Pending{last, p.byte, false});
    }
    out_.swap(kept);
    az_fault_ = el_fault_ = 0;
    system_alarm_ = status::none;
    line_mode_ = LineMode::normal;
    reply_delay_us_ = base_reply_delay_us;
    extra_bytes_ = 0;
    truncate_.reset();
}

// The clock is brought up first, so the drives stop where they are at this moment. Automatic
// polarization and the line conditions are not touched; a negative start-up time counts as 0.
void ControllerModel::restart(std::int64_t now_us, std::int64_t start_up_us) {
    clock_to(now_us);
    auto_move_ = false;
    az_.stop(now_);
    el_.stop(now_);
    pol_.stop(now_);
    pol_motion_ = status::none;
    az_fault_ = el_fault_ = 0;
    system_alarm_ = status::none;
    reset_line();
    starting_until_us_ = now_ + std::max<std::int64_t>(start_up_us, 0);
}

namespace {

// The tests keep apart a code that means nothing to report and one the table has no word for,
// which gives "no text".
std::string named(const protocol::StatusTable& table, int code) {
    if (code == status::none) return "none";
    const std::string_view word = protocol::status_word(table, code);
    return word.empty() ? "no text" : std::string(word);
}

}  // namespace

std::string axis_status_name(AxisId axis, int code) {
    return named(axis == AxisId::az ? protocol::az_status_text : protocol::el_status_text, code);
}

std::string pol_status_name(int code) {
    return named(protocol::pol_motion_text, code);
}

std::string system_status_name(int code) {
    return named(protocol::system_status_text, code);
}

}  // namespace sim
