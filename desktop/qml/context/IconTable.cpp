#include "IconTable.h"

#include <iterator>

namespace tesk::desktop::icons {
namespace {

struct Entry {
    QStringView name;
    QStringView path;
};

// Written by the build from the script's table, one {name, path} a line.
constexpr Entry kIcons[] = {
#include "icon-table.inc"
};

} // namespace

QString builtInPath(QStringView name) {
    for (const Entry& e : kIcons)
        if (e.name == name)
            return QString::fromRawData(reinterpret_cast<const QChar*>(e.path.data()), e.path.size());
    return {};
}

int builtInCount() {
    return int(std::size(kIcons));
}

} // namespace tesk::desktop::icons
