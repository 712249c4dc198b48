#pragma once
// Capsule icons: the named icon keys, the keyword classifier that picks one for a new capsule,
// and the reduction of a model's SVG markup to one validated path on the 24 by 24 grid.

#include <QString>
#include <QStringList>

namespace tesk::desktop {

// The 21 icon keys the views can draw, in order; the icon request offers the first 17.
const QStringList& capsuleIconKeys();
// The key trimmed when it is one of the icon keys exactly, else empty.
QString checkCapsuleIconKey(const QString& key);
// A key picked by keywords of the name, the description and the first 900 characters of code.
QString suggestCapsuleIconKey(const QString& name, const QString& description, const QString& code);
// One path string from SVG markup or path data, or empty when nothing valid comes out.
QString svgToIconPath(const QString& text);
double readSvgNumberAttribute(const QString& attributes, const QString& name, double fallback);
QString formatIconNumber(double value);
// The accent colour in upper case when it is one of the eight palette colours, else empty.
QString checkAccentColor(const QString& color);

} // namespace tesk::desktop
