// What the control bar and the side panel look like on screen, read back from the simulated
// window system's image of their windows: the theme's colours in a dark and a light interface,
// buttons and toggles plain, hovered, pressed, on and disabled, icon buttons, separators, the
// presets arrow, the overflow button, fields and captions; a group shown only for one kind of
// selection appearing and going as the selection changes. Each drawn bar and panel is saved as
// a PNG in the build tree for a person to look at.
#include "UiFixture.h"

#include <filesystem>

#include <tesk/sim/HostUi.h>

namespace tesk::ui::test {
namespace {

using Image = sim::WindowSystem::Image;

// The theme a test runs in, as the interface theme suite reports it, and the colours the widgets
// must then show (0xRRGGBB).
struct Theme {
    const char* name;
    bool dark;
    std::uint32_t background, text, inputBackground; // what the suite answers (no input: fails)
    bool reportsInput;
    std::uint32_t border, mutedText; // what follows from the dark flag
};
constexpr Theme kDark{"dark", true, 0x323232, 0xECECEC, 0x262626, true, 0x585858, 0xA6A6A6};
constexpr Theme kLight{"light", false, 0xF0F0F0, 0x1E1E1E, 0xFFFFFF, false, 0xB4B4B4, 0x696969};

sdk::UiColor uiColor(std::uint32_t rgb) {
    return {1, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0};
}

std::string hex(std::uint32_t c) {
    char b[16];
    std::snprintf(b, sizeof b, "#%06X", c & 0xFFFFFF);
    return b;
}

std::filesystem::path drawnDir() {
    const std::filesystem::path dir = TESK_UI_DRAWN_DIR;
    std::filesystem::create_directories(dir);
    return dir;
}

// Fill and outline of each owner-drawn button in each state, and its label's colour.
struct Look {
    const char16_t* label;
    const char* state; // "normal", "hover" or "pressed"
    std::uint32_t fill, border, text;
};

class NativeDrawing : public UiFixture {
protected:
    void prepare(sim::Application& app) override {
        ::setenv("APPDATA", (tempDir_ / "appdata").c_str(), 1);
        app.newDocument("a.ai");
    }
    sim::WindowSystem& ws() { return app_->windows(); }
    void useTheme(const Theme& t) {
        std::map<std::pair<int, int>, sdk::UiColor> colors{{{1, 0}, uiColor(t.background)},
                                                           {{1, 1}, uiColor(t.text)}};
        if (t.reportsInput) colors[{1, 4}] = uiColor(t.inputBackground);
        sim::HostUi::current().setTheme(t.dark, colors);
        theme_ = t;
        settle(); // the brightness notifier re-themes the bar and the panel
    }
    std::uint64_t barPane() {
        return sim::WindowSystem::idOf(
            static_cast<tesk_os_window>(sim::HostUi::current().controlBars().at(0).window));
    }
    std::uint64_t childOfClass(std::uint64_t parent, const std::string& cls) {
        for (std::uint64_t c : ws().childrenOf(parent))
            if (ws().className(c) == cls) return c;
        return 0;
    }
    std::uint64_t barHost() { return childOfClass(barPane(), "TESK_NativeControlBarHost_v1"); }
    std::uint64_t inHost(std::uint64_t host, const std::u16string& text) {
        for (std::uint64_t c : ws().childrenOf(host))
            if (ws().text(c) == text) return c;
        return 0;
    }
    std::uint64_t withId(std::uint64_t host, std::intptr_t id) {
        for (std::uint64_t c : ws().childrenOf(host))
            if (ws().controlId(c) == id) return c;
        return 0;
    }
    // A point of the fill left of a button's label, and the middle of its top edge.
    std::uint32_t fillOf(std::uint64_t w) {
        const Image img = ws().capture(w);
        return img.at(3, img.height / 2);
    }
    std::uint32_t topEdgeOf(std::uint64_t w) {
        const Image img = ws().capture(w);
        return img.at(img.width / 2, 0);
    }
    // How many pixels of a window show exactly the colour.
    int count(std::uint64_t w, std::uint32_t color) {
        const Image img = ws().capture(w);
        return static_cast<int>(std::count(img.pixels.begin(), img.pixels.end(), color));
    }
    // How many come within a few steps of it in every channel (glyphs are smoothed at their edges).
    int near(std::uint64_t w, std::uint32_t color) {
        const Image img = ws().capture(w);
        return static_cast<int>(std::count_if(img.pixels.begin(), img.pixels.end(), [&](std::uint32_t p) {
            for (int shift : {0, 8, 16})
                if (std::abs(static_cast<int>((p >> shift) & 0xFF) -
                             static_cast<int>((color >> shift) & 0xFF)) > 24)
                    return false;
            return true;
        }));
    }
    void save(std::uint64_t w, const std::string& name) {
        EXPECT_TRUE(ws().savePng(w, (drawnDir() / (name + ".png")).string()));
    }

    void checkLooks(const std::vector<Look>& looks);
    Theme theme_ = kDark;
    json mountButtons() {
        return result(
            "ui.controlBar.mount",
            {{"id", "look"},
             {"title", "Look"},
             {"items",
              json::array(
                  {{{"type", "button"}, {"label", "普通"}, {"action", "noop"}},
                   {{"type", "button"}, {"label", "主要"}, {"primary", true}},
                   {{"id", "on"}, {"type", "toggle"}, {"label", "开"}, {"value", true}},
                   {{"id", "off"}, {"type", "toggle"}, {"label", "关"}},
                   {{"type", "button"}, {"label", "停用"}, {"enabled", false}},
                   {{"type", "button"}, {"label", "绿色"}, {"primary", true}, {"accentColor", "10b981"}},
                   {{"type", "button"}, {"label", "短色"}, {"primary", true}, {"accentColor", "#FFF"}},
                   {{"type", "button"}, {"label", "坏色"}, {"primary", true}, {"accentColor", "#12345G"}},
                   {{"type", "button"},
                    {"label", "停主"},
                    {"primary", true},
                    {"enabled", false},
                    {"accentColor", "#2563EB"}}})},
             {"actions", {{"noop", "return 1;"}}}});
    }
};

void NativeDrawing::checkLooks(const std::vector<Look>& looks) {
    const std::uint64_t host = barHost();
    for (const Look& l : looks) {
        const std::string state = l.state;
        SCOPED_TRACE(std::to_string(&l - looks.data()) + " " + state);
        const std::uint64_t w = inHost(host, l.label);
        ASSERT_NE(w, 0u);
        ws().pointAway();
        if (state != "normal") ws().pointAtCentre(w);
        if (state == "pressed") ws().press(w);
        EXPECT_EQ(hex(fillOf(w)), hex(l.fill));
        EXPECT_EQ(hex(topEdgeOf(w)), hex(l.border));
        EXPECT_GT(near(w, l.text), 0) << "no pixel of the label's colour " << hex(l.text);
        if (l.text != 0xFFFFFF && l.text != theme_.text) {
            EXPECT_EQ(near(w, theme_.text), 0) << "muted, not the text colour";
        }
        if (state == "pressed") {
            ws().pointAway();
            ws().release(w); // released elsewhere: no click
        }
    }
    ws().pointAway();
}

TEST_F(NativeDrawing, ButtonsAndTogglesInTheDarkTheme) {
    ASSERT_EQ(mountButtons()["ok"], true);
    const std::uint64_t host = barHost();
    ASSERT_NE(host, 0u);
    const Theme& th = kDark;
    const std::vector<Look> looks = {
        {u"普通", "normal", 0x3B3B3B, th.border, th.text},
        {u"普通", "hover", 0x484848, th.border, th.text},
        {u"普通", "pressed", 0x5A5A5A, th.border, th.text},
        {u"主要", "normal", 0x2563EB, 0x2563EB, 0xFFFFFF},
        {u"主要", "hover", 0x4378ED, 0x4378ED, 0xFFFFFF},
        {u"主要", "pressed", 0x1C4DB7, 0x1C4DB7, 0xFFFFFF},
        {u"开", "normal", 0x2563EB, 0x2563EB, 0xFFFFFF},
        {u"开", "hover", 0x4378ED, 0x4378ED, 0xFFFFFF},
        {u"关", "normal", 0x3B3B3B, th.border, th.text},
        {u"关", "pressed", 0x5A5A5A, th.border, th.text},
        {u"停用", "normal", 0x3B3B3B, th.border, th.mutedText},
        {u"停用", "hover", 0x3B3B3B, th.border, th.mutedText}, // no hover while disabled
        {u"绿色", "normal", 0x10B981, 0x10B981, 0xFFFFFF},
        {u"绿色", "hover", 0x31C292, 0x31C292, 0xFFFFFF},
        {u"绿色", "pressed", 0x0C9064, 0x0C9064, 0xFFFFFF},
        {u"短色", "normal", 0x2563EB, 0x2563EB, 0xFFFFFF}, // three digits: the theme's accent
        {u"坏色", "normal", 0x2563EB, 0x2563EB, 0xFFFFFF}, // not hexadecimal
        {u"停主", "normal", 0x2563EB, 0x2563EB, 0xFFFFFF}, // disabled primary keeps white text
    };
    checkLooks(looks);
    // The bar's background and the host window behind the row.
    const Image bar = ws().capture(host);
    EXPECT_EQ(hex(bar.at(bar.width - 40, 2)), hex(th.background));
    save(host, "controlbar-dark");
}

TEST_F(NativeDrawing, ButtonsAndTogglesInTheLightTheme) {
    useTheme(kLight);
    ASSERT_EQ(mountButtons()["ok"], true);
    const std::uint64_t host = barHost();
    const Theme& th = kLight;
    const std::vector<Look> looks = {
        {u"普通", "normal", 0xE5E5E5, th.border, th.text},
        {u"普通", "hover", 0xD6D6D6, th.border, th.text},
        {u"普通", "pressed", 0xC1C1C1, th.border, th.text},
        {u"主要", "normal", 0x2563EB, 0x2563EB, 0xFFFFFF},
        {u"主要", "pressed", 0x1C4DB7, 0x1C4DB7, 0xFFFFFF},
        {u"开", "normal", 0x2563EB, 0x2563EB, 0xFFFFFF},
        {u"关", "hover", 0xD6D6D6, th.border, th.text},
        {u"停用", "hover", 0xE5E5E5, th.border, th.mutedText},
    };
    checkLooks(looks);
    const Image bar = ws().capture(host);
    EXPECT_EQ(hex(bar.at(bar.width - 40, 2)), hex(th.background));
    save(host, "controlbar-light");
}

TEST_F(NativeDrawing, AToggleIsRedrawnWhenClickedAndWhenItsValueIsSet) {
    ASSERT_EQ(mountButtons()["ok"], true);
    const std::uint64_t off = inHost(barHost(), u"关");
    EXPECT_EQ(hex(fillOf(off)), "#3B3B3B");
    ASSERT_TRUE(ws().click(off));
    ws().pointAway();
    EXPECT_EQ(hex(fillOf(off)), "#2563EB");
    eval("ui.controlBar.setValues({off: false});");
    EXPECT_EQ(hex(fillOf(off)), "#3B3B3B");
}

TEST_F(NativeDrawing, TheNewThemeRepaintsAShownBar) {
    ASSERT_EQ(mountButtons()["ok"], true);
    const std::uint64_t plain = inHost(barHost(), u"普通");
    EXPECT_EQ(hex(fillOf(plain)), "#3B3B3B");
    useTheme(kLight);
    EXPECT_EQ(hex(fillOf(plain)), "#E5E5E5");
    const Image bar = ws().capture(barHost());
    EXPECT_EQ(hex(bar.at(bar.width - 40, 2)), hex(kLight.background));
}

// Separator, number field with caption and presets arrow, icon button and the overflow button.
json mountTools() {
    return {{"id", "tools"},
            {"items",
             json::array(
                 {{{"id", "gap"},
                   {"type", "number"},
                   {"label", "间距"},
                   {"value", 4},
                   {"presets", json::array({1, 2})}},
                  {{"type", "iconButton"},
                   {"label", "线"},
                   {"iconPaths", json::array({json::array({4, 12, 20, 12})})},
                   {"action", "a"}},
                  {{"type", "iconButton"}, {"label", "空"}, {"iconPaths", json::array()}, {"action", "a"}}})},
            {"actions", {{"a", "return 1;"}}}};
}

TEST_F(NativeDrawing, ThemeChannelsAreLimitedAndCutToWholeNumbers) {
    // 1.2 and -0.1 are limited to 255 and 0; 0.5 gives 127.5, cut to 127.
    sim::HostUi::current().setTheme(true, {{{1, 0}, {1, 1.2, -0.1, 0.5}}, {{1, 1}, uiColor(0xECECEC)}});
    settle();
    ASSERT_EQ(mountButtons()["ok"], true);
    const Image bar = ws().capture(barHost());
    EXPECT_EQ(hex(bar.at(bar.width - 40, 2)), "#FF007F");
    // Without a colour for input fields a dark theme falls back to #242424.
    ASSERT_EQ(result("ui.controlBar.mount", mountTools())["ok"], true);
    const Image field = ws().capture(childOfClass(barHost(), "EDIT"));
    EXPECT_EQ(hex(field.at(field.width - 4, field.height / 2)), "#242424");
}

TEST_F(NativeDrawing, FieldsArrowsSeparatorsAndIconsInBothThemes) {
    for (const Theme* th : {&kDark, &kLight}) {
        SCOPED_TRACE(th->name);
        useTheme(*th);
        ASSERT_EQ(result("ui.controlBar.mount", mountTools())["ok"], true);
        ASSERT_EQ(
            result("ui.controlBar.mount",
                   {{"id", "second"}, {"items", json::array({{{"type", "button"}, {"label", "二"}}})}})["ok"],
            true);
        const std::uint64_t host = barHost();
        // The edit field: the input background behind its text, in the theme's text colour.
        const std::uint64_t edit = withId(host, 2000);
        ASSERT_EQ(ws().className(edit), "EDIT");
        const Image field = ws().capture(edit);
        EXPECT_EQ(hex(field.at(field.width - 4, field.height / 2)), hex(th->inputBackground));
        EXPECT_GT(near(edit, th->text), 0);
        // The caption: transparent text on the bar's background.
        const std::uint64_t caption = inHost(host, u"间距");
        const Image cap = ws().capture(caption);
        EXPECT_EQ(hex(cap.at(1, 1)), hex(th->background));
        EXPECT_GT(near(caption, th->text), 0);
        // The presets arrow: the input background moved towards the text, framed in the border.
        const std::uint64_t arrow = withId(host, 4000);
        const std::uint32_t arrowFill = th->dark ? 0x313131 : 0xF1F1F1,
                            arrowHover = th->dark ? 0x494949 : 0xD6D6D6;
        EXPECT_EQ(hex(fillOf(arrow)), hex(arrowFill));
        EXPECT_EQ(hex(topEdgeOf(arrow)), hex(th->border));
        ws().pointAtCentre(arrow);
        EXPECT_EQ(hex(fillOf(arrow)), hex(arrowHover));
        ws().pointAway();
        // The separator before the second group: one line in the border colour down its middle,
        // 4 pixels short of both ends.
        std::uint64_t separator = 0;
        for (std::uint64_t c : ws().childrenOf(host))
            if (ws().className(c) == "BUTTON" && ws().text(c).empty() && ws().visible(c)) separator = c;
        ASSERT_NE(separator, 0u);
        const Image sep = ws().capture(separator);
        EXPECT_EQ(hex(sep.at(sep.width / 2, sep.height / 2)), hex(th->border));
        EXPECT_EQ(hex(sep.at(sep.width / 2, 3)), hex(th->background));
        EXPECT_EQ(hex(sep.at(sep.width / 2, 4)), hex(th->border));
        EXPECT_EQ(hex(sep.at(0, sep.height / 2)), hex(th->background));
        // The icon: a horizontal line through the middle, 12 pixels long, and no label; an empty
        // icon draws only the rounded background.
        const std::uint64_t icon = inHost(host, u"线");
        const Image ic = ws().capture(icon);
        int run = 0;
        for (int x = 0; x < ic.width; ++x)
            run += ic.at(x, ic.height / 2) == th->text ? 1 : 0;
        EXPECT_EQ(run, 12);
        EXPECT_EQ(count(icon, th->text), 12) << "the label is not drawn";
        EXPECT_EQ(count(inHost(host, u"空"), th->text), 0);
        save(host, std::string("controlbar-tools-") + th->name);
        result("ui.controlBar.remove");
    }
}

TEST_F(NativeDrawing, IconsAndSizesAt144Dpi) {
    sim::HostUi::current().setScreenDpi(144);
    ASSERT_EQ(result("ui.controlBar.mount", mountTools())["ok"], true);
    const std::uint64_t icon = inHost(barHost(), u"线");
    const Image ic = ws().capture(icon);
    const int middle = ws().rect(icon).h / 2; // the bar is lower than the button: its bottom is cut
    EXPECT_EQ(ws().rect(icon).h, 36);
    int run = 0;
    for (int x = 0; x < ic.width; ++x)
        run += ic.at(x, middle) == kDark.text ? 1 : 0;
    EXPECT_EQ(run, 18);
    save(barHost(), "controlbar-tools-144dpi");
}

TEST_F(NativeDrawing, TheOverflowButtonFollowsThePointer) {
    ASSERT_EQ(mountButtons()["ok"], true);
    const sim::Id bar = sim::HostUi::current().controlBars()[0].id;
    sim::HostUi::current().resizeBar(bar, 220, 36);
    const std::uint64_t more = withId(barHost(), 1999);
    ASSERT_TRUE(ws().visible(more));
    EXPECT_EQ(hex(fillOf(more)), hex(kDark.background));
    EXPECT_GT(near(more, kDark.text), 0) << "the » is drawn";
    ws().pointAtCentre(more);
    EXPECT_EQ(hex(fillOf(more)), "#4F4F4F");
    ws().pointAway();
    EXPECT_EQ(hex(fillOf(more)), hex(kDark.background));
    save(barHost(), "controlbar-overflow");
}

TEST_F(NativeDrawing, AGroupForOneSelectionKindAppearsAndGoesWithTheSelection) {
    sim::Document& d = openDoc({rectMm(0, 50, 100, 0)});
    nextFiring();
    ASSERT_EQ(
        result("ui.controlBar.mount",
               {{"id", "always"}, {"items", json::array({{{"type", "button"}, {"label", "总在"}}})}})["ok"],
        true);
    ASSERT_EQ(
        result("ui.controlBar.mount",
               {{"id", "paths"},
                {"contextRule", {{"whenSelection", "path"}}},
                {"items", json::array({{{"type", "button"}, {"label", "路径"}, {"primary", true}}})}})["ok"],
        true);
    const std::uint64_t host = barHost();
    EXPECT_EQ(inHost(host, u"路径"), 0u);
    const Image before = ws().capture(host);
    EXPECT_EQ(std::count(before.pixels.begin(), before.pixels.end(), 0x2563EBu), 0);

    app_->userSelect({d.documentOrder().back()});
    settle();
    nextFiring(); // the coalesced selection analysis tells the bar the kind
    const std::uint64_t shown = inHost(host, u"路径");
    ASSERT_NE(shown, 0u);
    EXPECT_TRUE(ws().visible(shown));
    EXPECT_EQ(hex(fillOf(shown)), "#2563EB");
    const Image during = ws().capture(host);
    EXPECT_GT(std::count(during.pixels.begin(), during.pixels.end(), 0x2563EBu), 100);
    save(host, "controlbar-when-path");

    app_->userSelect({});
    settle();
    nextFiring();
    EXPECT_EQ(inHost(host, u"路径"), 0u);
    const Image after = ws().capture(host);
    EXPECT_EQ(std::count(after.pixels.begin(), after.pixels.end(), 0x2563EBu), 0)
        << "the old button is painted over";
}

// The side panel: the theme's background, fields and texts; its buttons are standard ones.
TEST_F(NativeDrawing, ThePanelInBothThemes) {
    for (const Theme* th : {&kDark, &kLight}) {
        SCOPED_TRACE(th->name);
        useTheme(*th);
        ASSERT_EQ(
            result("ui.panel.mount",
                   {{"items",
                     json::array({{{"type", "label"}, {"text", "说明文字"}},
                                  {{"id", "name"}, {"type", "text"}, {"label", "名称"}, {"value", "甲"}},
                                  {{"id", "n"},
                                   {"type", "select"},
                                   {"label", "数目"},
                                   {"options", json::array({1, 2})},
                                   {"value", 2}},
                                  {{"type", "button"}, {"label", "执行"}}})}})["ok"],
            true);
        const sim::SimPanel& panel = sim::HostUi::current().panels().at(0);
        const std::uint64_t pane = sim::WindowSystem::idOf(static_cast<tesk_os_window>(panel.window));
        const std::uint64_t host = childOfClass(pane, "TESK_NativeDockPanelHost_v1");
        ASSERT_NE(host, 0u);
        const Image all = ws().capture(host);
        EXPECT_EQ(hex(all.at(all.width - 3, all.height - 3)), hex(th->background));
        const std::uint64_t label = withId(host, 6000);
        EXPECT_EQ(hex(ws().capture(label).at(ws().capture(label).width - 2, 1)), hex(th->background));
        EXPECT_GT(near(label, th->text), 0);
        const std::uint64_t edit = withId(host, 6001);
        const Image field = ws().capture(edit);
        EXPECT_EQ(hex(field.at(field.width - 4, field.height / 2)), hex(th->inputBackground));
        EXPECT_GT(near(edit, th->text), 0);
        const std::uint64_t button = withId(host, 6003);
        EXPECT_EQ(hex(fillOf(button)), "#E1E1E1") << "a standard push button";
        save(host, std::string("panel-") + th->name);
    }
}

} // namespace
} // namespace tesk::ui::test
