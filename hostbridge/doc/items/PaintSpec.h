#pragma once
// Paint specifications: the flat script object that describes the fill and stroke of a path,
// written into a path style (for new art or to restyle existing art), the paint objects read
// back from a style, and the names and labels of colours shared by the item natives.

#include <quickjs.h>

#include <cstdint>
#include <string>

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

// Writes the specification into the style. New art starts from the caller's unpainted style and
// gets defaults (a 1 pt black stroke); existing art changes only what the specification names.
// Does nothing when the specification is not an object.
void applyPaintSpec(JSContext* ctx, const HostSuites* s, JSValueConst spec, sdk::PathStyle* style,
                    bool newArt);

// {painted, kind, overprint, …the colour's values} of one side of a style.
JSValue paintToJson(JSContext* ctx, const HostSuites* s, const sdk::Color& color, bool painted,
                    bool overprint);

} // namespace tesk::bridge
