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

QString readAll(const QByteArray& bytes, qsizetype chunk) {
    EventStreamReader reader;
    QStringList events;
    const auto dispatch = [&](const QString& name, const QByteArray& data) {
        events << name + QLatin1Char('=') + QString::fromUtf8(data);
    };
    for (qsizetype i = 0; i < bytes.size(); i += chunk)
        reader.feed(bytes.mid(i, chunk), dispatch);
    reader.finish(dispatch);
    return events.join(QLatin1Char('|'));
}

class EventStreamReaderTest : public ::testing::TestWithParam<StreamCase> {};

TEST_P(EventStreamReaderTest, SameEventsForEveryChunking) {
    const QByteArray bytes(GetParam().bytes);
    for (qsizetype chunk : {qsizetype(1), qsizetype(2), qsizetype(7), bytes.size() + 1})
        EXPECT_EQ(readAll(bytes, chunk), QString::fromUtf8(GetParam().expected))
            << GetParam().label << " chunk " << chunk;
}

INSTANTIATE_TEST_SUITE_P(
    Streams, EventStreamReaderTest,
    ::testing::Values(
        StreamCase{"two events", "event: meta\ndata: {\"model\":\"m\"}\n\nevent: finish\ndata: {}\n\n",
                   "meta={\"model\":\"m\"}|finish={}"},
        StreamCase{"CRLF line ends", "event: a\r\ndata: {\"x\":1}\r\n\r\n", "a={\"x\":1}"},
        StreamCase{"comments and unknown lines are skipped", ": keep-alive\nid: 7\nevent: a\ndata: {}\n\n",
                   "a={}"},
        StreamCase{"data lines joined with LF and trimmed", "event: a\ndata:  {\"x\":\ndata: 1}  \n\n",
                   "a={\"x\":\n1}"},
        StreamCase{"data without event line is a message", "data: {}\n\n", "message={}"},
        StreamCase{"last event without blank line", "event: a\ndata: {\"end\":true}", "a={\"end\":true}"},
        StreamCase{"last event ended by one line feed", "event: a\ndata: {}\n", "a={}"},
        StreamCase{"empty line without data keeps the name", "event: a\n\ndata: {}\n\n", "a={}"},
        StreamCase{"name of unknown events passes through", "event: progress.tick\ndata: {}\n\n",
                   "progress.tick={}"},
        StreamCase{"chinese text split anywhere", "event: content.delta\ndata: {\"text\":\"外扩刀线\"}\n\n",
                   "content.delta={\"text\":\"外扩刀线\"}"}));

TEST(EventStreamReaderHead, KeepsOnlyTheFirst4096Bytes) {
    EventStreamReader reader;
    const auto ignore = [](const QString&, const QByteArray&) {};
    reader.feed(QByteArray(3000, 'a'), ignore);
    reader.feed(QByteArray(3000, 'b'), ignore);
    EXPECT_EQ(reader.rawHead().size(), 4096);
    EXPECT_EQ(reader.rawHead().back(), 'b');
    EXPECT_EQ(reader.rawHead().front(), 'a');
}

} // namespace
} // namespace tesk::desktop::testing
