#pragma once
// The real road for script-level tests: the plug-in module loaded into the simulated
// Illustrator, a script sent as runtime.eval through the pipe, the document read back from the
// simulation. One host and one plug-in per test process; every test starts on fresh documents.

#include "BridgeTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <tesk/sim/Application.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace tesk::doctest {

using sim::Id;
using Json = nlohmann::json;

// Paint of fixture paths.
struct Paint {
    Paint() {
        fillColor.kind = sdk::color_kind::process;
        fillColor.value.process = sdk::ProcessColor{0, 0, 0, 1};
    }
    bool fill = true;
    sdk::Color fillColor{}; // process black unless set
    bool stroke = false;
    sdk::Color strokeColor{};
    double strokeWidth = 1;
};

Paint processFill(double c, double m, double y, double k);
Paint noPaint();
Paint spotFill(Id color, double tint = 0);
sdk::CustomColorHandle colorHandle(Id color);

// Builds fixture art directly in the simulated document (no undo entry).
class DocBuilder {
public:
    explicit DocBuilder(sim::Document& doc) : doc_(doc) {}
    sim::Document& doc() { return doc_; }
    Id layerGroup(int layerIndex = 0) const;
    Id layerId(int layerIndex = 0) const;
    Id addLayer(const std::string& title, bool visible = true, bool editable = true);
    // A rectangle in millimetres (left, top, right, bottom; Y up) at the bottom of `parent`.
    Id rect(Id parent, double l, double t, double r, double b, const Paint& paint = {});
    Id polygon(Id parent, const std::vector<std::pair<double, double>>& mm, bool closed,
               const Paint& paint = {});
    Id group(Id parent);
    // A clip group whose first child is a rectangular clipping path.
    Id clipGroup(Id parent, double l, double t, double r, double b);
    // Art measured by a rectangle (placed image, raster, text frame) in millimetres.
    Id boxArt(Id parent, std::int16_t type, double l, double t, double r, double b);
    Id compound(Id parent);
    Id spot(const std::string& name, bool isSpot = true);
    void setName(Id art, const std::string& name);
    void setHidden(Id art, bool hidden);
    void setLocked(Id art, bool locked);

private:
    sim::Document& doc_;
};

struct EvalOptions {
    Json params = Json::object();
    std::string transactionName = "Test";
    bool readOnly = false;
    std::uint32_t timeoutMs = 10000;
};

class DocBridge {
public:
    static DocBridge& instance();
    sim::Application& app() { return *host_.app_; }
    // Closes every document and opens a fresh empty one; clears faults.
    sim::Document& freshDocument();
    void closeAllDocuments();

    // The runtime.eval reply's `result`, or a JSON-RPC error object under "rpcError".
    Json eval(const std::string& code, const EvalOptions& options = {});
    // Any request; the whole reply.
    Json request(const std::string& method, const Json& params);

private:
    DocBridge();
    bridge::test::BridgeTestHost host_;
    int nextId_ = 1;
};

// Base fixture: a fresh document per test.
class DocTest : public ::testing::Test {
protected:
    void SetUp() override;
    sim::Application& app() { return DocBridge::instance().app(); }
    sim::Document& doc() { return *app().currentDocument(); }
    DocBuilder& build() { return *builder_; }

    Json eval(const std::string& code, const EvalOptions& options = {});
    // Runs the script, expects success and returns its value.
    Json value(const std::string& code, const EvalOptions& options = {});
    // Runs the script, expects failure and returns the error text.
    std::string error(const std::string& code, const EvalOptions& options = {});
    // The user selects these objects (a user edit of its own).
    void select(const std::vector<Id>& art) { app().userSelect(art); }
    // The script's art handle of an object (selects it on the way, so the object must not be
    // the only child of its group: selecting that selects the group).
    int handleOf(Id art);
    // The document without its undo history, to compare before and after a run.
    Json contentDump();
    // Each top layer's title, visibility and editability, front to back.
    Json layerStates();
    // The bounds of an object in millimetres (left, top, right, bottom).
    std::vector<double> boundsMm(Id art) const;
    const sim::ArtNode& node(Id art) const;
    std::vector<Id> childrenOf(Id container) const { return node(container).children; }
    Id layerGroup(int index = 0) const { return builder_->layerGroup(index); }

private:
    std::unique_ptr<DocBuilder> builder_;
};

constexpr double kPt = 2.83464567;

} // namespace tesk::doctest
