#pragma once
// Incremental reader of a server-sent event stream: bytes go in chunk by chunk as they arrive,
// complete events come out through the dispatch function. Lines end with LF (a CR before it is
// dropped); "event:" names the next event, "data:" lines carry its data (joined with LF), an
// empty line ends it, ":" starts a comment. The first 4096 bytes are kept for error messages.
// One event (its unfinished line plus the data gathered so far) is held to kEventLimit bytes: a
// peer that never ends a line or an event would otherwise grow the buffer until memory runs out.
// Past the limit the reader drops what it holds, ignores the rest and reports overflowed().

#include <QByteArray>
#include <QString>

#include <functional>

namespace tesk::desktop {

class EventStreamReader {
public:
    using Dispatch = std::function<void(const QString& eventName, const QByteArray& data)>;

    static constexpr qsizetype kRawHeadLimit = 4096;
    // Far above any real event (a whole generated script in one tool call stays under 1 MiB).
    static constexpr qsizetype kEventLimit = 8 * 1024 * 1024;

    // False once the stream went past kEventLimit (then and for every later chunk).
    bool feed(const QByteArray& chunk, const Dispatch& dispatch);
    // The end of the stream: completes a last line and a last event not followed by an empty line.
    void finish(const Dispatch& dispatch);

    const QByteArray& rawHead() const { return rawHead_; }
    bool overflowed() const { return overflowed_; }

private:
    void takeLine(const char* begin, qsizetype size, const Dispatch& dispatch);
    void dispatchPending(const Dispatch& dispatch);
    bool fits(qsizetype more) const { return lineBuffer_.size() + data_.size() + more <= kEventLimit; }
    // Drops what is held and marks the stream; false, for feed to return.
    bool overflow();

    QByteArray rawHead_;
    QByteArray lineBuffer_;
    QString eventName_;
    QByteArray data_;
    bool overflowed_ = false;
};

} // namespace tesk::desktop
