/*
 * Folds the result of each exchange into one LineState and tells the listeners which parts
 * changed. A result is first checked as a status reply, then weighed against whether the line was
 * in step, and only a status that passes both replaces the stored one. The listeners run last, so
 * they see the state complete.
 */
#include "rotd/line_observer.h"

#include "host/core/result.h"
#include "protocol/status_codes.h"
#include "protocol/status_texts.h"

namespace rotd {
namespace {

// The status of a reply that passes the whole check and whose counts can be read; else why not
// (no reason when no full reply came).
host::Result<const protocol::StatusReply*> checked_status(const session::Result& r,
                                                          std::uint8_t address) {
    using Checked = host::Result<const protocol::StatusReply*>;
    // The empty reason is never shown: observe() uses the outcome's words when no reply came.
    if (r.outcome != session::Outcome::reply) return Checked::failure("");
    const auto bytes = protocol::as_bytes(r.bytes);
    // The form check comes first, so bytes[1] is read only from a reply that passed it.
    if (const host::Result<void> formed = protocol::reply_well_formed(r.code, bytes); !formed)
        return Checked::failure(formed.reason());
    if (bytes[1] != address) return Checked::failure("the reply comes from another device address");
    const protocol::StatusReply* s = r.status();
    if (!s || !s->azimuth_count() || !s->elevation_count())
        return Checked::failure("the reply's counts are not numbers");
    return s;
}

std::string word(const protocol::StatusTable& table, int code) {
    return std::string(protocol::status_word(table, code));
}

// The drive faults and the alarm of a status, as the log says them.
std::string faults_of(const protocol::StatusReply& s) {
    // The codes are part of the text, so a drive fault going from one number to another counts as
    // a change too.
    std::string now;
    if (protocol::axis_fault(s.az_status))
        now += " azimuth drive fault " + std::to_string(s.az_status);
    if (protocol::axis_fault(s.el_status))
        now += " elevation drive fault " + std::to_string(s.el_status);
    if (protocol::system_alarm(s.system_status))
        now += " system alarm " + std::to_string(s.system_status);
    return now;
}

}  // namespace

std::string outcome_text(const session::Result& r) {
    switch (r.outcome) {
        case session::Outcome::reply:
            return "a reply that cannot be read";
        case session::Outcome::no_answer:
            return "no answer";
        case session::Outcome::refused:
            return "refused (NAK)";
        case session::Outcome::offline:
            return "off line";
        case session::Outcome::serial_error:
            return "serial error " + std::to_string(r.failure.number) + ": " + r.failure.reason;
    }
    return "?";
}

Change LineObserver::observe(const session::Result& r, Sender from, const ExchangeStamp& at) {
    LineState& st = state_;
    Change m = 0;
    st.exchange_from = from;
    const host::Result<const protocol::StatusReply*> checked = checked_status(r, address_);
    const protocol::StatusReply* s = checked ? *checked : nullptr;
    std::string why = checked ? "" : checked.reason();
    // A whole answer: any reply that passes its check (a name, an identity), or the
    // controller's whole refusal or off-line answer.
    const auto bytes = protocol::as_bytes(r.bytes);
    // A well-formed reply that is not a status keeps the line in step, though s is null for it.
    const bool whole = s || r.outcome == session::Outcome::refused ||
                       r.outcome == session::Outcome::offline ||
                       (r.outcome == session::Outcome::reply &&
                        protocol::reply_well_formed(r.code, bytes) && bytes[1] == address_);
    // Read before st.in_step is overwritten below. After a time-out, the next clean status finds
    // this false and is not believed, but sets in_step; the one after it is believed. Had that
    // first status come after stray bytes, in_step would stay false and one more clean exchange
    // would be needed.
    const bool was_in_step = st.in_step && r.stray_before == 0;
    const bool in_step = whole && r.stray_before == 0;
    if (in_step != st.in_step) m |= change::in_step;
    st.in_step = in_step;
    st.catching_up = s && !was_in_step;
    if (st.catching_up) {
        why = "bytes from before were still coming: it may answer an earlier frame";
        s = nullptr;
    }
    // Such a client exchange leaves the counts, answering and last_error as they were; a change of
    // in_step is still told.
    if (from == Sender::client && (r.outcome != session::Outcome::reply || !r.status()))
        return tell(m);

    m |= change::outcome;
    ++st.exchanges_counted;
    // Slot 0 is a believed status and slot 1 any other reply, one set aside while catching up
    // included. The rest use the enum value plus one, so the order of session::Outcome and the
    // size of outcome_counts must stay matched.
    ++st.outcome_counts[s ? 0
                        : r.outcome == session::Outcome::reply
                            ? 1
                            : static_cast<std::size_t>(r.outcome) + 1];
    // A reply that fails its check is no answer: nothing in it is believed.
    st.last_outcome =
        s || r.outcome != session::Outcome::reply ? r.outcome : session::Outcome::no_answer;
    std::string error;
    if (s) {
        m |= take_status(*s, from, at);
        if (!st.answering) m |= change::answering;
        st.answering = true;
        st.last_bad = false;
    } else {
        error = r.outcome == session::Outcome::reply ? why : outcome_text(r);
    }
    // A reply not believed for the line being out of step is not the controller's fault: the
    // line catches up, and the controller is not said to fail for it.
    if (!s && !st.catching_up) {
        // Three bad replies in a row add three to bad_replies but raise the bad_reply bit once. A
        // time-out between two bad ones clears last_bad, so the second raises the bit again.
        const bool bad = r.outcome == session::Outcome::reply;
        if (bad) ++st.bad_replies;
        if (st.answering) m |= change::answering;
        if (bad && !st.last_bad) m |= change::bad_reply;
        st.answering = false;
        st.last_bad = bad;
    }
    // A failure repeated with the same words does not raise this bit again.
    if (error != st.last_error) m |= change::error;
    st.last_error = std::move(error);
    return tell(m);
}

// Stores a status that observe() has already accepted. Each comparison must come before the fields
// are overwritten further down, or no change would be seen. The first status raises the position,
// axes, polarizer and system bits whatever it holds, as there is nothing to compare it with.
Change LineObserver::take_status(const protocol::StatusReply& s, Sender from,
                                 const ExchangeStamp& at) {
    LineState& st = state_;
    const bool first = !st.status;
    Change m = change::status;
    const std::optional<unsigned> az = s.azimuth_count(), el = s.elevation_count();
    if (first || az != st.azimuth.count || el != st.elevation.count) m |= change::position;
    if (first || s.az_status != st.azimuth.code || s.el_status != st.elevation.code)
        m |= change::axes;
    const std::optional<unsigned> pol = s.polarizer_position();
    if (first || pol != st.polarizer.position || s.pol_status != st.polarizer.code ||
        s.polarization != st.polarizer.polarization)
        m |= change::polarizer;
    if (first || s.system_status != st.system_code) m |= change::system;
    // Compared as text even for the first status, so a first status without faults does not raise
    // this bit.
    if (std::string now = faults_of(s); now != st.faults) {
        m |= change::faults;
        st.faults = std::move(now);
    }
    st.azimuth = {az, s.az_status, word(protocol::az_status_text, s.az_status)};
    st.elevation = {el, s.el_status, word(protocol::el_status_text, s.el_status)};
    st.polarizer = {pol, s.pol_status, word(protocol::pol_motion_text, s.pol_status),
                    s.polarization};
    st.system_code = s.system_status;
    st.alarm = protocol::system_alarm(s.system_status)
                   ? word(protocol::system_status_text, s.system_status)
                   : std::string();
    st.status = s;
    st.good_us = at.ended_us;
    // The number and start time let a reader tell whether this status answers an exchange begun
    // after a given moment.
    st.status_exchange = at.number;
    st.status_began_us = at.began_us;
    st.status_from = from;
    return m;
}

// The mask is never 0 here, so the listeners are told even when a client repeats the same command.
Change LineObserver::client_command(const std::string& what, bool stops, std::int64_t now_us) {
    state_.client_command = what;
    state_.client_stops = stops;
    state_.client_command_us = now_us;
    return tell(change::client_command);
}

// Listeners run inside this call, on the live state and vector: subscribing from one could
// invalidate the loop's iterators, and a nested observe() would change the state before the later
// listeners had seen it.
Change LineObserver::tell(Change m) {
    if (m != 0)
        for (const Listener& l : listeners_) l(state_, m);
    return m;
}

}  // namespace rotd
