// The X11 hotkeys against a real X server (a private Xvfb), with xdotool as the designer's
// fingers and a second client as "another program". Skipped where neither is installed.

#include "platform/linux/X11Hotkeys.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>

#include "PlatformTestSupport.h"

namespace tesk::platform::linux_impl {
namespace {

using tesk::testing::ChildProcess;
using tesk::testing::ScratchDir;

bool onPath(const char* program) {
    for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
        if (tesk::testing::fileExists(std::string(dir) + "/" + program)) return true;
    }
    return false;
}

class X11HotkeysTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!onPath("Xvfb") || !onPath("xdotool")) GTEST_SKIP() << "Xvfb or xdotool not installed";
        xserver = tesk::testing::startPrivateXServer();
        ASSERT_FALSE(xserver.display.empty()) << "Xvfb did not start";
        display = xserver.display;
        ours = xcb_connect(display.c_str(), nullptr);
        other = xcb_connect(display.c_str(), nullptr);
        ASSERT_EQ(xcb_connection_has_error(ours), 0);
        ASSERT_EQ(xcb_connection_has_error(other), 0);
    }
    void TearDown() override {
        hotkeys.reset();
        if (ours) xcb_disconnect(ours);
        if (other) xcb_disconnect(other);
        if (xserver.process) xserver.process->terminate();
    }

    void typeKeys(const std::string& combo) {
        ChildProcess xdotool("/usr/bin/xdotool", {"key", "--delay", "0", combo}, {"DISPLAY=" + display});
        ASSERT_TRUE(xdotool.wait());
    }

    // Reads our connection's events until the server has answered a round trip after the keys,
    // so every event of the keys is in.
    std::vector<int> pressesDelivered() {
        std::vector<int> ids;
        free(xcb_get_input_focus_reply(ours, xcb_get_input_focus(ours), nullptr));
        while (xcb_generic_event_t* event = xcb_poll_for_event(ours)) {
            if (auto id = hotkeys->hotkeyIdFromNativeEvent("xcb_generic_event_t", event)) ids.push_back(*id);
            free(event);
        }
        return ids;
    }

    std::string display;
    tesk::testing::PrivateXServer xserver;
    xcb_connection_t* ours = nullptr;
    xcb_connection_t* other = nullptr;
    std::unique_ptr<X11GlobalHotkeys> hotkeys;
};

// A plain X server keeps its real grabs; only an Xwayland server (whose grabs never see the
// Wayland desktop's keys) turns the program's hotkeys off.
TEST_F(X11HotkeysTest, APlainXServerIsNotTakenForXwayland) {
    EXPECT_FALSE(X11GlobalHotkeys::serverIsXwayland(ours));
    EXPECT_FALSE(X11GlobalHotkeys::serverIsXwayland(nullptr));
}

TEST_F(X11HotkeysTest, AGrabbedCombinationArrivesWhateverWindowHasTheFocus) {
    hotkeys = std::make_unique<X11GlobalHotkeys>(ours);
    ASSERT_TRUE(hotkeys->registerHotkey(kSpotlightHotkeyId, kModControl | kModAlt | kModNoRepeat, 'K'));
    typeKeys("ctrl+alt+k");
    // xdotool's own keys must be in before we look; its round trip ended when it exited.
    std::vector<int> seen;
    ASSERT_TRUE(tesk::testing::eventually([&] {
        const auto more = pressesDelivered();
        seen.insert(seen.end(), more.begin(), more.end());
        return !seen.empty();
    }));
    EXPECT_EQ(seen, std::vector<int>{kSpotlightHotkeyId}) << "one press, one delivery";
    typeKeys("ctrl+k"); // other modifiers: not ours
    typeKeys("alt+k");
    EXPECT_TRUE(pressesDelivered().empty());
}

TEST_F(X11HotkeysTest, AnotherClientsGrabRefusesTheCombinationAndReleasingFreesIt) {
    hotkeys = std::make_unique<X11GlobalHotkeys>(ours);
    // "Another program" holds Ctrl+Alt+P (found the same way the back-end finds keys).
    X11GlobalHotkeys otherProgram(other);
    ASSERT_TRUE(otherProgram.registerHotkey(1, kModControl | kModAlt, 'P'));
    EXPECT_FALSE(hotkeys->registerHotkey(kSpotlightHotkeyId, kModControl | kModAlt | kModNoRepeat, 'P'));
    otherProgram.unregisterHotkey(1);
    xcb_flush(other);
    free(xcb_get_input_focus_reply(other, xcb_get_input_focus(other), nullptr));
    EXPECT_TRUE(hotkeys->registerHotkey(kSpotlightHotkeyId, kModControl | kModAlt | kModNoRepeat, 'P'));
}

TEST_F(X11HotkeysTest, AnUnregisteredHotkeyIsSilent) {
    hotkeys = std::make_unique<X11GlobalHotkeys>(ours);
    ASSERT_TRUE(hotkeys->registerHotkey(kSpotlightHotkeyId, kModWin | kModNoRepeat, 32));
    hotkeys->unregisterHotkey(kSpotlightHotkeyId);
    typeKeys("super+space");
    EXPECT_TRUE(pressesDelivered().empty());
    // The same id can be registered again after it was released.
    EXPECT_TRUE(hotkeys->registerHotkey(kSpotlightHotkeyId, kModWin | kModNoRepeat, 32));
    EXPECT_FALSE(hotkeys->registerHotkey(kSpotlightHotkeyId, kModWin | kModNoRepeat, 'Q'))
        << "one registration per id";
}

TEST(X11Keysyms, EveryMainKeyOfTheParserHasAKeysym) {
    std::vector<std::uint32_t> keys = {32, 13,  9,   8,   46,  45,  36,  35,  33,  34,  38,  40, 37,
                                       39, 192, 222, 188, 189, 190, 191, 186, 187, 219, 220, 221};
    for (std::uint32_t k = 'A'; k <= 'Z'; ++k)
        keys.push_back(k);
    for (std::uint32_t k = '0'; k <= '9'; ++k)
        keys.push_back(k);
    for (std::uint32_t k = 112; k <= 123; ++k)
        keys.push_back(k);
    for (std::uint32_t k : keys)
        EXPECT_NE(X11GlobalHotkeys::keysymForVirtualKey(k), 0u) << k;
    EXPECT_EQ(X11GlobalHotkeys::keysymForVirtualKey(27), 0u); // Escape is no main key
    EXPECT_EQ(X11GlobalHotkeys::keysymForVirtualKey('K'), 0x6bu);
}

} // namespace
} // namespace tesk::platform::linux_impl
