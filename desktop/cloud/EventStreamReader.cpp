/*
 * Cuts the bytes of an event stream into lines and gathers the lines into events, wherever the
 * network split them. feed joins a held partial line with its rest and hands whole lines to
 * takeLine, which collects name and data until an empty line makes dispatchPending pass them on.
 * finish belongs after the last feed; dispatch runs inside both calls.
 */
#include "cloud/EventStreamReader.h"

#include <cstring>

namespace tesk::desktop {

bool EventStreamReader::feed(const QByteArray& chunk, const Dispatch& dispatch) {
    if (overflowed_) return false;
    if (chunk.isEmpty()) return true;
    // With 4000 bytes kept, a chunk of 500 adds only its first 96.
    if (rawHead_.size() < kRawHeadLimit) rawHead_.append(chunk.left(kRawHeadLimit - rawHead_.size()));

    // Lines are taken straight from the chunk where possible, so a long stream is not copied
    // into the line buffer event by event.
    const char* p = chunk.constData();
    const char* end = p + chunk.size();
    if (!lineBuffer_.isEmpty()) {
        const char* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        if (lf == nullptr) {
            if (!fits(chunk.size())) return overflow();
            lineBuffer_.append(chunk);
            return true;
        }
        if (!fits(lf - p)) return overflow();
        lineBuffer_.append(p, lf - p);
        // The line moves into a local, so the member is empty again and no longer counted by fits
        // before takeLine works on the bytes.
        const QByteArray line = std::move(lineBuffer_);
        lineBuffer_ = QByteArray();
        takeLine(line.constData(), line.size(), dispatch);
        if (overflowed_) return false;
        p = lf + 1;
    }
    while (p < end) {
        const char* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        if (lf == nullptr) {
            if (!fits(end - p)) return overflow();
            lineBuffer_.append(p, end - p);
            return true;
        }
        takeLine(p, lf - p, dispatch);
        if (overflowed_) return false;
        p = lf + 1;
    }
    return true;
}

bool EventStreamReader::overflow() {
    overflowed_ = true;
    lineBuffer_ = QByteArray();
    data_ = QByteArray();
    eventName_.clear();
    return false;
}

void EventStreamReader::takeLine(const char* begin, qsizetype size, const Dispatch& dispatch) {
    if (size > 0 && begin[size - 1] == '\r') --size;
    if (size == 0) {
        dispatchPending(dispatch);
        return;
    }
    if (begin[0] == ':') return;
    const QByteArrayView line(begin, size);
    if (line.startsWith("event:")) {
        eventName_ = QString::fromUtf8(line.mid(6).trimmed());
    } else if (line.startsWith("data:")) {
        const QByteArrayView value = line.mid(5).trimmed();
        // Many data lines without the empty line that ends their event add up the same way.
        if (data_.size() + 1 + value.size() > kEventLimit) {
            overflow();
            return;
        }
        if (!data_.isEmpty()) data_.append('\n');
        data_.append(value);
    }
}

void EventStreamReader::dispatchPending(const Dispatch& dispatch) {
    if (data_.isEmpty()) return;
    const QString name = eventName_.isEmpty() ? QStringLiteral("message") : eventName_;
    // Name and data leave the members before the call, so the next event starts empty whatever
    // dispatch does.
    const QByteArray data = std::move(data_);
    data_ = QByteArray();
    eventName_.clear();
    dispatch(name, data);
}

void EventStreamReader::finish(const Dispatch& dispatch) {
    if (overflowed_) return;
    if (!lineBuffer_.isEmpty()) {
        // The first LF ends the held line, the second is the empty line that ends its event: a
        // held "data: x" comes out as x.
        feed(QByteArrayLiteral("\n\n"), dispatch);
        return;
    }
    dispatchPending(dispatch);
}

} // namespace tesk::desktop
