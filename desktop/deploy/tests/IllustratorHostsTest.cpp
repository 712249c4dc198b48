// Which Illustrator a file is opened with: the running one when its program file exists, else
// the best installed one by plug-in and release year.

#include "deploy/IllustratorHosts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <ostream>

namespace tesk::desktop {
namespace {

// One host record; the program file is created in the scratch folder unless missing is set.
struct Host {
    // The cases put the release year in this text, and the expected winner depends on it.
    const char* name;
    const char* hostType;
    const char* exe;         // relative to the scratch folder; empty: only installPath is given
    const char* installPath; // relative to the scratch folder
    // Expected to outweigh the year: a 2017 record with it set beats a 2025 record without it.
    bool adapterInstalled;
    // When set, the record still names its program, but no file is created there.
    bool missing;
};

struct PreferCase {
    const char* label;
    // Order matters: with two records of 2024 and no plug-in, the first is expected.
    std::vector<Host> hosts;
    const char* running; // relative program file of a running Illustrator; empty: none runs
    // Read only when running is not empty. When false, the path is still passed on, but no file
    // stands behind it.
    bool runningExists;
    const char* expected; // relative program file; empty: none
};

// Failure messages show the case, not its bytes.
[[maybe_unused]] void PrintTo(const PreferCase& c, std::ostream* os) {
    *os << c.label;
}

class PreferredExecutableTest : public ::testing::TestWithParam<PreferCase> {
protected:
    QString at(const char* relative) const {
        return QDir(dir_.path()).absoluteFilePath(QString::fromUtf8(relative));
    }
    // A failed ASSERT_TRUE returns from this helper alone; the test body carries on with the case
    // marked as failed.
    void create(const QString& path) const {
        // Opening a file for writing does not create its parent folders, and the path under
        // kSupport is several folders deep.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("MZ");
    }
    // Removed with its contents when the fixture is destroyed. Each case gets its own fixture, so
    // no program file carries over into the next.
    QTemporaryDir dir_;
};

const char* kSupport = "Support Files/Contents/Windows/Illustrator.exe";

TEST_P(PreferredExecutableTest, PicksTheRunningOneElseTheBestInstalled) {
    const PreferCase& c = GetParam();
    // Without a valid scratch folder its path is empty, and at() would resolve against the working
    // directory.
    ASSERT_TRUE(dir_.isValid());
    QVariantList hosts;
    for (const Host& h : c.hosts) {
        QVariantMap record{
            {"name", h.name}, {"hostType", h.hostType}, {"adapterInstalled", h.adapterInstalled}};
        const QString install = at(h.installPath);
        record.insert("installPath", install);
        // With no exe given, the file goes where the lookup has to find it by installPath alone:
        // "ai22" gives ai22/Support Files/Contents/Windows/Illustrator.exe.
        const QString exe = *h.exe ? at(h.exe) : QDir(install).filePath(kSupport);
        // The key is left out altogether, not set to an empty string.
        if (*h.exe) record.insert("executablePath", exe);
        if (!h.missing) create(exe);
        hosts.append(record);
    }
    QString running;
    if (*c.running) {
        running = at(c.running);
        if (c.runningExists) create(running);
    }
    // at() joins with forward slashes, while the result is expected with the platform's own
    // separators.
    const QString expected = *c.expected ? QDir::toNativeSeparators(at(c.expected)) : QString();
    // As std::string a null and an empty QString are equal, so either passes for "none", and a
    // failure prints readable paths.
    EXPECT_EQ(preferredIllustratorExecutable(hosts, running).toStdString(), expected.toStdString())
        << c.label;
}

// The labels become test names, so they must be unique and hold only letters, digits or
// underscores. In the highest-year case, y wins only through its 2022: by 2019 it would lose to
// z's 2021, and x would win if 2031 counted. In the last case both skipped records have the
// plug-in and the year 2025, so failing to skip either would beat the 2020 one.
INSTANTIATE_TEST_SUITE_P(
    Hosts, PreferredExecutableTest,
    ::testing::Values(
        PreferCase{"nothingInstalledOrRunning", {}, "", false, ""},
        PreferCase{"theRunningIllustratorWinsOverABetterInstalledOne",
                   {{"Adobe Illustrator 2025", "illustrator", "ai25/Illustrator.exe", "ai25", true, false}},
                   "old/Illustrator.exe",
                   true,
                   "old/Illustrator.exe"},
        PreferCase{"aRunningImageWhoseFileIsGoneDoesNotCount",
                   {{"Adobe Illustrator 2024", "illustrator", "ai24/Illustrator.exe", "ai24", false, false}},
                   "gone/Illustrator.exe",
                   false,
                   "ai24/Illustrator.exe"},
        PreferCase{"theNewerReleaseWins",
                   {{"Adobe Illustrator 2023", "illustrator", "ai23/Illustrator.exe", "ai23", false, false},
                    {"Adobe Illustrator 2025", "illustrator", "ai25/Illustrator.exe", "ai25", false, false}},
                   "",
                   false,
                   "ai25/Illustrator.exe"},
        PreferCase{"anInstalledPlugInOutweighsAnyYear",
                   {{"Adobe Illustrator 2025", "illustrator", "ai25/Illustrator.exe", "ai25", false, false},
                    {"Adobe Illustrator 2017", "illustrator", "ai17/Illustrator.exe", "ai17", true, false}},
                   "",
                   false,
                   "ai17/Illustrator.exe"},
        PreferCase{"theFirstOfEqualScoresWins",
                   {{"Illustrator 2024 (a)", "illustrator", "a/Illustrator.exe", "a", false, false},
                    {"Illustrator 2024 (b)", "illustrator", "b/Illustrator.exe", "b", false, false}},
                   "",
                   false,
                   "a/Illustrator.exe"},
        PreferCase{"theHighestYearInTheNameCounts2031IsNoYear",
                   {{"Illustrator 2031", "illustrator", "x/Illustrator.exe", "x", false, false},
                    {"Illustrator 2019 (2022 update)", "illustrator", "y/Illustrator.exe", "y", false, false},
                    {"Illustrator 2021", "illustrator", "z/Illustrator.exe", "z", false, false}},
                   "",
                   false,
                   "y/Illustrator.exe"},
        PreferCase{"withoutExecutablePathTheProgramUnderInstallPathIsUsed",
                   {{"Adobe Illustrator 2022", "illustrator", "", "ai22", false, false}},
                   "",
                   false,
                   "ai22/Support Files/Contents/Windows/Illustrator.exe"},
        PreferCase{"aMissingProgramFileAndAnotherHostTypeAreSkipped",
                   {{"Adobe Illustrator 2025", "illustrator", "ai25/Illustrator.exe", "ai25", true, true},
                    {"Adobe Photoshop 2025", "photoshop", "ps25/Photoshop.exe", "ps25", true, false},
                    {"Adobe Illustrator 2020", "illustrator", "ai20/Illustrator.exe", "ai20", false, false}},
                   "",
                   false,
                   "ai20/Illustrator.exe"}),
    [](const ::testing::TestParamInfo<PreferCase>& info) { return std::string(info.param.label); });

} // namespace
} // namespace tesk::desktop
