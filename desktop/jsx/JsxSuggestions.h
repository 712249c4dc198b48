#pragma once
// What a new capsule made from a legacy script is called, which shelf group it goes into and
// which icon it shows: fixed keyword rules over the name and the script, in the vocabulary of
// print and packaging work.

#include <QString>

namespace tesk::desktop {

// The trimmed name, else the file name without its last extension, else "未命名 JSX 脚本".
QString suggestJsxName(const QString& name, const QString& fileName);
// One of the shelf's capsule icon keys, from the name and the first 800 units of the source.
QString suggestJsxIconKey(const QString& suggestedName, const QString& source);
// A group's display name: the first item of the classify hint decides alone; else the name
// (and "exportFile" in the source).
QString suggestJsxGroupName(const QString& suggestedName, const QString& classifyHint, const QString& source);
// The file name without directory and without its last extension (a.b.jsx gives a.b).
QString completeBaseName(const QString& fileName);

} // namespace tesk::desktop
