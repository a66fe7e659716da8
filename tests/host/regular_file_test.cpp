// Files named to the programs: only regular files are read or appended to, nothing waits on a
// FIFO or a device, and what is read is bounded.
#include "host/core/regular_file.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "host/testing/temp_dir.h"

namespace host {
namespace {

// Tries reading and appending on named paths, in a directory the fixture fills afresh for each
// test with plain files, a link, a FIFO, a directory and a socket. The read test walks a table of
// paths and compares fault, reason text and size. The append test writes through the returned
// streams, then tries paths that must give none. This limit is what the reader is given and also
// sizes the two boundary files.
constexpr std::size_t limit = 1024;

class RegularFileTest : public ::testing::Test {
  protected:
    RegularFileTest() {
        dir.write("empty", "");
        dir.write("at_limit", std::string(limit, 'a'));
        // 1025 bytes, the smallest size that must be refused; at_limit with its 1024 is the
        // largest that must be read.
        dir.write("over_limit", std::string(limit + 1, 'a'));
        ::mkfifo(dir.file("fifo").c_str(), 0600);
        std::filesystem::create_directory(dir.path() / "directory");
        std::filesystem::create_symlink(dir.file("at_limit"), dir.file("link"));
        // A socket file, as a daemon leaves one.
        socket_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const std::string path = dir.file("socket");
        // The zeroed addr and the size less one keep the path terminated; a longer path would be
        // cut short and the socket bound under another name.
        std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
        ::bind(socket_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    }
    ~RegularFileTest() override { ::close(socket_); }

    testing::TempDir dir{"mx8k-files"};
    int socket_ = -1;
};

TEST_F(RegularFileTest, ReadsOnlyRegularFilesUpToTheLimit) {
    struct Case {
        std::string path;
        FileFault fault;
        std::string reason;
        std::size_t bytes;
    };
    const Case cases[] = {
        {dir.file("empty"), FileFault::none, "", 0},
        {dir.file("at_limit"), FileFault::none, "", limit},
        {dir.file("link"), FileFault::none, "", limit},  // a link to a file is that file
        {dir.file("over_limit"), FileFault::too_large, "too large (more than 1 KiB)", 0},
        {dir.file("missing"), FileFault::not_found, "No such file or directory", 0},
        {dir.file("missing/deeper"), FileFault::not_found, "No such file or directory", 0},
        {dir.file("fifo"), FileFault::not_regular, "not a regular file (a FIFO)", 0},
        {dir.file("directory"), FileFault::not_regular, "Is a directory", 0},
        {dir.file("socket"), FileFault::not_regular, "not a regular file (a socket)", 0},
        {"/dev/zero", FileFault::not_regular, "not a regular file (a character device)", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Starts non-empty so that a stale result shows: nine characters left in place would fail
        // the size check wherever 0 is expected.
        std::string text = "left over";
        const FileError e = read_regular_file(c.path, limit, text);
        EXPECT_EQ(e.fault, c.fault);
        EXPECT_EQ(e.reason(), c.reason);
        EXPECT_EQ(text.size(), c.bytes);
    }
}

TEST_F(RegularFileTest, AppendsToARegularFileOnlyAndNeverWaitsForAReader) {
    FileError e;
    FileStream f = open_regular_file_for_append(dir.file("log"), e);
    ASSERT_TRUE(f) << e.reason();
    std::fputs("one\n", f.get());
    // The second stream is opened before the assignment lets go of the first, so the file is open
    // twice for a moment.
    f = open_regular_file_for_append(dir.file("log"), e);
    ASSERT_TRUE(f);
    std::fputs("two\n", f.get());
    // Closing flushes what stdio still buffers; without it the read below could miss the second
    // line.
    f.reset();
    EXPECT_EQ(dir.read("log"), "one\ntwo\n");

    // A FIFO with a reader would take the lines, and block once its buffer is full.
    const int reader = ::open(dir.file("fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    EXPECT_FALSE(open_regular_file_for_append(dir.file("fifo"), e));
    EXPECT_EQ(e.reason(), "not a regular file (a FIFO)");
    ::close(reader);
    // With no reader left, a blocking open for writing would hang the test here.
    EXPECT_FALSE(open_regular_file_for_append(dir.file("fifo"), e)) << "nor without one";
    EXPECT_FALSE(open_regular_file_for_append("/dev/null", e));
    EXPECT_EQ(e.fault, FileFault::not_regular);
    EXPECT_FALSE(open_regular_file_for_append(dir.file("missing/log"), e));
    EXPECT_EQ(e.fault, FileFault::not_found);
}

}  // namespace
}  // namespace host
