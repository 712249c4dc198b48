// The event-stream reader on its own: the same events whatever the chunk boundaries are.

#include "cloud/EventStreamReader.h"

#include <QList>
#include <QString>

#include <gtest/gtest.h>

#include <ostream>

namespace tesk::desktop::testing {
namespace {

struct StreamCase {
    const char* label;
    const char* bytes;
    const char* expected; // each event as "name=data", joined by "|"
};

void PrintTo(const StreamCase& c, std::ostream* os) {
    *os << c.label;
}

// Feeds the stream in pieces of chunk bytes and writes the events down in the order they came, as
// "a={}|b={}". chunk must be above zero, or the loop never moves on.
QString readAll(const QByteArray& bytes, qsizetype chunk) {
    EventStreamReader reader;
    QStringList events;
    const auto dispatch = [&](const QString& name, const QByteArray& data) {
        events << name + QLatin1Char('=') + QString::fromUtf8(data);
    };
    for (qsizetype i = 0; i < bytes.size(); i += chunk)
        reader.feed(bytes.mid(i, chunk), dispatch);
    // Delivers an event the input left open; without it "lastEventWithoutBlankLine" would give an
    // empty string.
    reader.finish(dispatch);
    return events.join(QLatin1Char('|'));
}

class EventStreamReaderTest : public ::testing::TestWithParam<StreamCase> {};

TEST_P(EventStreamReaderTest, SameEventsForEveryChunking) {
    const QByteArray bytes(GetParam().bytes);
    // Pieces of one byte split CRLF pairs and the bytes of a Chinese character, while size() + 1
    // hands over the whole stream in a single call.
    for (qsizetype chunk : {qsizetype(1), qsizetype(2), qsizetype(7), bytes.size() + 1})
        EXPECT_EQ(readAll(bytes, chunk), QString::fromUtf8(GetParam().expected))
            << GetParam().label << " chunk " << chunk;
}

// Two cases need a second look. Data lines are joined with LF first and trimmed afterwards, so the
// blank after "data: " and the two at the end go but the LF inside stays. An empty line with no
// data before it dispatches nothing and leaves the name "a" standing for the data that follows.
INSTANTIATE_TEST_SUITE_P(
    Streams, EventStreamReaderTest,
    ::testing::Values(
        StreamCase{"twoEvents", "event: meta\ndata: {\"model\":\"m\"}\n\nevent: finish\ndata: {}\n\n",
                   "meta={\"model\":\"m\"}|finish={}"},
        StreamCase{"crlfLineEnds", "event: a\r\ndata: {\"x\":1}\r\n\r\n", "a={\"x\":1}"},
        StreamCase{"commentsAndUnknownLinesAreSkipped", ": keep-alive\nid: 7\nevent: a\ndata: {}\n\n",
                   "a={}"},
        StreamCase{"dataLinesJoinedWithLFAndTrimmed", "event: a\ndata:  {\"x\":\ndata: 1}  \n\n",
                   "a={\"x\":\n1}"},
        StreamCase{"dataWithoutEventLineIsAMessage", "data: {}\n\n", "message={}"},
        StreamCase{"lastEventWithoutBlankLine", "event: a\ndata: {\"end\":true}", "a={\"end\":true}"},
        StreamCase{"lastEventEndedByOneLineFeed", "event: a\ndata: {}\n", "a={}"},
        StreamCase{"emptyLineWithoutDataKeepsTheName", "event: a\n\ndata: {}\n\n", "a={}"},
        StreamCase{"nameOfUnknownEventsPassesThrough", "event: progress.tick\ndata: {}\n\n",
                   "progress.tick={}"},
        StreamCase{"chineseTextSplitAnywhere", "event: content.delta\ndata: {\"text\":\"外扩刀线\"}\n\n",
                   "content.delta={\"text\":\"外扩刀线\"}"}),
    [](const ::testing::TestParamInfo<StreamCase>& info) { return std::string(info.param.label); });

// The second feed crosses the limit: 3000 bytes of 'a' leave room for 1096 of 'b', so the head
// keeps both ends of that mix instead of being replaced or dropped.
TEST(EventStreamReaderHead, KeepsOnlyTheFirst4096Bytes) {
    EventStreamReader reader;
    const auto ignore = [](const QString&, const QByteArray&) {};
    reader.feed(QByteArray(3000, 'a'), ignore);
    reader.feed(QByteArray(3000, 'b'), ignore);
    EXPECT_EQ(reader.rawHead().size(), 4096);
    EXPECT_EQ(reader.rawHead().back(), 'b');
    EXPECT_EQ(reader.rawHead().front(), 'a');
}

// A peer that never ends its line, or never ends its event, is cut off at the limit instead of
// being buffered without end; an event just under the limit still arrives whole.
struct FloodCase {
    const char* label;
    QByteArray head;  // sent once first
    QByteArray piece; // then repeated until the total passes the limit by one piece
    bool overflows;
};

void PrintTo(const FloodCase& c, std::ostream* os) {
    *os << c.label;
}

class EventStreamReaderFlood : public ::testing::TestWithParam<FloodCase> {};

// The head must be accepted, even an empty one, and then the same piece is repeated until the
// reader refuses it or enough has been sent.
TEST_P(EventStreamReaderFlood, OneEventIsHeldToTheLimit) {
    const FloodCase& c = GetParam();
    EventStreamReader reader;
    int events = 0;
    const auto dispatch = [&](const QString&, const QByteArray&) { ++events; };
    ASSERT_TRUE(reader.feed(c.head, dispatch));
    qsizetype sent = c.head.size();
    bool accepted = true;
    // Going one piece beyond the limit makes sure that the limit is really crossed, while the
    // accepted case still comes to an end.
    while (accepted && sent <= EventStreamReader::kEventLimit + c.piece.size()) {
        accepted = reader.feed(c.piece, dispatch);
        sent += c.piece.size();
    }
    EXPECT_EQ(!accepted, c.overflows);
    EXPECT_EQ(reader.overflowed(), c.overflows);
    if (c.overflows) {
        // Nothing of it is delivered, now or later, and what follows is ignored too.
        EXPECT_FALSE(reader.feed("\n\nevent: a\ndata: {}\n\n", dispatch));
        reader.finish(dispatch);
        EXPECT_EQ(events, 0);
        // A reader that gave up still holds the full first part of the stream, for whoever has to
        // report the failure.
        EXPECT_EQ(reader.rawHead().size(), EventStreamReader::kRawHeadLimit);
    }
}

const QByteArray kMiB(1024 * 1024, 'x');

// The third case has lines that do end, so there it is the data gathered for one event that passes
// the limit. The last case sends as much in total but closes an event with each piece, which shows
// that the limit counts per event and not per stream.
INSTANTIATE_TEST_SUITE_P(
    Limits, EventStreamReaderFlood,
    ::testing::Values(FloodCase{"aLineThatNeverEnds", "event: content.delta\ndata: ", kMiB, true},
                      FloodCase{"anEndlessLineFromTheFirstByte", "", kMiB, true},
                      FloodCase{"dataLinesWithoutTheEmptyLineThatEndsTheEvent", "event: a\n",
                                "data: " + kMiB + "\n", true},
                      FloodCase{"eventsOfOneMebibyteEach", "", "data: " + kMiB + "\n\n", false}),
    [](const ::testing::TestParamInfo<FloodCase>& info) { return std::string(info.param.label); });

TEST(EventStreamReaderLimit, AnEventJustUnderTheLimitArrivesWhole) {
    EventStreamReader reader;
    QByteArray got;
    const auto dispatch = [&](const QString&, const QByteArray& data) { got = data; };
    // The 64 bytes leave room for the framing: "event: a\ndata: " takes 15 and the two line feeds
    // 2, so the whole stream stays 47 bytes under the limit.
    const QByteArray data(EventStreamReader::kEventLimit - 64, 'y');
    // In pieces, so that it sits in the line buffer while it grows.
    const QByteArray stream = "event: a\ndata: " + data + "\n\n";
    for (qsizetype i = 0; i < stream.size(); i += 100000)
        ASSERT_TRUE(reader.feed(stream.mid(i, 100000), dispatch));
    EXPECT_EQ(got.size(), data.size());
}

} // namespace
} // namespace tesk::desktop::testing
