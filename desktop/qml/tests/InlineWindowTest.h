// A window made from QML text in an engine of its own, for the tests of one C++ item and what
// holds it: the window ends with the test, before its engine. As with the main window's driver,
// a test fails on any QML warning its engine reported, the window's closing included.
#pragma once

#include "qml/context/AppObjects.h"

#include <QList>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlError>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>
#include <QTest>
#include <QUrl>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace tesk::desktop::testing {

class InlineWindowTest : public ::testing::Test {
protected:
    // Makes the window from `qml` (named `url` in the engine's messages) with `properties` set
    // as it is made, and waits until it is on screen; a window opened before goes first, with
    // its engine. The engine has the program's image providers, without its objects. Call it
    // through ASSERT_NO_FATAL_FAILURE.
    void open(const char* qml, const QString& url, const QVariantMap& properties = {}) {
        window_.reset();
        engine_ = std::make_unique<QQmlEngine>();
        provideAppObjects(*engine_, nullptr, nullptr, nullptr, nullptr);
        QObject::connect(engine_.get(), &QQmlEngine::warnings, [this](const QList<QQmlError>& list) {
            for (const QQmlError& e : list)
                warnings_ << e.toString();
        });
        QQmlComponent component(engine_.get());
        component.setData(qml, QUrl(url));
        window_.reset(qobject_cast<QQuickWindow*>(component.createWithInitialProperties(properties)));
        ASSERT_NE(window_, nullptr) << component.errorString().toStdString();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    }
    void TearDown() override {
        window_.reset();
        const QStringList unexpected = warnings_.mid(expectedWarnings_);
        EXPECT_TRUE(unexpected.isEmpty()) << unexpected.join('\n').toStdString();
        engine_.reset();
    }

    // The warnings since the last call, which the test expected; the tear-down fails on any other.
    QStringList takeWarnings() {
        const QStringList fresh = warnings_.mid(expectedWarnings_);
        expectedWarnings_ = int(warnings_.size());
        return fresh;
    }

    // The delegates of type T the list view named `list` has made, top to bottom.
    template <class T> std::vector<T*> listRows(const QString& list = QStringLiteral("list")) const {
        std::vector<T*> out;
        auto* view = window_->findChild<QQuickItem*>(list);
        auto* content = view->property("contentItem").template value<QQuickItem*>();
        for (QQuickItem* child : content->childItems())
            if (auto* r = qobject_cast<T*>(child)) out.push_back(r);
        std::sort(out.begin(), out.end(), [](auto* a, auto* b) { return a->y() < b->y(); });
        return out;
    }

    std::unique_ptr<QQmlEngine> engine_;
    std::unique_ptr<QQuickWindow> window_;
    QStringList warnings_;
    int expectedWarnings_ = 0;
};

} // namespace tesk::desktop::testing
