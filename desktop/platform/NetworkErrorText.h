#pragma once
// The designer-facing Chinese text of a failed transfer to the cloud service: what went wrong
// and what to do about it, in place of the network layer's English error strings. Every cloud
// request and the program's own update download put it after their own prefix; it lives here,
// below both, so that neither has to reach into the other.

#include <QNetworkReply>
#include <QString>

namespace tesk::desktop {

// httpStatus is the reply's HTTP status, 0 when no HTTP answer came.
QString networkErrorText(QNetworkReply::NetworkError error, int httpStatus);

} // namespace tesk::desktop
