/*
 * Checks the exact bytes of published messages and how a file descriptor sink delivers a frame.
 * The channel tests send JSON messages into an in-memory sink, or call the encoder directly, and
 * compare the text. A message that cannot be encoded leaves neither bytes nor a counted frame. The
 * descriptor tests bypass the channel and write raw frames to a real pipe or an invalid
 * descriptor.
 */
#include "monitor/message_channel.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <limits>
#include <string>
#include <thread>

#include "support/string_sink.h"

namespace dtm {
namespace {

using testing::StringSink;

TEST(MessageChannel, WritesCompactObjectsWithKeysSortedAtEveryLevel) {
    StringSink sink;
    MessageChannel channel(sink);
    Message message = Message::object();
    message["x"] = 12.5;
    message["positioned"] = true;
    message["y"] = -3;
    message["layout"] = {{"labels", {{"z", "y"}, {"a", "b"}}}, {"id", ""}, {"available", false}};
    channel.send(message);
    EXPECT_EQ(sink.text, R"({"layout":{"available":false,"id":"","labels":{"a":"b","z":"y"}},)"
                         R"("positioned":true,"x":12.5,"y":-3})"
                         "\n");
}

TEST(MessageChannel, EmptyMessageIsTwoBracesAndALineFeed) {
    StringSink sink;
    MessageChannel(sink).send(Message::object());
    EXPECT_EQ(sink.text, "{}\n");
}

TEST(MessageChannel, EqualContentGivesEqualBytesWhateverTheFillOrder) {
    Message first = Message::object();
    first["b"] = 1;
    first["a"] = {{"d", 2}, {"c", 3}};
    Message second = Message::object();
    second["a"] = {{"c", 3}, {"d", 2}};
    second["b"] = 1;
    EXPECT_EQ(encodeMessage(first), encodeMessage(second));
    EXPECT_EQ(encodeMessage(first), encodeMessage(first));
}

TEST(MessageChannel, KeysSortByCodePointNotByLocale) {
    // The first differing byte decides: Z is 0x5A, a is 0x61, z is 0x7A, and é starts with 0xC3 in
    // UTF-8. In the two arrow names, D sorts before L.
    Message message = {{"é", 1}, {"z", 2}, {"Z", 3}, {"arrowLeft", 4}, {"arrowDown", 5}};
    EXPECT_EQ(encodeMessage(message), R"({"Z":3,"arrowDown":5,"arrowLeft":4,"z":2,"é":1})");
}

TEST(MessageChannel, LineBreaksInsideStringsAreEscapedSoAFrameIsOneLine) {
    StringSink sink;
    MessageChannel(sink).send({{"name", "two\nlines\r\u2028"}});
    EXPECT_EQ(sink.text.find('\n'), sink.text.size() - 1);
    EXPECT_EQ(sink.text.find('\r'), std::string::npos);
    EXPECT_EQ(Message::parse(sink.text)["name"], "two\nlines\r\u2028");
}

TEST(MessageChannel, UnencodableMessagesVanishWithoutATraceAndTheNextOneIsWritten) {
    const double notFinite[] = {std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity(),
                                std::numeric_limits<double>::quiet_NaN()};
    StringSink sink;
    MessageChannel channel(sink);
    for (const double value : notFinite) {
        // The bad number sits below the top level, once in an object and once in an array, so
        // checking top-level members alone would miss it.
        channel.send({{"anchor", {{"x", value}, {"y", 1.0}}}});
        channel.send({{"list", Message::array({1.0, value})}});
    }
    channel.send({{"bad", std::string("\xff\xfe")}});  // not UTF-8
    EXPECT_EQ(sink.text, "");
    EXPECT_EQ(sink.frames, 0);

    channel.send({{"ok", true}});
    EXPECT_EQ(sink.text, "{\"ok\":true}\n");
}

TEST(MessageChannel, NumbersKeepTheirKind) {
    // The 8-bit value must come out as the number 40, not as a character, and 1.0 keeps its
    // fraction.
    Message message = {{"keyboardType", std::uint8_t{40}},
                       {"focusID", std::int64_t{-7}},
                       {"width", 1.0},
                       {"x", 0.1}};
    const auto encoded = encodeMessage(message);
    ASSERT_TRUE(encoded);
    EXPECT_EQ(*encoded, R"({"focusID":-7,"keyboardType":40,"width":1.0,"x":0.1})");
    EXPECT_EQ(Message::parse(*encoded)["x"].get<double>(), 0.1);
}

TEST(FileDescriptorSink, WritesLargeFramesCompletelyThroughAPipe) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const std::string frame(1 << 20, 'k');  // far beyond a pipe's buffer: partial writes happen
    std::string received;
    // The reader has to run beside the write: the pipe fills long before the whole frame is in,
    // and a blocking write with nobody draining it would wait forever.
    std::thread reader([&] {
        char buffer[4096];
        ssize_t n;
        while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
            received.append(buffer, n);
    });
    FileDescriptorSink(fds[1]).write(frame);
    // Closing the write end makes read return 0, which ends the loop, so it must come before the
    // join. The read end stays open until the thread is done with it.
    close(fds[1]);
    reader.join();
    close(fds[0]);
    EXPECT_EQ(received, frame);
}

TEST(FileDescriptorSink, AFailingDescriptorDoesNotHang) {
    FileDescriptorSink(-1).write("{}\n");  // EBADF: the frame is given up, nothing else happens
    SUCCEED();
}

}  // namespace
}  // namespace dtm
