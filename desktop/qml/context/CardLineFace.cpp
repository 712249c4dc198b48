#include "CardLineFace.h"

#include "FacePainter.h"
#include "IconTable.h"

#include <QHash>
#include <QPainter>
#include <QQmlEngine>
#include <QQuickWindow>

#include <algorithm>
#include <cmath>

namespace tesk::desktop {

void CardLinePart::show(const QString& name, const QString& text) {
    if (name == name_ && text == text_) return;
    name_ = name;
    text_ = text;
    emit changed();
}

CardLineFace::CardLineFace(QQuickItem* parent)
    : PaintedFace(parent), AssistiveNaming(this, QAccessible::StaticText) {
    // One texel per device pixel (see face::pictureSize).
    setSmooth(false);
}

void CardLineFace::setIconName(const QString& v) {
    if (iconName_ == v) return;
    namedIconPath_ = icons::builtInPath(v);
    set(iconName_, v, &CardLineFace::iconNameChanged);
}

void CardLineFace::componentComplete() {
    PaintedFace::componentComplete();
    completed_ = true;
    layOut();
    completeNaming();
}

void CardLineFace::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    PaintedFace::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size()) layOut();
}

namespace {

// The widths of the captions the cards of a window's views measure (the same few on every card),
// kept as long as the engine of those views.
class CaptionWidths : public QObject {
public:
    explicit CaptionWidths(QObject* engine) : QObject(engine) { setObjectName(kName); }
    static constexpr const char* kName = "tesk-card-caption-widths";
    QHash<QString, qreal> widths;
};

} // namespace

qreal CardLineFace::lineWidth(const QString& text, const QString& family, int pixelSize, bool bold) const {
    const auto measure = [&] { return face::lineSize(face::font(family, pixelSize, bold), text).width(); };
    // The engine, not the window: a card's bindings run before the feed has put it in the window.
    QQmlEngine* engine = qmlEngine(this);
    if (engine == nullptr) return measure();
    // Only this file makes an object of that name.
    QObject* found =
        engine->findChild<QObject*>(QLatin1String(CaptionWidths::kName), Qt::FindDirectChildrenOnly);
    auto* cache = found != nullptr ? static_cast<CaptionWidths*>(found) : new CaptionWidths(engine);
    QString key;
    key.reserve(text.size() + family.size() + 8);
    face::appendBits(key, qint32(pixelSize));
    key.append(bold ? u'b' : u'r');
    face::appendBits(key, qint32(family.size()));
    key.append(family);
    key.append(text);
    auto it = cache->widths.constFind(key);
    if (it == cache->widths.constEnd()) it = cache->widths.insert(key, measure());
    return *it;
}

void CardLineFace::layOut() {
    // The font lookup and the line's measure wait for the last property the view sets.
    if (!completed_) return;
    font_ = face::font(fontFamily_, pixelSize_, bold_);
    if (!measured_ || measuredText_ != text_ || measuredFont_ != font_) {
        whole_ = face::LaidLine(font_, text_, -1);
        const QSizeF size = whole_.size();
        lineWidth_ = size.width();
        lineHeight_ = size.height();
        measuredText_ = text_;
        measuredFont_ = font_;
        measured_ = true;
    }
    const bool line = hasLine();
    const qreal icon = hasIcon() ? iconSize_ : 0;
    const qreal textX = icon > 0 ? icon + iconGap_ : 0;
    setImplicitSize(textX + (line ? lineWidth_ : 0), std::max(icon, line ? lineHeight_ : 0));

    // The line takes what the icon leaves, cut with "…" only when it does not fit.
    const qreal room = std::max<qreal>(0, width() - textX);
    if (line && lineWidth_ > room && !text_.isEmpty())
        line_.lay(font_, text_, room);
    else
        line_.show(font_, whole_);
    const QString shown = line_.text();
    if (shown != shown_) {
        shown_ = shown;
        emit shownTextChanged();
    }

    // Centred as an item anchored to the middle is, on whole pixels.
    const qreal h = height();
    placePart(iconPart_, icon > 0 ? iconPartName_ : QString(),
              QRectF(0, std::round((h - icon) / 2), icon, icon), iconName_, QString());
    placePart(textPart_, line ? textPartName_ : QString(),
              QRectF(textX, std::round((h - lineHeight_) / 2), room, lineHeight_), QString(), text_);
}

void CardLineFace::placePart(QPointer<CardLinePart>& part, const QString& objectName, const QRectF& rect,
                             const QString& name, const QString& text) {
    if (objectName.isEmpty()) {
        if (part) part->setVisible(false);
        return;
    }
    if (!part) part = new CardLinePart(this);
    part->setObjectName(objectName);
    part->setPosition(rect.topLeft());
    part->setSize(rect.size());
    part->setVisible(true);
    part->show(name, text);
}

void CardLineFace::paint(QPainter* painter) {
    const qreal h = height();
    if (hasIcon() && iconColor_.alpha() > 0) {
        const QRectF square(0, std::round((h - iconSize_) / 2), iconSize_, iconSize_);
        // Cards of one kind show the same icon in the same colour: it is painted once for the
        // window and copied.
        QString key;
        const QString& path = shownIconPath();
        key.reserve(32 + path.size());
        key.append(u"card-line-icon/");
        face::appendBits(key, iconSize_);
        face::appendBits(key, iconColor_.rgba());
        key.append(path);
        face::drawShared(*painter, window(), square, key, [this, square, &path](QPainter& p) {
            face::paintIcon(p, square, path, iconColor_);
        });
    }
    if (shown_.isEmpty() || textColor_.alpha() == 0) return;
    const qreal textX = hasIcon() ? iconSize_ + iconGap_ : 0;
    const QPointF origin(textX, std::round((h - lineHeight_) / 2));
    painter->save();
    painter->setRenderHint(QPainter::TextAntialiasing);
    painter->setPen(textColor_);
    line_.draw(*painter, origin);
    painter->restore();
}

} // namespace tesk::desktop
