/*
 * Maps the clock interface onto QTimer and the system time, tying each callback to its context
 * object so that it can't run after that object is gone.
 */
#include "platform/ControllerClock.h"

#include <QDateTime>
#include <QTimer>

namespace tesk::desktop {

namespace {

class QtControllerClock final : public ControllerClock {
public:
    void singleShot(const QString& name, int ms, bool coarse, QObject* context,
                    std::function<void()> fn) override {
        Q_UNUSED(name);
        QTimer::singleShot(ms, coarse ? Qt::CoarseTimer : Qt::PreciseTimer, context, std::move(fn));
    }

    void repeating(const QString& name, int ms, QObject* context, std::function<void()> fn) override {
        // Being a child of context, the timer is deleted with it; nothing else here keeps a
        // pointer to stop it by.
        auto* timer = new QTimer(context);
        timer->setObjectName(name);
        timer->setInterval(ms);
        QObject::connect(timer, &QTimer::timeout, context, std::move(fn));
        timer->start();
    }

    qint64 nowMs() const override { return QDateTime::currentMSecsSinceEpoch(); }
};

} // namespace

std::shared_ptr<ControllerClock> makeQtControllerClock() {
    return std::make_shared<QtControllerClock>();
}

} // namespace tesk::desktop
