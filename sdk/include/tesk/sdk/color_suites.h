#pragma once
// Gradients and custom (spot or global process) colours of the current document.

#include "tesk/sdk/suite_layout.h"

namespace tesk::sdk {

inline constexpr const char* kGradientSuiteName = "AI Gradient Suite";
inline constexpr std::int32_t kGradientSuiteVersion = 9;

struct GradientSuite {
    // A new linear gradient with two stops: white at ramp 0, black at ramp 100, mid points 50.
    Err (*NewGradient)(GradientHandle* gradient);                              // 0
    Err (*DeleteGradient)(GradientHandle gradient);                            // 1
    Err (*CountGradients)(std::int32_t* count);                                // 2
    Err (*GetNthGradient)(std::int32_t index, GradientHandle* gradient);       // 3
    Err (*GetGradientType)(GradientHandle gradient, std::int16_t* type);       // 4 gradient_type
    Err (*SetGradientType)(GradientHandle gradient, std::int16_t type);        // 5
    Err (*GetGradientStopCount)(GradientHandle gradient, std::int16_t* count); // 6
    Err (*GetNthGradientStop)(GradientHandle gradient, std::int16_t index, GradientStop* stop); // 7
    // Stops out of range (ramp 0..100, mid 13..87, opacity 0..1) are refused with
    // err::bad_parameter.
    Err (*SetNthGradientStop)(GradientHandle gradient, std::int16_t index, const GradientStop* stop); // 8
    // Inserts before `index` (index == count appends).
    Err (*InsertGradientStop)(GradientHandle gradient, std::int16_t index, const GradientStop* stop); // 9
    Err (*DeleteGradientStop)(GradientHandle gradient, std::int16_t index);                           // 10
    ReservedEntry reserved11_23[13];
};
TESK_SDK_SLOT(GradientSuite, NewGradient, 0);
TESK_SDK_SLOT(GradientSuite, DeleteGradient, 1);
TESK_SDK_SLOT(GradientSuite, CountGradients, 2);
TESK_SDK_SLOT(GradientSuite, GetNthGradient, 3);
TESK_SDK_SLOT(GradientSuite, GetGradientType, 4);
TESK_SDK_SLOT(GradientSuite, SetGradientType, 5);
TESK_SDK_SLOT(GradientSuite, GetGradientStopCount, 6);
TESK_SDK_SLOT(GradientSuite, GetNthGradientStop, 7);
TESK_SDK_SLOT(GradientSuite, SetNthGradientStop, 8);
TESK_SDK_SLOT(GradientSuite, InsertGradientStop, 9);
TESK_SDK_SLOT(GradientSuite, DeleteGradientStop, 10);
TESK_SDK_SIZE(GradientSuite, 24);

inline constexpr const char* kCustomColorSuiteName = "AI Custom Color Suite";
inline constexpr std::int32_t kCustomColorSuiteVersion = 8;

// Custom colours are listed in the order they were made. Names are unique within a document.
struct CustomColorSuite {
    // err::bad_parameter for an empty name or one already taken.
    Err (*NewCustomColor)(const CustomColorDefinition* definition, UnicodeStringHandle name,
                          CustomColorHandle* color);                                         // 0
    Err (*DeleteCustomColor)(CustomColorHandle color);                                       // 1
    Err (*GetCustomColor)(CustomColorHandle color, CustomColorDefinition* definition);       // 2
    Err (*SetCustomColor)(CustomColorHandle color, const CustomColorDefinition* definition); // 3
    Err (*GetCustomColorName)(CustomColorHandle color, UnicodeStringHandle name);            // 4
    Err (*SetCustomColorName)(CustomColorHandle color, UnicodeStringHandle name);            // 5
    Err (*CountCustomColors)(std::int32_t* count);                                           // 6
    Err (*GetNthCustomColor)(std::int32_t index, CustomColorHandle* color);                  // 7
    // Exact name; err::not_found and null when there is none.
    Err (*GetCustomColorByName)(UnicodeStringHandle name, CustomColorHandle* color); // 8
    ReservedEntry reserved9_15[7];
};
TESK_SDK_SLOT(CustomColorSuite, NewCustomColor, 0);
TESK_SDK_SLOT(CustomColorSuite, DeleteCustomColor, 1);
TESK_SDK_SLOT(CustomColorSuite, GetCustomColor, 2);
TESK_SDK_SLOT(CustomColorSuite, SetCustomColor, 3);
TESK_SDK_SLOT(CustomColorSuite, GetCustomColorName, 4);
TESK_SDK_SLOT(CustomColorSuite, SetCustomColorName, 5);
TESK_SDK_SLOT(CustomColorSuite, CountCustomColors, 6);
TESK_SDK_SLOT(CustomColorSuite, GetNthCustomColor, 7);
TESK_SDK_SLOT(CustomColorSuite, GetCustomColorByName, 8);
TESK_SDK_SIZE(CustomColorSuite, 16);

} // namespace tesk::sdk
