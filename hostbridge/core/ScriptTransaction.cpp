// Every script runs as one Illustrator undo transaction: named in the Edit menu (or silent and
// always rolled back when read-only), rolled back whole when it fails, and followed by a redraw
// and a fresh document snapshot.
#include "core/AppContextScope.h"
#include "core/ArtHandleRegistry.h"
#include "core/BridgeHost.h"
#include "core/DocumentSignature.h"
#include "core/DocumentSnapshot.h"
#include "core/HostSuites.h"
#include "core/ScriptHost.h"
#include "core/UnicodeString.h"
#include "doc/DocApi.h"
#include "doc/UiApi.h"

#include <tesk/ipc/Frame.h>
#include <tesk/sdk/document_suite.h>
#include <tesk/sdk/undo_suite.h>

#include <optional>
#include <string>
#include <utility>

namespace tesk::bridge {
namespace {

constexpr std::uint64_t kScriptMemoryLimit = 0x4000000; // 64 MiB

// Does nothing when the host offers no document suite or the entry is null, so callers need no
// check of their own.
void redraw(const HostSuites& suites) {
    const auto* doc = suites.get<sdk::DocumentSuite>(HostSuites::Document);
    if (doc && doc->RedrawDocument) doc->RedrawDocument();
}

// Deeper nesting than the pipe's readers accept would make the reply unreadable for the
// desktop program (and deep recursion in the JSON library); such a result is passed on as text.
bool nestingWithin(const std::string& json, std::size_t limit) {
    // Counts the brackets open outside strings. With a limit of 2, [[1]] reaches depth 2 and
    // passes, while the third bracket of [[[1]]] gives false at once.
    std::size_t depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : json) {
        if (inString) {
            // The character after a backslash is skipped, so the quote in "a\"[" does not end the
            // string and the bracket behind it is not counted.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"')
            inString = true;
        else if (c == '[' || c == '{') {
            if (++depth > limit) return false;
        } else if ((c == ']' || c == '}') && depth > 0)
            --depth;
    }
    // True says nothing about whether the text is well-formed JSON; the parse in
    // runScriptTransaction decides that.
    return true;
}

// Starting from an array value makes a run without log lines reply with [] and not null.
nlohmann::json logsToJson(const std::vector<std::string>& logs) {
    nlohmann::json out = nlohmann::json::array();
    for (const std::string& line : logs)
        out.push_back(line);
    return out;
}

} // namespace

// Names or silences the transaction, notes the history's depth, runs the script, then keeps or
// rolls back its changes and takes the snapshot last, so that the summary shows the document as
// the run left it.
ScriptEvalReply BridgeHost::runScriptTransaction(HostSuites& suites, const std::string& code,
                                                 const nlohmann::json& params,
                                                 const std::string& transactionName, std::uint32_t timeoutMs,
                                                 const nlohmann::json& controlBarValues, bool readOnly,
                                                 bool withSignature) {
    // A null would be dumped as the text null; the script gets an empty object instead and can
    // read members of params without a check.
    const std::string paramsText = params.is_null() ? std::string("{}") : params.dump();

    // May be null, as may each entry, hence the checks before every call. The script runs without
    // the suite too, but then nothing can be rolled back.
    const auto* undo = suites.get<sdk::UndoSuite>(HostSuites::Undo);
    if (undo) {
        if (readOnly) {
            if (undo->SetSilent) undo->SetSilent(true);
        } else if (undo->SetUndoText) {
            // The conversion throws SdkError when the host refuses it, which leaves this method
            // before the script has run. Both strings own their handles and stay alive until
            // SetUndoText has returned.
            UnicodeString undoText = toUnicodeString("撤消 TESK: " + transactionName);
            UnicodeString redoText = toUnicodeString("重做 TESK: " + transactionName);
            undo->SetUndoText(undoText.handle(), redoText.handle());
        }
    }

    // The history's depth before the run: a run that changes nothing leaves no step, and the
    // desktop must not undo one in its place (the designer's step before it).
    std::optional<std::int32_t> undoDepthBefore;
    if (!readOnly && undo && undo->CountTransactions) {
        std::int32_t undoable = 0;
        std::int32_t redoable = 0;
        // A count that fails leaves the optional empty, and the reply then has no undoDepthBefore
        // at all.
        if (undo->CountTransactions(&undoable, &redoable) == 0) undoDepthBefore = undoable;
    }

    ScriptOutcome outcome;
    {
        // The inner block destroys the host first and the binding second, both before the rollback
        // and the snapshot below.
        ArtHandleRunScope binding(suites);
        ScriptHost host(kScriptMemoryLimit);
        // The values are captured by reference, which holds because the caller's argument outlives
        // this block and the host in it.
        host.setApiInstaller([&controlBarValues](JSContext* ctx) {
            doc::installDocApi(ctx);
            doc::installUiApi(ctx, controlBarValues);
        });
        outcome = host.runScript(code, paramsText, timeoutMs);
    }

    ScriptEvalReply reply;
    reply["elapsedMs"] = outcome.elapsedMs;
    reply["logs"] = logsToJson(outcome.logs);
    if (outcome.ok) {
        if (readOnly) {
            // A successful read-only run is rolled back as well. The art handles are restored only
            // after the host has confirmed the rollback with 0.
            if (undo && undo->RollbackTransaction && undo->RollbackTransaction() == 0)
                ArtHandleRegistry::current().restoreForgottenInRun(suites);
        } else {
            redraw(suites);
        }
        // Starts as plain text, so a result nested too deeply for the pipe is sent as a string
        // without being parsed.
        nlohmann::json value = outcome.resultJson;
        if (nestingWithin(outcome.resultJson, ipc::kMaxJsonDepth)) {
            try {
                value = nlohmann::json::parse(outcome.resultJson);
            } catch (const nlohmann::json::exception&) {
                // Text that is no valid JSON is passed on as it is instead of failing a run that
                // succeeded.
                value = outcome.resultJson;
            }
        }
        reply["ok"] = true;
        reply["timedOut"] = false;
        // Stays false for a read-only run too, although its changes were undone above: the key
        // tells of the rollback after a failure.
        reply["rolledBack"] = false;
        reply["transactionName"] = transactionName;
        reply["value"] = std::move(value);
    } else {
        // True only when the suite and its entry exist and the host returned 0, so the caller can
        // tell a failed run that was undone from one whose changes may remain.
        const bool rolledBack = undo && undo->RollbackTransaction && undo->RollbackTransaction() == 0;
        if (rolledBack) ArtHandleRegistry::current().restoreForgottenInRun(suites);
        redraw(suites);
        reply["ok"] = false;
        reply["timedOut"] = outcome.timedOut;
        reply["rolledBack"] = rolledBack;
        reply["error"] = outcome.error;
        reply["stack"] = outcome.stack;
    }
    // Left out when unknown, so that a 0 here does mean a history without steps to undo.
    if (undoDepthBefore) reply["undoDepthBefore"] = *undoDepthBefore;
    // A step the caller may later undo carries what its undo is checked against, when asked.
    reply["summary"] = buildDocumentSnapshot(suites, withSignature && !readOnly);
    return reply;
}

// Enters the application context before it acquires any suite; the reverse order of destruction
// gives the suites back while the context is still entered. The last argument, false, makes the
// run an ordinary one and not read-only.
ScriptEvalReply BridgeHost::runScriptInAppContext(const std::string& code, const nlohmann::json& params,
                                                  const std::string& transactionName, std::uint32_t timeoutMs,
                                                  const nlohmann::json& controlBarValues) {
    AppContextScope context(basicSuite(), pluginRef());
    // Without the context no suite is acquired, so this reply has no summary, logs or time.
    if (!context.entered()) return {{"ok", false}, {"error", kAppContextFailure}};
    HostSuites suites(basicSuite());
    return runScriptTransaction(suites, code, params, transactionName, timeoutMs, controlBarValues, false);
}

namespace {
// Whether the history and the document are still what the caller checked; a count the host does
// not give cannot be confirmed.
bool expectationHolds(const HostSuites& suites, const sdk::UndoSuite* undo, const nlohmann::json& expect) {
    // Anything but an object, such as null, sets no condition.
    if (!expect.is_object()) return true;
    std::int32_t undoable = 0;
    std::int32_t redoable = 0;
    const bool counted =
        undo && undo->CountTransactions && undo->CountTransactions(&undoable, &redoable) == 0;
    for (const auto& [key, depth] : {std::pair<const char*, std::int32_t>{"undoDepth", undoable},
                                     std::pair<const char*, std::int32_t>{"redoDepth", redoable}}) {
        const auto it = expect.find(key);
        if (it == expect.end()) continue;
        // The type is checked before the value is read, because reading a text as a number would
        // throw. Comparing in 64 bits keeps 4294967297 from being cut down to 1 and matching a
        // depth of 1.
        if (!counted || !it->is_number_integer() || it->get<std::int64_t>() != depth) return false;
    }
    const auto signature = expect.find("contentSignature");
    // The signature is computed only when the caller sent one as text and the depths have matched.
    if (signature != expect.end() &&
        (!signature->is_string() || signature->get<std::string>() != documentContentSignature(suites)))
        return false;
    return true;
}
} // namespace

// Makes one step back or forward, provided a document is open and what the caller expects still
// holds. The check and the step happen in the same call.
nlohmann::json BridgeHost::undoOrRedo(HostSuites& suites, UndoDirection direction,
                                      const nlohmann::json& expect, bool withSignature) {
    bool ok = false;
    bool changedSinceCheck = false;
    const auto* doc = suites.get<sdk::DocumentSuite>(HostSuites::Document);
    const auto* undo = suites.get<sdk::UndoSuite>(HostSuites::Undo);
    sdk::DocumentHandle document = nullptr;
    // Without a document nothing is compared either: ok is false and changedSinceCheck stays out
    // of the reply.
    if (doc && doc->GetDocument && doc->GetDocument(&document) == 0 && document) {
        changedSinceCheck = !expectationHolds(suites, undo, expect);
        if (undo && !changedSinceCheck) {
            if (direction == UndoDirection::Undo && undo->UndoChanges)
                ok = undo->UndoChanges(document, 1) == 0;
            if (direction == UndoDirection::Redo && undo->RedoChanges)
                ok = undo->RedoChanges(document, 1) == 0;
        }
        if (ok && doc->RedrawDocument) doc->RedrawDocument();
    }
    nlohmann::json reply;
    reply["ok"] = ok;
    // The text is a fixed one for the direction, not the name of the step, and it is empty when
    // nothing was done.
    if (direction == UndoDirection::Undo)
        reply["undoneTransaction"] = ok ? "Illustrator 上一步操作" : "";
    else
        reply["redoneTransaction"] = ok ? "Illustrator 下一步操作" : "";
    if (changedSinceCheck) reply["changedSinceCheck"] = true;
    reply["summary"] = buildDocumentSnapshot(suites, withSignature);
    return reply;
}

} // namespace tesk::bridge
