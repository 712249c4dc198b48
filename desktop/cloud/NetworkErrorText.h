#pragma once
// The designer-facing Chinese text of a failed transfer to the cloud service: what went wrong
// and what to do about it, in place of the network layer's English error strings. Every cloud
// request puts it after its own prefix.

#include <QNetworkReply>
#include <QString>

namespace tesk::desktop {

// httpStatus is the reply's HTTP status, 0 when no HTTP answer came.
QString networkErrorText(QNetworkReply::NetworkError error, int httpStatus);

} // namespace tesk::desktop
