#pragma once
// The agent's tools in one table: each tool's name as the model calls it, its label in the live
// banner, whether it needs a connected host, and on which path the model may call it. The
// streamed dispatcher, the plain dispatcher and the tool schemas all read their names here.

#include <QString>
#include <QStringList>

#include <span>

namespace tesk::desktop {

enum class AgentTool {
    UpdatePlan,
    ManagePreferences,
    ReadLocalFile,
    ListLocalDir,
    LoadSkill,
    SearchCapsules,
    RollbackLast,
    RollbackToCheckpoint,
    InspectDocument,
    InspectContext, // the older name of inspect_document
    InspectPdf,
    RunCapsule,
    CaptureVisual,
    PreviewOverlay,
    SampleEdgeColors,
    VerifyVisualDiff,
    AiOutpaintBleed,
    AiEditSelection,
    AiGenerateImage,
    RecognizeOutlinedText,
    ReplaceOutlinedText,
    ExecuteScript,
    AskUser,
};

struct AgentToolInfo {
    AgentTool tool;
    const char* name;
    const char* label;
    bool needsHost; // checked before the tool runs
    bool streamed;  // callable on the streamed path
    bool plain;     // callable on the plain path
};

// Every tool; the plain path's own tools in the order its unknown-tool answer lists them.
std::span<const AgentToolInfo> agentTools();

// The entry of a name (exact, case-sensitive), or null.
const AgentToolInfo* findAgentTool(const QString& name);

QString agentToolName(AgentTool tool);

// The names the plain path accepts, in the table's order.
QStringList plainPathToolNames();

} // namespace tesk::desktop
