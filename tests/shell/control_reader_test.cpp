#include "shell/control_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

namespace dtm {
namespace {

/// Writes `input` into a pipe from another thread (so that inputs larger than the pipe's buffer
/// work), closes it, and counts the "resume" lines the reader finds.
int resumesIn(const std::string& input) {
    int fds[2];
    if (::pipe(fds) != 0) {
        ADD_FAILURE() << "pipe";
        return -1;
    }
    std::thread writer([&] {
        std::size_t written = 0;
        while (written < input.size()) {
            const ssize_t n = ::write(fds[1], input.data() + written, input.size() - written);
            if (n <= 0) break;
            written += static_cast<std::size_t>(n);
        }
        ::close(fds[1]);
    });
    int resumes = 0;
    readCommands(fds[0], [&] { ++resumes; });
    writer.join();
    ::close(fds[0]);
    return resumes;
}

TEST(ControlReader, MatchesOnlyWholeResumeLines) {
    struct Case {
        std::string input;
        int resumes;
    };
    const std::string longLine(1024 * 1024, 'x');
    const Case cases[] = {
        {"", 0},
        {"resume\n", 1},
        {"resume\r\n", 1},
        {"resume", 1},  // a last line without a line feed still counts
        {"Resume\n", 0},
        {"RESUME\n", 0},
        {" resume\n", 0},
        {"resume \n", 0},
        {"resume now\n", 0},
        {"\n", 0},
        {"\n\nresume\n\n", 1},
        {"resume\r\r\n", 0},
        {"resume\r", 0},  // the carriage return goes only together with a line feed
        {"\rresume\n", 0},
        {"resumeresume\n", 0},
        {"resum\n", 0},
        {"resume\nresume\nresume", 3},
        {"resume\xff\n", 0},
        {std::string("resume\0\n", 8), 0},
        {longLine + "\nresume\n", 1},
        {"resume" + longLine + "\n", 0},
        {longLine + "resume\n", 0},
        {"resume\n" + longLine, 1},
    };
    for (const auto& [input, resumes] : cases) {
        EXPECT_EQ(resumesIn(input), resumes) << input.substr(0, 40);
    }
}

TEST(ControlReader, ReadErrorCountsAsEndOfInput) {
    int calls = 0;
    readCommands(-1, [&] { ++calls; });
    EXPECT_EQ(calls, 0);
}

TEST(ControlReader, LinesSplitAcrossReadsAreJoined) {
    CommandLineParser parser;
    int resumes = 0;
    const auto count = [&] { ++resumes; };
    for (const char* piece : {"re", "su", "me\r", "\nres", "ume"})
        parser.feed(piece, count);
    EXPECT_EQ(resumes, 1);
    parser.finish(count);
    EXPECT_EQ(resumes, 2);
}

}  // namespace
}  // namespace dtm
