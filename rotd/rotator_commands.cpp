/*
 * Ties each protocol command to the Rotator call that serves it. The table is built once, on first
 * use, and never changed, so the row pointers that both lookups hand out stay good while the
 * program runs. Handlers read their arguments by place without checking them, and so rely on
 * answer_request having tested args_ok before the call.
 */
#include "rotd/rotator_commands.h"

#include "rotd/number_text.h"

namespace rotd {
namespace {

constexpr ArgKind decimal = ArgKind::decimal;
constexpr ArgKind integer = ArgKind::integer;

Answer act(int code) {
    return Answer{code};
}

// When the rotator has no position its code goes back alone, without values, so a client can't
// take the angle fields for a real direction.
Answer position(Rotator& r, const Args&, ClientId) {
    const Position p = r.position();
    if (p.code != rprt::ok) return act(p.code);
    return {rprt::ok, {two_decimals(p.azimuth), two_decimals(p.elevation)}};
}

// Gives nine values that must keep the number and order of the outputs in the dump_state row;
// "done" falls on the empty label there.
Answer state(Rotator& r, const Args&, ClientId) {
    const Limits l = r.limits();
    return {rprt::ok,
            {"1", "2", six_decimals(l.min_az), six_decimals(l.max_az), six_decimals(l.min_el),
             six_decimals(l.max_el), "0", "AzEl", "done"}};
}

}  // namespace

const std::vector<Command>& rotator_commands() {
    static const std::vector<Command> table{
        {'p', "get_pos", {}, Effect::reads, {{"Azimuth: "}, {"Elevation: "}}, position},
        {'P',
         "set_pos",
         {decimal, decimal},
         Effect::moves,
         {},
         [](Rotator& r, const Args& a, ClientId) {
             // Places count from 0 on the line: "P 180 45" arrives as decimal[0] = 180 and
             // decimal[1] = 45.
             return act(r.set_position(a.decimal[0], a.decimal[1]));
         }},
        {'S',
         "stop",
         {},
         Effect::moves,
         {},
         [](Rotator& r, const Args&, ClientId) { return act(r.stop()); }},
        {'K',
         "park",
         {},
         Effect::moves,
         {},
         [](Rotator& r, const Args&, ClientId) { return act(r.park()); }},
        {'M',
         "move",
         {integer, integer},
         Effect::moves,
         {},
         [](Rotator& r, const Args& a, ClientId from) {
             // The client's id goes along because a hand move belongs to its sender and ends when
             // client_gone names that id.
             return act(r.move(a.integer[0], a.integer[1], from));
         }},
        {'R',
         "reset",
         {integer},
         Effect::moves,
         {},
         [](Rotator& r, const Args& a, ClientId) { return act(r.reset(a.integer[0])); }},
        {'_',
         "get_info",
         {},
         Effect::reads,
         {{"Info: "}},
         [](Rotator& r, const Args&, ClientId) {
             return Answer{rprt::ok, {r.info()}};
         }},
        {'s',
         "get_status",
         {},
         Effect::reads,
         {{"Status flags: "}},
         [](Rotator& r, const Args&, ClientId) {
             return Answer{rprt::ok, {r.status()}};
         }},
        // The plain form as rotctld's protocol 1 gives it, the extended one with its labels.
        {0,
         "dump_state",
         {},
         Effect::reads,
         {{"rotctld Protocol Ver: "},
          {"Rotor Model: "},
          {"Minimum Azimuth: ", "min_az="},
          {"Maximum Azimuth: ", "max_az="},
          {"Minimum Elevation: ", "min_el="},
          {"Maximum Elevation: ", "max_el="},
          {"South Zero: ", "south_zero="},
          {"rot_type=", "rot_type="},
          {""}},
         state},
        {'q', "quit", {}, Effect::quits, {}, nullptr},
        {'Q', "quit", {}, Effect::quits, {}, nullptr},
    };
    return table;
}

const Command* find_command(char letter) {
    // 0 marks a row without a letter, so a zero byte sent as a command would otherwise find
    // dump_state.
    if (letter == 0) return nullptr;
    for (const Command& c : rotator_commands())
        if (c.letter == letter) return &c;
    return nullptr;
}

// The match is exact, case included. "quit" stands in two rows and the first is returned, which
// does no harm as both have the same effect.
const Command* find_command(std::string_view name) {
    for (const Command& c : rotator_commands())
        if (c.name == name) return &c;
    return nullptr;
}

}  // namespace rotd
