// The text and image backends named on the command line ("demo", "script:FILE", "openai:URL"):
// one reading of a spec, so both options accept and refuse the same forms.

#include "DemoImageModel.h"
#include "ImageModel.h"
#include "Model.h"
#include "OpenAiImageModel.h"
#include "OpenAiModel.h"
#include "ScriptImageModel.h"
#include "ScriptModel.h"

#include <optional>

namespace tesk::cloud {

namespace {

// `kind` tells which of the other members is filled: `file` for Script, `url` for OpenAi, neither
// for Demo.
struct BackendSpec {
    enum Kind { Demo, Script, OpenAi } kind = Demo;
    QString file; // Script
    QUrl url;     // OpenAi: an http(s) address
};

// `option` names the command-line option in the messages ("--model", "--image-model").
std::optional<BackendSpec> parseBackendSpec(const QString& spec, const QString& option, QString* error) {
    // An empty spec counts as "demo".
    if (spec.isEmpty() || spec == "demo") return BackendSpec{};
    // Both prefixes are 7 characters long, so mid(7) leaves what follows the colon:
    // "script:a.json" gives "a.json". Whether the file can be read shows later, in load().
    if (spec.startsWith("script:")) return BackendSpec{BackendSpec::Script, spec.mid(7), {}};
    if (spec.startsWith("openai:")) {
        const QUrl url(spec.mid(7));
        // Other schemes are refused here, so a bad address is reported at start under the option's
        // name.
        if (!url.isValid() || (url.scheme() != "http" && url.scheme() != "https")) {
            *error = QStringLiteral("%1 openai: 后面需要 http(s) 地址").arg(option);
            return std::nullopt;
        }
        return BackendSpec{BackendSpec::OpenAi, {}, url};
    }
    *error = QStringLiteral("未知的 %1：%2（可用 demo、script:文件、openai:地址）").arg(option, spec);
    return std::nullopt;
}

// Hands the backend on only if its load() succeeds; otherwise it is destroyed here and the caller
// gets null, with `error` passed to load() for the reason.
template <typename Loaded> std::unique_ptr<Loaded> loaded(std::unique_ptr<Loaded> m, QString* error) {
    if (!m->load(error)) return nullptr;
    return m;
}

} // namespace

// Null means the spec was refused or the script did not load. `error` must point to a string,
// since the parser writes through it unchecked.
std::unique_ptr<ModelBackend> makeModel(const QString& spec, const ModelSettings& settings, QString* error) {
    const auto parsed = parseBackendSpec(spec, QStringLiteral("--model"), error);
    if (!parsed) return nullptr;
    switch (parsed->kind) {
    case BackendSpec::Demo:
        // The demo is an ordinary script whose file comes from the settings, so it too can fail to
        // load.
        return loaded(std::make_unique<ScriptModel>(settings.demoScript), error);
    case BackendSpec::Script:
        return loaded(std::make_unique<ScriptModel>(parsed->file), error);
    case BackendSpec::OpenAi:
        return std::make_unique<OpenAiModel>(parsed->url, settings);
    }
    // Every kind returns inside the switch; this ends the path the compiler still sees after it.
    return nullptr;
}

// Follows makeModel(), except that the demo backend is built directly and has no load step that
// could fail.
std::unique_ptr<ImageBackend> makeImageModel(const QString& spec, const ImageSettings& settings,
                                             QString* error) {
    const auto parsed = parseBackendSpec(spec, QStringLiteral("--image-model"), error);
    if (!parsed) return nullptr;
    switch (parsed->kind) {
    case BackendSpec::Demo:
        return std::make_unique<DemoImageModel>();
    case BackendSpec::Script:
        return loaded(std::make_unique<ScriptImageModel>(parsed->file), error);
    case BackendSpec::OpenAi:
        return std::make_unique<OpenAiImageModel>(parsed->url, settings);
    }
    return nullptr;
}

} // namespace tesk::cloud
