#pragma once
// The function tools the hosted model is offered on the streamed agent path.
//
// Interface for the agent loop: buildAgentToolSchemas() returns a new array of the 21 tool
// objects ({"type": "function", "function": {"name", "description", "parameters"}}) in their
// fixed order. It reads no setting and no state, so every run gets the same array; the loop
// builds it once per run and hands it unchanged to every streamed step. The model's arguments
// are interpreted by the tool dispatch, which applies every default and bound itself: the
// schemas carry them only as words in the descriptions.

#include <QJsonArray>

namespace tesk::desktop {

QJsonArray buildAgentToolSchemas();

} // namespace tesk::desktop
