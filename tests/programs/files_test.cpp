// A configuration file of the control panel that is a FIFO, a device or far too large is
// refused at once with its reason, before the panel takes the terminal over.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "host/testing/child_process.h"
#include "host/testing/temp_dir.h"

namespace {

using host::testing::ChildOptions;
using host::testing::ChildProcess;
using host::testing::Stream;

TEST(PanelFiles, AConfigurationThatIsNoPlainFileIsRefusedAtOnce) {
    const host::testing::TempDir dir("mx8k-panel-files");
    const std::string config = dir.file("mx8kcfg.tab");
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
             if (std::FILE* f = std::fopen(p.c_str(), "w")) std::fclose(f);
             std::filesystem::resize_file(p, 64 << 20);  // sparse: nothing is written
         },
         "too large (more than 1 MiB)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(config);
        c.make(config);
        ChildOptions o(Stream::null, Stream::null, Stream::pipe);
        o.dir = dir.path().string();
        o.env = {"MX8K_COM1=" + dir.file("no-port")};  // never opened: it ends before
        ChildProcess panel(CTLPANEL_PATH, {}, o);
        const ChildProcess::End end = panel.wait_end(10'000);
        EXPECT_FALSE(end.timed_out);
        EXPECT_EQ(end.exit_code(), 1);
        EXPECT_EQ(panel.err().text(), "ctlpanel: cannot read mx8kcfg.tab in " +
                                          dir.path().string() + ": " + c.reason + "\n");
    }
}

}  // namespace
