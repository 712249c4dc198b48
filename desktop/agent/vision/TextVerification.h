#pragma once
// Checked by the program rather than left to the model, which readily reports a replacement it
// never made: after a request to replace texts or codes ("A 改为 B") the new codes and the quoted
// new texts are looked for on the canvas, and a step that left any of them out has failed.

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
