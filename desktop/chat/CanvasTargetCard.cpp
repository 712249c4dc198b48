/*
 * Builds a chat message that asks which canvas object is the die line. buildCanvasTargetCard takes
 * the leading scene objects and turns each into an option through candidateOption; with no objects
 * it returns a plain notice instead. Each option carries both the text to send when it is picked
 * and a target map that identifies the object and its bounds. The result depends only on the list
 * passed in.
 */
#include "chat/CanvasTargetCard.h"

#include "chat/ChatMessage.h"

#include <QString>

#include <algorithm>
#include <array>

namespace tesk::desktop {

namespace {

// Fixed notation with one digit, so 50 becomes 50.0. A missing measure reads as 0 and shows as
// 0.0.
QString oneDecimal(double v) {
    return QString::number(v, 'f', 1);
}

// The position must be 0 to 3, as it indexes the badge and colour arrays unchecked; the caller's
// limit of four keeps to that. More candidates would need longer arrays.
QVariantMap candidateOption(const QVariantMap& object, int position) {
    static const std::array<QString, 4> badges{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"),
                                               QStringLiteral("D")};
    static const std::array<QString, 4> accents{QStringLiteral("#2563EB"), QStringLiteral("#E11D48"),
                                                QStringLiteral("#0D9488"), QStringLiteral("#D97706")};
    const QString badge = badges[static_cast<std::size_t>(position)];
    QString name = object.value(QStringLiteral("name")).toString();
    // An unnamed object at position 1 becomes 对象 B. The substitute is used in the target's name
    // too, not just in the label.
    if (name.isEmpty()) name = QStringLiteral("对象 %1").arg(badge);
    const QString layer = object.value(QStringLiteral("layer")).toString();
    const QString width = oneDecimal(object.value(QStringLiteral("widthMm")).toDouble());
    const QString height = oneDecimal(object.value(QStringLiteral("heightMm")).toDouble());
    const QString spot = object.value(QStringLiteral("spotColor")).toString();

    QString description = QStringLiteral("图层「%1」· %2 × %3 mm").arg(layer, width, height);
    // The spot colour part is left out when there is none, while the target map still has the key
    // with an empty text.
    if (!spot.isEmpty()) description += QStringLiteral(" · 专色 %1").arg(spot);

    // The bounds keep their full precision; rounding applies only to the sizes shown as text.
    const QVariantMap bounds{
        {QStringLiteral("leftMm"), object.value(QStringLiteral("leftMm")).toDouble()},
        {QStringLiteral("topMm"), object.value(QStringLiteral("topMm")).toDouble()},
        {QStringLiteral("rightMm"), object.value(QStringLiteral("rightMm")).toDouble()},
        {QStringLiteral("bottomMm"), object.value(QStringLiteral("bottomMm")).toDouble()}};
    const QVariantMap target{{QStringLiteral("ref"), object.value(QStringLiteral("ref")).toString()},
                             {QStringLiteral("layer"), layer},
                             {QStringLiteral("name"), name},
                             {QStringLiteral("type"), object.value(QStringLiteral("type")).toString()},
                             {QStringLiteral("spotColor"), spot},
                             {QStringLiteral("boundsMm"), bounds}};
    const QString label = QStringLiteral("候选 %1 · %2").arg(badge, name);
    // The label already includes the badge, so the sentence quotes 候选 A · name. All four texts go
    // in with one arg call, so a percent sign in an object or layer name is not taken for a
    // marker.
    const QString reply =
        QStringLiteral(
            "我确认选择「%1」（图层 %2，尺寸 %3×%4 mm）作为刀线，请帮我为它外扩 3mm 生成专色刀线。")
            .arg(label, layer, width, height);
    // Ids count from 1: position 0 gives demo_opt_1.
    return {{QStringLiteral("id"), QStringLiteral("demo_opt_%1").arg(position + 1)},
            {QStringLiteral("label"), label},
            {QStringLiteral("description"), description},
            {QStringLiteral("badge"), badge},
            {QStringLiteral("accentColor"), accents[static_cast<std::size_t>(position)]},
            {QStringLiteral("target"), target},
            {QStringLiteral("replyPrompt"), reply}};
}

} // namespace

CanvasTargetCard buildCanvasTargetCard(const QVariantList& sceneObjects) {
    // A list of ten gives 4, a list of two gives 2. The explicit type is needed because size() is
    // a qsizetype and the literal an int.
    const int taken = static_cast<int>(std::min<qsizetype>(sceneObjects.size(), 4));
    QVariantList options;
    for (int p = 0; p < taken; ++p)
        options.append(candidateOption(sceneObjects.at(p).toMap(), p));
    CanvasTargetCard card;
    // hasCandidates keeps its default of false here, which is how the caller tells the notice from
    // the card.
    if (options.isEmpty()) {
        card.message = {
            {QStringLiteral("role"), QStringLiteral("assistant")},
            {QStringLiteral("title"), QStringLiteral("画布中暂无可指示对象")},
            {QStringLiteral("body"),
             QStringLiteral("请先在 Illustrator 中打开文档并选中或绘制至少 1 个路径对象后再试。")},
            {QStringLiteral("canSolidify"), false}};
        return card;
    }
    card.hasCandidates = true;
    // The number in the text is the count of options offered, so it is at most 4 even for a larger
    // document.
    card.message = makeOpenChoiceCard(
        QStringLiteral("请确认哪一个对象是刀线"),
        QStringLiteral(
            "检测到 %1 个画布对象，将鼠标悬停在下方选项上即可在画布中实时高亮指示对应位置，点击即可确认：")
            .arg(taken),
        QStringLiteral("canvas_target"), true, QStringLiteral("或补充说明目标对象（如：图层名/颜色）..."),
        options);
    return card;
}

} // namespace tesk::desktop
