// A window made from QML text in an engine of its own, for the tests of one C++ item and what
// holds it: the window ends with the test, before its engine.
#pragma once

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTest>
#include <QUrl>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <memory>

namespace tesk::desktop::testing {

class InlineWindowTest : public ::testing::Test {
protected:
    // Makes the window from `qml` (named `url` in the engine's messages) with `properties` set
    // as it is made, and waits until it is on screen. Call it through ASSERT_NO_FATAL_FAILURE.
    void open(const char* qml, const QString& url, const QVariantMap& properties = {}) {
        engine_ = std::make_unique<QQmlEngine>();
        QQmlComponent component(engine_.get());
        component.setData(qml, QUrl(url));
        window_.reset(qobject_cast<QQuickWindow*>(component.createWithInitialProperties(properties)));
        ASSERT_NE(window_, nullptr) << component.errorString().toStdString();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    }
    void TearDown() override {
        window_.reset();
        engine_.reset();
    }

    std::unique_ptr<QQmlEngine> engine_;
    std::unique_ptr<QQuickWindow> window_;
};

} // namespace tesk::desktop::testing
