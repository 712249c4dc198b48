/*
 * Turns the outcome of a failed transfer into one Chinese sentence, in two steps. An HTTP status
 * of 400 or above decides the text by itself; below that, the transport error picks it through a
 * switch. Both steps end in a general sentence, so the result is not empty even for a code without
 * its own case. Nothing is stored between calls.
 */
#include "platform/NetworkErrorText.h"

namespace tesk::desktop {

namespace {

// Expects a status of 400 or above. The exact codes must stay ahead of the range test: 501 would
// otherwise match the 500 range and ask for a retry instead of an update.
QString httpErrorText(int status) {
    if (status == 401) return QStringLiteral("登录状态已失效（HTTP 401），请重新微信扫码登录");
    if (status == 403) return QStringLiteral("云服务拒绝了本次请求（HTTP 403），请重新登录后再试");
    if (status == 404 || status == 405 || status == 501)
        return QStringLiteral("云服务暂不支持此请求（HTTP %1），请将岚舟胶囊更新到最新版本后再试")
            .arg(status);
    if (status == 413) return QStringLiteral("发送的内容过大（HTTP 413），请减少附带的图片或文字后重试");
    if (status == 429) return QStringLiteral("请求过于频繁（HTTP 429），请稍等片刻再试");
    if (status >= 500) return QStringLiteral("云服务暂时出现故障（HTTP %1），请稍后重试").arg(status);
    // What is left here is the 4xx codes not named above, such as 400 or 409.
    return QStringLiteral(
               "云服务未能处理本次请求（HTTP %1），请稍后重试；如反复出现，请将岚舟胶囊更新到最新版本")
        .arg(status);
}

} // namespace

QString networkErrorText(QNetworkReply::NetworkError error, int httpStatus) {
    // Must come before the switch: Qt reports an error for these replies too, such as
    // ContentNotFoundError for 404, and those have no case below, so the status would be lost in
    // the general text.
    if (httpStatus >= 400) return httpErrorText(httpStatus);
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("无法连接到云服务（连接被拒绝），请检查网络连接后稍后重试");
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("与云服务的连接被意外断开，请检查网络后重试");
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("找不到云服务器地址，请检查网络连接或 DNS 设置后重试");
    // A request's transfer time-out ends it as cancelled; a cancel of our own disconnects the
    // reply first, so a cancelled reply that is still heard of went quiet for too long.
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::OperationCanceledError:
        return QStringLiteral("连接云服务超时，请检查网络后重试");
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("无法与云服务建立安全连接，请确认电脑的日期和时间准确，"
                              "并暂时关闭会拦截 HTTPS 的代理或安全软件后重试");
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
        return QStringLiteral("网络暂时不可用，请检查网络连接后重试");
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::InsecureRedirectError:
        return QStringLiteral("云服务地址被转向了异常位置，请检查网络代理设置后重试");
    case QNetworkReply::ProxyAuthenticationRequiredError:
        return QStringLiteral("网络代理要求身份验证，请在系统代理设置中填写账号后重试");
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::UnknownProxyError:
        return QStringLiteral("无法通过网络代理连接云服务，请检查系统代理设置后重试");
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::ProtocolFailure:
        return QStringLiteral("云服务返回了无法识别的数据，请稍后重试");
    // Lets an error without a case above reach the general text below.
    default:
        break;
    }
    return QStringLiteral("网络请求失败，请检查网络连接后重试");
}

} // namespace tesk::desktop
