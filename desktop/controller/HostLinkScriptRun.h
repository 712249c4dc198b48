#pragma once
// What a chat script run carries from its start to its result.

#include "agent/AgentRetryContext.h"

#include <QString>
#include <QVariantList>
#include <QVariantMap>

namespace tesk::desktop {

struct ScriptRunContext {
    QString code;
    QVariantMap params;
    QString title;
    QString capsuleCode; // the code that may become a capsule; may be empty
    QVariantList schema;
    QString capsuleId; // empty when the run is no capsule run
    AgentRetryContext retry;
    QString threadKey; // a thread id, "__active__" or "__silent__"
    bool undoFirst = false;
    bool promptParamsOnClick = false;
};

} // namespace tesk::desktop
