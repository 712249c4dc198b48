// The Layer suite.

#include "SuiteCommon.h"

namespace tesk::sim {
namespace {
using namespace suites;

// Implements the Layer suite: counting, walking, finding, creating and editing the layers of the
// current document. Getters copy values straight out of the document's state or a LayerNode.
// Changes first check their arguments, then ask mayChange, and only then call the Document method
// that does the work, whose error they return. The index starts at -1 and is set by
// registerLayerSuites, which has to run before the entries are called.
int kLayer = -1;

// Also gives null for a missing document or a null handle. Entries that rely on it alone therefore
// report bad_parameter when no document is open, where the others report cant_happen.
const LayerNode* layerOf(Document* d, sdk::LayerHandle h) {
    return d && h ? d->findLayer(idOf(h)) : nullptr;
}

// Counts top-level layers only, the same list that nthLayer indexes. Sublayers are reached through
// firstLayer and nextLayer or by title.
Err countLayers(std::int32_t* count) {
    TESK_SIM_ENTRY(kLayer, 0);
    if (!count) return err::bad_parameter;
    Document* d = doc();
    if (!d) return err::cant_happen;
    *count = static_cast<std::int32_t>(d->state().topLayers.size());
    return err::none;
}

Err nthLayer(std::int32_t index, sdk::LayerHandle* layer) {
    TESK_SIM_ENTRY(kLayer, 1);
    if (!layer) return err::bad_parameter;
    *layer = nullptr;
    Document* d = doc();
    if (!d) return err::cant_happen;
    const auto& top = d->state().topLayers;
    // With three top-level layers, indexes 0 to 2 pass and 3 is refused. The size is cast to a
    // signed type so that the comparison is signed, and the negative test makes the later cast to
    // size_t valid.
    if (index < 0 || index >= static_cast<std::int32_t>(top.size())) return err::bad_parameter;
    *layer = handleOf<sdk::LayerHandle>(top[static_cast<std::size_t>(index)]);
    return err::none;
}

Err currentLayer(sdk::LayerHandle* layer) {
    TESK_SIM_ENTRY(kLayer, 2);
    if (!layer) return err::bad_parameter;
    Document* d = doc();
    if (!d) return err::cant_happen;
    *layer = handleOf<sdk::LayerHandle>(d->state().currentLayer);
    return err::none;
}

Err setCurrentLayer(sdk::LayerHandle layer) {
    TESK_SIM_ENTRY(kLayer, 3);
    Document* d = doc();
    if (!layerOf(d, layer)) return err::bad_parameter;
    // The handle is checked before permission to change, so a bad handle gives bad_parameter even
    // outside a transaction. The other changing entries keep this order.
    if (!mayChange("SetCurrentLayer")) return err::no_transaction;
    return d->setCurrentLayer(idOf(layer));
}

// Starts the walk that nextLayer continues. An empty walk is no error: the result is err::none
// with a null layer.
Err firstLayer(sdk::LayerHandle* layer) {
    TESK_SIM_ENTRY(kLayer, 4);
    if (!layer) return err::bad_parameter;
    *layer = nullptr;
    Document* d = doc();
    if (!d) return err::cant_happen;
    const auto walk = d->layerWalk();
    if (!walk.empty()) *layer = handleOf<sdk::LayerHandle>(walk.front());
    return err::none;
}

// The end of the walk is err::none with a null next, while an unknown layer is an error. For a
// walk of A then B, A gives B and B gives null, so a caller loops until it sees null.
Err nextLayer(sdk::LayerHandle layer, sdk::LayerHandle* next) {
    TESK_SIM_ENTRY(kLayer, 5);
    if (!next) return err::bad_parameter;
    *next = nullptr;
    Document* d = doc();
    if (!layerOf(d, layer)) return err::bad_parameter;
    if (const Id id = d->nextLayerInWalk(idOf(layer))) *next = handleOf<sdk::LayerHandle>(id);
    return err::none;
}

Err insertLayer(sdk::LayerHandle reference, std::int16_t order, sdk::LayerHandle* layer) {
    TESK_SIM_ENTRY(kLayer, 6);
    if (!layer) return err::bad_parameter;
    *layer = nullptr;
    Document* d = doc();
    if (!d) return err::cant_happen;
    // A null reference is allowed and goes on to Document together with order. Only a reference
    // that is given but unknown is refused.
    if (reference && !layerOf(d, reference)) return err::bad_parameter;
    if (!mayChange("InsertLayer")) return err::no_transaction;
    Id id = 0;
    // If the insertion fails, its error is passed on and the caller's handle stays null, because
    // it is written only after success.
    if (Err e = d->insertLayer(idOf(reference), order, &id)) return e;
    *layer = handleOf<sdk::LayerHandle>(id);
    return err::none;
}

Err deleteLayer(sdk::LayerHandle layer) {
    TESK_SIM_ENTRY(kLayer, 7);
    Document* d = doc();
    if (!layerOf(d, layer)) return err::bad_parameter;
    if (!mayChange("DeleteLayer")) return err::no_transaction;
    return d->deleteLayer(idOf(layer));
}

// The caller supplies the string object and its value is replaced. The handle is checked with
// hostString before the write, so an unknown string gives bad_parameter.
Err layerTitle(sdk::LayerHandle layer, sdk::UnicodeStringHandle title) {
    TESK_SIM_ENTRY(kLayer, 8);
    const LayerNode* l = layerOf(doc(), layer);
    if (!l || !hostString(title)) return err::bad_parameter;
    setStringValue(title, l->title);
    return err::none;
}

Err setLayerTitle(sdk::LayerHandle layer, sdk::UnicodeStringHandle title) {
    TESK_SIM_ENTRY(kLayer, 9);
    Document* d = doc();
    // Holds no value when the string handle cannot be read. It is tested together with the layer
    // below, before it is dereferenced.
    auto value = stringValue(title);
    if (!layerOf(d, layer) || !value) return err::bad_parameter;
    if (!mayChange("SetLayerTitle")) return err::no_transaction;
    return d->setLayerTitle(idOf(layer), *value);
}

// Reports the layer's own flag. The parents are not consulted, so a visible layer inside a hidden
// one still reads as visible.
Err layerVisible(sdk::LayerHandle layer, bool* visible) {
    TESK_SIM_ENTRY(kLayer, 10);
    const LayerNode* l = layerOf(doc(), layer);
    if (!l || !visible) return err::bad_parameter;
    *visible = l->visible;
    return err::none;
}

Err setLayerVisible(sdk::LayerHandle layer, bool visible) {
    TESK_SIM_ENTRY(kLayer, 11);
    Document* d = doc();
    if (!layerOf(d, layer)) return err::bad_parameter;
    if (!mayChange("SetLayerVisible")) return err::no_transaction;
    return d->setLayerVisible(idOf(layer), visible);
}

// Like layerVisible, this is the layer's own flag, without regard to its parents.
Err layerEditable(sdk::LayerHandle layer, bool* editable) {
    TESK_SIM_ENTRY(kLayer, 12);
    const LayerNode* l = layerOf(doc(), layer);
    if (!l || !editable) return err::bad_parameter;
    *editable = l->editable;
    return err::none;
}

Err setLayerEditable(sdk::LayerHandle layer, bool editable) {
    TESK_SIM_ENTRY(kLayer, 13);
    Document* d = doc();
    if (!layerOf(d, layer)) return err::bad_parameter;
    if (!mayChange("SetLayerEditable")) return err::no_transaction;
    return d->setLayerEditable(idOf(layer), editable);
}

// The entry numbers follow the order of assignment in registerLayerSuites, not the order of the
// functions here: 14 and 15 belong to layerByTitle and layerParent further down.
Err layerColor(sdk::LayerHandle layer, sdk::LayerColor* color) {
    TESK_SIM_ENTRY(kLayer, 16);
    const LayerNode* l = layerOf(doc(), layer);
    if (!l || !color) return err::bad_parameter;
    *color = l->color;
    return err::none;
}

Err setLayerColor(sdk::LayerHandle layer, const sdk::LayerColor* color) {
    TESK_SIM_ENTRY(kLayer, 17);
    Document* d = doc();
    if (!layerOf(d, layer) || !color) return err::bad_parameter;
    if (!mayChange("SetLayerColor")) return err::no_transaction;
    return d->setLayerColor(idOf(layer), *color);
}

// Tells three failures apart: no document is cant_happen, an unreadable title is bad_parameter,
// and a title that no layer matches is not_found. In the last two cases the caller's handle has
// already been set to null.
Err layerByTitle(sdk::LayerHandle* layer, sdk::UnicodeStringHandle title) {
    TESK_SIM_ENTRY(kLayer, 14);
    if (!layer) return err::bad_parameter;
    *layer = nullptr;
    Document* d = doc();
    auto value = stringValue(title);
    if (!d) return err::cant_happen;
    if (!value) return err::bad_parameter;
    const Id id = d->findLayerByTitle(*value);
    if (!id) return err::not_found;
    *layer = handleOf<sdk::LayerHandle>(id);
    return err::none;
}

// The output is cleared before the layer is looked up, so an unknown layer leaves a null parent
// along with the error.
Err layerParent(sdk::LayerHandle layer, sdk::LayerHandle* parent) {
    TESK_SIM_ENTRY(kLayer, 15);
    if (!parent) return err::bad_parameter;
    *parent = nullptr;
    const LayerNode* l = layerOf(doc(), layer);
    if (!l) return err::bad_parameter;
    *parent = handleOf<sdk::LayerHandle>(l->parent);
    return err::none;
}

} // namespace

void registerLayerSuites(SuiteHost& host) {
    sdk::LayerSuite s{};
    s.CountLayers = &countLayers;
    s.GetNthLayer = &nthLayer;
    s.GetCurrentLayer = &currentLayer;
    s.SetCurrentLayer = &setCurrentLayer;
    s.GetFirstLayer = &firstLayer;
    s.GetNextLayer = &nextLayer;
    s.InsertLayer = &insertLayer;
    s.DeleteLayer = &deleteLayer;
    s.GetLayerTitle = &layerTitle;
    s.SetLayerTitle = &setLayerTitle;
    s.GetLayerVisible = &layerVisible;
    s.SetLayerVisible = &setLayerVisible;
    s.GetLayerEditable = &layerEditable;
    s.SetLayerEditable = &setLayerEditable;
    s.GetLayerByTitle = &layerByTitle;
    s.GetLayerParent = &layerParent;
    s.GetLayerColor = &layerColor;
    s.SetLayerColor = &setLayerColor;
    // Kept for the entry functions, which read it at call time.
    kLayer = host.add(sdk::kLayerSuiteName, {sdk::kLayerSuiteVersion}, s);
}

} // namespace tesk::sim
