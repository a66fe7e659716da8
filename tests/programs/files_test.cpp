// A file of the control panel that is a FIFO, a device or far too large is refused at once
// with its reason, before the panel takes the terminal over.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "host/testing/temp_dir.h"
#include "run_program.h"

namespace programs::testing {
namespace {

TEST(PanelFiles, AConfigurationThatIsNoPlainFileIsRefusedAtOnce) {
    const host::testing::TempDir dir("mx8k-panel-files");
    // Never opened: the panel ends before it would open a port.
    const std::string port = "MX8K_COM1=" + dir.file("no-port");
    struct Case {
        const char* name;
        void (*make)(const std::string& path);
        std::string reason;
    };
    const Case cases[] = {
        {"a FIFO", [](const std::string& p) { ::mkfifo(p.c_str(), 0600); },
         "not a regular file (a FIFO)"},
        {"a link to a device",
         [](const std::string& p) { std::filesystem::create_symlink("/dev/zero", p); },
         "not a regular file (a character device)"},
        {"a file of 64 MiB",
         [](const std::string& p) {
             std::filesystem::path path(p);
             std::FILE* f = std::fopen(p.c_str(), "w");
             if (f) std::fclose(f);
             std::filesystem::resize_file(path, 64 << 20);  // sparse: nothing is written
         },
         "too large (more than 1 MiB)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string config = dir.file("mx8kcfg.tab");
        std::filesystem::remove(config);
        c.make(config);
        const Ended r =
            run_program({{CTLPANEL_PATH}, "", "/dev/null", dir.path().string(), {port}});
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(r.err, "ctlpanel: cannot read mx8kcfg.tab in " + dir.path().string() + ": " +
                             c.reason + "\n");
    }
}

}  // namespace
}  // namespace programs::testing
