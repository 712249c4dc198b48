#include "MainWindowDriver.h"

#include "qml/context/AppObjects.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QInputMethodEvent>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QWheelEvent>
#include <QtQuickTest/quicktest.h>

#include <algorithm>

#include "app/DesktopShell.h"
#include "app/WinWindowTracker.h"
#include "controller/TeskController.h"
#include "deploy/AppUpdater.h"
#include "imagegen/ImageGenManager.h"
#include "platform/FakeDesktop.h"

namespace tesk::desktop::testing {

namespace {

void collect(QObject* node, const QString& name, QList<QObject*>& out, QSet<QObject*>& seen) {
    if (node == nullptr || seen.contains(node)) return;
    seen.insert(node);
    if (node->objectName() == name) out.append(node);
    // Popups keep their content under their own item, which is an object child of the popup
    // while closed and a child item of the overlay while open: walk both trees.
    if (auto* item = qobject_cast<QQuickItem*>(node)) {
        for (QQuickItem* child : item->childItems())
            collect(child, name, out, seen);
    }
    for (QObject* child : node->children())
        collect(child, name, out, seen);
}

// An engine for the views in the style the program runs with, so that a test sees the look and
// sizes the designer sees.
std::unique_ptr<QQmlApplicationEngine> makeStyledEngine() {
    applyProgramStyle();
    return std::make_unique<QQmlApplicationEngine>();
}

} // namespace

MainWindowDriver::MainWindowDriver(TeskController& controller)
    : controller_(controller), desktop_(std::make_unique<tesk::platform::FakeDesktop>()),
      tracker_(std::make_unique<WinWindowTracker>(*desktop_, *desktop_)), engine_(makeStyledEngine()) {
    QObject::connect(engine_.get(), &QQmlApplicationEngine::warnings, [this](const QList<QQmlError>& list) {
        for (const QQmlError& e : list)
            warnings_ << e.toString();
    });
    provideAppObjects(*engine_, &controller_, tracker_.get(), controller_.imageGenManager(),
                      controller_.updater());
}

MainWindowDriver::~MainWindowDriver() {
    if (window_ != nullptr) {
        // Let the window really close: the views hide to the tray otherwise.
        window_->setProperty("allowQuit", true);
        window_->close();
    }
    engine_.reset();
}

bool MainWindowDriver::load(const QString& component) {
    engine_->loadFromModule("TeskDesktop", component);
    return showRoot();
}

bool MainWindowDriver::loadQml(const QByteArray& qml, const QUrl& url) {
    engine_->loadData(qml, url);
    return showRoot();
}

bool MainWindowDriver::showRoot() {
    if (engine_->rootObjects().isEmpty()) return false;
    root_ = engine_->rootObjects().first();
    window_ = qobject_cast<QQuickWindow*>(root_);
    if (window_ == nullptr) return false;
    // The flag lives on this frame, so the connection must not outlive the call: later frames
    // (a grab, the next test step) would write into a stack that is gone.
    bool drawn = false;
    const QMetaObject::Connection watch = QObject::connect(
        window_, &QQuickWindow::frameSwapped, window_, [&drawn] { drawn = true; }, Qt::DirectConnection);
    window_->show();
    window_->requestActivate();
    // Keys and the window's shortcuts reach only the active window, and the platform activates
    // it by an event of its own: wait for that as for the first frame.
    const bool shown = QTest::qWaitForWindowExposed(window_, kLimitMs) &&
                       waitFor([&drawn] { return drawn; }) && QTest::qWaitForWindowActive(window_, kLimitMs);
    QObject::disconnect(watch);
    return shown;
}

QList<QObject*> MainWindowDriver::objects(const QString& objectName) const {
    QList<QObject*> out;
    QSet<QObject*> seen;
    collect(root_, objectName, out, seen);
    if (window_ != nullptr) collect(window_->contentItem(), objectName, out, seen);
    return out;
}

QObject* MainWindowDriver::object(const QString& objectName) const {
    const QList<QObject*> all = objects(objectName);
    return all.isEmpty() ? nullptr : all.first();
}

QObject* MainWindowDriver::dialog(const QString& objectName) const {
    QVariant made;
    if (root_ == nullptr || !QMetaObject::invokeMethod(root_, "dialogOf", Q_RETURN_ARG(QVariant, made),
                                                       Q_ARG(QString, objectName)))
        return nullptr;
    return made.value<QObject*>();
}

QQuickItem* MainWindowDriver::item(const QString& objectName) const {
    for (QObject* o : objects(objectName)) {
        if (auto* i = qobject_cast<QQuickItem*>(o)) return i;
    }
    return nullptr;
}

QVariant MainWindowDriver::property(const QString& objectName, const char* name) const {
    // A rebuilt list leaves its old rows behind until they are deleted: the row on screen is
    // the one the designer sees.
    QObject* o = shownItem(objectName);
    if (o == nullptr) o = object(objectName);
    return o != nullptr ? o->property(name) : QVariant();
}

bool MainWindowDriver::shown(const QQuickItem* item) {
    if (item == nullptr || item->window() == nullptr) return false;
    if (item->width() <= 0 || item->height() <= 0) return false;
    for (const QQuickItem* i = item; i != nullptr; i = i->parentItem()) {
        if (!i->isVisible() || i->opacity() <= 0.0) return false;
    }
    return true;
}

bool MainWindowDriver::within(const QQuickItem* item, const QQuickItem* box) {
    const QRectF r = item->mapRectToItem(box, QRectF(0, 0, item->width(), item->height()));
    return r.top() >= -0.5 && r.bottom() <= box->height() + 0.5 && r.left() >= -0.5 &&
           r.right() <= box->width() + 0.5;
}

bool MainWindowDriver::shown(const QString& objectName) const {
    for (QObject* o : objects(objectName)) {
        if (shown(qobject_cast<QQuickItem*>(o))) return true;
    }
    return false;
}

QQuickItem* MainWindowDriver::shownItem(const QString& objectName, int nth) const {
    int seen = 0;
    for (QObject* o : objects(objectName)) {
        auto* i = qobject_cast<QQuickItem*>(o);
        if (shown(i) && seen++ == nth) return i;
    }
    return nullptr;
}

int MainWindowDriver::shownCount(const QString& objectName) const {
    int n = 0;
    for (QObject* o : objects(objectName)) {
        if (shown(qobject_cast<QQuickItem*>(o))) ++n;
    }
    return n;
}

QQuickItem* MainWindowDriver::waitShown(const QString& objectName, int limitMs) const {
    settleLayout();
    QQuickItem* found = nullptr;
    waitFor([&] { return (found = shownItem(objectName)) != nullptr; }, limitMs);
    return found;
}

bool MainWindowDriver::click(QQuickItem* item, Qt::KeyboardModifiers modifiers) const {
    if (item == nullptr) return false;
    return click(item, QPoint(int(item->width() / 2), int(item->height() / 2)), modifiers);
}

void MainWindowDriver::settleLayout() const {
    // A layout places its items when the window polishes them before the next frame: until
    // then an item that just appeared (a tab switch, a new row) still stands where it was.
    if (window_ != nullptr && QQuickTest::qIsPolishScheduled(window_))
        QQuickTest::qWaitForPolish(window_, kLimitMs);
}

bool MainWindowDriver::moveOnto(QQuickItem* item, QPointF local, QPoint* at) const {
    settleLayout();
    if (!shown(item) || item->window() != window_) return false;
    *at = item->mapToScene(local).toPoint();
    QTest::mouseMove(window_, *at);
    return true;
}

bool MainWindowDriver::click(QQuickItem* item, QPoint local, Qt::KeyboardModifiers modifiers) const {
    return click(item, local, Qt::LeftButton, modifiers);
}

bool MainWindowDriver::click(QQuickItem* item, QPoint local, Qt::MouseButton button,
                             Qt::KeyboardModifiers modifiers) const {
    QPoint at;
    if (!moveOnto(item, QPointF(local), &at)) return false;
    // Events the move let through may have shown a toast. The toast keeps the clicks that land
    // on it: as the designer would, close it first to reach what it covers (a click on the toast
    // itself stays a click on it). A new toast may come while the last one closes (a job that
    // ended meanwhile): the click goes only where no toast covers it, looked at just before it.
    for (;;) {
        QCoreApplication::sendPostedEvents();
        QQuickItem* toast = this->item(QStringLiteral("globalToastCard"));
        if (!shown(toast) || !toast->contains(toast->mapFromScene(QPointF(at))) || toast->isAncestorOf(item))
            break;
        QQuickItem* close = this->item(QStringLiteral("toastCloseBtn"));
        const QPoint closeAt = close->mapToScene(QPointF(close->width() / 2, close->height() / 2)).toPoint();
        QTest::mouseMove(window_, closeAt);
        QTest::mouseClick(window_, Qt::LeftButton, {}, closeAt);
        if (!waitFor([toast] { return !shown(toast); })) return false;
        settleLayout();
        QTest::mouseMove(window_, at);
    }
    QTest::mouseClick(window_, button, modifiers, at);
    pointer_ = at;
    return true;
}

QPoint MainWindowDriver::scenePoint(const QQuickItem* item, QPointF local) const {
    return item != nullptr ? item->mapToScene(local).toPoint() : QPoint();
}

bool MainWindowDriver::press(QQuickItem* item, Qt::MouseButton button,
                             Qt::KeyboardModifiers modifiers) const {
    if (item == nullptr) return false;
    return press(item, QPoint(int(item->width() / 2), int(item->height() / 2)), button, modifiers);
}

bool MainWindowDriver::press(QQuickItem* item, QPoint local, Qt::MouseButton button,
                             Qt::KeyboardModifiers modifiers) const {
    QPoint at;
    if (!moveOnto(item, QPointF(local), &at)) return false;
    QTest::mousePress(window_, button, modifiers, at);
    pointer_ = at;
    held_ |= button;
    return true;
}

void MainWindowDriver::moveTo(QPoint windowPos) const {
    pointer_ = windowPos;
    if (QRect(QPoint(0, 0), window_->size()).contains(windowPos)) {
        // The test library remembers the pressed buttons: the move carries them.
        QTest::mouseMove(window_, windowPos);
        return;
    }
    // Beyond the window's edge, where the test library sends nothing, the mouse still reports
    // to the item that holds the grab, as a real one does.
    QMouseEvent move(QEvent::MouseMove, QPointF(windowPos), window_->mapToGlobal(QPointF(windowPos)),
                     Qt::NoButton, held_, Qt::NoModifier);
    QCoreApplication::sendEvent(window_, &move);
}

void MainWindowDriver::dragTo(QPoint windowPos, int stepPx) const {
    const QPoint from = pointer_;
    const QPoint d = windowPos - from;
    const int steps =
        std::max(1, (std::max(std::abs(d.x()), std::abs(d.y())) + stepPx - 1) / std::max(1, stepPx));
    for (int i = 1; i <= steps; ++i)
        moveTo(from + QPoint(d.x() * i / steps, d.y() * i / steps));
}

void MainWindowDriver::release(Qt::MouseButton button, Qt::KeyboardModifiers modifiers) const {
    QTest::mouseRelease(window_, button, modifiers, pointer_);
    held_ &= ~Qt::MouseButtons(button);
}

void MainWindowDriver::wheel(QPoint windowPos, QPoint angleDelta, Qt::ScrollPhase phase, WheelDevice device,
                             Qt::KeyboardModifiers modifiers) const {
    settleLayout();
    // A touchpad of our own, so handlers that tell devices apart see its events as a
    // touchpad's.
    static const QPointingDevice* touchPad = [] {
        auto* d =
            new QPointingDevice(QStringLiteral("tesk test touchpad"), 0x7e57,
                                QInputDevice::DeviceType::TouchPad, QPointingDevice::PointerType::Finger,
                                QInputDevice::Capability::Position | QInputDevice::Capability::Scroll |
                                    QInputDevice::Capability::PixelScroll,
                                1, 3);
        return d;
    }();
    const QPointingDevice* dev =
        device == WheelDevice::TouchPad ? touchPad : QPointingDevice::primaryPointingDevice();
    QTest::mouseMove(window_, windowPos);
    pointer_ = windowPos;
    const QPoint pixel = device == WheelDevice::TouchPad ? angleDelta / 4 : QPoint();
    QWheelEvent event(QPointF(windowPos), window_->mapToGlobal(QPointF(windowPos)), pixel, angleDelta, held_,
                      modifiers, phase, false, Qt::MouseEventNotSynthesized, dev);
    // Each event later than the one before, as a device stamps them: views that measure the
    // wheel's speed ignore events that seem to arrive at the same instant.
    wheelStamp_ += nextWheelGap_;
    nextWheelGap_ = kWheelGapMs;
    event.setTimestamp(wheelStamp_);
    QCoreApplication::sendEvent(window_, &event);
}

void MainWindowDriver::wheelLater(int ms) const {
    nextWheelGap_ = quint64(std::max(1, ms));
}

void MainWindowDriver::wheel(QQuickItem* item, QPoint angleDelta, Qt::ScrollPhase phase,
                             WheelDevice device) const {
    if (item == nullptr) return;
    wheel(scenePoint(item, QPointF(item->width() / 2, item->height() / 2)), angleDelta, phase, device);
}

bool MainWindowDriver::click(const QString& objectName) const {
    return click(waitShown(objectName));
}

bool MainWindowDriver::hover(QQuickItem* item) const {
    if (item == nullptr) return false;
    return moveOnto(item, QPointF(item->width() / 2, item->height() / 2), &pointer_);
}

bool MainWindowDriver::hover(const QString& objectName) const {
    return hover(waitShown(objectName));
}

void MainWindowDriver::pressOutside() const {
    QTest::mouseClick(window_, Qt::LeftButton, {}, QPoint(1, 1));
}

void MainWindowDriver::key(int key, Qt::KeyboardModifiers modifiers) const {
    settleLayout();
    // A key reaches the window through the event loop, after the calls the views queued before
    // it (the window makes its shortcuts right after its first frame).
    QCoreApplication::sendPostedEvents();
    QTest::keyClick(window_, Qt::Key(key), modifiers);
}

QString MainWindowDriver::focusedName() const {
    const QQuickItem* focused = window_->activeFocusItem();
    return focused ? focused->objectName() : QString();
}

bool MainWindowDriver::tabTo(const QString& objectName, int limit, QStringList* passed) const {
    for (int i = 0; i < limit; ++i) {
        key(Qt::Key_Tab);
        const QString now = focusedName();
        if (passed) passed->append(now);
        if (now == objectName) return true;
    }
    return false;
}

bool MainWindowDriver::tabTo(const QQuickItem* item, int limit) const {
    for (int i = 0; i < limit && !item->hasActiveFocus(); ++i)
        key(Qt::Key_Tab);
    return item->hasActiveFocus();
}

void MainWindowDriver::type(const QString& text) const {
    for (const QChar ch : text) {
        if (ch.unicode() >= 0x20 && ch.unicode() < 0x7f) {
            QTest::keyClick(window_, ch.toLatin1());
            continue;
        }
        QObject* target = window_->focusObject();
        if (target == nullptr) return;
        QInputMethodEvent commit;
        commit.setCommitString(QString(ch));
        QCoreApplication::sendEvent(target, &commit);
    }
}

void MainWindowDriver::compose(const QString& preedit, const QString& commit) const {
    composeIn(window_, preedit, commit);
}

void MainWindowDriver::composeIn(QQuickWindow* window, const QString& preedit, const QString& commit) {
    QObject* target = window == nullptr ? nullptr : window->focusObject();
    if (target == nullptr) return;
    QInputMethodEvent event(preedit, {});
    event.setCommitString(commit);
    QCoreApplication::sendEvent(target, &event);
}

QString MainWindowDriver::screenshot(const QString& name) const {
    if (window_ == nullptr) return {};
    settleLayout();
    const QString dir = QStringLiteral(TESK_QML_SHOT_DIR);
    QDir().mkpath(dir);
    const QString path = QDir(dir).absoluteFilePath(name + QStringLiteral(".png"));
    const QImage image = window_->grabWindow();
    if (image.isNull() || !image.save(path)) return {};
    return path;
}

bool MainWindowDriver::waitFor(const std::function<bool()>& pred, int limitMs) {
    return QTest::qWaitFor(pred, limitMs);
}

} // namespace tesk::desktop::testing
