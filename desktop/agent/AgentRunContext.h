#pragma once
// The run's context as the model first reads it, and the prompt completed by an earlier
// request when the designer only answered an ask card or confirmed.

#include <QString>
#include <QVariantList>

namespace tesk::desktop {

// The reply itself, or "<earlier request>\n（补充确认：<reply>）" when the reply only confirms,
// continues or picks a scope of an open ask card.
QString resolveAskReply(const QString& reply, const QVariantList& messages);

} // namespace tesk::desktop
