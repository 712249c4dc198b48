/*
 * Turns the model text into a backend: an empty spec or "demo" loads the script named in the
 * settings, "script:" loads a given file, "openai:" needs a valid http or https address. A null
 * result means failure, and error must point to a string because some branches write it unchecked.
 */
#include "Model.h"
#include "OpenAiModel.h"
#include "ScriptModel.h"

namespace tesk::cloud {

std::unique_ptr<ModelBackend> makeModel(const QString& spec, const ModelSettings& settings, QString* error) {
    if (spec.isEmpty() || spec == "demo") {
        auto m = std::make_unique<ScriptModel>(settings.demoScript);
        if (!m->load(error)) return nullptr;
        return m;
    }
    if (spec.startsWith("script:")) {
        auto m = std::make_unique<ScriptModel>(spec.mid(7));
        if (!m->load(error)) return nullptr;
        return m;
    }
    if (spec.startsWith("openai:")) {
        const QUrl url(spec.mid(7));
        if (!url.isValid() || (url.scheme() != "http" && url.scheme() != "https")) {
            *error = QStringLiteral("--model openai: 后面需要 http(s) 地址");
            return nullptr;
        }
        return std::make_unique<OpenAiModel>(url, settings);
    }
    *error = QStringLiteral("未知的 --model：%1（可用 demo、script:文件、openai:地址）").arg(spec);
    return nullptr;
}

} // namespace tesk::cloud
