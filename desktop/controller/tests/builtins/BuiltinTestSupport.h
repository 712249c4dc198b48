#pragma once
// What the capsule tests share: a shelf seeded from the shipped catalogue, each capsule run as
// the desktop runs it (its stored code, its schema's defaults with the test's values laid over
// them, its time limit and display name, the host link's request) through the pipe into the
// real plug-in in the simulated Illustrator, and the document read back afterwards.

#include "DocBridgeHarness.h"

#include "shelf/ShelfStore.h"

#include <QString>

#include <string>

namespace tesk::builtintest {

using namespace tesk::doctest;

// The seeded shelf of this test process (a first start in a scratch folder).
desktop::ShelfStore& seededShelf();

// The run's reply fields, with the value, the logs and the error.
struct CapsuleRun {
    Json reply;
    bool ok() const { return reply.value("ok", false); }
    const Json& value() const { return reply.at("value"); }
    std::vector<std::string> logs() const;
    std::string log() const; // the only log line; empty when there is not exactly one
    std::string error() const { return reply.value("error", std::string()); }
};

class CapsuleTest : public DocTest {
protected:
    // A fresh document for the next case of a table.
    void freshCase() { DocTest::SetUp(); }
    // Runs a shelf capsule with its defaults and `values` over them (a null value counts as
    // absent for the scripts). "starter:<id>" runs a starter's own script, as the seed stores it
    // before the catalogue replaces it.
    CapsuleRun run(const std::string& id, const Json& values = Json::object());
    // Runs it and expects success.
    CapsuleRun succeed(const std::string& id, const Json& values = Json::object());
    // Runs it, expects a failure that was rolled back, and the document as it was before.
    std::string fail(const std::string& id, const Json& values = Json::object());
    // The art of a layer, by title; empty when there is no such layer.
    std::vector<Id> layerArt(const std::string& title);
    // The path style of an art object.
    const sdk::PathStyle& style(Id art) const;
    // The name of the custom colour of a paint, empty when it is no custom colour.
    std::string spotName(const sdk::Color& color) const;
};

// The run's error text for an Error thrown with this message.
inline std::string thrown(const std::string& message) {
    return "Error: " + message;
}

// Where the numbers of two JSON values meet within a tolerance.
::testing::AssertionResult near(const Json& value, double want, double tolerance);

} // namespace tesk::builtintest
