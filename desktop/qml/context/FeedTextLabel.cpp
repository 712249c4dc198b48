#include "FeedTextLabel.h"

#include "chat/ChatRichTextReader.h"

#include <QAbstractTextDocumentLayout>
#include <QMouseEvent>
#include <QPalette>
#include <QSGTextNode>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>

namespace tesk::desktop {

namespace {

QSGTextNode::RenderType nodeRenderType(QQuickWindow::TextRenderType type) {
    switch (type) {
    case QQuickWindow::NativeTextRendering:
        return QSGTextNode::NativeRendering;
    case QQuickWindow::CurveTextRendering:
        return QSGTextNode::CurveRendering;
    case QQuickWindow::QtTextRendering:
        break;
    }
    return QSGTextNode::QtRendering;
}

} // namespace

FeedTextLabel::FeedTextLabel(QQuickItem* parent) : QQuickItem(parent) {
    setFlag(ItemHasContents);
    setAcceptedMouseButtons(Qt::LeftButton);
}

FeedTextLabel::~FeedTextLabel() = default;

void FeedTextLabel::setText(const QString& v) {
    if (v == text_) return;
    text_ = v;
    docStale_ = true;
    relayout();
    emit textChanged();
}

void FeedTextLabel::setTextFormat(int v) {
    if (v == format_) return;
    format_ = v;
    docStale_ = true;
    relayout();
    emit textFormatChanged();
}

void FeedTextLabel::setColor(const QColor& v) {
    if (v == color_) return;
    color_ = v;
    update();
    emit colorChanged();
}

void FeedTextLabel::setFont(const QFont& v) {
    if (v == font_) return;
    font_ = v;
    docStale_ = true;
    relayout();
    emit fontChanged();
}

void FeedTextLabel::setWrapWidth(qreal v) {
    if (v == wrapWidth_) return;
    wrapWidth_ = v;
    relayout();
    emit wrapWidthChanged();
}

void FeedTextLabel::setLook(const QFont& font, const QColor& color) {
    font_ = font;
    color_ = color;
    docStale_ = true;
}

void FeedTextLabel::setTextShown(bool v) {
    if (v == textShown_) return;
    textShown_ = v;
    update();
}

void FeedTextLabel::rebuild() {
    // A new document each time: words read into one that has been laid out are laid out again
    // piece by piece as they arrive.
    doc_ = std::make_unique<QTextDocument>();
    doc_->setUndoRedoEnabled(false);
    doc_->setDocumentMargin(0);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // As a Text or TextEdit drawn by Qt's own text rendering measures its glyphs.
    option.setUseDesignMetrics(true);
    doc_->setDefaultTextOption(option);
    doc_->setDefaultFont(font_);
    // The chat's own rich text is read straight into the document (the same document, without
    // the general HTML reader's style-sheet work); anything else goes through that reader.
    if (format_ == Qt::RichText) {
        if (!readChatRichText(*doc_, text_)) doc_->setHtml(text_);
    } else
        doc_->setPlainText(text_);
    // The blocks keep their shaped glyphs once laid out: a layout lets them go by default, and
    // the scene graph's text node then shapes every line a second time to take its glyphs.
    for (QTextBlock b = doc_->begin(); b.isValid(); b = b.next())
        if (QTextLayout* l = b.layout()) l->setCacheEnabled(true);
    docStale_ = false;
    laidOutWidth_ = -1;
}

void FeedTextLabel::relayout() {
    // Properties set while the item is made are laid out once, when it is complete.
    if (!isComponentComplete()) return;
    const bool stale = docStale_;
    if (stale) rebuild();
    const qreal w = wrapWidth_ >= 0 ? wrapWidth_ : width();
    if (!stale && w == laidOutWidth_) return;
    laidOutWidth_ = w;
    doc_->setTextWidth(w);
    // An empty text keeps one line's height, as the edit does.
    const qreal height = doc_->size().height();
    int lines = 0;
    qreal widest = 0;
    for (QTextBlock b = doc_->begin(); b.isValid(); b = b.next()) {
        const QTextLayout* l = b.layout();
        if (l == nullptr) continue;
        lines += l->lineCount();
        // A block that had to wrap takes the whole width.
        if (l->lineCount() > 1) widest = w;
        const qreal left = l->position().x();
        for (int i = 0; i < l->lineCount(); ++i) {
            const QTextLine line = l->lineAt(i);
            widest = std::max(widest, left + line.x() + line.naturalTextWidth());
        }
    }
    update();
    // New words are news for their plain form even when they take the same room.
    if (!stale && height == contentHeight_ && lines == lineCount_ && widest == widestLine_) return;
    contentHeight_ = height;
    lineCount_ = lines;
    widestLine_ = widest;
    emit layoutChanged();
}

void FeedTextLabel::componentComplete() {
    QQuickItem::componentComplete();
    relayout();
}

void FeedTextLabel::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (wrapWidth_ < 0 && newGeometry.width() != oldGeometry.width()) relayout();
}

QSGNode* FeedTextLabel::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
    // Runs while the item's thread waits for the scene graph, so the document is read safely.
    if (!doc_ || docStale_ || text_.isEmpty() || !textShown_) {
        delete old;
        return nullptr;
    }
    auto* node = static_cast<QSGTextNode*>(old);
    if (node == nullptr) node = window()->createTextNode();
    node->clear();
    node->setRenderType(nodeRenderType(QQuickWindow::textRenderType()));
    node->setColor(color_);
    // Links in the colour a document is drawn with by default.
    node->setLinkColor(QPalette().color(QPalette::Link));
    node->setViewport(boundingRect());
    node->addTextDocument(QPointF(0, 0), doc_.get());
    return node;
}

QString FeedTextLabel::plainText() const {
    if (!doc_ || docStale_) return format_ == Qt::RichText ? QString() : text_;
    return doc_->toPlainText();
}

QString FeedTextLabel::linkAt(const QPointF& point) const {
    if (!doc_ || docStale_ || format_ != Qt::RichText) return {};
    return doc_->documentLayout()->anchorAt(point);
}

void FeedTextLabel::mousePressEvent(QMouseEvent* event) {
    pressedLink_ = linkAt(event->position());
    // Only a press on a link is the label's: a drag elsewhere belongs to what lies below.
    event->setAccepted(!pressedLink_.isEmpty());
}

void FeedTextLabel::mouseReleaseEvent(QMouseEvent* event) {
    const QString link = pressedLink_;
    pressedLink_.clear();
    if (!link.isEmpty() && linkAt(event->position()) == link) emit linkActivated(link);
}

void FeedTextLabel::mouseUngrabEvent() {
    pressedLink_.clear();
}

} // namespace tesk::desktop
