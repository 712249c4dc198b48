#pragma once
// The ask-card format shared by every producer of cards (the streamed ask_user tool, the plain
// path's "ask" reply, the controller's own cards): reading the options and settings of a card
// from the model's JSON, the chat message that carries it, and the canvas highlight of the
// options that point at objects.

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

namespace tesk::desktop {

inline const QString kAgentPreviewLayer = QStringLiteral("__tesk_agent_preview");

// What a card asks, read from the model's object (the ask_user arguments or the plain reply).
struct AskCardContent {
    QVariantList options; // AskCardOption maps in the order of the source array
    bool hasCanvasTargets = false;
    QString askKind;
    bool multiSelect = false;
    bool allowCustomInput = true;
    QString customPlaceholder;
    QString confirmLabel;
};

AskCardContent readAskCardContent(const QJsonObject& source);

// A non-empty target with a box (directly or under "boundsMm").
bool isCanvasTarget(const QVariantMap& target);

// The chat message of a card: the 18 ask-card keys.
QVariantMap askCardMessage(const AskCardContent& content, const QString& title, const QString& body,
                           const QString& meta, const QVariantList& loopSteps);

// The overlay specification of the options' boxes for the agent preview layer; empty when no
// option has a drawable box.
QJsonObject askCardHighlightSpec(const QVariantList& options);

} // namespace tesk::desktop
