#pragma once
// The rotator protocol's commands, a row each, as Hamlib's rotctld keeps its own list: the
// letter and the long name a client sends, the kinds of the arguments, whether it moves the
// dish (a read-only server refuses those), the labels of its answer's values, and what it asks
// of the Rotator. The parser, the read-only refusal and the answer's text read only this table:
// a new command is a row here and the Rotator method its handler calls.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "rotd/rotator.h"

namespace rotd {

enum class ArgKind { decimal, integer };
inline constexpr std::size_t max_args = 2;

// A command's arguments as read, by their place on the line: a decimal argument's value is in
// `decimal`, an integer's in `integer`.
struct Args {
    std::array<double, max_args> decimal{};
    std::array<int, max_args> integer{};
};

// One value of an answer: its label in the extended answer ("Azimuth: "), and what stands
// before it in the plain answer (mostly nothing).
struct Output {
    std::string_view label;
    std::string_view plain = {};
};

// What a handler gives back: the result code and, when ok, a value for each of the command's
// outputs, in their order.
struct Answer {
    int code = rprt::ok;
    std::vector<std::string> values = {};
};

enum class Effect {
    reads,  // answered from what the rotator knows
    moves,  // may move the dish or change what it does: refused when read-only
    quits,  // ends the client's conversation; no handler, no answer
};

using Handler = Answer (*)(Rotator&, const Args&, ClientId from);

struct Command {
    char letter;            // 0: the long form only
    std::string_view name;  // the long form, after a backslash
    std::vector<ArgKind> args;
    Effect effect;
    std::vector<Output> outputs;  // none: the plain answer is the result code
    Handler handler;
};

const std::vector<Command>& rotator_commands();
// The row for a letter or a long name, or nullptr.
const Command* find_command(char letter);
const Command* find_command(std::string_view name);

}  // namespace rotd
