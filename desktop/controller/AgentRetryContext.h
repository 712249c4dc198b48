#pragma once
// The retry context of a script run written by the agent: what the result of the run needs to
// ask the model again after a failure and to write the run's timing line.

#include <QString>

namespace tesk::desktop {

struct AgentRetryContext {
    QString prompt;        // the prompt of the run
    QString threadId;      // where a retry runs
    QString changeSummary; // what the script changes, shown with the result
    int promptTokens = 0;  // the two token counts of the model's answer, added for the timing line
    int completionTokens = 0;
    int attempt = 1; // 1 for the first run
    int maxAttempts = 1;
    bool selfRepair = false; // a failed run is sent back to the model with its error
    bool promptParamsOnClick = false;
};

} // namespace tesk::desktop
