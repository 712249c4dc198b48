#pragma once
// How the controller creates its timers and reads the time. The program uses Qt timers and the
// system clock; tests hand in a clock they advance themselves, so the start-up schedule can be
// checked without waiting for it.

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace tesk::desktop {

class ControllerClock {
public:
    virtual ~ControllerClock() = default;

    // Runs fn once after ms, unless context is gone by then. name says what the timer is for.
    virtual void singleShot(const QString& name, int ms, bool coarse, QObject* context,
                            std::function<void()> fn) = 0;

    // Runs fn every ms from now on while context lives; the timer is a child of context.
    virtual void repeating(const QString& name, int ms, QObject* context, std::function<void()> fn) = 0;

    // Wall-clock time in milliseconds since the epoch.
    virtual qint64 nowMs() const = 0;
};

// Qt timers with the controller as their context object, and the system clock.
std::shared_ptr<ControllerClock> makeQtControllerClock();

} // namespace tesk::desktop
