#pragma once
// The undo history.
//
// The host keeps one open transaction while a plug-in runs: from the outermost application
// context push to its pop, or for the length of one message when no context is pushed. When it
// closes with changes and is not silent it becomes one undo entry carrying its texts, and the
// redo history is cleared. Selection changes are rolled back like any other change but alone
// make no undo entry.

#include "tesk/sdk/suite_layout.h"

namespace tesk::sdk {

inline constexpr const char* kUndoSuiteName = "AI Undo Suite";
inline constexpr std::int32_t kUndoSuiteVersion = 12;

struct UndoSuite {
    // The Edit menu texts of the open transaction's undo entry.
    Err (*SetUndoText)(UnicodeStringHandle undoText, UnicodeStringHandle redoText); // 0
    ReservedEntry reserved1[1];
    // Undoes the last `count` committed entries of `document`; err::empty_stack when fewer exist.
    Err (*UndoChanges)(DocumentHandle document, std::int32_t count); // 2
    Err (*RedoChanges)(DocumentHandle document, std::int32_t count); // 3
    // Restores the document as it was when the open transaction began (art made inside becomes
    // invalid, art deleted inside valid again); err::no_transaction outside one.
    Err (*RollbackTransaction)(); // 4
    // The entries that can be undone and redone, counting the open transaction when it has
    // changes and is not silent (it will be committed and clear the redo history).
    Err (*CountTransactions)(std::int32_t* undoable, std::int32_t* redoable); // 5
    ReservedEntry reserved6_8[3];
    // A silent transaction leaves no undo entry.
    Err (*SetSilent)(bool silent); // 9
    ReservedEntry reserved10_15[6];
};
TESK_SDK_SLOT(UndoSuite, SetUndoText, 0);
TESK_SDK_SLOT(UndoSuite, UndoChanges, 2);
TESK_SDK_SLOT(UndoSuite, RedoChanges, 3);
TESK_SDK_SLOT(UndoSuite, RollbackTransaction, 4);
TESK_SDK_SLOT(UndoSuite, CountTransactions, 5);
TESK_SDK_SLOT(UndoSuite, SetSilent, 9);
TESK_SDK_SIZE(UndoSuite, 16);

} // namespace tesk::sdk
