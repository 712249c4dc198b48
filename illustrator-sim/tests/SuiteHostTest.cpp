// The suite mechanism: acquisition accounting, withheld suites and versions, null and failing
// entries, reserved slots, the main-thread rule, refused stray changes, strings and lists.

#include <cmath>
#include <thread>
#include <tuple>

#include "SimTestSupport.h"

namespace tesk::sim::test {
namespace {

using Suites = SimTest;

TEST_F(Suites, AcquisitionsAndReleasesAreCountedPerNameAndVersion) {
    const void* s = nullptr;
    // The call also leaves the output pointer null, which the next line checks.
    EXPECT_EQ(app.basicSuite()->AcquireSuite("AI No Such Suite", 1, &s), sdk::err::suite_not_found);
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(app.basicSuite()->AcquireSuite(sdk::kArtSuiteName, 20, &s), sdk::err::suite_not_found)
        << "only the versions offered";
    ASSERT_TRUE(acquire<sdk::ArtSuite>(sdk::kArtSuiteName, 21));
    ASSERT_TRUE(acquire<sdk::ArtSuite>(sdk::kArtSuiteName, 21));
    // Acquiring the same name and version again adds to the count, so each acquisition needs its
    // own release.
    EXPECT_EQ(app.accounting().outstanding(sdk::kArtSuiteName, 21), 2);
    release(sdk::kArtSuiteName, 21);
    release(sdk::kArtSuiteName, 21);
    EXPECT_EQ(app.accounting().outstanding(), 0);
    // The count is already back at zero. A surplus release is refused instead of driving it
    // negative, and it is also logged and recorded as a failed event.
    EXPECT_EQ(app.basicSuite()->ReleaseSuite(sdk::kArtSuiteName, 21), sdk::err::bad_parameter);
    EXPECT_NE(lastLog().find("not acquired"), std::string::npos);
    // Two acquisitions and two releases come to four at least; the refused release must be the
    // newest event.
    ASSERT_GE(app.accounting().events.size(), 4u);
    EXPECT_FALSE(app.accounting().events.back().ok);
}

TEST_F(Suites, WithheldSuitesAndOlderOnlyVersions) {
    // Only version 8 remains on offer, so a caller that tries 10, 9 and 8 in turn succeeds at the
    // third attempt.
    app.faults().offerOnlyVersions(sdk::kContextSuiteName, {8});
    const void* s = nullptr;
    EXPECT_EQ(app.basicSuite()->AcquireSuite(sdk::kContextSuiteName, 10, &s), sdk::err::suite_not_found);
    EXPECT_EQ(app.basicSuite()->AcquireSuite(sdk::kContextSuiteName, 9, &s), sdk::err::suite_not_found);
    EXPECT_EQ(app.basicSuite()->AcquireSuite(sdk::kContextSuiteName, 8, &s), 0);
    release(sdk::kContextSuiteName, 8);
    // Withholding works on the name, with no version given.
    app.faults().withholdSuite(sdk::kUndoSuiteName);
    EXPECT_EQ(app.basicSuite()->AcquireSuite(sdk::kUndoSuiteName, 12, &s), sdk::err::suite_not_found);
}

TEST_F(Suites, NullEntriesAreNullOnlyWhereAsked) {
    // Entries are numbered by their place in the table. IsArtLayerGroup is entry 19, the last one
    // before the reserved block that starts at 20.
    app.faults().nullEntry(sdk::kArtSuiteName, 19);
    auto* art = acquire<sdk::ArtSuite>(sdk::kArtSuiteName, 21);
    ASSERT_TRUE(art);
    EXPECT_EQ(art->IsArtLayerGroup, nullptr);
    // The neighbouring entries must stay filled, so the fault is confined to the one slot.
    EXPECT_NE(art->GetArtType, nullptr);
    EXPECT_NE(art->reserved20_63[0], nullptr) << "reserved slots hold a failing stub";
    release(sdk::kArtSuiteName, 21);
}

TEST_F(Suites, ReservedSlotsFailLoudlyNamingTheSlot) {
    auto* doc = acquire<sdk::DocumentSuite>(sdk::kDocumentSuiteName, 21);
    ASSERT_TRUE(doc);
    // This array starts at slot 0, so index and slot number agree, and the log names entry 2.
    EXPECT_EQ(doc->reserved0_4[2](), sdk::err::unimplemented);
    EXPECT_EQ(app.counters().reservedCalls, 1);
    EXPECT_NE(lastLog().find("reserved entry 2 of AI Document Suite"), std::string::npos) << lastLog();
    auto* view = acquire<sdk::DocumentViewSuite>(sdk::kDocumentViewSuiteName, 16);
    ASSERT_TRUE(view) << "suites for later work are offered";
    // Here the block starts at 32, so index 8 is slot 40.
    EXPECT_EQ(view->reserved32_63[8](), sdk::err::unimplemented);
    release(sdk::kDocumentSuiteName, 21);
    release(sdk::kDocumentViewSuiteName, 16);
    // The basic suite's spare slots too: a null there would crash instead of failing.
    const sdk::BasicSuite* basic = app.basicSuite();
    // The spare block starts at slot 2, hence the subtraction. The log must name the slot and not
    // the array index.
    for (int slot = 2; slot <= 7; ++slot) {
        const sdk::ReservedEntry entry = basic->reserved2_7[slot - 2];
        ASSERT_NE(entry, nullptr) << "basic slot " << slot;
        EXPECT_EQ(entry(), sdk::err::unimplemented);
        EXPECT_NE(lastLog().find("reserved entry " + std::to_string(slot) + " of the basic suite"),
                  std::string::npos)
            << lastLog();
    }
    // One call through the document suite, one through the view suite and six through the basic
    // suite.
    EXPECT_EQ(app.counters().reservedCalls, 8);
}

TEST_F(Suites, RealMathOffersOnlyTheMatrixStepsInUseAndEachStepAppliesAfterTheLast) {
    auto* math = acquire<sdk::RealMathSuite>(sdk::kRealMathSuiteName, 5);
    ASSERT_TRUE(math);
    // The pure set-forms, matrix-by-matrix concatenation, inversion and point mapping are not
    // part of what the plug-in may rely on: they fail rather than quietly answer.
    for (auto* slot :
         {&math->reserved1_3[0], &math->reserved1_3[2], &math->reserved7_23[0], &math->reserved7_23[2]})
        EXPECT_EQ((*slot)(), sdk::err::unimplemented);

    // For T and S the two numbers are the x and y amounts. R takes only the first, an angle in
    // radians, and ignores the second.
    enum Step { T, S, R };
    struct Case {
        const char* what;
        std::vector<std::tuple<Step, double, double>> steps;
        sdk::RealPoint in, out;
    };
    // The arc cosine of 0 is a quarter turn.
    const double halfPi = std::acos(0.0);
    // In the first case (11, 21) moves to (1, 1), scales to (2, 3) and moves back to (12, 23). In
    // the last, (5, 6) moves to (0, 1), turns clockwise to (1, 0) and ends at (6, 5). Applying the
    // steps in the opposite order would give other results, so the table fixes the order as well
    // as the values.
    const std::vector<Case> cases = {
        {"scale about a centre", {{T, -10, -20}, {S, 2, 3}, {T, 10, 20}}, {11, 21}, {12, 23}},
        {"translate then scale scales the offset too", {{T, 1, 0}, {S, 2, 2}}, {0, 0}, {2, 0}},
        {"scale then translate does not", {{S, 2, 2}, {T, 1, 0}}, {0, 0}, {1, 0}},
        {"positive angles turn counter-clockwise", {{R, halfPi, 0}}, {1, 0}, {0, 1}},
        {"negative angles clockwise", {{R, -halfPi, 0}}, {1, 0}, {0, -1}},
        {"rotate about a centre", {{T, -5, -5}, {R, -halfPi, 0}, {T, 5, 5}}, {5, 6}, {6, 5}},
    };
    for (const Case& c : cases) {
        // Filled with nines so that a field MatrixSetIdentity failed to write would spoil the
        // result.
        sdk::RealMatrix m{9, 9, 9, 9, 9, 9};
        ASSERT_EQ(math->MatrixSetIdentity(&m), 0);
        for (const auto& [step, x, y] : c.steps) {
            const sdk::Err e = step == T   ? math->MatrixConcatTranslate(&m, x, y)
                               : step == S ? math->MatrixConcatScale(&m, x, y)
                                           : math->MatrixConcatRotate(&m, x);
            ASSERT_EQ(e, 0) << c.what;
        }
        const sdk::RealPoint got = apply(m, c.in);
        // The cosine of a rounded quarter turn is not exactly 0, so the points are compared with a
        // tolerance.
        EXPECT_NEAR(got.h, c.out.h, 1e-9) << c.what;
        EXPECT_NEAR(got.v, c.out.v, 1e-9) << c.what;
    }
    // A null matrix is refused with an error instead of being written through.
    EXPECT_EQ(math->MatrixConcatScale(nullptr, 1, 1), sdk::err::bad_parameter);
    release(sdk::kRealMathSuiteName, 5);
}

TEST_F(Suites, OnlyStoredAttributesCanBeWritten) {
    const Id a = rect(0, 1, 1, 0);
    auto* art = acquire<sdk::ArtSuite>(sdk::kArtSuiteName, 21);
    ASSERT_TRUE(art);
    // Writes through the suite need an open transaction scope; without it every case would be
    // refused for that reason instead of the one under test.
    Scope s(app);
    struct Case {
        std::int32_t which;
        sdk::Err expected;
        std::int32_t readBack; // of the bits written, which read back as set
    };
    // The last row mixes a writable bit with one that is not. The whole write is refused, so the
    // writable bit must not be set either.
    const Case cases[] = {
        {sdk::art_attr::selected, 0, sdk::art_attr::selected},
        {sdk::art_attr::locked | sdk::art_attr::hidden, 0, sdk::art_attr::locked | sdk::art_attr::hidden},
        {sdk::art_attr::clip_mask, 0, sdk::art_attr::clip_mask},
        {sdk::art_attr::fully_selected, sdk::err::bad_parameter, 0},
        {sdk::art_attr::selected_top_level, sdk::err::bad_parameter, 0},
        {sdk::art_attr::selected | sdk::art_attr::selected_leaves, sdk::err::bad_parameter, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.which);
        // Clears what the previous case left, in two steps: the selection here and the other three
        // stored bits below.
        doc().deselectAll();
        ASSERT_EQ(doc().setAttributes(
                      a, sdk::art_attr::locked | sdk::art_attr::hidden | sdk::art_attr::clip_mask, 0),
                  0);
        // The first value names the bits to change and the second gives their new state, so
        // passing the same value twice sets them all.
        EXPECT_EQ(art->SetArtUserAttr(handle<sdk::ArtHandle>(a), c.which, c.which), c.expected);
        const std::int32_t stored = sdk::art_attr::selected | sdk::art_attr::locked | sdk::art_attr::hidden |
                                    sdk::art_attr::clip_mask;
        // Starts at a value no case expects, so a read that left it untouched would be noticed.
        std::int32_t got = -1;
        ASSERT_EQ(art->GetArtUserAttr(handle<sdk::ArtHandle>(a), stored, &got), 0);
        EXPECT_EQ(got, c.readBack) << "a refused write changes nothing";
    }
    release(sdk::kArtSuiteName, 21);
}

TEST_F(Suites, InjectedFailuresHonourArtSkipAndCount) {
    const Id a = rect(0, 1, 1, 0), b = rect(2, 1, 3, 0);
    // Entry 13 is GetArtBounds. The fault lets one matching call pass, fails the next two and
    // applies to b alone, so four calls on b give success, failure, failure, success.
    app.faults().failEntry(sdk::kArtSuiteName, 13, {sdk::err::injected, 1, 2, b});
    auto* art = acquire<sdk::ArtSuite>(sdk::kArtSuiteName, 21);
    sdk::RealRect r{};
    EXPECT_EQ(art->GetArtBounds(handle<sdk::ArtHandle>(a), &r), 0) << "other art is not affected";
    EXPECT_EQ(art->GetArtBounds(handle<sdk::ArtHandle>(b), &r), 0) << "first call skipped";
    EXPECT_EQ(art->GetArtBounds(handle<sdk::ArtHandle>(b), &r), sdk::err::injected);
    EXPECT_EQ(art->GetArtBounds(handle<sdk::ArtHandle>(b), &r), sdk::err::injected);
    EXPECT_EQ(art->GetArtBounds(handle<sdk::ArtHandle>(b), &r), 0) << "only twice";
    // One call on a and four on b; the two that failed by injection count as well.
    EXPECT_EQ(app.entryCalls(sdk::kArtSuiteName, 13), 5);
    release(sdk::kArtSuiteName, 21);
}

TEST_F(Suites, EveryCallOffTheMainThreadIsRefused) {
    auto* art = acquire<sdk::ArtSuite>(sdk::kArtSuiteName, 21);
    const Id a = rect(0, 1, 1, 0);
    // All start at 0, which means success, so a call that was not refused would show in the checks
    // below.
    sdk::Err fromThread = 0, acquireFromThread = 0, reservedFromThread = 0, basicReservedFromThread = 0;
    std::thread t([&] {
        std::int16_t type = 0;
        fromThread = art->GetArtType(handle<sdk::ArtHandle>(a), &type);
        const void* s = nullptr;
        acquireFromThread = app.basicSuite()->AcquireSuite(sdk::kArtSuiteName, 21, &s);
        reservedFromThread = art->reserved20_63[0]();
        basicReservedFromThread = app.basicSuite()->reserved2_7[0]();
    });
    // The results are read only after the join, when the thread has finished writing them.
    t.join();
    EXPECT_EQ(fromThread, sdk::err::wrong_thread);
    EXPECT_EQ(acquireFromThread, sdk::err::wrong_thread);
    EXPECT_EQ(reservedFromThread, sdk::err::wrong_thread) << "reserved slots keep the thread rule too";
    EXPECT_EQ(basicReservedFromThread, sdk::err::wrong_thread);
    // One ordinary entry, one acquisition and two reserved slots.
    EXPECT_EQ(app.counters().offThreadCalls, 4);
    // The thread check wins: a reserved call from another thread counts as off-thread and not as a
    // reserved call.
    EXPECT_EQ(app.counters().reservedCalls, 0);
    release(sdk::kArtSuiteName, 21);
}

TEST_F(Suites, ChangesOutsideAnyCallOrContextAreRefused) {
    auto* art = acquire<sdk::ArtSuite>(sdk::kArtSuiteName, 21);
    // The helper builds the art directly in the document and not through a suite, so it works
    // without a scope.
    const Id a = rect(0, 1, 1, 0);
    EXPECT_EQ(art->DisposeArt(handle<sdk::ArtHandle>(a)), sdk::err::no_transaction);
    EXPECT_EQ(app.counters().refusedOutsideTransaction, 1);
    // The refusal happens before anything changes, so the art is still there.
    EXPECT_TRUE(doc().isValidArt(a, false));
    std::int16_t type = 0;
    EXPECT_EQ(art->GetArtType(handle<sdk::ArtHandle>(a), &type), 0) << "reading is fine";
    {
        Scope s(app);
        EXPECT_EQ(art->DisposeArt(handle<sdk::ArtHandle>(a)), 0);
    }
    // Exactly one undo step, from the scope that has just closed. Neither the direct set-up nor
    // the refused call left one.
    EXPECT_EQ(doc().undoStack().size(), 1u);
    release(sdk::kArtSuiteName, 21);
}

TEST_F(Suites, StaleAndForeignHandlesNeverReachOtherArt) {
    auto* art = acquire<sdk::ArtSuite>(sdk::kArtSuiteName, 21);
    const Id a = rect(0, 1, 1, 0);
    // Kept as a reference because doc() follows the current document, which the next line changes.
    Document& first = doc();
    app.newDocument("second.ai");
    std::int16_t type = 0;
    EXPECT_EQ(art->GetArtType(handle<sdk::ArtHandle>(a), &type), sdk::err::bad_art)
        << "art of another document";
    EXPECT_FALSE(art->ValidArt(handle<sdk::ArtHandle>(a), true));
    // The handle itself was never spoiled; it becomes usable again as soon as its own document is
    // current.
    app.switchToDocument(first);
    EXPECT_TRUE(art->ValidArt(handle<sdk::ArtHandle>(a), true));
    // An id that was never handed out gets the same error as art of another document.
    EXPECT_EQ(art->GetArtType(handle<sdk::ArtHandle>(12345), &type), sdk::err::bad_art);
    release(sdk::kArtSuiteName, 21);
}

TEST_F(Suites, UnicodeStringsRoundTripAndRefuseBrokenUtf8) {
    auto* str = acquire<sdk::UnicodeStringSuite>(sdk::kUnicodeStringSuiteName, 9);
    sdk::UnicodeStringHandle h = nullptr;
    const std::string text = "图层 1 🎨";
    ASSERT_EQ(str->FromUtf8(text.data(), text.size(), &h), 0);
    std::size_t need = 0;
    // With no buffer and size 0 the call only reports how many bytes are needed, 13 for this text.
    // The second call then fills a string of that size.
    ASSERT_EQ(str->ToUtf8(h, nullptr, 0, &need), 0);
    std::string back(need, '\0');
    ASSERT_EQ(str->ToUtf8(h, back.data(), back.size(), &need), 0);
    EXPECT_EQ(back, text);
    std::size_t units = 0;
    ASSERT_EQ(str->GetLength(h, &units), 0);
    // Two Chinese characters, a space, a digit and a space make five units, and the emoji adds
    // two.
    EXPECT_EQ(units, 7u) << "the emoji is a surrogate pair";
    sdk::UnicodeStringHandle bad = nullptr;
    // 0xC3 announces a two-byte character, but 0x28 is not a continuation byte.
    EXPECT_EQ(str->FromUtf8("\xC3\x28", 2, &bad), sdk::err::bad_parameter);
    // These bytes would encode U+D800, which UTF-8 does not allow.
    EXPECT_EQ(str->FromUtf8("\xED\xA0\x80", 3, &bad), sdk::err::bad_parameter) << "a lone surrogate";
    // Only the first string is alive; the two refused conversions left nothing behind to dispose.
    EXPECT_EQ(app.counters().liveStrings, 1);
    ASSERT_EQ(str->Dispose(h), 0);
    EXPECT_EQ(str->Dispose(h), sdk::err::bad_parameter) << "disposed twice";
    EXPECT_EQ(app.counters().liveStrings, 0);
    release(sdk::kUnicodeStringSuiteName, 9);
}

TEST_F(Suites, ListsFromMatchingArtAreCountedUntilDisposed) {
    rect(0, 1, 1, 0);
    rect(2, 1, 3, 0);
    auto* m = acquire<sdk::MatchingArtSuite>(sdk::kMatchingArtSuiteName, 7);
    auto* mem = acquire<sdk::MdMemorySuite>(sdk::kMdMemorySuiteName, 3);
    // Asks for paths, with zero for both attribute fields so that attributes do not narrow the
    // search.
    sdk::MatchingArtSpec spec{sdk::art_type::path, 0, 0};
    sdk::ArtHandle** list = nullptr;
    std::int32_t n = 0;
    ASSERT_EQ(m->GetMatchingArt(&spec, 1, &list, &n), 0);
    EXPECT_EQ(n, 2);
    // The returned list is a memory handle owned by the caller, who gives it back through the
    // memory suite.
    EXPECT_EQ(app.counters().liveMemoryHandles, 1);
    ASSERT_EQ(mem->DisposeHandle(list), 0);
    EXPECT_EQ(app.counters().liveMemoryHandles, 0);
    // A second disposal is refused, so the live count cannot fall below zero.
    EXPECT_EQ(mem->DisposeHandle(list), sdk::err::bad_parameter);
    release(sdk::kMatchingArtSuiteName, 7);
    release(sdk::kMdMemorySuiteName, 3);
}

TEST_F(Suites, NoDocumentMeansNoCurrentDocumentAndNoRedraw) {
    app.closeDocument(doc());
    auto* d = acquire<sdk::DocumentSuite>(sdk::kDocumentSuiteName, 21);
    // Starts out non-null on purpose, so the null found afterwards shows that the failing call
    // cleared it.
    sdk::DocumentHandle h = handle<sdk::DocumentHandle>(1);
    EXPECT_NE(d->GetDocument(&h), 0);
    EXPECT_EQ(h, nullptr);
    EXPECT_NE(d->RedrawDocument(), 0);
    release(sdk::kDocumentSuiteName, 21);
}

TEST_F(Suites, RedrawsAreCounted) {
    auto* d = acquire<sdk::DocumentSuite>(sdk::kDocumentSuiteName, 21);
    // Opening the test document in the fixture does not count as a redraw.
    EXPECT_EQ(app.redrawCount(), 0);
    d->RedrawDocument();
    d->RedrawDocument();
    EXPECT_EQ(app.redrawCount(), 2);
    release(sdk::kDocumentSuiteName, 21);
}

TEST_F(Suites, ArtboardsRefuseDegenerateRectanglesAndTheLastDeletion) {
    auto* ab = acquire<sdk::ArtboardSuite>(sdk::kArtboardSuiteName, 6);
    sdk::ArtboardListHandle list = nullptr;
    sdk::ArtboardPropertiesHandle props = nullptr;
    ASSERT_EQ(ab->GetArtboardList(&list), 0);
    ASSERT_EQ(ab->NewProperties(&props), 0);
    // Update, AddNew and Delete act on the document and so need the scope, as in a plug-in call.
    Scope s(app);
    // Fills the property object from the first artboard. SetPosition then edits only this object;
    // the document sees the new rectangle when Update is called.
    ASSERT_EQ(ab->GetArtboardProperties(list, 0, props), 0);
    const sdk::RealRect inverted{100, 0, 0, 100}; // normalised to a 100 x 100 board
    ASSERT_EQ(ab->SetPosition(props, &inverted), 0);
    EXPECT_EQ(ab->Update(list, 0, props), 0);
    // Left and right are both 10, so the width is 0. SetPosition still accepts it, and the refusal
    // comes from Update, and from AddNew given the same properties.
    const sdk::RealRect collapsed{10, 0, 10, -50};
    ASSERT_EQ(ab->SetPosition(props, &collapsed), 0);
    EXPECT_EQ(ab->Update(list, 0, props), sdk::err::bad_parameter);
    std::int32_t index = -1;
    EXPECT_EQ(ab->AddNew(list, props, &index), sdk::err::bad_parameter);
    // Both earlier attempts to misuse the collapsed rectangle failed, so there is still just one
    // artboard, and the last one cannot be deleted.
    EXPECT_EQ(ab->Delete(list, 0), sdk::err::cant_happen);
    ab->DisposeProperties(props);
    ab->ReleaseArtboardList(list);
    // Lists and property objects are counted apart, and each needs its own release call.
    EXPECT_EQ(app.counters().liveArtboardLists, 0);
    EXPECT_EQ(app.counters().liveArtboardProperties, 0);
    release(sdk::kArtboardSuiteName, 6);
}

TEST_F(Suites, MeasuresBoundsWithOptionsLengthAndSignedArea) {
    // Three children chosen to differ in one respect each: the clipping path, a stroked path
    // reaching beyond it, and a hidden path further out still.
    const Id clip = add(json::parse(R"({"type": "group", "clipped": true, "children": [
        {"type": "path", "rect": [0, 50, 50, 0], "clipMask": true},
        {"type": "path", "rect": [-10, 80, 80, -10], "stroke": {"gray": 1}, "strokeWidth": 4},
        {"type": "path", "rect": [-90, 90, -80, 80], "hidden": true}]})"));
    // Children keep the order of the description, so index 1 is the stroked path.
    const Id stroked = doc().findArt(clip)->children[1];
    auto* art = acquire<sdk::ArtSuite>(sdk::kArtSuiteName, 21);
    auto* path = acquire<sdk::PathSuite>(sdk::kPathSuiteName, 13);
    ASSERT_TRUE(art && path);
    const auto h = [](Id id) { return reinterpret_cast<sdk::ArtHandle>(static_cast<std::uintptr_t>(id)); };
    sdk::RealRect r{};
    ASSERT_EQ(art->GetArtTransformBounds(h(clip), nullptr, 0, &r), 0);
    // The value comes from the hidden child, so hidden art and clipping are both disregarded when
    // no flag is given.
    EXPECT_EQ(r.left, -90); // raw bounds: every child
    ASSERT_EQ(art->GetArtTransformBounds(h(clip), nullptr, sdk::bounds_flag::visible, &r), 0);
    EXPECT_EQ(r.left, 0); // the clipping path only
    EXPECT_EQ(r.right, 50);
    ASSERT_EQ(art->GetArtTransformBounds(h(stroked), nullptr, sdk::bounds_flag::visible, &r), 0);
    // Half of the 4 pt stroke lies outside the path: -10 - 2 = -12 on the left and 80 + 2 = 82 at
    // the top.
    EXPECT_EQ(r.left, -12);
    EXPECT_EQ(r.top, 82);
    ASSERT_EQ(art->GetArtTransformBounds(h(stroked), nullptr,
                                         sdk::bounds_flag::visible | sdk::bounds_flag::no_stroke, &r),
              0);
    // Without the stroke the edge is the path's own.
    EXPECT_EQ(r.left, -10);
    const sdk::RealMatrix twice{2, 0, 0, 2, 0, 0};
    ASSERT_EQ(art->GetArtTransformBounds(h(stroked), &twice, 0, &r), 0);
    // The matrix doubles x, so the right edge goes from 80 to 160. With no flag set the stroke is
    // not added.
    EXPECT_EQ(r.right, 160);

    sdk::Real length = 0, area = 0;
    ASSERT_EQ(path->GetPathLength(h(stroked), &length, 0.25), 0);
    // The square runs from -10 to 80, so each side is 90 and the perimeter 4 x 90.
    EXPECT_DOUBLE_EQ(length, 360);
    ASSERT_EQ(path->GetPathArea(h(stroked), &area), 0);
    // 90 x 90. The sign depends on the direction in which the rectangle is drawn, which does not
    // matter here, so only the size is compared.
    EXPECT_DOUBLE_EQ(std::fabs(area), 8100);
    const Id ccw = add(
        json::parse(R"({"type": "path", "segments": [[0, 0], [10, 0], [10, 10], [0, 10]], "closed": true})"));
    ASSERT_EQ(path->GetPathArea(h(ccw), &area), 0);
    // Drawn counter-clockwise with y pointing up, so the signed area is positive.
    EXPECT_DOUBLE_EQ(area, 100);
    const Id circle = add(json::parse(R"({"type": "path", "ellipse": [0, 100, 100, 0]})"));
    ASSERT_EQ(path->GetPathLength(h(circle), &length, 0.01), 0);
    // The circle has a diameter of 100. Its curves are measured approximately, with the finer
    // setting 0.01, so the result is compared with a tolerance.
    EXPECT_NEAR(length, 100 * 3.14159265358979, 0.1);
    // A group has no length of its own and is refused.
    EXPECT_EQ(path->GetPathLength(h(clip), &length, 0.25), sdk::err::bad_parameter);
    release(sdk::kPathSuiteName, 13);
    release(sdk::kArtSuiteName, 21);
}

TEST_F(Suites, BlendingModesAreKeptCheckedAndDumped) {
    const Id a = add({{"type", "path"}, {"rect", {0, 10, 10, 0}}});
    auto* blend = acquire<sdk::BlendStyleSuite>(sdk::kBlendStyleSuiteName, 5);
    ASSERT_TRUE(blend);
    const auto h = reinterpret_cast<sdk::ArtHandle>(static_cast<std::uintptr_t>(a));
    // Lets the suite change art without an open scope, which would otherwise be refused.
    app.faults().strictTransactions = false;
    EXPECT_EQ(blend->SetBlendingMode(h, sdk::blend_mode::luminosity), 0);
    // Luminosity is 15, the value read back below, so 16 is the first number past it.
    EXPECT_EQ(blend->SetBlendingMode(h, 16), sdk::err::bad_parameter);
    std::int32_t mode = -1;
    ASSERT_EQ(blend->GetBlendingMode(h, &mode), 0);
    // Also shows that the refused write left the earlier mode in place.
    EXPECT_EQ(mode, 15);
    // The dump holds the mode as a plain number, in the same form that an art description accepts.
    EXPECT_EQ(app.dumpDocument()["layers"][0]["art"][0]["blendMode"], 15);
    release(sdk::kBlendStyleSuiteName, 5);
}

} // namespace
} // namespace tesk::sim::test
