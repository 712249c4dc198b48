#pragma once
// Incremental reader of a server-sent event stream: bytes go in chunk by chunk as they arrive,
// complete events come out through the dispatch function. Lines end with LF (a CR before it is
// dropped); "event:" names the next event, "data:" lines carry its data (joined with LF), an
// empty line ends it, ":" starts a comment. The first 4096 bytes are kept for error messages.

#include <QByteArray>
#include <QString>

#include <functional>

namespace tesk::desktop {

class EventStreamReader {
public:
    using Dispatch = std::function<void(const QString& eventName, const QByteArray& data)>;

    static constexpr qsizetype kRawHeadLimit = 4096;

    void feed(const QByteArray& chunk, const Dispatch& dispatch);
    // The end of the stream: completes a last line and a last event not followed by an empty line.
    void finish(const Dispatch& dispatch);

    const QByteArray& rawHead() const { return rawHead_; }

private:
    void takeLine(const char* begin, qsizetype size, const Dispatch& dispatch);
    void dispatchPending(const Dispatch& dispatch);

    QByteArray rawHead_;
    QByteArray lineBuffer_;
    QString eventName_;
    QByteArray data_;
};

} // namespace tesk::desktop
