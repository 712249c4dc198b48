/*
 * Tells from the Chinese or English wording of a prompt whether it asks for scaling or repetition,
 * so that large size changes count as intended.
 */
#include "agent/vision/IntentDependencies.h"

#include <QRegularExpression>

namespace tesk::desktop {

bool isScaleOrArrayIntent(const QString& prompt) {
    static const QRegularExpression re(
        QStringLiteral(
            "(缩放|放大|缩小|等比|\\d+(\\.\\d+)?\\s*倍|阵列|拼版|网格复制|克隆|复制\\s*\\d+|平铺|scale|clone|"
            "grid|array|step\\s*and\\s*repeat)"),
        QRegularExpression::CaseInsensitiveOption);
    return re.match(prompt).hasMatch();
}

} // namespace tesk::desktop
