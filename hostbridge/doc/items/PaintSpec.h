#pragma once
// Paint specifications: the flat script object that describes the fill and stroke of a path,
// written into a path style (for new art or to restyle existing art), the paint objects read
// back from a style, and the names and labels of colours shared by the item natives.

#include <quickjs.h>

#include <cstdint>
#include <string>

#include "doc/DocApiFrame.h"
#include "doc/DocSuites.h"

namespace tesk::bridge {

// "gray", "cmyk", "pattern", "spot", "gradient", "rgb", "none", else "other".
const char* colorKindName(std::int16_t kind);

// A short label: "CMYK(0,100,0,0)", "RGB(255,0,0)", "Gray(50%)", "Spot:Name", "Pattern", …
std::string colorText(const HostSuites* s, const sdk::Color& color);

// The custom colour's name; "" when it cannot be read.
std::string spotColorName(const HostSuites* s, sdk::CustomColorHandle spot);

// Up to six dash lengths from an array property (values that are not positive finite numbers
// become 2); false when the property is not an array. An empty array gives a solid line.
bool readDashArray(JSContext* ctx, JSValueConst spec, const char* key, sdk::DashStyle& dash);

// One side of a specification as read from the script.
struct PaintSide {
    std::string spot;
    bool hasCmyk = false, hasRgb = false, hasGray = false, hasTint = false;
    CmykValue cmyk;
    RgbValue rgb;
    double grayPercent = 0;
    double tint = 0; // stored form: 1 − strength
    bool clear = false;
    bool hasOverprint = false, overprint = false;

    bool colorGiven() const { return !spot.empty() || hasCmyk || hasRgb || hasGray; }
};

// A specification read whole from the script before any art is touched: reading runs the
// script's getters, which could otherwise change or delete the art being painted.
struct PaintSpecValues {
    bool isObject = false;
    PaintSide fill, stroke;
    bool hasOverprint = false, overprint = false;
    bool hasWidth = false;
    double width = 0; // NaN when the value is not a finite number
    bool hasDash = false;
    sdk::DashStyle dash{};
};

PaintSpecValues readPaintSpec(JSContext* ctx, JSValueConst spec);

// Writes the specification into the style. New art starts from the caller's unpainted style and
// gets defaults (a 1 pt black stroke); existing art changes only what the specification names.
// Does nothing when the specification is not an object.
void applyPaintSpec(const HostSuites* s, const PaintSpecValues& spec, sdk::PathStyle* style, bool newArt);
// Both steps at once, for one style.
void applyPaintSpec(JSContext* ctx, const HostSuites* s, JSValueConst spec, sdk::PathStyle* style,
                    bool newArt);

// {painted, kind, overprint, …the colour's values} of one side of a style.
JSValue paintToJson(JSContext* ctx, const HostSuites* s, const sdk::Color& color, bool painted,
                    bool overprint);

} // namespace tesk::bridge
