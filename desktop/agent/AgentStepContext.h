#pragma once
// What the model reads at each step after the first: on the streamed path the conversation is
// resent whole, so early tool outputs are folded and images already sent once are replaced by
// a note; on the plain path each request carries a loop-state block. Also the meta texts that
// label finished runs and ask cards.
//
// All lengths count UTF-16 code units, as the model's budget does.

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace tesk::desktop {

class AgentHarness;

// Empty below 1; "999 tok", "15.6k tok", "2.35M tok".
QString formatAgentTokenCount(qint64 tokens);

// "n 步 · x tok · 缓存 y%", each part only when it has something to say.
QString formatUsageMeta(int loopStepCount, int promptTokens, int completionTokens, int cacheHitTokens);

// Beyond 16 messages, long tool outputs outside the first and the last eight are cut to a head.
void foldToolOutputs(QJsonArray& conversation);

// Image parts are replaced by a note saying how many were seen; true when the conversation had
// any message whose content is an array of parts.
bool releaseImageParts(QJsonArray& conversation);

bool conversationHasPartArrays(const QJsonArray& conversation);

// The designer's first 32 capsules as the plain request shows them.
QJsonArray buildCapsuleCatalogForPrompt(const AgentHarness& harness);

// The plain request's "loop" block: steps, trace, guard notice, capsules, native UI notes.
QJsonObject buildLoopStateNotice(const AgentHarness& harness, bool capsuleThread, bool nativeUiNotes);

} // namespace tesk::desktop
