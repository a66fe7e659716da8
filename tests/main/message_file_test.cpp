// "Message.txt": the items read from it.
#include <gtest/gtest.h>

#include <string>

#include "ctlpanel/main/message_file.h"

namespace panel {
namespace {

// `what` names the case in a failure message. `expected` lists all five items, with empty strings
// where the file has no more.
struct Case {
    const char* what;
    std::string text;
    std::array<std::string, 5> expected;
};

TEST(MessageFile, ItemsAreReadLineByLine) {
    // In the UTF-8 case, C3 BC is u with diaeresis, 0x81 in the PC character set; the smiling face
    // becomes 0x01, and the check mark, which that set lacks, becomes "?". In the last case C4 C4
    // is not valid UTF-8, so the bytes are kept as they are.
    const Case cases[] = {
        {"three lines",
         "Station one\r\nCall the installer\r\nSpace aborts\r\n",
         {"Station one", "Call the installer", "Space aborts", "", ""}},
        {"a comma splits a line, leading spaces dropped",
         "Left,   right  \r\nnext\r\n",
         {"Left", "right  ", "next", "", ""}},
        {"a line in quotes keeps its commas",
         "\"Call 1, 2 or 3\" ignored,after\r\n",
         {"Call 1, 2 or 3", "after", "", "", ""}},
        {"an empty file", "", {"", "", "", "", ""}},
        {"empty lines are empty items", "\r\n\r\nthird\r\n", {"", "", "third", "", ""}},
        {"five items at most", "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n", {"1", "2", "3", "4", "5"}},
        {"LF, CR and a last line without its end", "a\nb\rc\r\nd", {"a", "b", "c", "d", ""}},
        {"a quote left open ends at the line end",
         "\"open\r\nnext\r\n",
         {"open", "next", "", "", ""}},
        {"a byte-order mark is not text", "\xEF\xBB\xBFStation\r\n", {"Station", "", "", "", ""}},
        {"UTF-8 becomes the screen's characters",
         "Z\xC3\xBCrich \xE2\x98\xBA \xE2\x9C\x93\r\n",
         {"Z\x81rich \x01 ?", "", "", "", ""}},
        {"other bytes are the screen's characters already",
         "\xC4\xC4 \x81 \x1B[2J\r\n",
         {"\xC4\xC4 \x81 \x1B[2J", "", "", "", ""}},
    };
    for (const Case& c : cases) {
        // Messages are numbered from 1 and the expected array from 0, hence the i - 1 below.
        const Messages m = parse_messages(c.text);
        for (int i = 1; i <= 5; ++i)
            EXPECT_EQ(m[static_cast<std::size_t>(i)], c.expected[static_cast<std::size_t>(i - 1)])
                << c.what << ", item " << i;
    }
}

TEST(MessageFile, AnItemKeeps255Characters) {
    // The 45 characters beyond the limit are dropped. They do not spill into item 2, which is
    // still the next line.
    const Messages m = parse_messages(std::string(300, 'x') + "\r\nnext\r\n");
    EXPECT_EQ(m[1], std::string(255, 'x'));
    EXPECT_EQ(m[2], "next");
}

}  // namespace
}  // namespace panel
