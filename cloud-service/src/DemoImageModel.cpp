/*
 * Runs image jobs locally by building one QImage per requested picture and encoding it as PNG. The
 * start method picks the drawing routine from the mode and the inputs at hand, then hands each
 * outcome to the callback. Prompt polishing goes through a free function, so it works without a
 * model object.
 */
#include "DemoImageModel.h"

#include "Pictures.h"

namespace tesk::cloud {

QString demoPolish(const QString& prompt, bool transparent, int referenceCount, const QStringList& palette) {
    QStringList parts{prompt.trimmed()};
    parts << QStringLiteral("主体清晰居中，构图饱满，细节丰富，柔和自然光，高分辨率，适合印刷与包装");
    if (transparent) parts << QStringLiteral("纯透明背景，主体边缘干净无杂边");
    if (referenceCount > 0) parts << QStringLiteral("参考所附 %1 张图片的风格与配色").arg(referenceCount);
    // Only the first six colours are named: a palette of eight loses its last two.
    if (!palette.isEmpty())
        parts << QStringLiteral("配色以 %1 为主").arg(palette.mid(0, 6).join(QStringLiteral("、")));
    return parts.join(QStringLiteral("，"));
}

PolishOutcome DemoImageModel::polish(const QString& prompt, bool transparent, int referenceCount,
                                     const QStringList& palette) {
    PolishOutcome o;
    o.prompt = demoPolish(prompt, transparent, referenceCount, palette);
    return o;
}

void DemoImageModel::start(const ImageRequest& request, std::function<void(int, const ImageOutcome&)> done) {
    const QSize size = sizeForAspect(request.aspectWidth, request.aspectHeight);
    for (int i = 0; i < request.count; ++i) {
        QImage picture;
        // Bleed needs both a picture and a mask; without the mask it falls through to editing, and
        // without pictures to drawing from the prompt.
        if (request.mode == "bleed" && !request.images.isEmpty() && !request.mask.isNull())
            picture = fillOpenPixels(request.images.first(), request.mask, i);
        else if (!request.images.isEmpty() && request.mode != "create")
            picture = editPicture(request.images.first(), request.mask, request.prompt, i);
        else
            picture = drawFromPrompt(request.prompt, size, request.transparent, i);
        ImageOutcome o;
        o.bytes = encodePng(picture);
        o.ok = !o.bytes.isEmpty();
        if (!o.ok) o.error = QStringLiteral("图片编码失败");
        o.contentType = QStringLiteral("image/png");
        o.width = picture.width();
        o.height = picture.height();
        // The callback runs inside this loop, so every outcome is delivered before start returns.
        done(i, o);
    }
}

} // namespace tesk::cloud
