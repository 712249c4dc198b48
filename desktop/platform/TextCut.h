#pragma once
// Every place that keeps only the head of a text (titles, toasts, descriptions, previews, what the
// model reads) cuts it here. Lengths count UTF-16 code units, as the stored limits and the
// model's budget do; the cut only ever moves back, to where one character ends and the next
// begins, so that no half of an emoji, a flag, a joined emoji sequence or a letter with its
// accent is shown, saved or sent.

#include <QString>

namespace tesk::desktop {

// The longest head of text of at most count units that ends between two whole characters (as
// the user sees them); the whole text when it is no longer, empty when count is below 1.
QString leftWholeCharacters(const QString& text, qsizetype count);

// The first n characters of text as the user sees them, each counted once however many code
// points it is written with (a flag, a joined emoji sequence, a letter with its accent).
QString leftCharacters(const QString& text, qsizetype n);

} // namespace tesk::desktop
