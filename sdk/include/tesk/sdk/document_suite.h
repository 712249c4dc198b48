#pragma once
// The current document.

#include "tesk/sdk/suite_layout.h"

namespace tesk::sdk {

inline constexpr const char* kDocumentSuiteName = "AI Document Suite";
inline constexpr std::int32_t kDocumentSuiteVersion = 21;

struct DocumentSuite {
    ReservedEntry reserved0_4[5];
    // Fills `name` with the document's file name (empty for a document never saved).
    Err (*GetDocumentFileName)(UnicodeStringHandle name); // 5
    ReservedEntry reserved6_19[14];
    // The current document; a failure or a null handle both mean that no document is open.
    Err (*GetDocument)(DocumentHandle* document); // 20
    // While suspended (counted) the document's text is not laid out again after each edit.
    Err (*SuspendTextReflow)(); // 21
    Err (*ResumeTextReflow)();  // 22
    ReservedEntry reserved23_36[14];
    // Redraws the current document's windows (the host counts redraws).
    Err (*RedrawDocument)(); // 37
    ReservedEntry reserved38_47[10];
};
TESK_SDK_SLOT(DocumentSuite, GetDocumentFileName, 5);
TESK_SDK_SLOT(DocumentSuite, GetDocument, 20);
TESK_SDK_SLOT(DocumentSuite, SuspendTextReflow, 21);
TESK_SDK_SLOT(DocumentSuite, ResumeTextReflow, 22);
TESK_SDK_SLOT(DocumentSuite, RedrawDocument, 37);
TESK_SDK_SIZE(DocumentSuite, 48);

} // namespace tesk::sdk
