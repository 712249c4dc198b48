#pragma once
// Drives the real main window in tests: loads the component from the TeskDesktop module with
// the same four context properties start-up gives it (the test's real controller, a window
// tracker on a desktop the test drives, the controller's image manager and updater), shows it
// on the offscreen platform in the style the program runs with and lets the test act as the
// designer does: mouse clicks and hovers at an item's place in the window, key presses to the
// focused item, typed text.
// Screenshots go to the build tree (TESK_QML_SHOT_DIR) under the name the test gives.
//
//   MainWindowDriver ui(controller);
//   ASSERT_TRUE(ui.load());
//   ui.click("newChatBtn");
//   ASSERT_TRUE(MainWindowDriver::waitFor([&] { return controller.messages().isEmpty(); }));
//   ui.screenshot("chat-empty");
//
// Items are found by objectName, in the window's item tree and in its popups; give every
// control a test drives an objectName equal to its id. Tabs and dialogs are made on first use,
// so a click by name waits for its item to appear, and every click or key waits for the
// window's layout pass, so it lands where the designer would see the item.

#include <QList>
#include <QPoint>
#include <QPointer>
#include <QQmlError>
#include <QQuickWindow>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <memory>

class QObject;
class QQmlApplicationEngine;
class QQuickItem;

namespace tesk::platform {
class FakeDesktop;
}
namespace tesk::desktop {
class TeskController;
class WinWindowTracker;
} // namespace tesk::desktop

namespace tesk::desktop::testing {

class MainWindowDriver {
public:
    // How long every wait of the driver (and of a test waiting for what the window does) may
    // last: only a broken test reaches it, so it is far beyond what a loaded machine takes. A
    // wait never stands in for an event; it ends as soon as its condition holds.
    static constexpr int kLimitMs = 20000;

    explicit MainWindowDriver(TeskController& controller);
    ~MainWindowDriver();
    MainWindowDriver(const MainWindowDriver&) = delete;
    MainWindowDriver& operator=(const MainWindowDriver&) = delete;

    // Loads the component, shows the window and waits until it is exposed and has drawn its
    // first frame. False (with warnings()) when the component failed to load.
    bool load(const QString& component = QStringLiteral("Main"));
    // The same for a window written by the test (a widget alone, importing TeskDesktop); url is
    // the file it stands for, against which its relative names are resolved.
    bool loadQml(const QByteArray& qml,
                 const QUrl& url = QUrl(QStringLiteral("qrc:/tesk-test/TestWindow.qml")));

    QQuickWindow* window() const { return window_; }
    QObject* root() const { return root_; }
    QQmlApplicationEngine& engine() const { return *engine_; }
    TeskController& controller() const { return controller_; }
    WinWindowTracker& tracker() const { return *tracker_; }
    tesk::platform::FakeDesktop& desktop() const { return *desktop_; }
    // Every warning the engine reported since construction (a clean view has none).
    const QStringList& warnings() const { return warnings_; }

    // The first object with this objectName (items, popups and their contents), or nullptr.
    QObject* object(const QString& objectName) const;
    QQuickItem* item(const QString& objectName) const;
    // Every object with this objectName, in tree order (delegates of a repeater share one).
    QList<QObject*> objects(const QString& objectName) const;
    // The main window's dialog of that objectName, made on first use as the views ask for it;
    // nullptr when the window holds no such dialog.
    QObject* dialog(const QString& objectName) const;
    // A property of a named object (the first shown one, else the first); invalid when either
    // is missing.
    QVariant property(const QString& objectName, const char* name) const;
    // The item is visible on screen: visible itself and through every parent, with a size.
    static bool shown(const QQuickItem* item);
    bool shown(const QString& objectName) const;
    // The whole item lies inside another item's box (half a pixel spared), as the designer
    // sees it there: in the window, or in the part of a scrolled list on view.
    static bool within(const QQuickItem* item, const QQuickItem* box);

    // Waits until an item of that name is shown: tabs and dialogs are created when first
    // needed, so an item may appear only after the event that asks for it has been handled.
    // The shown item, or nullptr when none appeared within the limit.
    QQuickItem* waitShown(const QString& objectName, int limitMs = kLimitMs) const;
    // The nth shown item of that name in tree order (delegates share one name), or nullptr.
    QQuickItem* shownItem(const QString& objectName, int nth = 0) const;
    int shownCount(const QString& objectName) const;

    // Mouse: at the item's centre, or at a point in its own coordinates. False (and nothing
    // sent) for a missing item or one that is not on screen, so a test that lost its item
    // fails on its own assertion instead of crashing. A point under the global toast closes
    // the toast first (and any that comes meanwhile), as the toast keeps the clicks that land
    // on it.
    bool click(QQuickItem* item, Qt::KeyboardModifiers modifiers = {}) const;
    bool click(QQuickItem* item, QPoint local, Qt::KeyboardModifiers modifiers = {}) const;
    // Clicks the first shown item of that name, waiting for it as waitShown does; false when
    // none appeared.
    bool click(const QString& objectName) const;
    bool click(QQuickItem* item, QPoint local, Qt::MouseButton button,
               Qt::KeyboardModifiers modifiers = {}) const;
    bool hover(QQuickItem* item) const;
    bool hover(const QString& objectName) const;
    // A gesture with a button held: a press on the item (at its centre or a local point),
    // moves to window points with the button still down, and the release. Every move goes
    // through the window as the designer's mouse sends it, so whatever sits under the pointer
    // (a scroll view, a page list) sees it and may try to take the gesture over. press is
    // false (and nothing sent) for a missing or hidden item.
    QPoint scenePoint(const QQuickItem* item, QPointF local) const;
    bool press(QQuickItem* item, Qt::MouseButton button = Qt::LeftButton,
               Qt::KeyboardModifiers modifiers = {}) const;
    bool press(QQuickItem* item, QPoint local, Qt::MouseButton button = Qt::LeftButton,
               Qt::KeyboardModifiers modifiers = {}) const;
    void moveTo(QPoint windowPos) const;
    // Moves in steps of at most `stepPx` from the last pointer position, as a real drag does.
    void dragTo(QPoint windowPos, int stepPx = 6) const;
    void release(Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers modifiers = {}) const;
    QPoint pointer() const { return pointer_; }
    // A wheel event at a window point: angle delta in eighths of a degree (120 for one notch
    // of a mouse wheel), a scroll phase (a touchpad gesture begins, updates, ends and goes on
    // with momentum), from the mouse or from a touchpad.
    enum class WheelDevice { Mouse, TouchPad };
    void wheel(QPoint windowPos, QPoint angleDelta, Qt::ScrollPhase phase = Qt::NoScrollPhase,
               WheelDevice device = WheelDevice::Mouse, Qt::KeyboardModifiers modifiers = {}) const;
    void wheel(QQuickItem* item, QPoint angleDelta, Qt::ScrollPhase phase = Qt::NoScrollPhase,
               WheelDevice device = WheelDevice::Mouse) const;
    // Wheel events carry the device's time, 20 ms after the one before; views that keep time by
    // it see the next one ms after the last instead, however long the test took meanwhile.
    void wheelLater(int ms) const;
    void pressOutside() const; // a press on the window's top-left corner pixel
    // Keys go to the window's focused item, after the calls the views had queued (as the event
    // loop delivers them). Typed text arrives as the designer's input method delivers it: Latin
    // letters as key presses, Chinese as committed text.
    void key(int key, Qt::KeyboardModifiers modifiers = {}) const;
    void type(const QString& text) const;
    // What an input method sends the focused item: its uncommitted composition, and the text it
    // commits in place of the previous one.
    void compose(const QString& preedit, const QString& commit = {}) const;
    // The same, to the item with the keys in another window (the spotlight bar).
    static void composeIn(QQuickWindow* window, const QString& preedit, const QString& commit = {});
    // The object name of the item that has the keys now; empty when none has them.
    QString focusedName() const;
    // Presses Tab, at most `limit` times, until the item named `objectName` has the keys, as a
    // designer steps through a dialog. The names reached on the way are added to `passed`.
    bool tabTo(const QString& objectName, int limit = 8, QStringList* passed = nullptr) const;
    // The same for one item among others of its name (a row of a list): presses Tab, at most
    // `limit` times, until `item` has the keys; no press when it has them already.
    bool tabTo(const QQuickItem* item, int limit = 8) const;

    // Saves the window's picture as TESK_QML_SHOT_DIR/<name>.png and returns its path (empty
    // when it could not be written).
    QString screenshot(const QString& name) const;

    // Runs the event loop until pred holds; the limit only keeps a broken test from hanging.
    static bool waitFor(const std::function<bool()>& pred, int limitMs = kLimitMs);

private:
    bool showRoot();
    void settleLayout() const;
    // Moves the pointer onto a point of the item once the layout has settled, giving the point
    // in the window; false (and nothing sent) when the item is not shown in this window.
    bool moveOnto(QQuickItem* item, QPointF local, QPoint* at) const;

    TeskController& controller_;
    std::unique_ptr<tesk::platform::FakeDesktop> desktop_;
    std::unique_ptr<WinWindowTracker> tracker_;
    std::unique_ptr<QQmlApplicationEngine> engine_;
    // Guarded: a test may destroy the window before the driver.
    QPointer<QObject> root_;
    QPointer<QQuickWindow> window_;
    QStringList warnings_;
    mutable QPoint pointer_;
    mutable Qt::MouseButtons held_;
    static constexpr quint64 kWheelGapMs = 20;
    // The wheel's clock goes on across windows, as one device's does.
    static inline quint64 wheelStamp_ = 1'000'000;
    mutable quint64 nextWheelGap_ = kWheelGapMs;
};

} // namespace tesk::desktop::testing
