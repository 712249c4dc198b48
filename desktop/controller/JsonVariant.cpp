/*
 * Carries data between nlohmann JSON and Qt's variant types, in both directions. Towards Qt, it
 * walks the JSON tree recursively and builds each value itself. The other way, it has Qt serialise
 * the value to compact text and parses that text again, with a fallback for text that will not
 * parse.
 */
#include "controller/JsonVariant.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QVariantList>

#include <cstdint>
#include <limits>

namespace tesk::desktop {

QVariant jsonToVariant(const nlohmann::json& value) {
    switch (value.type()) {
    case nlohmann::json::value_t::object: {
        QVariantMap map;
        for (auto it = value.begin(); it != value.end(); ++it)
            map.insert(QString::fromStdString(it.key()), jsonToVariant(it.value()));
        return map;
    }
    case nlohmann::json::value_t::array: {
        QVariantList list;
        list.reserve(static_cast<qsizetype>(value.size()));
        for (const auto& element : value)
            list.append(jsonToVariant(element));
        return list;
    }
    case nlohmann::json::value_t::string:
        return QString::fromStdString(value.get_ref<const std::string&>());
    case nlohmann::json::value_t::boolean:
        return value.get<bool>();
    case nlohmann::json::value_t::number_integer:
        return static_cast<qlonglong>(value.get<std::int64_t>());
    // The parser stores non-negative integers as unsigned, so even a plain 5 comes through here
    // and still ends up as a qlonglong.
    case nlohmann::json::value_t::number_unsigned: {
        // An unsigned value beyond the signed range would wrap to a negative number; keep its
        // magnitude as a double instead.
        const auto u = value.get<std::uint64_t>();
        // 9223372036854775807 is the last value kept as an integer; 9223372036854775808 becomes
        // the double 9.223372036854775808e18. Doubles this large no longer tell neighbouring
        // integers apart.
        if (u > static_cast<std::uint64_t>(std::numeric_limits<qlonglong>::max()))
            return static_cast<double>(u);
        return static_cast<qlonglong>(u);
    }
    case nlohmann::json::value_t::number_float:
        return value.get<double>();
    default:
        return {};
    }
}

QVariantMap jsonToVariantMap(const nlohmann::json& value) {
    if (!value.is_object()) return {};
    return jsonToVariant(value).toMap();
}

namespace {
nlohmann::json parseQtJson(const QByteArray& text, nlohmann::json fallback) {
    // With no callback and exceptions off, bad text yields a discarded value instead of a throw,
    // and the caller's fallback then takes its place.
    auto parsed = nlohmann::json::parse(text.constData(), text.constData() + text.size(), nullptr,
                                        /*allow_exceptions=*/false);
    if (parsed.is_discarded()) return fallback;
    return parsed;
}
} // namespace

nlohmann::json variantMapToJson(const QVariantMap& map) {
    const QByteArray text = QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact);
    return parseQtJson(text, nlohmann::json::object());
}

nlohmann::json variantToJson(const QVariant& value) {
    // QJsonDocument holds only objects and arrays, so the value travels wrapped in a one-element array.
    QJsonArray wrapper;
    wrapper.append(QJsonValue::fromVariant(value));
    const QByteArray text = QJsonDocument(wrapper).toJson(QJsonDocument::Compact);
    const auto parsed = parseQtJson(text, nlohmann::json::array({nullptr}));
    // Unwraps the single element again. After a failed parse the fallback is [null], so the result
    // is null.
    return parsed.is_array() && !parsed.empty() ? parsed.front() : nlohmann::json();
}

} // namespace tesk::desktop
