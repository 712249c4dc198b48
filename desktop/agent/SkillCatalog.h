#pragma once
// The specialist skill documents the hosted model can load with `load_skill`.
//
// Interface for the agent loop and the tool dispatch:
//   skillCatalog()          the seven skills in catalogue order (id, title, one-line description);
//   skillIds()              their ids in the same order (the enum of `load_skill`);
//   findSkill(id)           the title of a skill for the step summary, the argument itself if unknown;
//   skillsCatalogPrompt()   the section that ends the agent system prompt;
//   loadSkillMarkdown(...)  the whole document of one skill: an override file
//                           "skills/<id>.md" in the data folder when it holds text, else the
//                           built-in resource ":/assets/skills/<id>.md". Read anew on every call.
// Everything runs on the caller's thread; the catalogue is built once and only read after that.

#include <QString>
#include <QStringList>

#include <vector>

namespace tesk::desktop {

struct SkillCatalogEntry {
    QString id;
    QString title;
    QString description;
};

const std::vector<SkillCatalogEntry>& skillCatalog();
QStringList skillIds();
QString findSkill(const QString& id);
QString skillsCatalogPrompt();

// True with the trimmed document in *markdown, or false with a Chinese message in *error.
// Either pointer may be null.
bool loadSkillMarkdown(const QString& skillId, QString* markdown = nullptr, QString* error = nullptr);

} // namespace tesk::desktop
