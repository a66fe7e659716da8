#include "host/core/run_main.h"

#include <cstdio>
#include <exception>
#include <new>
#include <string>

#include "host/core/standard_output.h"

namespace host {
namespace {

void report(std::string_view program, const std::string& what) {
    std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(program.size()), program.data(),
                 what.c_str());
}

}  // namespace

int run_main(std::string_view program, const std::function<int()>& body, int lost_output_status) {
    int status = exit_failure;
    StandardOutput out;
    try {
        status = body();
    } catch (const std::bad_alloc&) {
        report(program, "out of memory");
    } catch (const std::exception& e) {
        report(program, e.what());
    } catch (...) {
        report(program, "stopped by an unexpected failure");
    }
    if (const FileError e = out.finish()) {
        report(program, "cannot write to standard output" +
                            (e.os_errno != 0 ? ": " + e.reason() : std::string()));
        if (status == 0) status = lost_output_status;
    }
    if (std::fflush(stderr) != 0 || std::ferror(stderr)) {
        if (status == 0) status = lost_output_status;
    }
    return status;
}

}  // namespace host
