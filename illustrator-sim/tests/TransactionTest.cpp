// Whole-document rollback, undo and redo of named transactions, and what the Undo suite reports.

#include "SimTestSupport.h"

namespace tesk::sim::test {
namespace {

namespace po = sdk::paint_order;

// Exercises the document's transaction history at two levels: directly through Document calls, and
// through the Undo and Art suites inside a Scope, as a plug-in would use them. The fixture gives
// every test a group holding two rectangles, one selected, plus a spot colour, and leaves the undo
// history empty. Tests then open a transaction, change the document and commit or roll back, and
// compare the stacks, names, bounds and handle validity. The stack sizes asserted throughout rely
// on that empty start.
class Transactions : public SimTest {
protected:
    void SetUp() override {
        Id colorId = 0;
        sdk::CustomColorDefinition def{};
        def.kind = sdk::custom_color_kind::process;
        def.value.process = {0, 1, 0, 0};
        def.flags = sdk::custom_color_flag::spot;
        // The rollback test reads and deletes the first entry of the colour order, so the document
        // needs at least one colour.
        doc().newColor("DieCut", def, &colorId);
        box = group();
        kept = rect(0, 10, 10, 0, box);
        doomed = rect(20, 10, 30, 0, box);
        // Only kept starts out selected. This gives the rollback test a selection to restore, and
        // makes selecting doomed a real change in the selection-only case.
        doc().setSelected(kept, true);
    }
    // Goes through the application instead of an explicit transaction, which yields a history step
    // that userUndo and userRedo can move over.
    void userEditOnce() {
        app.userEdit("Rename", [&](Document& d) { d.setName(kept, "renamed"); });
    }
    Id box = 0, kept = 0, doomed = 0;
};

TEST_F(Transactions, RollbackRestoresEveryPartOfTheDocumentWithIdentitiesKept) {
    // Taken before the transaction opens, so its "transactionOpen" value is false. The later
    // comparison depends on that.
    const json before = documentToJson(doc());
    doc().beginTransaction();
    Id fresh = 0;
    // Each step from here to the rollback touches another part of the document, so a part the
    // rollback misses shows up as a difference in the JSON. The asserts make sure that a step
    // really took effect and the comparison is not passed by doing nothing.
    ASSERT_EQ(doc().newArt(sdk::art_type::path, po::inside_on_top, box, &fresh), 0);
    ASSERT_EQ(doc().dispose(doomed), 0);
    ASSERT_EQ(doc().reorder(kept, po::above, box), 0);
    doc().deselectAll();
    ASSERT_EQ(doc().setSelected(fresh, true), 0);
    sdk::PathStyle s = *doc().styleOf(kept);
    s.stroke.width = 9;
    ASSERT_EQ(doc().setStyle(kept, s), 0);
    ASSERT_EQ(doc().transform(kept, translation(7, 7), 1, 0x463), 0);
    ASSERT_EQ(doc().setName(kept, "Renamed"), 0);
    Id layer = 0;
    ASSERT_EQ(doc().insertLayer(0, po::above_all, &layer), 0);
    ASSERT_EQ(doc().setLayerTitle(doc().state().topLayers.back(), "Other"), 0);
    Id color = 0;
    // The new colour borrows the definition of the first one, so it has to be made before the next
    // line deletes that colour.
    ASSERT_EQ(doc().newColor("Extra", doc().findColor(doc().state().colorOrder[0])->definition, &color), 0);
    ASSERT_EQ(doc().deleteColor(doc().state().colorOrder[0]), 0);
    doc().newGradient("g");
    std::int32_t board = 0;
    ASSERT_EQ(doc().addArtboard({"B", {0, 100, 100, 0}}, &board), 0);
    ASSERT_EQ(doc().setActiveArtboard(1), 0);
    Id maskArt = 0;
    ASSERT_EQ(doc().createMask(kept, false, &maskArt), 0);

    // Rolling back undoes the changes but leaves the transaction open. That is why the flag is
    // checked and then set to false before comparing, and why a commit is still possible below.
    ASSERT_TRUE(doc().rollbackTransaction());
    json after = documentToJson(doc());
    EXPECT_TRUE(after["transactionOpen"]);
    after["transactionOpen"] = false;
    EXPECT_EQ(after, before);
    EXPECT_FALSE(doc().isValidArt(fresh, true)) << "art made inside is gone";
    EXPECT_TRUE(doc().isValidArt(doomed, false)) << "art deleted inside is back under its handle";
    EXPECT_FALSE(doc().transactionHasChanges());
    // With its changes rolled back, the open transaction has nothing left to record: the commit
    // reports false and adds no undo entry.
    EXPECT_EQ(doc().commitTransaction().committed, false);
    EXPECT_TRUE(doc().undoStack().empty());
}

TEST_F(Transactions, CommittedChangesBecomeOneNamedEntryAndClearRedo) {
    doc().beginTransaction();
    doc().setTransactionTexts("撤消 TESK: Align", "重做 TESK: Align");
    ASSERT_EQ(doc().transform(kept, translation(5, 0), 1, 1), 0);
    ASSERT_EQ(doc().dispose(doomed), 0);
    CommitResult r = doc().commitTransaction();
    EXPECT_TRUE(r.committed);
    ASSERT_EQ(doc().undoStack().size(), 1u);
    EXPECT_EQ(doc().undoStack()[0].undoText, "撤消 TESK: Align");

    // One undo must reverse both edits, because they share an entry: the left edge returns from 5
    // to 0 and doomed is valid again. Redo then applies both once more.
    ASSERT_EQ(doc().undo(1), 0);
    EXPECT_DOUBLE_EQ(doc().bounds(kept)->left, 0);
    EXPECT_TRUE(doc().isValidArt(doomed, false));
    ASSERT_EQ(doc().redo(1), 0);
    EXPECT_DOUBLE_EQ(doc().bounds(kept)->left, 5);
    EXPECT_FALSE(doc().isValidArt(doomed, false));
    // Leaves one redo entry on purpose, so that the next commit has something to clear.
    ASSERT_EQ(doc().undo(1), 0);
    ASSERT_EQ(doc().redoStack().size(), 1u);

    doc().beginTransaction();
    ASSERT_EQ(doc().setName(kept, "x"), 0);
    doc().commitTransaction();
    EXPECT_TRUE(doc().redoStack().empty()) << "a new entry ends the redo history";
    EXPECT_EQ(doc().redo(1), sdk::err::empty_stack);
}

TEST_F(Transactions, UndoAndRedoFailOnEmptyStacks) {
    EXPECT_EQ(doc().undo(1), sdk::err::empty_stack);
    EXPECT_EQ(doc().redo(1), sdk::err::empty_stack);
    doc().beginTransaction();
    doc().setName(kept, "x");
    doc().commitTransaction();
    // Only one entry exists, so a request for two is refused as a whole and the stack keeps its
    // single entry.
    EXPECT_EQ(doc().undo(2), sdk::err::empty_stack) << "no partial undo";
    EXPECT_EQ(doc().undoStack().size(), 1u);
}

TEST_F(Transactions, HistoryKeepsOnlyTheNewestEntriesOnceFull) {
    const std::size_t cap = Document::kMaxUndoLevels, extra = 3;
    // Each round sets a different name, so every commit has a change to record. With three rounds
    // beyond the cap, steps 0, 1 and 2 are pushed out and the front entry is number 3.
    for (std::size_t i = 0; i < cap + extra; ++i) {
        doc().beginTransaction();
        ASSERT_EQ(doc().setName(kept, "step " + std::to_string(i)), 0);
        doc().setTransactionTexts("撤消 " + std::to_string(i), "重做 " + std::to_string(i));
        ASSERT_TRUE(doc().commitTransaction().committed);
    }
    ASSERT_EQ(doc().undoStack().size(), cap);
    EXPECT_EQ(doc().undoStack().front().undoText, "撤消 " + std::to_string(extra)) << "the oldest went first";
    EXPECT_EQ(doc().undo(static_cast<std::int32_t>(cap) + 1), sdk::err::empty_stack);
    // Undoing every kept entry reverses step 3 last, which leaves the name at "step 2". The same
    // count of entries then waits on the redo stack.
    ASSERT_EQ(doc().undo(static_cast<std::int32_t>(cap)), 0);
    // Back to the state before the oldest entry still kept, not to the very beginning.
    EXPECT_EQ(doc().findArt(kept)->name, "step " + std::to_string(extra - 1));
    EXPECT_EQ(doc().undo(1), sdk::err::empty_stack);
    EXPECT_EQ(doc().redoStack().size(), cap);
}

// The same id is checked after each move through history: callers holding a handle see it become
// invalid on undo and valid again on redo.
TEST_F(Transactions, ArtMadeByAnUndoneTransactionIsInvalid) {
    doc().beginTransaction();
    Id fresh = 0;
    ASSERT_EQ(doc().newArt(sdk::art_type::path, po::inside_on_top, box, &fresh), 0);
    doc().commitTransaction();
    ASSERT_EQ(doc().undo(1), 0);
    EXPECT_FALSE(doc().isValidArt(fresh, true));
    ASSERT_EQ(doc().redo(1), 0);
    EXPECT_TRUE(doc().isValidArt(fresh, true)) << "redo brings back the same identity";
}

// A commit can report a changed selection even though it makes no undo entry, so the two results
// are checked separately.
TEST_F(Transactions, EmptySilentAndSelectionOnlyTransactionsLeaveNoEntry) {
    struct Case {
        const char* name;
        std::function<void(Document&)> body;
        bool silent;
        bool selectionChanged;
    };
    const Id keptId = kept, doomedId = doomed;
    const Case cases[] = {
        {"nothing happens", [](Document&) {}, false, false},
        {"only the selection changes", [&](Document& d) { d.setSelected(doomedId, true); }, false, true},
        {"silent change", [&](Document& d) { d.setName(keptId, "quiet"); }, true, false},
    };
    // The cases run in order on one document, so the empty stack checked at the end of each round
    // also covers the rounds before it.
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        doc().beginTransaction();
        doc().setTransactionSilent(tc.silent);
        tc.body(doc());
        CommitResult r = doc().commitTransaction();
        EXPECT_FALSE(r.committed);
        EXPECT_EQ(r.selectionChanged, tc.selectionChanged);
        EXPECT_TRUE(doc().undoStack().empty());
    }
}

TEST_F(Transactions, ASilentChangeJoinsThePreviousEntryAndEndsRedo) {
    // The asserts sit in a lambda, so a failure there ends only the lambda and the test itself
    // carries on.
    auto edit = [&](const std::string& name, bool silent) {
        doc().beginTransaction();
        doc().setTransactionSilent(silent);
        ASSERT_EQ(doc().setName(kept, name), 0);
        doc().commitTransaction();
    };
    edit("first", false);
    edit("second", false);
    // Now the name is "first", with one entry to undo and "second" waiting to be redone. The
    // silent edit that follows drops the waiting entry and keeps the undo count at one.
    ASSERT_EQ(doc().undo(1), 0);
    ASSERT_EQ(doc().redoStack().size(), 1u);
    edit("quiet", true);
    EXPECT_TRUE(doc().redoStack().empty()) << "redo would have thrown the silent change away";
    EXPECT_EQ(doc().redo(1), sdk::err::empty_stack);
    EXPECT_EQ(doc().findArt(kept)->name, "quiet");
    ASSERT_EQ(doc().undoStack().size(), 1u);
    // The joined entry spans from the unnamed start to "quiet", so undo skips "first" and gives an
    // empty name, and redo goes straight to "quiet".
    ASSERT_EQ(doc().undo(1), 0);
    EXPECT_EQ(doc().findArt(kept)->name, "") << "undone together with the entry it joined";
    ASSERT_EQ(doc().redo(1), 0);
    EXPECT_EQ(doc().findArt(kept)->name, "quiet") << "and redone with it";
}

TEST_F(Transactions, UndoSuiteCountsTheOpenTransactionAsItWillBeCommitted) {
    auto* undo = acquire<sdk::UndoSuite>(sdk::kUndoSuiteName, sdk::kUndoSuiteVersion);
    auto* art = acquire<sdk::ArtSuite>(sdk::kArtSuiteName, sdk::kArtSuiteVersion);
    ASSERT_TRUE(undo && art);
    userEditOnce();
    // Sets up a history of no undo entries and one redo entry, the starting point for the counts
    // below.
    ASSERT_EQ(app.userUndo(), 0);
    // Starting at -1 shows whether the suite wrote the counts, since a real count is never
    // negative.
    std::int32_t u = -1, r = -1;
    {
        Scope s(app);
        ASSERT_EQ(undo->CountTransactions(&u, &r), 0);
        EXPECT_EQ(u, 0);
        EXPECT_EQ(r, 1);
        ASSERT_EQ(art->DisposeArt(handle<sdk::ArtHandle>(doomed)), 0);
        ASSERT_EQ(undo->CountTransactions(&u, &r), 0);
        EXPECT_EQ(u, 1) << "the pending change counts";
        EXPECT_EQ(r, 0) << "and will end the redo history";
        // Silence changes the predicted count from 1 back to 0, because a silent commit adds no
        // entry. It is switched off again before the rollback.
        ASSERT_EQ(undo->SetSilent(true), 0);
        ASSERT_EQ(undo->CountTransactions(&u, &r), 0);
        EXPECT_EQ(u, 0);
        ASSERT_EQ(undo->SetSilent(false), 0);
        // The counts return to 0 and 1: with the pending change gone, the scope no longer
        // threatens the redo entry.
        ASSERT_EQ(undo->RollbackTransaction(), 0);
        ASSERT_EQ(undo->CountTransactions(&u, &r), 0);
        EXPECT_EQ(u, 0);
        EXPECT_EQ(r, 1);
    }
    EXPECT_TRUE(doc().isValidArt(doomed, false));
    // The rolled-back transaction committed nothing: the step undone before it can be redone.
    ASSERT_EQ(doc().redoStack().size(), 1u);
    ASSERT_EQ(app.userRedo(), 0);
    EXPECT_EQ(doc().findArt(kept)->name, "renamed");
    EXPECT_EQ(undo->RollbackTransaction(), sdk::err::no_transaction) << "outside any scope";
    release(sdk::kUndoSuiteName, sdk::kUndoSuiteVersion);
    release(sdk::kArtSuiteName, sdk::kArtSuiteVersion);
}

TEST_F(Transactions, UndoEntriesCarryTheTextsSetInsideTheScope) {
    auto* undo = acquire<sdk::UndoSuite>(sdk::kUndoSuiteName, sdk::kUndoSuiteVersion);
    auto* str =
        acquire<sdk::UnicodeStringSuite>(sdk::kUnicodeStringSuiteName, sdk::kUnicodeStringSuiteVersion);
    auto* art = acquire<sdk::ArtSuite>(sdk::kArtSuiteName, sdk::kArtSuiteVersion);
    ASSERT_TRUE(undo && str && art);
    // The caller owns the returned handle and must dispose of it. The check is an EXPECT because a
    // fatal assertion cannot be used in a lambda that returns a value.
    auto make = [&](const std::string& t) {
        sdk::UnicodeStringHandle h = nullptr;
        EXPECT_EQ(str->FromUtf8(t.data(), t.size(), &h), 0);
        return h;
    };
    {
        Scope s(app);
        sdk::UnicodeStringHandle u = make("撤消 TESK: Align"), r = make("重做 TESK: Align");
        ASSERT_EQ(undo->SetUndoText(u, r), 0);
        // Disposed of before the scope ends and the entry is made, so the texts found later show
        // that the host does not depend on these handles.
        str->Dispose(u);
        str->Dispose(r);
        ASSERT_EQ(art->DisposeArt(handle<sdk::ArtHandle>(doomed)), 0);
    }
    // Checked after the closing brace because the entry appears only when the Scope ends and
    // commits.
    ASSERT_EQ(doc().undoStack().size(), 1u);
    EXPECT_EQ(doc().undoStack()[0].undoText, "撤消 TESK: Align");
    EXPECT_EQ(doc().undoStack()[0].redoText, "重做 TESK: Align");
    sdk::DocumentHandle d = handle<sdk::DocumentHandle>(doc().id());
    {
        Scope s(app);
        // The single entry moves to the redo stack and back. Each second call therefore finds its
        // stack empty, which shows that the open context adds no step of its own.
        EXPECT_EQ(undo->UndoChanges(d, 1), 0) << "undo works inside an open context";
        EXPECT_EQ(undo->UndoChanges(d, 1), sdk::err::empty_stack);
        EXPECT_EQ(undo->RedoChanges(d, 1), 0);
        EXPECT_EQ(undo->RedoChanges(d, 1), sdk::err::empty_stack);
    }
    // Catches a string handle left alive by the test or by the host after the scopes have closed.
    EXPECT_EQ(app.counters().liveStrings, 0);
}

} // namespace
} // namespace tesk::sim::test
