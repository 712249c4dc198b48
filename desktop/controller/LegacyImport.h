#pragma once
// The controller's legacy script import: the analysis and scan invokables the import dialog
// calls, the model's rewrite of a script (a long one is first summarised, and a reply cut short
// is asked for again once, more tersely), and storing a converted script on the shelf. It owns the running
// port's state; the controller forwards its members and hands it what it needs of the rest of the program as
// hooks.

#include "cloud/LlmClient.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

namespace tesk::desktop {

class ShelfStore;

class LegacyImport : public QObject {
    Q_OBJECT

public:
    struct Hooks {
        std::function<void(const QString& text, bool isError)> toast;
        std::function<bool()> loggedIn;
        std::function<void()> requestLogin;
        // Republishes the shelf to the views, then gives a group's display name (empty when
        // no group of the shelf bears the id).
        std::function<void()> refreshShelf;
        std::function<QString(const QString& groupId)> groupName;
        std::function<void(const QString& id, const QString& name, const QString& desc, const QString& code)>
            requestIcon;
    };

    LegacyImport(LlmClient* llm, ShelfStore* store, Hooks hooks, QObject* parent = nullptr);

    bool aiTranspiling() const { return transpiling_; }
    QString aiTranspileStatus() const { return status_; }

    QVariantMap analyzeJsxCode(const QString& code, const QString& suggestedName,
                               const QString& fileName) const;
    QVariantMap analyzeJsxFile(const QString& filePath) const;
    QVariantMap scanJsxCollection(const QString& path) const;
    QString defaultLegacyPoolPath() const;

    void transpileJsxWithAi(const QString& code, const QString& suggestedName, const QString& fileName);

    QString saveTranspiledCapsule(const QString& groupId, const QString& name, const QString& code,
                                  const QVariantList& paramsSchema, const QString& originalJsx,
                                  const QVariantMap& meta);
    QString importFromJsonPool(const QString& jsonPath, int poolIndex, const QString& targetGroupId);
    int batchImportFromJsonPool(const QString& jsonPath, int maxCount);

    // Whether a failed request may be asked for again in another form (empty, cut or
    // unparsable replies).
    static bool classifyTranspileFailure(const LlmCompletionResult& result);

signals:
    void aiTranspilingChanged();
    void aiTranspileFinished(const QVariantMap& result);

private:
    void runAiTranspileAttempt(const QString& code, const QString& name, const QString& fileName,
                               const QVariantMap& analysis, bool compact, int attempt);
    void runAiTranspileTwoStage(const QString& code, const QString& name, const QString& fileName,
                                const QVariantMap& analysis);
    void runAiTranspileStage2(const QJsonObject& spec, const QString& name, const QString& fileName,
                              const QVariantMap& analysis, double priorMs, int priorTokens, double priorCost,
                              bool compact, int attempt);
    void finishAiTranspile(QVariantMap analysis, const LlmCompletionResult& result, double elapsedMs,
                           int tokens, double costYuan);
    // paidBeforeYuan: what the run's earlier, answered request cost (the first stage of two),
    // which the failure does not give back; the designer is told so.
    void reportAiTranspileFailure(QVariantMap analysis, const LlmCompletionResult& result,
                                  const QString& stage, double paidBeforeYuan = 0.0);
    void setStatus(bool running, const QString& status);
    // Stores one manifest; an empty id (with the error toast) when the store refused it.
    QString store(const QString& groupId, const QVariantMap& manifest, const QString& originalJsx);

    LlmClient* llm_;
    ShelfStore* store_;
    Hooks hooks_;
    bool transpiling_ = false;
    QString status_;
};

} // namespace tesk::desktop
