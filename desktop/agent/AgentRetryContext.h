#pragma once
// What a chat script run carries of the model answer that wrote it: enough for its result to
// ask the model again after a failure and to write the run's timing line. Copied by value into
// the run; runs of code the model did not write in this turn pass a default one, which never
// leads to a repair.

#include <QString>
#include <QVariantMap>

namespace tesk::desktop {

struct AgentRetryContext {
    QString prompt;        // the designer's request that produced the script
    QString model;         // the model that answered
    QString threadKey;     // the thread of the request; a repair request goes there
    QString changeSummary; // what the script changes, shown with the result
    QVariantMap params;    // the parameters the model gave the script
    int promptTokens = 0;
    int completionTokens = 0;
    double costYuan = 0.0;
    double balanceYuan = 0.0;
    double elapsedMs = 0.0; // duration of the model request
    int attempt = 0;        // 1 for the first script of a prompt, 2 and 3 for repairs
    int maxAttempts = 3;
    bool fromModel = false; // only a script the model wrote in this turn is repaired
    bool promptParamsOnClick = false;
    // Set for a repair: the failed run had undone the previous step to replace it and that step
    // was brought back, so the repair's script undoes it first as well.
    bool replacesPrevious = false;
};

} // namespace tesk::desktop
