// The shelf tab on a large shelf, both sides in one run:
// - open: the main window started on 1,000 capsules in 40 expanded groups to its first frame,
//   against the same window on an empty shelf (the grid makes only the rows in view);
// - drop: one drop in sort mode, from the release to the frame that shows the new order,
//   against the same move on the controller with no window;
// - search: a keystroke in the search field, to the frame that shows the filtered shelf, against
//   the same keystroke on a shelf of ten capsules.

#include "ViewBenchSupport.h"

#include "MainWindowDriver.h"
#include "app/DesktopShell.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace tesk::desktop;
using namespace tesk::desktop::testing;

namespace {

constexpr int kGroups = 40;
constexpr int kPerGroup = 25;

// Replaces the shelf with `groups` groups of `perGroup` capsules; returns the groups' ids.
QStringList seed(TeskController& c, int groups, int perGroup) {
    ShelfStore* s = c.shelf();
    for (const QString& id : s->capsules().keys())
        s->deleteCapsule(id);
    const int old = int(s->groups().size());
    QStringList ids;
    for (int g = 0; g < std::max(1, groups); ++g)
        ids << s->createGroup(QStringLiteral("分组%1").arg(g));
    for (int i = 0; i < old; ++i)
        s->deleteGroup(s->groups().first().id);
    for (int g = 0; g < groups; ++g)
        for (int i = 0; i < perGroup; ++i)
            s->upsertCapsule({{"id", QStringLiteral("cap-%1-%2").arg(g).arg(i)},
                              {"name", QStringLiteral("胶囊%1-%2").arg(g).arg(i)},
                              {"desc", QStringLiteral("说明 %1").arg(i)},
                              {"iconKey", "sparkles"},
                              {"sourceType", "ai-chat"},
                              {"code", "0;"}},
                             ids[g], QString());
    c.refreshShelfModels();
    return ids;
}

double openToFirstFrame(TeskController& c) {
    QElapsedTimer t;
    t.start();
    MainWindowDriver ui(c);
    if (!ui.load()) {
        std::fprintf(stderr, "%s\n", qPrintable(ui.warnings().join('\n')));
        std::exit(1);
    }
    return t.nsecsElapsed() / 1e6;
}

QQuickItem* tileOf(const MainWindowDriver& ui, const QString& id) {
    for (QObject* o : ui.objects(QStringLiteral("capsuleTile"))) {
        auto* t = qobject_cast<QQuickItem*>(o);
        if (MainWindowDriver::shown(t) && t->property("capsuleId").toString() == id) return t;
    }
    return nullptr;
}

QPoint centreOf(const MainWindowDriver& ui, QQuickItem* t) {
    return ui.scenePoint(t, QPointF(t->width() / 2, t->height() / 2));
}

} // namespace

int main(int argc, char** argv) {
    tesk::bench::WindowBenchApp app(argc, argv);
    // Each side has a controller (and scratch folders) of its own: the rounds of the two sides
    // alternate without reseeding a shelf between them, so a change in the machine's load during
    // the run falls on both. `other` holds the empty shelf, then the full one with no window.
    const tesk::bench::ScratchController otherController, fullController;
    {
        TeskController& other = *otherController;
        TeskController& c = *fullController;

        // ---- open ----
        seed(other, 0, 0);
        seed(c, kGroups, kPerGroup);
        // One of each first, so neither side pays for loading the Qt Quick libraries and the module.
        openToFirstFrame(c);
        openToFirstFrame(other);
        std::vector<double> emptyMs, fullMs;
        for (int round = 0; round < 7; ++round) {
            fullMs.push_back(openToFirstFrame(c));
            emptyMs.push_back(openToFirstFrame(other));
        }
        const double full = tesk::bench::median(fullMs);
        const double emptyOpen = tesk::bench::median(emptyMs);
        std::printf(
            "tiles open: ratio %.2f (main window on %d capsules in %d expanded groups to its first frame "
            "%.1f ms, on an empty shelf %.1f ms; goal <= 1.5)\n",
            full / emptyOpen, kGroups * kPerGroup, kGroups, full, emptyOpen);
        std::fflush(stdout);

        // ---- drop ----
        // The first capsule of the first group dropped on the third tile and back, each drop
        // timed from the release to the frame that shows the new order; each round then makes the
        // same move on the other controller, on the same shelf with no window open.
        const QStringList callGroups = seed(other, kGroups, kPerGroup);
        std::vector<double> dropMs, callMs;
        MainWindowDriver ui(c);
        if (!ui.load()) return 1;
        ui.click(QStringLiteral("sortModeBtn"));
        for (int round = 0; round < 9; ++round) {
            const QString moving = QStringLiteral("cap-0-0");
            QQuickItem* from = tileOf(ui, moving);
            QQuickItem* onto =
                tileOf(ui, round % 2 == 0 ? QStringLiteral("cap-0-2") : QStringLiteral("cap-0-1"));
            if (from == nullptr || onto == nullptr) {
                std::fprintf(stderr, "tiles: the first group's tiles are not on screen\n");
                return 1;
            }
            ui.press(from);
            ui.dragTo(centreOf(ui, onto));
            const QString before = c.shelf()->groups().first().capsuleIds.join(',');
            dropMs.push_back(tesk::bench::msToNextFrame(ui.window(), [&] { ui.release(); }));
            if (c.shelf()->groups().first().capsuleIds.join(',') == before) {
                std::fprintf(stderr, "tiles: a drop moved nothing\n");
                return 1;
            }

            QElapsedTimer t;
            t.start();
            other.moveCapsuleToGroupAt(moving, callGroups.first(), round % 2 == 0 ? 2 : 0, true);
            callMs.push_back(t.nsecsElapsed() / 1e6);
        }
        const double drop = tesk::bench::median(dropMs);
        const double call = tesk::bench::median(callMs);
        std::printf(
            "tiles drop: ratio %.2f (a drop in sort mode among %d capsules, release to the frame with the "
            "new order %.1f ms, the same move on the controller with no window %.1f ms; goal <= 3)\n",
            drop / call, kGroups * kPerGroup, drop, call);
        std::fflush(stdout);

        // ---- search ----
        // A digit typed into the search field and taken back, each keystroke timed to the frame
        // that shows the filtered shelf; the rounds alternate with the same keystrokes in the
        // same window on a shelf of one group of ten.
        seed(other, 1, 10);
        MainWindowDriver small(other);
        if (!small.load()) return 1;
        ui.click(QStringLiteral("sortModeBtn"));
        ui.click(QStringLiteral("searchField"));
        small.click(QStringLiteral("searchField"));
        // The two windows take the keys in turn, each once it is the active one.
        const auto activate = [](MainWindowDriver* side) {
            side->window()->requestActivate();
            MainWindowDriver::waitFor([&] { return side->window()->isActive(); });
        };
        for (MainWindowDriver* side : {&ui, &small}) {
            activate(side);
            side->type(QStringLiteral("9"));
            if (side->object(QStringLiteral("offlineShelfView"))->property("searchQuery").toString() !=
                QStringLiteral("9")) {
                std::fprintf(stderr, "tiles: the search field did not take the keys\n");
                return 1;
            }
            side->key(Qt::Key_Backspace);
        }
        std::vector<double> bigMs, smallMs;
        for (int round = 0; round < 9; ++round) {
            for (MainWindowDriver* side : {&ui, &small}) {
                std::vector<double>& into = side == &ui ? bigMs : smallMs;
                activate(side);
                into.push_back(
                    tesk::bench::msToNextFrame(side->window(), [&] { side->type(QStringLiteral("9")); }));
                into.push_back(
                    tesk::bench::msToNextFrame(side->window(), [&] { side->key(Qt::Key_Backspace); }));
            }
        }
        const double big = tesk::bench::median(bigMs);
        const double few = tesk::bench::median(smallMs);
        std::printf(
            "tiles search: ratio %.2f (a keystroke in the search field among %d capsules to its frame "
            "%.1f ms, among 10 capsules %.1f ms; goal <= 5, inside one frame)\n",
            big / few, kGroups * kPerGroup, big, few);
    }
    return 0;
}
