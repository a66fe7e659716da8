/*
 * Hands the real process to run_program: the arguments without the program name, the standard
 * streams, the system clock as a Julian date and the file reader, all under host::run_main, which
 * also receives the status exit_unwritten.
 */
#include <chrono>
#include <iostream>
#include <string_view>
#include <vector>

#include "host/core/run_main.h"
#include "pointing/utc_time.h"
#include "predict/program.h"

int main(int argc, char** argv) {
    return host::run_main(
        "mx8kpredict",
        [&] {
            const std::vector<std::string_view> args(argv + 1, argv + argc);
            const double now = pointing::julian_date_from_unix(
                std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
                    .count());
            return predict::run_program(args,
                                        {std::cout, std::cerr, now, predict::read_input_file});
        },
        predict::exit_unwritten);
}
