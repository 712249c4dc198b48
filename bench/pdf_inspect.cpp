// Inspecting a 500-page print file (Ghostscript's output: page boxes, a spot colour, embedded
// fonts) with the static inspector, against `qpdf --json` reading the same file. Both sides are
// measured in this run on the same file; the inspector reads only the dictionaries it needs,
// qpdf parses every object and writes them all out as JSON.

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "BenchSupport.h"
#include "geom/PdfInspector.h"
#include "geom/tests/PdfTestFiles.h"

namespace {

using namespace tesk;
namespace fs = std::filesystem;

} // namespace

int main() {
    const fs::path dir = fs::temp_directory_path() / ("tesk-bench-pdf-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path ps = dir / "job.ps";
    const fs::path pdf = dir / "job.pdf";
    geom::test::writeAll(ps, geom::test::printJobPs(499));
    if (!geom::test::runCommand("ps2pdf -dPDFSETTINGS=/prepress '" + ps.string() + "' '" + pdf.string() +
                                "'")) {
        std::fprintf(stderr, "pdf: ps2pdf failed\n");
        return 1;
    }
    const std::string path = pdf.string();
    int pages = 0;
    // The inspector takes about a millisecond, qpdf a hundred times that: ten inspections against
    // one run of qpdf a round.
    const std::vector<double> t = bench::medianTimesInTurns<std::milli>(
        9, {{10,
             [&] {
                 const geom::PdfInspection r = geom::inspectPdfFile(path);
                 pages = r.pageCount;
             }},
            {1, [&] { geom::test::runCommand("qpdf --json '" + path + "'"); }}});
    const double inspect = t[0], qpdf = t[1];
    std::printf("pdf: ratio %.3f (inspect %.2f ms, qpdf --json %.2f ms; %d pages, %ju bytes)\n",
                inspect / qpdf, inspect, qpdf, pages, static_cast<std::uintmax_t>(fs::file_size(pdf)));
    std::error_code ec;
    fs::remove_all(dir, ec);
    return pages == 500 ? 0 : 1;
}
