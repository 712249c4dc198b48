#pragma once
// The program types the views reach through AppContext, named to the QML type system so that
// the QML tools know their properties, invokables and signals. The views never create them.

#include "chat/ChatFeedModel.h"
#include "controller/TeskController.h"
#include "deploy/AppUpdater.h"
#include "imagegen/ImageGenManager.h"
#include "platform/HostWindowTracker.h"
#include "shelf/ShelfFront.h"
#include "shelf/ShelfRowsModel.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace tesk::desktop {

struct TeskControllerForeign {
    Q_GADGET
    QML_FOREIGN(tesk::desktop::TeskController)
    QML_NAMED_ELEMENT(TeskController)
    QML_UNCREATABLE("made by the program")
};

struct ChatFeedModelForeign {
    Q_GADGET
    QML_FOREIGN(tesk::desktop::ChatFeedModel)
    QML_NAMED_ELEMENT(ChatFeedModel)
    QML_UNCREATABLE("made by the controller")
};

// One row of the chat feed as its delegate reads it (the feed model's `fields` role).
struct ChatFeedRowForeign {
    Q_GADGET
    QML_FOREIGN(tesk::desktop::ChatFeedRow)
    QML_VALUE_TYPE(chatFeedRow)
};

struct HostWindowTrackerForeign {
    Q_GADGET
    QML_FOREIGN(tesk::desktop::HostWindowTracker)
    QML_NAMED_ELEMENT(HostWindowTracker)
    QML_UNCREATABLE("made by the program")
};

struct ImageGenManagerForeign {
    Q_GADGET
    QML_FOREIGN(tesk::desktop::ImageGenManager)
    QML_NAMED_ELEMENT(ImageGenManager)
    QML_UNCREATABLE("made by the program")
};

struct AppUpdaterForeign {
    Q_GADGET
    QML_FOREIGN(tesk::desktop::AppUpdater)
    QML_NAMED_ELEMENT(AppUpdater)
    QML_UNCREATABLE("made by the controller")
};

struct ShelfFrontForeign {
    Q_GADGET
    QML_FOREIGN(tesk::desktop::ShelfFront)
    QML_NAMED_ELEMENT(ShelfFront)
    QML_UNCREATABLE("made by the controller")
};

// The shelf tab's rows, one model per view (its search is the view's own).
struct ShelfRowsModelForeign {
    Q_GADGET
    QML_FOREIGN(tesk::desktop::ShelfRowsModel)
    QML_NAMED_ELEMENT(ShelfRowsModel)
};

struct ShelfTileForeign {
    Q_GADGET
    QML_FOREIGN(tesk::desktop::ShelfTile)
    QML_VALUE_TYPE(shelfTile)
};

} // namespace tesk::desktop
