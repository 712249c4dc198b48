#pragma once
// The template transpiler: a legacy script recognised by a few keywords of its name and
// beginning becomes one of thirteen fixed native capsule scripts, each doing the whole job with
// one or two `doc` natives; the thirteenth only reports the document and the selection. No
// network, no model, no document.

#include <QString>
#include <QStringList>
#include <QVariantList>

namespace tesk::desktop {

// The script body (lines ending in a line feed). Appends the chosen template's parameter fields
// to `params` when it is empty on entry.
QString transpileJsxTemplate(const QString& name, const QString& source, const QString& tier,
                             QVariantList& params, const QStringList& detectedApis);

// The name written into each place of a generated script: a line comment, a template literal, a
// single-quoted string. Each is safe whatever the name holds (quotes, backslashes, backticks,
// "${", line breaks, U+2028/U+2029); a single quote is written \' in all three.
QString jsxNameForComment(const QString& name);
QString jsxNameForTemplateLiteral(const QString& name);
QString jsxNameForStringLiteral(const QString& name);

} // namespace tesk::desktop
