#pragma once
// A scratch file system for the export tests: drives C and D mapped onto folders of their own
// (C holding the system folders the guard refuses), and real readers for what was written.
#include <QImage>
#include <QImageReader>
#include <poppler-document.h>
#include <poppler-page.h>

#include <filesystem>
#include <memory>
#include <unistd.h>

#include "DocBridgeHarness.h"

namespace tesk::doctest {

namespace fs = std::filesystem;

class ExportSandbox : public DocTest {
protected:
    void SetUp() override {
        DocTest::SetUp();
        root_ = fs::temp_directory_path() / ("tesk-items-export-" + std::to_string(getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "c" / "Windows");
        fs::create_directories(root_ / "c" / "ProgramData");
        fs::create_directories(root_ / "d");
        setenv("TESK_DRIVE_MAP", ("C=" + (root_ / "c").string() + ";D=" + (root_ / "d").string()).c_str(), 1);
    }
    void TearDown() override {
        unsetenv("TESK_DRIVE_MAP");
        fs::remove_all(root_);
    }
    // Where a file of drive D lies on this machine.
    fs::path onD(const std::string& relative) const { return root_ / "d" / relative; }
    // The names in a folder of drive D, sorted.
    std::vector<std::string> namesIn(const std::string& folder) const {
        std::vector<std::string> out;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(onD(folder), ec))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    static QImage image(const fs::path& p) { return QImage(QString::fromStdString(p.string())); }
    static std::unique_ptr<poppler::document> pdf(const fs::path& p) {
        return std::unique_ptr<poppler::document>(poppler::document::load_from_file(p.string()));
    }
    // Width and height of a PDF page's media box in points.
    static std::pair<double, double> pageSize(poppler::document& d, int page) {
        std::unique_ptr<poppler::page> pg(d.create_page(page));
        if (!pg) return {0, 0};
        const poppler::rectf r = pg->page_rect(poppler::media_box);
        return {r.width(), r.height()};
    }
    fs::path root_;
};

} // namespace tesk::doctest
