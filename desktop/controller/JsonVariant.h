#pragma once
// Conversions between the pipe's JSON values and the Qt values the controller and the views use.

#include <QVariant>
#include <QVariantMap>

#include <nlohmann/json.hpp>

namespace tesk::desktop {

// Objects become string-keyed maps, arrays lists, integers 64-bit integers, other numbers doubles,
// and null (or anything else) an invalid QVariant.
QVariant jsonToVariant(const nlohmann::json& value);

// jsonToVariant taken as a map: a value that is not an object gives an empty map.
QVariantMap jsonToVariantMap(const nlohmann::json& value);

// Goes through Qt's own JSON conversion, so every value takes the form Qt gives it
// (nested maps and lists become objects and arrays, dates and the like become text).
nlohmann::json variantMapToJson(const QVariantMap& map);

// The same conversion for a single value; values Qt cannot express in JSON become null.
nlohmann::json variantToJson(const QVariant& value);

} // namespace tesk::desktop
