#include "dishcal/program.h"

#include <ostream>

#include "dishcal/calibration.h"
#include "dishcal/command_line.h"
#include "dishcal/line_front.h"

namespace dishcal {

int run_program(std::span<const std::string_view> args, const ProgramIo& io) {
    if (auto status = handle_command_line(args, io.out, io.err)) return *status;
    if (io.input_is_terminal) return io.run_screen();
    return run_line_calculator(io.in, io.out, io.err);
}

}  // namespace dishcal
