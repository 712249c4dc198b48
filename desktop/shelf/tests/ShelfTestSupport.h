#pragma once
// What the shelf tests share: a scratch shelf folder, file helpers and text printing.

#include "shelf/ShelfStore.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace tesk::desktop::testing {

class ShelfTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(dir_->isValid());
        root_ = dir_->filePath(QStringLiteral("shelf"));
    }

    // A store on the scratch folder, initialised. The store's own operations are tested on a
    // shelf without the built-in catalogue; the catalogue has tests of its own.
    std::unique_ptr<ShelfStore> open() {
        auto s = std::make_unique<ShelfStore>(root_);
        s->setBuiltinCatalogue({});
        s->initialize();
        return s;
    }

    QString path(const QString& relative) const { return root_ + QLatin1Char('/') + relative; }
    void write(const QString& relative, const QByteArray& bytes) const {
        QDir().mkpath(QFileInfo(path(relative)).absolutePath());
        QFile f(path(relative));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    void writeJson(const QString& relative, const QJsonObject& o) const {
        write(relative, QJsonDocument(o).toJson());
    }
    QByteArray read(const QString& relative) const {
        QFile f(path(relative));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QJsonObject readObject(const QString& relative) const {
        return QJsonDocument::fromJson(read(relative)).object();
    }
    bool exists(const QString& relative) const { return QFileInfo::exists(path(relative)); }
    // Names in a folder of the shelf that start with prefix.
    QStringList namesStartingWith(const QString& folder, const QString& prefix) const {
        QStringList out;
        for (const QString& n : QDir(path(folder)).entryList(QDir::Files | QDir::Hidden))
            if (n.startsWith(prefix)) out.append(n);
        return out;
    }

    std::unique_ptr<QTemporaryDir> dir_;
    QString root_;
};

} // namespace tesk::desktop::testing
