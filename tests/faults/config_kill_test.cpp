// mx8kcfg.tab when the panel is killed while it rewrites it. config_writer rewrites the file
// through the panel's own write path for ever and is killed with SIGKILL after a random delay;
// after every kill the panel's own reader must find exactly one of the two configurations, whole,
// and the next start nothing to trip over.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ctlpanel/main/config_file.h"
#include "host/testing/child_process.h"
#include "host/testing/temp_dir.h"
#include "tests/faults/config_writer.h"

namespace panel::faults {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int tries = 250;
constexpr int max_delay_us = 4000;

// The progress page shared with the writer.
class SharedProgress {
  public:
    explicit SharedProgress(const fs::path& file) {
        const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0 || ::ftruncate(fd, 4096) != 0) throw std::runtime_error("progress file");
        void* page = ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        ::close(fd);
        if (page == MAP_FAILED) throw std::runtime_error("mmap failed");
        page_ = page;
    }
    ~SharedProgress() { ::munmap(page_, 4096); }
    SharedProgress(const SharedProgress&) = delete;
    SharedProgress& operator=(const SharedProgress&) = delete;
    WriterProgress& operator*() const { return *static_cast<WriterProgress*>(page_); }
    WriterProgress* operator->() const { return static_cast<WriterProgress*>(page_); }
    void clear() {
        (*this)->started = 0;
        (*this)->in_write = 0;
        (*this)->writing = 0;
        (*this)->writes_done = 0;
    }

  private:
    void* page_ = nullptr;
};

// The writer with the test's own standard streams: it says on standard error why it failed.
host::testing::ChildProcess start_writer(const std::vector<std::string>& args) {
    using host::testing::Stream;
    return host::testing::ChildProcess(CONFIG_WRITER, args,
                                       {Stream::inherit, Stream::inherit, Stream::inherit});
}

// Writes configuration `index` once, as the panel does; true when the writer ended well.
bool write_once(const fs::path& station, int index) {
    auto writer = start_writer({station.string(), "--once", std::to_string(index)});
    return writer.wait_end(20'000).exit_code() == 0;
}

std::string shown(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        char buf[8];
        if (c >= 32 && c < 127 && c != '\\') {
            out += static_cast<char>(c);
        } else {
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        }
    }
    return "\"" + out + "\"";
}

// The names in the directory other than the configuration file itself.
std::vector<std::string> others_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().filename() != config_file_name)
            names.push_back(entry.path().filename().string());
    return names;
}

TEST(ConfigRewriteKilled, LeavesOneWholeConfigurationAndNothingToTripOver) {
    host::testing::TempDir dir("mx8k-config-kill");
    const fs::path station = dir.path() / "station";
    fs::create_directory(station);
    SharedProgress progress(dir.path() / "progress");

    const std::string file_bytes[2] = {format_config(writer_config(0)),
                                       format_config(writer_config(1))};
    for (const std::string& b : file_bytes) {
        ASSERT_EQ(b.size(), 27u) << shown(b);
        ASSERT_EQ(b.substr(25), "\r\n");
    }
    ASSERT_TRUE(write_once(station, 1));
    int held = 1;  // the configuration the file holds

    const unsigned seed = std::random_device{}();
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> delay_us(0, max_delay_us);
    SCOPED_TRACE("random seed " + std::to_string(seed));

    int inside_write = 0, before_rename = 0, after_rename = 0, between_writes = 0;
    std::uint32_t writes = 0;
    std::size_t temporaries = 0;
    for (int t = 0; t < tries; ++t) {
        progress.clear();
        // The writer starts with the configuration the file does not hold: after the kill, the
        // file tells whether the write under way had got past its rename.
        auto writer = start_writer(
            {station.string(), (dir.path() / "progress").string(), std::to_string(1 - held)});
        const auto give_up = std::chrono::steady_clock::now() + 20s;
        while (!progress->started) {
            if (!writer.running())
                FAIL() << "the writer ended before it wrote, status " << writer.wait_end(0).status;
            ASSERT_LT(std::chrono::steady_clock::now(), give_up) << "the writer did not start";
            std::this_thread::sleep_for(100us);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delay_us(rng)));
        writer.signal(SIGKILL);
        const int status = writer.wait_end(20'000).status;
        // A writer that ended by itself failed to write: it says why on standard error.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "try " << t << ": the writer ended with status " << status;

        const bool in_write = progress->in_write != 0;
        const std::uint32_t writing = progress->writing;
        writes += progress->writes_done;

        // What the next start finds: the file by its exact name, read by the panel's reader.
        const fs::path found = find_file(station, config_file_name);
        ASSERT_EQ(found, station / config_file_name) << "try " << t;
        const std::string bytes = read_whole_file(found);
        const int which = bytes == file_bytes[0] ? 0 : bytes == file_bytes[1] ? 1 : -1;
        ASSERT_NE(which, -1) << "try " << t << ": mx8kcfg.tab holds " << shown(bytes);
        held = which;
        const PanelConfig c = parse_config(bytes, found);
        const PanelConfig want = writer_config(which);
        EXPECT_EQ(c.configured, want.configured);
        EXPECT_EQ(c.port, want.port);
        EXPECT_EQ(c.data_rate, want.data_rate);
        EXPECT_EQ(c.device_address, want.device_address);
        EXPECT_EQ(c.jog_duration, want.jog_duration);

        if (in_write) {
            ++inside_write;
            ++(static_cast<std::uint32_t>(which) == writing ? after_rename : before_rename);
        } else {
            ++between_writes;
        }
        // Whatever else is there is a temporary of a killed write, hidden and named apart, so
        // that the search for the file, whatever the case of its name, passes it by.
        const std::vector<std::string> others = others_in(station);
        for (const std::string& name : others)
            ASSERT_EQ(name.rfind("." + std::string(config_file_name) + ".", 0), 0u)
                << "try " << t << ": " << name << " is beside mx8kcfg.tab";
        temporaries = others.size();
    }

    // The next write works, with the temporaries of the killed ones still there.
    ASSERT_TRUE(write_once(station, 0));
    EXPECT_EQ(read_whole_file(station / config_file_name), file_bytes[0]);
    EXPECT_EQ(others_in(station).size(), temporaries) << "a later write removes no temporary";

    // The kills must have landed inside writes, or the test showed nothing.
    EXPECT_GT(inside_write, tries / 2);
    std::cout << tries << " writers killed after " << writes << " whole writes; " << inside_write
              << " kills landed inside a write (" << before_rename << " before its rename, "
              << after_rename << " after it), " << between_writes << " between two writes; "
              << temporaries << " temporary files of killed writes left beside mx8kcfg.tab\n";
    RecordProperty("kills_inside_write", inside_write);
    RecordProperty("temporaries_left", static_cast<int>(temporaries));
}

}  // namespace
}  // namespace panel::faults
