#pragma once
// What the chat threads' tests share: a real shelf on a scratch folder, a clock the test runs by
// hand, and the threads on both with hooks that record what they were asked.

#include "chat/ChatThreads.h"
#include "platform/ControllerClock.h"
#include "shelf/ShelfStore.h"

#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <vector>

inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace tesk::desktop::testing {

// Timers wait until the test fires them by name.
class HandClock final : public ControllerClock {
public:
    void singleShot(const QString& name, int, bool, QObject* context, std::function<void()> fn) override {
        pending_.push_back({name, context, std::move(fn)});
    }
    void repeating(const QString& name, int, QObject* context, std::function<void()> fn) override {
        pending_.push_back({name, context, std::move(fn)});
    }
    qint64 nowMs() const override { return 0; }

    int pending(const QString& name) const {
        int n = 0;
        for (const Timer& t : pending_)
            n += t.name == name ? 1 : 0;
        return n;
    }
    // Runs and forgets every timer of that name whose context still lives.
    void fire(const QString& name) {
        std::vector<Timer> due;
        for (auto it = pending_.begin(); it != pending_.end();) {
            if (it->name == name) {
                due.push_back(std::move(*it));
                it = pending_.erase(it);
            } else {
                ++it;
            }
        }
        for (Timer& t : due)
            if (t.context) t.fn();
    }

private:
    struct Timer {
        QString name;
        QPointer<QObject> context;
        std::function<void()> fn;
    };
    std::vector<Timer> pending_;
};

class ChatThreadsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        store_ = std::make_unique<ShelfStore>(dir_.filePath(QStringLiteral("shelf")));
        store_->setBuiltinCatalogue({});
        store_->initialize();
    }

    // The threads on the scratch shelf; hooks the test left empty record into the fields below.
    ChatThreads& open(ChatThreadsHooks hooks = {}) {
        if (!hooks.showToast)
            hooks.showToast = [this](const QString& m, bool isError) { toasts_.push_back({m, isError}); };
        if (!hooks.showShelfToast)
            hooks.showShelfToast = [this](const QString& m) { toasts_.push_back({m, false}); };
        if (!hooks.capsuleDetail)
            hooks.capsuleDetail = [this](const QString& id) { return store_->capsuleById(id); };
        if (!hooks.sendPrompt) hooks.sendPrompt = [this](const QString& p) { prompts_.push_back(p); };
        if (!hooks.stopAgentRun) hooks.stopAgentRun = [this] { ++stops_; };
        if (!hooks.clearAskCardHighlights) hooks.clearAskCardHighlights = [this] { ++highlightClears_; };
        threads_ = std::make_unique<ChatThreads>(*store_, clock_, std::move(hooks));
        return *threads_;
    }

    struct Toast {
        QString message;
        bool isError;
    };

    QTemporaryDir dir_;
    std::unique_ptr<ShelfStore> store_;
    HandClock clock_;
    std::unique_ptr<ChatThreads> threads_;
    std::vector<Toast> toasts_;
    QStringList prompts_;
    int stops_ = 0;
    int highlightClears_ = 0;
};

} // namespace tesk::desktop::testing
