#pragma once
// Artboards of the current document. A list handle and a properties value are both host
// objects the caller gives back (ReleaseArtboardList, DisposeProperties).

#include "tesk/sdk/suite_layout.h"

namespace tesk::sdk {

inline constexpr const char* kArtboardSuiteName = "AI Artboard Suite";
inline constexpr std::int32_t kArtboardSuiteVersion = 6;

struct ArtboardSuite {
    Err (*GetArtboardList)(ArtboardListHandle* list);               // 0
    Err (*ReleaseArtboardList)(ArtboardListHandle list);            // 1
    Err (*GetCount)(ArtboardListHandle list, std::int32_t* count);  // 2
    Err (*GetActive)(ArtboardListHandle list, std::int32_t* index); // 3
    Err (*SetActive)(ArtboardListHandle list, std::int32_t index);  // 4
    // Fills a properties value (made with NewProperties) with artboard `index`.
    Err (*GetArtboardProperties)(ArtboardListHandle list, std::int32_t index,
                                 ArtboardPropertiesHandle properties); // 5
    // Writes the properties to artboard `index`; a rectangle narrower or lower than 1 pt, or
    // larger than 16383 pt, is refused with err::bad_parameter.
    Err (*Update)(ArtboardListHandle list, std::int32_t index, ArtboardPropertiesHandle properties); // 6
    // Appends an artboard; same checks as Update.
    Err (*AddNew)(ArtboardListHandle list, ArtboardPropertiesHandle properties, std::int32_t* index); // 7
    // err::cant_happen for the last artboard.
    Err (*Delete)(ArtboardListHandle list, std::int32_t index);                    // 8
    Err (*NewProperties)(ArtboardPropertiesHandle* properties);                    // 9
    Err (*DisposeProperties)(ArtboardPropertiesHandle properties);                 // 10
    Err (*GetPosition)(ArtboardPropertiesHandle properties, RealRect* rect);       // 11
    Err (*SetPosition)(ArtboardPropertiesHandle properties, const RealRect* rect); // 12
    Err (*GetName)(ArtboardPropertiesHandle properties, UnicodeStringHandle name); // 13
    Err (*SetName)(ArtboardPropertiesHandle properties, UnicodeStringHandle name); // 14
    ReservedEntry reserved15_31[17];
};
TESK_SDK_SLOT(ArtboardSuite, GetArtboardList, 0);
TESK_SDK_SLOT(ArtboardSuite, ReleaseArtboardList, 1);
TESK_SDK_SLOT(ArtboardSuite, GetCount, 2);
TESK_SDK_SLOT(ArtboardSuite, GetActive, 3);
TESK_SDK_SLOT(ArtboardSuite, SetActive, 4);
TESK_SDK_SLOT(ArtboardSuite, GetArtboardProperties, 5);
TESK_SDK_SLOT(ArtboardSuite, Update, 6);
TESK_SDK_SLOT(ArtboardSuite, AddNew, 7);
TESK_SDK_SLOT(ArtboardSuite, Delete, 8);
TESK_SDK_SLOT(ArtboardSuite, NewProperties, 9);
TESK_SDK_SLOT(ArtboardSuite, DisposeProperties, 10);
TESK_SDK_SLOT(ArtboardSuite, GetPosition, 11);
TESK_SDK_SLOT(ArtboardSuite, SetPosition, 12);
TESK_SDK_SLOT(ArtboardSuite, GetName, 13);
TESK_SDK_SLOT(ArtboardSuite, SetName, 14);
TESK_SDK_SIZE(ArtboardSuite, 32);

} // namespace tesk::sdk
