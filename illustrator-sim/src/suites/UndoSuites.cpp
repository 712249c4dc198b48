// The Undo suite over the current document's transaction and history.

#include "SuiteCommon.h"

namespace tesk::sim {
namespace {
using namespace suites;

// Lets callers label, silence, roll back, undo, redo and count changes in the current document.
// Labels, silence and rollback need an open transaction, while undo and redo walk the history of a
// document named by handle. After a successful undo or redo the application is notified, so that
// its state follows the document.
int kUndo = -1;

// Resolves a handle only if it names the current document; another document's handle, or no open
// document, gives null.
Document* documentOf(sdk::DocumentHandle h) {
    Document* d = doc();
    return d && idOf(h) == d->id() ? d : nullptr;
}

Err setUndoText(sdk::UnicodeStringHandle undoText, sdk::UnicodeStringHandle redoText) {
    TESK_SIM_ENTRY(kUndo, 0);
    auto u = stringValue(undoText);
    auto r = stringValue(redoText);
    // Both texts must resolve before either is stored, so one bad handle leaves the transaction's
    // labels unchanged.
    if (!u || !r) return err::bad_parameter;
    Document* d = doc();
    if (!d || !d->inTransaction()) return err::no_transaction;
    d->setTransactionTexts(*u, *r);
    return err::none;
}

Err undoChanges(sdk::DocumentHandle document, std::int32_t count) {
    TESK_SIM_ENTRY(kUndo, 2);
    Document* d = documentOf(document);
    if (!d) return err::bad_parameter;
    bool sel = false;
    Err e = d->undo(count, &sel);
    // The sel flag filled in by undo is passed on only on success; a failed undo notifies nobody.
    if (!e) app().afterUndoRedo(sel);
    return e;
}

Err redoChanges(sdk::DocumentHandle document, std::int32_t count) {
    TESK_SIM_ENTRY(kUndo, 3);
    Document* d = documentOf(document);
    if (!d) return err::bad_parameter;
    bool sel = false;
    Err e = d->redo(count, &sel);
    if (!e) app().afterUndoRedo(sel);
    return e;
}

Err rollback() {
    TESK_SIM_ENTRY(kUndo, 4);
    Document* d = doc();
    if (!d || !d->inTransaction() || app().transactionDepth() == 0) return err::no_transaction;
    d->rollbackTransaction();
    return err::none;
}

Err countTransactions(std::int32_t* undoable, std::int32_t* redoable) {
    TESK_SIM_ENTRY(kUndo, 5);
    Document* d = doc();
    if (!d) return err::cant_happen;
    // The open transaction counts as it will be committed.
    const bool pending = d->transactionHasContentChanges() && !d->transactionSilent();
    // With 3 undo entries, 2 redo entries and a pending change this reports 4 and 0; without the
    // pending change, 3 and 2. Either pointer may be null to skip that count.
    if (undoable) *undoable = static_cast<std::int32_t>(d->undoStack().size()) + (pending ? 1 : 0);
    if (redoable) *redoable = pending ? 0 : static_cast<std::int32_t>(d->redoStack().size());
    return err::none;
}

Err setSilent(bool silent) {
    TESK_SIM_ENTRY(kUndo, 9);
    Document* d = doc();
    if (!d || !d->inTransaction()) return err::no_transaction;
    // A silent transaction no longer counts as pending in countTransactions.
    d->setTransactionSilent(silent);
    return err::none;
}

} // namespace

void registerUndoSuites(SuiteHost& host) {
    sdk::UndoSuite u{};
    u.SetUndoText = &setUndoText;
    u.UndoChanges = &undoChanges;
    u.RedoChanges = &redoChanges;
    u.RollbackTransaction = &rollback;
    u.CountTransactions = &countTransactions;
    u.SetSilent = &setSilent;
    kUndo = host.add(sdk::kUndoSuiteName, {sdk::kUndoSuiteVersion}, u);
}

} // namespace tesk::sim
