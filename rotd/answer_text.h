#pragma once
// The text of the rotator protocol's answers, as rotctld writes them: the plain answer (the
// values a line each, or "RPRT n" for a command without values or one that failed) and the
// extended answer (the command's name and arguments, the labelled values, the result code).
#include <string>

#include "rotd/rotator_commands.h"
#include "rotd/rotator_request.h"

namespace rotd {

std::string rprt_line(int code);

// The answer to a request that names a command, with the labels of the command's row.
std::string answer_text(const Request& r, const Answer& a);

}  // namespace rotd
