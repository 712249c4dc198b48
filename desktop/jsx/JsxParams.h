#pragma once
// The inputs a legacy script asks its user for (ScriptUI text fields and prompt() calls),
// turned into capsule parameters so the capsule shows a native form instead of the old dialog.

#include <QString>
#include <QVariantList>

namespace tesk::desktop {

// At most six parameter fields: the dialog's text fields first, then the prompts, each in
// source order. Purely textual; never fails.
QVariantList extractJsxParams(const QString& source);

// A parameter key from a label: its letters, digits and underscores, at most 28 units; "param_n"
// when nothing is left or it would start with a digit.
QString makeParamKey(const QString& text, int n);

// The prompt() calls' expression (case-insensitive), kept beside the dialog fields' one.
extern const char* const kPromptPattern;

} // namespace tesk::desktop
