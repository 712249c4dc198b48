// A native given options of the wrong type fails the script the ordinary way: a failure reply
// naming the fault, the script's earlier changes rolled back, and the engine whole for the next
// run. A C++ exception that escaped into the engine would instead abandon the run inside it.
#include "DocBridgeHarness.h"

namespace tesk::doctest {
namespace {

struct WrongTypeCase {
    const char* name;
    const char* call;       // one native call given an option of the wrong type
    const char* errorStart; // how the failure reply's error text begins
};

void PrintTo(const WrongTypeCase& c, std::ostream* os) {
    *os << c.name;
}

class WrongTypedOptions : public DocTest, public ::testing::WithParamInterface<WrongTypeCase> {
protected:
    void SetUp() override {
        DocTest::SetUp();
        select({build().rect(layerGroup(), 0, 50, 100, 0), build().rect(layerGroup(), 50, 60, 120, 20)});
    }
};

TEST_P(WrongTypedOptions, FailsTheRunAndRollsItBack) {
    const WrongTypeCase& c = GetParam();
    const Json before = contentDump();
    const std::size_t depth = doc().undoStack().size();
    // The document is changed first, so only a rollback can leave it as it was.
    const Json r = eval(std::string("doc.deleteSelected();\n") + c.call);
    ASSERT_FALSE(r.contains("rpcError")) << r.dump();
    EXPECT_EQ(r.value("ok", true), false) << r.dump();
    EXPECT_EQ(r.value("rolledBack", false), true) << r.dump();
    EXPECT_EQ(r.value("error", std::string()).rfind(c.errorStart, 0), 0u) << r.dump();
    EXPECT_EQ(doc().undoStack().size(), depth);
    EXPECT_EQ(contentDump(), before);
    EXPECT_EQ(eval("return doc.count()").value("value", Json()), 2) << "the engine did not come out whole";
}

INSTANTIATE_TEST_SUITE_P(
    Natives, WrongTypedOptions,
    ::testing::Values(
        // Options the JSON library reads with a fixed type.
        WrongTypeCase{"overlayVisible", "ui.overlay.set('a', {visible: 'yes'});",
                      "TypeError: type must be boolean, but is string"},
        WrongTypeCase{"overlayAntiAlias", "ui.overlay.set('a', {antiAlias: 1});",
                      "TypeError: type must be boolean, but is number"},
        WrongTypeCase{"overlayExpiry", "ui.overlay.set('a', {autoExpireMs: 'soon'});",
                      "TypeError: type must be number, but is string"},
        WrongTypeCase{"controlBarPersist", "ui.controlBar.mount({id: 'x', persist: 3});",
                      "TypeError: type must be boolean, but is number"},
        WrongTypeCase{"controlBarVisible", "ui.controlBar.mount({id: 'x', visible: []});",
                      "TypeError: type must be boolean, but is array"},
        // A script exception raised while a native reads its arguments travels on unchanged.
        WrongTypeCase{"geomFitClosed",
                      "geom.fitBezier([[0, 0], [10, 0], [10, 10]], {get closed() { throw new RangeError('bad "
                      "flag'); }});",
                      "RangeError: bad flag"},
        WrongTypeCase{"geomOffsetJoin",
                      "geom.offset([[0, 0], [10, 0], [10, 10]], 2, {get joinType() { throw new "
                      "RangeError('bad join'); }});",
                      "RangeError: bad join"},
        WrongTypeCase{
            "consoleLogText",
            "console.log({toString() { throw new RangeError('no text'); }}); throw new TypeError('logged');",
            "TypeError: logged"},
        // Document natives refuse what they cannot use with their own texts.
        WrongTypeCase{"docAddPath", "doc.addPath('x', 5);", "TypeError"},
        WrongTypeCase{"docTransform", "doc.transformSelected('x');", "TypeError"},
        WrongTypeCase{"docDuplicate", "doc.duplicateItems('x', 5);",
                      "Error: duplicateItems: 未找到有效的源对象句柄"},
        WrongTypeCase{"docGradient", "doc.setItemGradient(5, {stops: 'x'});",
                      "Error: setItemGradient: 未找到有效的目标句柄"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace tesk::doctest
