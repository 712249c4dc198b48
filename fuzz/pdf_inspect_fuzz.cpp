// The static PDF inspector reads files from anywhere: any bytes must end in one bounded pass
// without a crash, an overread or undefined behaviour.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "geom/PdfInspector.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const tesk::geom::PdfInspection r = tesk::geom::inspectPdfBytes(bytes);
    if (r.ok && r.images.size() > tesk::geom::kPdfMaxImages) __builtin_trap();
    if (r.pages.size() > tesk::geom::kPdfMaxListedPages || r.fonts.size() > tesk::geom::kPdfMaxNamesPerList)
        __builtin_trap();
    return 0;
}
