#pragma once
// The program types the views reach through AppContext, named to the QML type system so that
// the QML tools know their properties, invokables and signals. The views never create them.

#include "chat/ChatFeedModel.h"
#include "controller/TeskController.h"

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

} // namespace tesk::desktop
