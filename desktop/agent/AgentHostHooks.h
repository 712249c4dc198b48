#pragma once
// The controller's callbacks through which the agent loop and its tools reach the host, the
// shelf and the user preferences. Every hook may be empty; callers test before calling.

#include "agent/UserPreferences.h"
#include "platform/HostEvalOutcome.h"

#include <QJsonObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <cstdint>
#include <functional>

namespace tesk::desktop {

using JsonObjectDone = std::function<void(const QJsonObject&)>;

struct AgentHostHooks {
    std::function<QVariantMap()> docSummary;
    std::function<QVariantList(const QString& threadId)> threadMessages;
    std::function<QVariantMap(const QString& capsuleId)> capsuleDetail;
    std::function<QVariantList()> capsules;
    EnsureHostConnectedFn ensureHostConnected;
    std::function<void(const QVariantMap& summary)> setDocSummary;
    std::function<void(const QString& capsuleId, double engineMs)> recordCapsuleEngineMs;
    EvalInHostFn evalInHost;
    std::function<void(HostUndoDone done)> undoInHost;
    std::function<void(const QString& layerId, const QJsonObject& spec,
                       std::function<void(bool ok, const QString& message)> done)>
        showAgentPreview;
    std::function<void(const QString& layerId)> clearOverlayLayer;
    std::function<void(double bleedMm, const QString& hint, bool keepOriginal, bool cropMarks,
                       JsonObjectDone done)>
        requestBleed;
    std::function<void(const QString& instruction, bool replaceOriginal, JsonObjectDone done)>
        requestImageEdit;
    std::function<void(const QString& prompt, double widthMm, double heightMm, bool transparent,
                       const QString& placeMode, JsonObjectDone done)>
        requestImageCreate;
    std::function<void()> cancelImageRequest;
    std::function<double()> imageUnitCost;
    std::function<QJsonObject()> preferences;
    // The changing preference hooks fill the report when one is given; its `saved` tells whether
    // the returned object reached the disk.
    std::function<QJsonObject(const QJsonObject& patch, PreferencesWriteReport* report)> patchPreferences;
    std::function<QJsonObject(const QString& note, PreferencesWriteReport* report)> addPreferenceNote;
    std::function<QJsonObject(const QString& query, PreferencesWriteReport* report)> removePreferenceNote;
};

} // namespace tesk::desktop
