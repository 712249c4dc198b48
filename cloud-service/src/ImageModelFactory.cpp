/*
 * Turns the image-model spec into a backend: the prefix picks the class, and the text after it is
 * a file or a URL. A spec refused here gives null and writes its reason through `error`, which
 * must therefore point at a string.
 */
#include "DemoImageModel.h"
#include "ImageModel.h"
#include "OpenAiImageModel.h"
#include "ScriptImageModel.h"

namespace tesk::cloud {

std::unique_ptr<ImageBackend> makeImageModel(const QString& spec, const ImageSettings& settings,
                                             QString* error) {
    if (spec.isEmpty() || spec == "demo") return std::make_unique<DemoImageModel>();
    if (spec.startsWith("script:")) {
        auto m = std::make_unique<ScriptImageModel>(spec.mid(7));
        if (!m->load(error)) return nullptr;
        return m;
    }
    if (spec.startsWith("openai:")) {
        const QUrl url(spec.mid(7));
        // QUrl also accepts relative addresses and other schemes as valid, so the scheme is
        // checked separately.
        if (!url.isValid() || (url.scheme() != "http" && url.scheme() != "https")) {
            *error = QStringLiteral("--image-model openai: 后面需要 http(s) 地址");
            return nullptr;
        }
        return std::make_unique<OpenAiImageModel>(url, settings);
    }
    *error = QStringLiteral("未知的 --image-model：%1（可用 demo、script:文件、openai:地址）").arg(spec);
    return nullptr;
}

} // namespace tesk::cloud
