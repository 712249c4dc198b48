// Registration of annotators, tools, plugin groups and live effects; annotator invalidation and
// the choice of the current tool. Drawing and tool messages come from the canvas.

#include "SuiteCommon.h"

#include "tesk/sim/Canvas.h"
#include <cstring>

namespace tesk::sim {
namespace {
using namespace suites;

// Gives plug-ins their function tables for annotators, tools, plugin groups and live effects. The
// Add functions resolve the plug-in reference, store a registration record and hand its id back as
// an opaque handle, which later calls turn into the id again. Plugin group calls other than
// registration work on art in the current document, and those that change a binding or the stored
// data ask mayChange first. The indices below are shared with the entry macros and stay -1 until
// registerComponentSuites has run, so registration has to come before the first suite call.
int kAnnotator = -1, kTool = -1, kPluginGroup = -1, kLiveEffect = -1;

Err addAnnotator(sdk::PluginRef plugin, const char* name, sdk::AnnotatorHandle* out) {
    TESK_SIM_ENTRY(kAnnotator, 0);
    // The out pointer is checked and cleared before anything else, so a call that fails on the
    // plug-in or the name leaves a null handle and not a stale one. The other Add functions keep
    // the same order.
    if (!out) return err::bad_parameter;
    *out = nullptr;
    LoadedPlugin* p = app().pluginByRef(plugin);
    if (!p || !name) return err::bad_parameter;
    *out =
        handleOf<sdk::AnnotatorHandle>(app().addRegistration({0, p->id(), "annotator", name, {}, 0, true}));
    return err::none;
}

Err setAnnotatorActive(sdk::AnnotatorHandle a, bool active) {
    TESK_SIM_ENTRY(kAnnotator, 1);
    RegistrationRecord* r = app().registration(idOf(a));
    // Registrations of different kinds share one lookup, so the kind must be compared as well: a
    // tool handle passed here finds a record but is still refused.
    if (!r || r->kind != "annotator") return err::bad_parameter;
    r->active = active;
    return err::none;
}

Err annotatorActive(sdk::AnnotatorHandle a, bool* active) {
    TESK_SIM_ENTRY(kAnnotator, 2);
    RegistrationRecord* r = app().registration(idOf(a));
    if (!r || r->kind != "annotator" || !active) return err::bad_parameter;
    *active = r->active;
    return err::none;
}

Err addTool(sdk::PluginRef plugin, const char* name, const sdk::ToolData* data, std::int32_t options,
            sdk::ToolHandle* out) {
    TESK_SIM_ENTRY(kTool, 0);
    if (!out) return err::bad_parameter;
    *out = nullptr;
    LoadedPlugin* p = app().pluginByRef(plugin);
    if (!p || !name) return err::bad_parameter;
    // The title is optional. Missing data or a null title is stored as an empty string, because a
    // std::string must not be built from a null pointer.
    const std::string title = data && data->title ? data->title : "";
    const Id id = app().addRegistration({0, p->id(), "tool", name, title, options, true});
    // The canvas gets the same id that becomes the handle. That shared id is what lets selectTool
    // find the tool by handle later, so registration has to come first.
    app().canvas().addPluginTool(id, p->id(), name, options);
    *out = handleOf<sdk::ToolHandle>(id);
    return err::none;
}

Err selectTool(sdk::ToolHandle tool) {
    TESK_SIM_ENTRY(kTool, 1);
    return app().canvas().selectToolByHandle(idOf(tool));
}

// Hands out a pointer into a string buffer and not a copy for the caller. The caller must not free
// it, and should copy the text if it has to outlast a change of tool.
Err currentToolName(const char** name) {
    TESK_SIM_ENTRY(kTool, 2);
    TESK_SIM_NEED(name, err::bad_parameter);
    *name = app().canvas().currentToolName().c_str();
    return err::none;
}

Err selectToolByName(const char* name) {
    TESK_SIM_ENTRY(kTool, 3);
    TESK_SIM_NEED(name, err::bad_parameter);
    return app().canvas().selectTool(name);
}

Err invalAnnotationRect(sdk::DocumentViewHandle view, const sdk::IntRect* rect) {
    TESK_SIM_ENTRY(kAnnotator, 3);
    ViewState* v = app().canvas().view(idOf(view));
    // The view handle must resolve and the rectangle must be present, because both are
    // dereferenced in the next call.
    TESK_SIM_NEED(v && rect, err::bad_parameter);
    app().canvas().invalidate(*v, *rect);
    return err::none;
}

Err addPluginGroup(sdk::PluginRef plugin, const char* name, const sdk::PluginGroupData* data,
                   std::int32_t options, sdk::PluginGroupHandle* out) {
    TESK_SIM_ENTRY(kPluginGroup, 0);
    if (!out) return err::bad_parameter;
    *out = nullptr;
    LoadedPlugin* p = app().pluginByRef(plugin);
    if (!p || !name) return err::bad_parameter;
    const std::string title = data && data->description ? data->description : "";
    *out = handleOf<sdk::PluginGroupHandle>(
        app().addRegistration({0, p->id(), "pluginGroup", name, title, options, true}));
    return err::none;
}

// Bound plug-in art of the current document, or null.
const ArtNode* boundPluginArt(sdk::ArtHandle h) {
    const ArtNode* n = liveArt(doc(), h);
    // Art of plugin type with a zero pluginGroup has not been bound yet and yields null too. The
    // data and edit/result calls rely on this to refuse art that useGroup has not bound.
    return n && n->type == sdk::art_type::plugin && n->pluginGroup ? n : nullptr;
}

Err useGroup(sdk::ArtHandle art, sdk::PluginGroupHandle group) {
    TESK_SIM_ENTRY_ART(kPluginGroup, 1, art);
    const RegistrationRecord* r = app().registration(idOf(group));
    // The handle must name a plugin group and the art must be live. The later use of doc() has no
    // null check of its own and relies on the art having been found there.
    TESK_SIM_NEED(r && r->kind == "pluginGroup" && liveArt(doc(), art), err::bad_parameter);
    if (!mayChange("UseGroup")) return err::cant_happen;
    return doc()->bindPluginGroup(idOf(art), r->id);
}

// Unlike the edit, result and data calls, this accepts any live art. Art without a group is not an
// error: the call succeeds and stores a null handle.
Err artPluginGroup(sdk::ArtHandle art, sdk::PluginGroupHandle* group) {
    TESK_SIM_ENTRY_ART(kPluginGroup, 2, art);
    TESK_SIM_NEED(group, err::bad_parameter);
    const ArtNode* n = liveArt(doc(), art);
    TESK_SIM_NEED(n, err::bad_art);
    *group = n->pluginGroup ? handleOf<sdk::PluginGroupHandle>(n->pluginGroup) : nullptr;
    return err::none;
}

Err editArtOf(sdk::ArtHandle art, sdk::ArtHandle* out) {
    TESK_SIM_ENTRY_ART(kPluginGroup, 3, art);
    TESK_SIM_NEED(out, err::bad_parameter);
    const ArtNode* n = boundPluginArt(art);
    TESK_SIM_NEED(n, err::bad_art);
    *out = handleOf<sdk::ArtHandle>(n->editGroup);
    return err::none;
}

Err resultArtOf(sdk::ArtHandle art, sdk::ArtHandle* out) {
    TESK_SIM_ENTRY_ART(kPluginGroup, 4, art);
    TESK_SIM_NEED(out, err::bad_parameter);
    const ArtNode* n = boundPluginArt(art);
    TESK_SIM_NEED(n, err::bad_art);
    *out = handleOf<sdk::ArtHandle>(n->resultGroup);
    return err::none;
}

Err dataCount(sdk::ArtHandle art, std::size_t* count) {
    TESK_SIM_ENTRY_ART(kPluginGroup, 5, art);
    TESK_SIM_NEED(count, err::bad_parameter);
    const ArtNode* n = boundPluginArt(art);
    TESK_SIM_NEED(n, err::bad_art);
    *count = n->pluginData.size();
    return err::none;
}

Err setDataCount(sdk::ArtHandle art, std::size_t count) {
    TESK_SIM_ENTRY_ART(kPluginGroup, 6, art);
    const ArtNode* n = boundPluginArt(art);
    TESK_SIM_NEED(n, err::bad_art);
    if (!mayChange("SetDataCount")) return err::cant_happen;
    // The node is read-only here, so the bytes are copied, changed and handed to the document as a
    // whole.
    std::string data = n->pluginData;
    // Growing pads with zero bytes and shrinking cuts the tail: "abc" set to 5 becomes "abc" plus
    // two zeros, and set to 2 becomes "ab".
    data.resize(count, '\0');
    return doc()->setPluginData(n->id, std::move(data));
}

Err dataRange(sdk::ArtHandle art, void* data, std::size_t offset, std::size_t size) {
    TESK_SIM_ENTRY_ART(kPluginGroup, 7, art);
    const ArtNode* n = boundPluginArt(art);
    TESK_SIM_NEED(n, err::bad_art);
    // The offset is tested first so that the unsigned subtraction cannot wrap. With 10 bytes
    // stored, offset 8 and size 4 fail because only 2 bytes remain, while offset 10 with size 0
    // passes.
    TESK_SIM_NEED((data || size == 0) && offset <= n->pluginData.size() &&
                      size <= n->pluginData.size() - offset,
                  err::bad_parameter);
    // An empty range may come with a null buffer, and memcpy must not be given a null pointer even
    // for zero bytes.
    if (size) std::memcpy(data, n->pluginData.data() + offset, size);
    return err::none;
}

Err setDataRange(sdk::ArtHandle art, const void* data, std::size_t offset, std::size_t size) {
    TESK_SIM_ENTRY_ART(kPluginGroup, 8, art);
    const ArtNode* n = boundPluginArt(art);
    TESK_SIM_NEED(n, err::bad_art);
    // Writing never extends the data. A caller that needs more room must raise the size through
    // setDataCount first.
    TESK_SIM_NEED((data || size == 0) && offset <= n->pluginData.size() &&
                      size <= n->pluginData.size() - offset,
                  err::bad_parameter);
    if (!mayChange("SetDataRange")) return err::cant_happen;
    std::string bytes = n->pluginData;
    if (size) std::memcpy(bytes.data() + offset, data, size);
    return doc()->setPluginData(n->id, std::move(bytes));
}

// Passes the mark on to the document without asking mayChange, in contrast to the calls that write
// data.
Err markDirty(sdk::ArtHandle art) {
    TESK_SIM_ENTRY_ART(kPluginGroup, 9, art);
    const ArtNode* n = boundPluginArt(art);
    TESK_SIM_NEED(n, err::bad_art);
    doc()->markPluginArtDirty(n->id);
    return err::none;
}

// Accepts any context that is not null and has no further effect.
Err updateLiveEffectParameters(void* context) {
    TESK_SIM_ENTRY(kLiveEffect, 1);
    TESK_SIM_NEED(context, err::bad_parameter);
    return err::none;
}

Err addLiveEffect(const sdk::LiveEffectData* data, sdk::LiveEffectHandle* out) {
    TESK_SIM_ENTRY(kLiveEffect, 0);
    if (!out) return err::bad_parameter;
    *out = nullptr;
    // The plug-in reference sits inside the data block, so the block has to be checked before the
    // plug-in can be looked up.
    if (!data || !data->name) return err::bad_parameter;
    LoadedPlugin* p = app().pluginByRef(data->plugin);
    if (!p) return err::bad_parameter;
    *out = handleOf<sdk::LiveEffectHandle>(app().addRegistration(
        {0, p->id(), "liveEffect", data->name, data->title ? data->title : "", data->flags, true}));
    return err::none;
}

} // namespace

// Fills each table and keeps the index that the host returns for it. The slot numbers in the
// functions above are written by hand, so a new entry needs its own number within its suite.
void registerComponentSuites(SuiteHost& host) {
    sdk::AnnotatorSuite a{};
    a.AddAnnotator = &addAnnotator;
    a.SetAnnotatorActive = &setAnnotatorActive;
    a.GetAnnotatorActive = &annotatorActive;
    a.InvalAnnotationRect = &invalAnnotationRect;
    kAnnotator = host.add(sdk::kAnnotatorSuiteName, {sdk::kAnnotatorSuiteVersion}, a);

    sdk::ToolSuite t{};
    t.AddTool = &addTool;
    t.SetSelectedTool = &selectTool;
    t.GetCurrentToolName = &currentToolName;
    t.SetSelectedToolByName = &selectToolByName;
    kTool = host.add(sdk::kToolSuiteName, {sdk::kToolSuiteVersion}, t);

    sdk::PluginGroupSuite g{};
    g.AddPluginGroup = &addPluginGroup;
    g.UseGroup = &useGroup;
    g.GetArtPluginGroup = &artPluginGroup;
    g.GetEditArt = &editArtOf;
    g.GetResultArt = &resultArtOf;
    g.GetDataCount = &dataCount;
    g.SetDataCount = &setDataCount;
    g.GetDataRange = &dataRange;
    g.SetDataRange = &setDataRange;
    g.MarkDirty = &markDirty;
    kPluginGroup = host.add(sdk::kPluginGroupSuiteName, {sdk::kPluginGroupSuiteVersion}, g);

    sdk::LiveEffectSuite l{};
    l.AddLiveEffect = &addLiveEffect;
    l.UpdateParameters = &updateLiveEffectParameters;
    kLiveEffect = host.add(sdk::kLiveEffectSuiteName, {sdk::kLiveEffectSuiteVersion}, l);
}

} // namespace tesk::sim
