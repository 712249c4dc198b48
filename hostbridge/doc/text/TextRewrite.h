#pragma once
// One rewrite of a story's span [start, start + length) by its minimal difference (the step of
// doc.setText that touches the story), shared with the benchmark.

#include <cstdint>
#include <string>

#include "doc/text/Ate.h"

namespace tesk::bridge {

// Throws ate::Exception when the engine refuses an edit.
void applyTextEdit(const ate::Story& story, std::int32_t start, std::int32_t length, bool hasOldText,
                   const std::u16string& oldText, const std::u16string& newText);

} // namespace tesk::bridge
