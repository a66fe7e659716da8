// config_writer DIR PROGRESS FIRST: rewrites mx8kcfg.tab in DIR through the control panel's own
// write path (ControlPanel::write_config), the two configurations of config_writer.h in turn
// from configuration FIRST (0 or 1) on, until it is killed. PROGRESS names a file of at least one
// page that it maps shared and in which it records how far it has come, so that whoever kills it
// can tell where the kill landed.
//
// config_writer DIR --once N: writes configuration N (0 or 1) once and ends.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <string>

#include "ctlpanel/main/control_panel.h"
#include "host/testing/fake_platform.h"
#include "tests/faults/config_writer.h"

namespace {

using panel::faults::WriterProgress;

WriterProgress* map_progress(const char* path) {
    const int fd = ::open(path, O_RDWR | O_CLOEXEC);
    if (fd < 0) return nullptr;
    void* page = ::mmap(nullptr, sizeof(WriterProgress), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    return page == MAP_FAILED ? nullptr : static_cast<WriterProgress*>(page);
}

int run(const std::string& dir, const std::string& mode, const std::string& arg) {
    host::testing::FakePlatform fake;
    panel::ControlPanel control_panel(fake.platform, panel::PanelFiles::in(dir),
                                      panel::faults::writer_config(0));
    auto write = [&](int index) {
        control_panel.state().settings.panel_config = panel::faults::writer_config(index);
        control_panel.write_config();
    };
    if (mode == "--once") {
        write(arg == "1" ? 1 : 0);
        return 0;
    }
    WriterProgress* progress = map_progress(mode.c_str());
    if (!progress) {
        std::perror("config_writer: cannot map the progress file");
        return 1;
    }
    const std::uint32_t first = arg == "1" ? 1 : 0;
    progress->started = 1;
    for (std::uint32_t n = 0;; ++n) {
        const std::uint32_t index = (first + n) % 2;
        progress->writing = index;
        progress->in_write = 1;
        write(static_cast<int>(index));
        progress->in_write = 0;
        progress->writes_done = n + 1;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr,
                     "usage: config_writer DIR PROGRESS 0|1 | config_writer DIR --once 0|1\n");
        return 2;
    }
    try {
        return run(argv[1], argv[2], argv[3]);
    } catch (const panel::PanelError& e) {
        std::fprintf(stderr, "config_writer: error %d: %s\n", e.number(), e.reason().c_str());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "config_writer: %s\n", e.what());
        return 1;
    }
}
