// The service's own small web site: the one-time hand-off that signs a browser in, the
// account page, the pricing page and the download page an invite link points to.
#include "Crypto.h"
#include "Service.h"

#include <QHttpHeaders>
#include <QRegularExpression>
#include <QUrlQuery>

namespace tesk::cloud {

namespace {

// Escapes the title but inserts the body as it is, so callers escape user text themselves. Both go
// in through one arg() call, which replaces in a single pass: a "%1" inside the title or body
// stays literal.
QString page(const QString& title, const QString& body) {
    return QStringLiteral("<!DOCTYPE html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\">"
                          "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
                          "<title>%1 · 岚舟胶囊</title><style>body{font-family:sans-serif;max-width:40em;"
                          "margin:3em auto;padding:0 1em;color:#1f2937}td{padding:.3em 1em .3em 0}</style>"
                          "</head><body>%2</body></html>")
        .arg(title.toHtmlEscaped(), body);
}

// Takes thousandths of a yuan and rounds to two decimals for display: 50000 gives ¥50.00, while 4
// shows as ¥0.00. Do not calculate with the result.
QString yuan(qint64 milli) {
    return QStringLiteral("¥%1").arg(double(milli) / 1000.0, 0, 'f', 2);
}

} // namespace

// Resolves the browser's session cookie to a user id, or to an empty string when there is no such
// cookie or the store knows no session for it. The store is asked by the token's hash.
QString Service::webUser(const QHttpServerRequest& request) {
    const QList<QByteArray> cookies = request.value("cookie").split(';');
    for (const QByteArray& raw : cookies) {
        const QByteArray c = raw.trimmed();
        // The first cookie of this name decides, even if its session is unknown. The 9 below is
        // the length of "tesk_web=" and must change with the name.
        if (c.startsWith("tesk_web="))
            return store_->webSessionUser(tokenHash(QString::fromLatin1(c.mid(9))), nowMs());
    }
    return {};
}

// Trades a code from the desktop for a browser session: the code is consumed, a new token is
// stored as a hash and set as a cookie, and the browser is redirected to the page wanted.
void Service::handoffLanding(Call& c) {
    const QString code = QUrlQuery(c.request.url()).queryItemValue("code");
    // A missing code never reaches the store and ends in the same 404 as an unknown one.
    const auto handoff = code.isEmpty() ? std::nullopt : store_->consumeHandoff(tokenHash(code), nowMs());
    if (!handoff) {
        replyHtml(c.responder,
                  page("链接已失效", "<h2>链接已失效</h2><p>请回到岚舟胶囊桌面端重新打开页面。</p>"), 404);
        return;
    }
    const QString web = randomToken("ws.");
    // One day in milliseconds; the cookie's Max-Age below is the same day in seconds, so change
    // both together.
    store_->createWebSession(tokenHash(web), handoff->first, nowMs() + 86400 * 1000);
    QHttpHeaders h;
    // The target comes from the stored hand-off, not from this request's query.
    h.append(QHttpHeaders::WellKnownHeader::Location, handoff->second.toUtf8());
    // HttpOnly hides the token from page scripts. Lax still sends it on ordinary link navigation
    // but not with form posts from other sites, which matters for the top-up form.
    h.append(QHttpHeaders::WellKnownHeader::SetCookie,
             ("tesk_web=" + web + "; Path=/; HttpOnly; SameSite=Lax; Max-Age=86400").toLatin1());
    // This response carries a session token, so caches must not keep it.
    h.append(QHttpHeaders::WellKnownHeader::CacheControl, "no-store");
    c.responder.write(h, QHttpServerResponder::StatusCode::Found);
}

void Service::accountPage(Call& c) {
    const QString userId = webUser(c.request);
    // Two cases end without a user: no valid session, or a session whose account is not found.
    // Both get the same hint to open the page from the desktop.
    const auto user = userId.isEmpty() ? std::nullopt : store_->userById(userId);
    if (!user) {
        replyHtml(c.responder,
                  page("我的账号", "<h2>我的账号</h2><p>请在岚舟胶囊桌面端登录后，从首页打开账号中心。</p>"));
        return;
    }
    const Wallet w = store_->wallet(user->id);
    QString rows;
    // At most 20 entries are listed. The reason is escaped here because page() will not do it.
    for (const LedgerEntry& e : store_->ledger(user->id, 20))
        rows += QStringLiteral("<tr><td>%1</td><td>%2</td></tr>")
                    .arg(e.reason.toHtmlEscaped(), yuan(e.deltaMilliYuan));
    replyHtml(c.responder,
              page("我的账号", QStringLiteral("<h2>%1</h2><p>余额 %2 · 邀请码 %3</p><table>%4</table>")
                                   .arg(user->displayName.toHtmlEscaped(), yuan(w.balanceMilliYuan),
                                        user->inviteCode.toHtmlEscaped(), rows)));
}

// The price table and, for a browser signed in through the desktop's hand-off, the top-up form.
// The form stands in for the payment provider: a submitted amount is credited as a confirmed
// payment would be (balance, ledger, paid total and with it the recharge level).
void Service::pricingPage(Call& c) {
    const QString userId = webUser(c.request);
    // The prices are shown to everyone; only the top-up part depends on a user.
    const auto user = userId.isEmpty() ? std::nullopt : store_->userById(userId);
    QString topUp;
    if (user) {
        const Wallet w = store_->wallet(user->id);
        // Paid totals are in cents and yuan() expects thousandths, hence the factor 10: 5000 cents
        // become 50000 and show as ¥50.00. The form names no action, so it posts back to this
        // page's own address.
        topUp =
            QStringLiteral("<h3>充值算力金</h3><p>%1 · 当前余额 %2 · 累计充值 %3</p>"
                           "<form method=\"post\"><label>金额（元）<input name=\"amount\" value=\"50.00\" "
                           "inputmode=\"decimal\"></label> <button type=\"submit\">确认支付</button></form>")
                .arg(user->displayName.toHtmlEscaped(), yuan(w.balanceMilliYuan),
                     yuan(w.totalPaidCents * 10));
    } else {
        topUp = QStringLiteral("<p>充值请在岚舟胶囊桌面端登录后，从首页点击「充值」打开本页。</p>");
    }
    replyHtml(
        c.responder,
        page("价格", QStringLiteral("<h2>岚舟胶囊云端算力价格</h2><table>"
                                    "<tr><td>输入</td><td>每千 token %1</td></tr>"
                                    "<tr><td>输出</td><td>每千 token %2</td></tr></table>"
                                    "<p>每次成功的 AI 调用按实际用量扣费；失败的调用不扣费。</p>%3")
                         .arg(yuan(options_.pricePromptPer1k), yuan(options_.priceCompletionPer1k), topUp)));
}

// Yuan with at most two decimals, 0.01 to 100000, as cents; 0 for anything else.
static qint64 topUpCents(const QString& text) {
    // Six digits at most keep the sum far from overflow; signs, exponents and a bare "." do not
    // match.
    static const QRegularExpression re(QStringLiteral("^([0-9]{1,6})(?:\\.([0-9]{1,2}))?$"));
    const QRegularExpressionMatch m = re.match(text.trimmed());
    if (!m.hasMatch()) return 0;
    // The decimals are padded on the right to two digits: "5.5" gives 500 + 50 = 550, "5.05" gives
    // 505, and "5" gives 500 + 0.
    const qint64 cents = m.captured(1).toLongLong() * 100 + m.captured(2).leftJustified(2, '0').toLongLong();
    // The pattern alone admits more than the limit: "100000" passes as 10000000, "100000.01" is
    // refused here, and so is "0.00".
    return cents > 0 && cents <= 10000000 ? cents : 0;
}

// Checks the session, then the amount, and only then credits, so a refused request leaves the
// wallet alone.
void Service::pricingTopUp(Call& c) {
    const QString userId = webUser(c.request);
    const auto user = userId.isEmpty() ? std::nullopt : store_->userById(userId);
    if (!user) {
        replyHtml(c.responder,
                  page("请先登录",
                       "<h2>请先登录</h2><p>请在岚舟胶囊桌面端登录后，从首页点击「充值」打开本页。</p>"),
                  401);
        return;
    }
    // Forms encode a space as "+", which QUrlQuery leaves alone. Replacing it before
    // percent-decoding keeps a real plus, sent as %2B, intact.
    const QUrlQuery form(QString::fromUtf8(c.request.body()).replace('+', ' '));
    const qint64 cents = topUpCents(form.queryItemValue("amount", QUrl::FullyDecoded));
    if (cents == 0) {
        replyHtml(c.responder,
                  page("金额无效",
                       "<h2>金额无效</h2><p>请输入 0.01 至 100000 元之间、最多两位小数的金额。</p>"
                       "<p><a href=\"/tesk/pricing\">返回充值</a></p>"),
                  400);
        return;
    }
    LedgerEntry e;
    // Cents to thousandths: 5000 becomes 50000. The plain cents go to topUp() separately for the
    // paid total.
    e.deltaMilliYuan = cents * 10;
    e.reason = QStringLiteral("算力金充值");
    e.createdAtMs = nowMs();
    if (!store_->topUp(user->id, e, cents)) {
        replyHtml(c.responder, page("充值失败", "<h2>充值失败</h2><p>请稍后重试。</p>"), 500);
        return;
    }
    // Read again after the credit, so the page shows the stored balance, including what other
    // calls changed meanwhile.
    const Wallet w = store_->wallet(user->id);
    replyHtml(
        c.responder,
        page("充值成功", QStringLiteral("<h2>充值成功</h2><p>已到账 %1 · 当前余额 %2 · 累计充值 %3</p>"
                                        "<p>回到岚舟胶囊桌面端即可看到新的余额与充值等级。</p>")
                             .arg(yuan(cents * 10), yuan(w.balanceMilliYuan), yuan(w.totalPaidCents * 10))));
}

void Service::downloadPage(Call& c) {
    // Cut before escaping, because cutting afterwards could split an entity such as &amp; in half.
    const QString invite = QUrlQuery(c.request.url()).queryItemValue("invite").left(16).toHtmlEscaped();
    replyHtml(
        c.responder,
        page("下载", QStringLiteral("<h2>下载岚舟胶囊</h2><p>安装后在首页绑定好友邀请码%1即可获得奖励。</p>")
                         .arg(invite.isEmpty() ? QString() : QStringLiteral(" <b>%1</b> ").arg(invite))));
}

} // namespace tesk::cloud
