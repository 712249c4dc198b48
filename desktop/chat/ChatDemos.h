#pragma once
// The chat's keyword routes and the local demonstrations they lead to: fixed scripts, cards
// and parameter forms that show the program's mechanisms without a login or the model.
// Pure data and functions; the controller runs them (ControllerChat.cpp).

#include <QString>
#include <QVariantList>
#include <QVariantMap>

namespace tesk::desktop {

enum class PromptRoute {
    WatchdogDemo,     // the plug-in's time limit stops an endless script and rolls it back
    CanvasTargetDemo, // which object is the die line, with canvas highlights
    ScopeCardDemo,    // which objects a request acts on
    ParamFormDemo,    // a script card with a capsule parameter form
    AgentDemo,        // the agent's zero-token multi-step run
    VisualDemo,       // the agent's zero-token canvas capture
    Model,            // everything else: the model's road
};

// The first route whose keywords the prompt contains (case-sensitive substrings, in a fixed
// order). The two agent demonstrations are taken only when an agent loop exists.
PromptRoute routePrompt(const QString& trimmedPrompt, bool agentExists);

struct ScriptDemo {
    QString title; // also the undo step's name
    QString code;
    unsigned timeoutMs;
    QVariantMap params;
    QVariantList schema;
};

// Makes a change, then never ends: shows that the plug-in stops a runaway script at 800 ms and
// takes its change back, so the designer's document survives it.
const ScriptDemo& watchdogDemo();
// Reads seven parameters, logs what took effect and changes nothing.
const ScriptDemo& paramFormDemo();

// The scope question; the counts come from the last document summary (0 when unknown).
QVariantMap buildScopeCard(int selectedCount, int totalPaths);

} // namespace tesk::desktop
