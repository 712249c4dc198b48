#pragma once
// A program rule, not a model judgement: when the designer asks for texts or codes to be replaced
// ("A 改为 B"), the new codes and quoted new texts must appear on the canvas afterwards.

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

namespace tesk::desktop {

// At most two warnings: missing codes, then missing quoted texts. found (when given) is set to
// whether any warning was produced.
QStringList verifyTextReplacement(const QString& prompt, const QVariantMap& scriptParams,
                                  const QStringList& canvasTexts, const QVariant& scriptResult,
                                  bool* found = nullptr);

} // namespace tesk::desktop
