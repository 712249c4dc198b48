#pragma once
// The local check of a script before it is sent to the plug-in: one check for every script the
// program runs, whether the model wrote it or an old ExtendScript file was ported to it. It sits
// with the ports because their output must pass it too.
//
// Interface for the agent's tool dispatch and terminal script run, and for the import:
//   precheckScript(code)          empty code, forbidden facilities, legacy ExtendScript syntax,
//                                 then a compile-only pass in QuickJS-NG (the plug-in's engine)
//                                 as the body of a function of the six script globals. Nothing is
//                                 run: the desktop program never executes a script.
//   findForbiddenScriptApi(code)  the forbidden-facility screen alone (the plain path's check).
// Both are pure, cheap and never throw; a refusal's reason is in `message` (Chinese), with the
// line of a syntax error counted in the model's own code.

#include <QString>

namespace tesk::desktop {

struct ScriptPrecheckResult {
    bool ok = true;
    QString message;
    bool blockedByPolicy = false; // the forbidden-facility screen refused the code
};

ScriptPrecheckResult precheckScript(const QString& code);
bool findForbiddenScriptApi(const QString& code);
// Where an old ExtendScript file read as JavaScript (its "#" directive lines left out) stops
// compiling: its line, -1 when the engine names none; 0 when it compiles as a script of its own
// or as a module, when it writes XML into its code as Illustrator's engine allows, or when no
// engine is at hand.
int legacyScriptSyntaxErrorLine(const QString& source);

} // namespace tesk::desktop
