#pragma once
// Layers of the current document.
//
// The count-and-index listing covers the top-level layers, topmost first. The first/next walk
// visits every layer in pre-order, sublayers included, each as a layer of its own.

#include "tesk/sdk/suite_layout.h"

namespace tesk::sdk {

// A layer's colour (its selection colour), 16 bits per channel.
struct LayerColor {
    std::uint16_t red;
    std::uint16_t green;
    std::uint16_t blue;
};

inline constexpr const char* kLayerSuiteName = "AI Layer Suite";
inline constexpr std::int32_t kLayerSuiteVersion = 13;

struct LayerSuite {
    Err (*CountLayers)(std::int32_t* count);                    // 0
    Err (*GetNthLayer)(std::int32_t index, LayerHandle* layer); // 1
    // The layer that receives art made with paint_order::above_all.
    Err (*GetCurrentLayer)(LayerHandle* layer); // 2
    Err (*SetCurrentLayer)(LayerHandle layer);  // 3
    Err (*GetFirstLayer)(LayerHandle* layer);   // 4
    // The next layer of the pre-order walk, null after the last.
    Err (*GetNextLayer)(LayerHandle layer, LayerHandle* next); // 5
    // paint_order::above_all with a null reference makes the new topmost layer; above and below
    // place it beside `reference`; inside_on_top and inside_at_bottom make it a sublayer.
    Err (*InsertLayer)(LayerHandle reference, std::int16_t paintOrder, LayerHandle* layer); // 6
    // Deletes the layer with its art and sublayers; err::cant_happen for the last layer.
    Err (*DeleteLayer)(LayerHandle layer);                              // 7
    Err (*GetLayerTitle)(LayerHandle layer, UnicodeStringHandle title); // 8
    Err (*SetLayerTitle)(LayerHandle layer, UnicodeStringHandle title); // 9
    Err (*GetLayerVisible)(LayerHandle layer, bool* visible);           // 10
    Err (*SetLayerVisible)(LayerHandle layer, bool visible);            // 11
    Err (*GetLayerEditable)(LayerHandle layer, bool* editable);         // 12 false = locked
    Err (*SetLayerEditable)(LayerHandle layer, bool editable);          // 13
    // The first layer of the walk whose title equals `title` exactly; err::not_found and null
    // when there is none.
    Err (*GetLayerByTitle)(LayerHandle* layer, UnicodeStringHandle title); // 14
    // The parent layer of a sublayer; null for a top-level layer.
    Err (*GetLayerParent)(LayerHandle layer, LayerHandle* parent);    // 15
    Err (*GetLayerColor)(LayerHandle layer, LayerColor* color);       // 16
    Err (*SetLayerColor)(LayerHandle layer, const LayerColor* color); // 17
    ReservedEntry reserved18_47[30];
};
TESK_SDK_SLOT(LayerSuite, CountLayers, 0);
TESK_SDK_SLOT(LayerSuite, GetNthLayer, 1);
TESK_SDK_SLOT(LayerSuite, GetCurrentLayer, 2);
TESK_SDK_SLOT(LayerSuite, SetCurrentLayer, 3);
TESK_SDK_SLOT(LayerSuite, GetFirstLayer, 4);
TESK_SDK_SLOT(LayerSuite, GetNextLayer, 5);
TESK_SDK_SLOT(LayerSuite, InsertLayer, 6);
TESK_SDK_SLOT(LayerSuite, DeleteLayer, 7);
TESK_SDK_SLOT(LayerSuite, GetLayerTitle, 8);
TESK_SDK_SLOT(LayerSuite, SetLayerTitle, 9);
TESK_SDK_SLOT(LayerSuite, GetLayerVisible, 10);
TESK_SDK_SLOT(LayerSuite, SetLayerVisible, 11);
TESK_SDK_SLOT(LayerSuite, GetLayerEditable, 12);
TESK_SDK_SLOT(LayerSuite, SetLayerEditable, 13);
TESK_SDK_SLOT(LayerSuite, GetLayerByTitle, 14);
TESK_SDK_SLOT(LayerSuite, GetLayerParent, 15);
TESK_SDK_SLOT(LayerSuite, GetLayerColor, 16);
TESK_SDK_SLOT(LayerSuite, SetLayerColor, 17);
TESK_SDK_SIZE(LayerSuite, 48);

} // namespace tesk::sdk
