// The configuration file: what is read from it, the bytes written, where it is found, and a
// replacement that never leaves half a file.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>

#include "ctlpanel/main/config_file.h"
#include "host/core/unique_fd.h"
#include "panel_fixture.h"

namespace panel {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// What format_config must give for -1, "1", "2400", "50" and "0500". It is compared as a whole, so
// quotes, commas and line end all count.
constexpr std::string_view example_27 =
    "\x2D\x31\x2C\x22\x31\x22\x2C\x22\x32\x34\x30\x30\x22\x2C\x22\x35\x30\x22\x2C\x22\x30\x35"
    "\x30\x30\x22\x0D\x0A";

bool running_as_root() {
    return ::geteuid() == 0;
}

// What a step of the panel's file code came to: "NUMBER REASON" of its PanelError, or "done".
std::string outcome(const std::function<void()>& step) {
    try {
        step();
    } catch (const PanelError& e) {
        return std::to_string(e.number()) + " " + e.reason();
    }
    return "done";
}

// Runs `step` as a user the permission bits hold back, and returns what it returned. Root
// reads and writes whatever the bits say, and the tests often run as root (CI does): then
// `dir` and what it holds are given to the user "nobody", and the step runs in a child that
// has become that user, as the panel runs for an operator.
std::string as_unprivileged(const fs::path& dir, const std::function<std::string()>& step) {
    // For an ordinary user the permission bits already hold, so the step runs in this process and
    // nothing changes hands.
    if (!running_as_root()) return step();
    constexpr uid_t nobody = 65534;
    if (::chown(dir.c_str(), nobody, nobody) != 0) return "cannot give away " + dir.string();
    // Covers only what lies directly in the directory, not what its subdirectories hold. lchown
    // changes a symbolic link itself and leaves the file it points to alone.
    for (const fs::directory_entry& e : fs::directory_iterator(dir))
        if (::lchown(e.path().c_str(), nobody, nobody) != 0)
            return "cannot give away " + e.path().string();
    int ends[2];
    if (::pipe(ends) != 0) return "no pipe";
    // Owned from here on, so each return below closes both ends.
    host::UniqueFd from_child(ends[0]), to_parent(ends[1]);
    const pid_t pid = ::fork();
    if (pid < 0) return "cannot fork";
    if (pid == 0) {
        from_child.reset();
        std::string said;
        // The order matters: the groups and the group id must go while the process is still root,
        // because after setresuid it may no longer change them. Real, effective and saved ids are
        // all set, so the step cannot turn back into root.
        if (::setgroups(0, nullptr) != 0 || ::setresgid(nobody, nobody, nobody) != 0 ||
            ::setresuid(nobody, nobody, nobody) != 0 || ::geteuid() != nobody) {
            said = "cannot become nobody";
        } else if (::access(dir.c_str(), X_OK) != 0) {
            // Told apart from the step's own result, so that a directory out of reach is not
            // mistaken for the refusal a test expects.
            said = "nobody cannot reach " + dir.string();
        } else {
            try {
                // This text is all that reaches the parent. A check that failed inside the step
                // would be lost with the child, so steps must return what they find.
                said = step();
            } catch (const std::exception& e) {
                // No exception may leave the child's branch, or the copy of the test program would
                // carry on with the remaining tests.
                said = std::string("the step threw: ") + e.what();
            }
        }
        std::string_view rest = said;
        while (!rest.empty()) {
            // A write may take only part of the text, hence the loop over what is left.
            const ssize_t n = ::write(to_parent.get(), rest.data(), rest.size());
            if (n <= 0) break;
            rest.remove_prefix(static_cast<std::size_t>(n));
        }
        ::_exit(0);  // no test machinery of the parent's runs here
    }
    // The parent's own copy of the writing end has to be closed, or the read below would never see
    // the end of the data.
    to_parent.reset();
    std::string said;
    char buf[512];
    // Read to the end before waiting for the child: a child with more to say than the pipe holds
    // would otherwise block while the parent waits for it.
    for (ssize_t n; (n = ::read(from_child.get(), buf, sizeof buf)) > 0;)
        said.append(buf, static_cast<std::size_t>(n));
    int status = 0;
    // Trouble of this kind comes back as text too, so it shows up in the caller's comparison as a
    // mismatch.
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "the child as nobody did not end well: " + said;
    return said;
}

struct ReadCase {
    const char* what;
    std::string_view text;
    PanelConfig expected;
};

TEST(ConfigFile, ReadsTheFiveValues) {
    // An unquoted value runs up to the comma or line end and keeps its trailing spaces, so 4800
    // followed by a space stays "4800 ". A quoted one ends at its closing quote: the spaces after
    // "49" are dropped. A line end parts two values just as a comma does.
    const ReadCase cases[] = {
        {"the file the panel writes", example_27, {-1, "1", "2400", "50", "0500"}},
        {"typed by hand without quotes", "-1,2,9600,50,0100\r\n", {-1, "2", "9600", "50", "0100"}},
        {"no line end", "-1,\"1\",\"2400\",\"50\",\"0500\"", {-1, "1", "2400", "50", "0500"}},
        {"a value a line, LF only",
         "0\n\"2\"\n\"1200\"\n\"111\"\n\"1000\"\n",
         {0, "2", "1200", "111", "1000"}},
        {"spaces before a value are skipped, spaces after a text kept",
         "  -1 , \"1\" ,  4800 ,\"49\"  ,  0010  \r\n",
         {-1, "1", "4800 ", "49", "0010  "}},
        {"a flag that is no number",
         "yes,\"1\",\"2400\",\"50\",\"0500\"\r\n",
         {0, "1", "2400", "50", "0500"}},
        {"a flag with a fraction is rounded",
         "-0.6,\"1\",\"2400\",\"50\",\"0500\"\r\n",
         {-1, "1", "2400", "50", "0500"}},
        {"a quoted value keeps its comma",
         "-1,\"1,2\",\"2400\",\"50\",\"0500\"\r\n",
         {-1, "1,2", "2400", "50", "0500"}},
        {"what follows the fifth value is not read",
         "-1,1,2400,50,0500,junk\r\nmore\r\n",
         {-1, "1", "2400", "50", "0500"}},
    };
    for (const ReadCase& c : cases) {
        const PanelConfig got = parse_config(c.text, "mx8kcfg.tab");
        EXPECT_EQ(got.configured, c.expected.configured) << c.what;
        EXPECT_EQ(got.port, c.expected.port) << c.what;
        EXPECT_EQ(got.data_rate, c.expected.data_rate) << c.what;
        EXPECT_EQ(got.device_address, c.expected.device_address) << c.what;
        EXPECT_EQ(got.jog_duration, c.expected.jog_duration) << c.what;
    }
}

TEST(ConfigFile, FewerThanFiveValuesAreReportedWithTheirCount) {
    // A comma at the end does not begin a further, empty value: the last case has four commas and
    // still counts four values.
    const struct {
        std::string_view text;
        const char* holds;
    } cases[] = {
        {"", "holds 0 values, 5 are needed"},
        {"-1", "holds 1 value, 5 are needed"},
        {"-1,\"1\",\"2400\"\r\n", "holds 3 values, 5 are needed"},
        {"-1,\"1\",\"2400\",\"50\",", "holds 4 values, 5 are needed"},
    };
    for (const auto& c : cases) {
        try {
            // No file is opened here. The path serves the message only, which gives its last part
            // as the name and the rest as the directory.
            parse_config(c.text, "/home/op/station/mx8kcfg.tab");
            // Reached only when parse_config has accepted too few values without throwing.
            ADD_FAILURE() << "read: " << c.text;
        } catch (const PanelError& e) {
            EXPECT_EQ(e.number(), error_number::past_end_of_file);
            EXPECT_EQ(e.reason(), std::string("mx8kcfg.tab in /home/op/station ") + c.holds);
        }
    }
}

TEST(ConfigFile, WritesTheExampleBytes) {
    // The flag is written bare and the four texts in quotes, even where they are all digits.
    EXPECT_EQ(format_config({-1, "1", "2400", "50", "0500"}), example_27);
    EXPECT_EQ(format_config({0, "2", "9600", "111", "1000"}),
              "0,\"2\",\"9600\",\"111\",\"1000\"\r\n");
}

TEST(ConfigFile, IsFoundWhateverTheCaseOfItsName) {
    TempDir dir;
    // With no match the name comes back as it was asked for, so the caller still has a path to
    // create or to report.
    EXPECT_EQ(find_file(dir.path(), "mx8kcfg.tab"), dir.path() / "mx8kcfg.tab") << "none there";
    dir.write("Mx8kcfg.TAB", "a");
    dir.write("MX8KCFG.TAB", "b");
    dir.write("mx8kcfg.tab.old", "c");
    // Two spellings match and the outcome must not hang on the order of the directory: the one
    // expected is the first in byte order, 'X' being 0x58 and 'x' 0x78. The name ending in .old
    // shows that the whole name has to match.
    EXPECT_EQ(find_file(dir.path(), "mx8kcfg.tab"), dir.path() / "MX8KCFG.TAB");
    // The exact spelling wins over the others, even though it comes last in byte order.
    dir.write("mx8kcfg.tab", "d");
    EXPECT_EQ(find_file(dir.path(), "mx8kcfg.tab"), dir.path() / "mx8kcfg.tab");
}

TEST(ConfigFile, AFileThatCannotBeReadIsNamedWithItsDirectoryAndTheReason) {
    TempDir dir;
    const fs::path path = dir.path() / "mx8kcfg.tab";
    auto failure = [&] {
        try {
            read_whole_file(path);
        } catch (const PanelError& e) {
            return e;
        }
        // Stands for a read that succeeded; its number 0 then fails the comparison that follows.
        return PanelError(0, "read");
    };
    PanelError e = failure();
    EXPECT_EQ(e.number(), error_number::file_not_found);
    EXPECT_EQ(e.reason(),
              "cannot read mx8kcfg.tab in " + dir.path().string() + ": No such file or directory");

    // Something of that name exists now, so the error must change from file not found to file
    // access.
    fs::create_directory(path);
    e = failure();
    EXPECT_EQ(e.number(), error_number::file_access);
    EXPECT_EQ(e.reason(), "cannot read mx8kcfg.tab in " + dir.path().string() + ": Is a directory");
    // The directory has to make way before a file of the same name can be written.
    fs::remove(path);

    dir.write("mx8kcfg.tab", example_27);
    fs::permissions(path, fs::perms::none);
    // Reading is tried as an ordinary user, since root would read the file in spite of its empty
    // permission bits.
    EXPECT_EQ(as_unprivileged(dir.path(), [&] { return outcome([&] { read_whole_file(path); }); }),
              std::to_string(error_number::permission_denied) + " cannot read mx8kcfg.tab in " +
                  dir.path().string() + ": Permission denied");
}

TEST(ConfigFile, ReplacingKeepsThePermissionBitsAndLeavesNoTemporaryFile) {
    TempDir dir;
    const fs::path path = dir.path() / "mx8kcfg.tab";
    dir.write("mx8kcfg.tab", "0,1,2,3,4\r\n");
    ::chmod(path.c_str(), 0640);
    // The file was set to 0640 just above, which differs from the 0644 a new file gets under the
    // usual mask, so the bits must have been carried over from the old file.
    replace_file(path, example_27);
    EXPECT_EQ(dir.read("mx8kcfg.tab"), example_27);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask takes away the file type, which st_mode also holds, and keeps the permission bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(dir.names(), std::vector<std::string>{"mx8kcfg.tab"});
}

TEST(ConfigFile, ANewFileTakesTheUsualPermissions) {
    TempDir dir;
    // The mask belongs to the whole process, so it is fixed for this one call and then put back.
    // 0666 without 022 gives the 0644 expected below.
    const mode_t old_mask = ::umask(022);
    replace_file(dir.path() / "mx8kcfg.tab", example_27);
    ::umask(old_mask);
    struct stat st {};
    ASSERT_EQ(::stat((dir.path() / "mx8kcfg.tab").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST(ConfigFile, ThroughASymbolicLinkTheFileItNamesIsReplaced) {
    TempDir dir;
    fs::create_directory(dir.path() / "shared");
    dir.write("shared/mx8kcfg.tab", "0,1,2,3,4\r\n");
    // A relative target counts from the directory of the link and not from the working directory.
    fs::create_symlink("shared/mx8kcfg.tab", dir.path() / "mx8kcfg.tab");
    replace_file(dir.path() / "mx8kcfg.tab", example_27);
    // Renaming a new file onto the link's own path would have put a plain file in its place and
    // left the shared one unchanged.
    EXPECT_TRUE(fs::is_symlink(dir.path() / "mx8kcfg.tab"));
    EXPECT_EQ(dir.read("shared/mx8kcfg.tab"), example_27);
}

// A replacement by a user the permissions forbid it fails as permission denied, and leaves
// the old file.
void expect_refusal_keeps_old_file(const TempDir& dir, const std::string& other) {
    const fs::path path = dir.path() / "mx8kcfg.tab";
    EXPECT_EQ(
        as_unprivileged(dir.path(), [&] { return outcome([&] { replace_file(path, other); }); }),
        std::to_string(error_number::permission_denied) + " cannot write mx8kcfg.tab in " +
            dir.path().string() + ": Permission denied");
    // Read by the test process itself after the attempt, whichever user made it.
    EXPECT_EQ(dir.read("mx8kcfg.tab"), example_27);
}

TEST(ConfigFile, AFailedReplacementLeavesTheOldFileWhole) {
    TempDir dir;
    const fs::path path = dir.path() / "mx8kcfg.tab";
    dir.write("mx8kcfg.tab", example_27);
    // 27 bytes long, so a limit of 10 is sure to stop the write part way.
    const std::string other = "0,\"2\",\"9600\",\"111\",\"1000\"\r\n";

    // More than the file-size limit allows: the write stops part way (a disk that fills up).
    EXPECT_EXIT(
        {
            testing::limit_file_size(10);
            try {
                replace_file(path, other);
            } catch (const PanelError& e) {
                // This runs in a child process, so the limit does not touch the other tests. An
                // exception cannot cross to the parent, so the error number travels as the exit
                // status; 0 would mean that the replacement went through.
                std::_Exit(e.number());
            }
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(error_number::file_access), "");
    EXPECT_EQ(dir.read("mx8kcfg.tab"), example_27);
    // The half-written temporary must have been cleared away as well.
    EXPECT_EQ(dir.names(), std::vector<std::string>{"mx8kcfg.tab"});

    // A file made read-only, in a directory that would let it be replaced.
    fs::permissions(path, fs::perms::owner_read);
    // A rename needs write permission on the directory only, so this refusal comes about only if
    // replace_file heeds the permissions of the old file too.
    expect_refusal_keeps_old_file(dir, other);
    // A directory where no temporary can be made.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
    expect_refusal_keeps_old_file(dir, other);
    // Write permission is given back so that the directory can be emptied and removed at the end.
    fs::permissions(dir.path(), fs::perms::owner_all);
    EXPECT_EQ(dir.names(), std::vector<std::string>{"mx8kcfg.tab"});
}

}  // namespace
}  // namespace panel

namespace panel {
namespace {

// A kill between writing the temporary and renaming it leaves ".mx8kcfg.tab.XXXXXX": the next
// start-up removes such leftovers of its own, and nothing that only looks like one.
class LeftoverTest : public testing::PanelTest {};

TEST_F(LeftoverTest, StartUpRemovesTheTemporariesOfKilledReplacementsAndNothingElse) {
    // The pattern is the file's name with a dot in front, then a dot and six letters or digits.
    const std::vector<std::string> leftovers = {".mx8kcfg.tab.a1B2c3", ".mx8kcfg.tab.ZZZZZZ",
                                                ".mx8kcfg.tab.000000"};
    for (const std::string& name : leftovers) dir.write(name, "-1,\"1\",\"24");
    // Each misses the pattern in one way: five characters, seven, a hyphen, no leading dot,
    // capitals in the fixed part, a character after the six, or another file's name.
    const std::vector<std::string> look_alikes = {
        ".mx8kcfg.tab.ABCDE",  ".mx8kcfg.tab.ABCDEFG", ".mx8kcfg.tab.AB-DEF", "mx8kcfg.tab.ABCDEF",
        ".MX8KCFG.TAB.ABCDEF", ".mx8kcfg.tab.ABCDEF~", ".Message.txt.ABCDEF",
    };
    for (const std::string& name : look_alikes) dir.write(name, "keep");
    // A link named like a leftover, and a directory: neither is a file of our own.
    dir.write("elsewhere", "keep");
    // LINK00 and DIR000 do fit the pattern, so only a look at the kind of entry can spare them.
    // The link must not be followed either.
    fs::create_symlink(dir.path() / "elsewhere", dir.path() / ".mx8kcfg.tab.LINK00");
    fs::create_directory(dir.path() / ".mx8kcfg.tab.DIR000");
    // Giving a file to another user takes root, so this case is left out for anyone else.
    if (running_as_root()) {
        // Another user's file with the name of a leftover stays.
        dir.write(".mx8kcfg.tab.OTHER1", "keep");
        ASSERT_EQ(::chown(dir.file(".mx8kcfg.tab.OTHER1").c_str(), 1, 1), 0);
    }

    // The removal is part of start-up, so one whole run of the panel is enough to bring it about.
    run_to_exit();

    const std::vector<std::string> names = dir.names();
    for (const std::string& name : leftovers)
        EXPECT_EQ(std::count(names.begin(), names.end(), name), 0) << name;
    std::vector<std::string> kept = look_alikes;
    // The last two were not written by this test but belong to the panel's own directory, and must
    // outlast the clean-up too.
    kept.insert(kept.end(), {"elsewhere", ".mx8kcfg.tab.LINK00", ".mx8kcfg.tab.DIR000",
                             "mx8kcfg.tab", "Message.txt"});
    if (running_as_root()) kept.push_back(".mx8kcfg.tab.OTHER1");
    for (const std::string& name : kept)
        EXPECT_EQ(std::count(names.begin(), names.end(), name), 1) << name << " was removed";
    // The link's target must be untouched in content, not merely present.
    EXPECT_EQ(dir.read("elsewhere"), "keep");
}

}  // namespace
}  // namespace panel
