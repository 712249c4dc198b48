#pragma once
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/SdkTypes.h"
#include "ui/ThemeColors.h"

namespace tesk::sdk {
struct ControlBarOpaque;
}

namespace tesk::ui {

// The capsule control bar: groups of items mounted by scripts and the desktop program, the
// values the items share (every script run sees them as `ui.values`), their persistence in
// controlbars.json, and the bar Illustrator shows them in.
class ControlBar {
public:
    static ControlBar& instance();

    bool startup(bridge::BasicSuitePtr basic, bridge::PluginRef plugin);
    void shutdown();

    nlohmann::json mount(const nlohmann::json& spec);
    nlohmann::json show(bool visible);
    nlohmann::json remove(const std::string& groupId);
    nlohmann::json list() const;
    nlohmann::json setValues(const nlohmann::json& values);
    nlohmann::json currentValues() const { return values_; }
    // The kind of the current selection ("none", "path", "group", "text", "image", "mixed"),
    // told after every selection analysis; groups shown only for one kind follow it.
    void setSelectionKind(const std::string& kind);
    const std::string& selectionKind() const { return selectionKind_; }
    void applyTheme();
    const ThemeColors& theme() const { return theme_; }
    bool isShown() const;
    // Runs a group's action as one undo transaction, after the current message (posted), and
    // reports it as "event.controlBarAction".
    void runItemAction(const std::string& groupId, const std::string& action, const std::string& itemId);

    // The item ids of the widgets built for the shown groups, in display order ("" for the
    // separator between two groups).
    std::vector<std::string> builtItemIds() const;
    // Texts of number fields (Enter, presets) and the values typed into them.
    static std::string formatNumber(double value, const std::string& unit, bool integer);
    static bool parseNumber(const std::string& text, const std::string& unit, double min, double max,
                            bool integer, double* out);

private:
    ControlBar() = default;
    struct ControlBarGroup {
        std::string id;
        std::string title;
        std::string whenSelection = "any";
        bool persist = true;
        nlohmann::json items = nlohmann::json::array();
        nlohmann::json actions = nlohmann::json::object();
    };
    struct ControlBarWidget {
        std::string groupId;
        std::string itemId;
        std::string type;
        nlohmann::json item;
        void* control = nullptr; // windows of the platform (HWND)
        void* caption = nullptr;
        void* arrow = nullptr;
        int controlId = 0;
        int arrowId = 0;
        bool overflowed = false;
    };

    bool ensureBar();
    void rebuildWidgets();
    bool groupShown(const ControlBarGroup& g) const;
    void seedValue(const nlohmann::json& item, const std::string& id, const std::string& type);
    // The native windows (ControlBarWindow.cpp) and their input (ControlBarInput.cpp).
    bool createHostWindows();
    void buildWidgetWindows(ControlBarWidget& w, const std::string& label, const std::string& tooltip);
    void destroyWidgetWindows();
    void layout();
    int scale(int logical) const;
    int measureText(const std::string& utf8) const;
    void addTooltip(void* window, const std::string& text);
    void applyFonts();
    void releaseFonts();
    static void destroyNativeWindow(void* window);
    // Owner drawing (ControlBarDraw.cpp): the buttons, toggles, separators, preset arrows and
    // the overflow button, in the theme's colours; the record is the draw-item message's. False
    // for a control id that is not the bar's.
    bool drawItem(const void* record);
    // Repaints a button as the pointer enters and leaves it, and when it is enabled or disabled.
    static void installHoverSubclass(void* window);
    void repaintHost() const;
    void showValue(std::size_t index);
    // Every other widget of that item id shows the value again: items sharing an id share it.
    void showValueElsewhere(const std::string& itemId, std::size_t except);
    void commitWidget(std::size_t index);
    void commitFields();
    void stepNumber(std::size_t index, int direction);
    void handleCommand(int controlId, int code);
    void showItemMenu(std::size_t index);
    void showOverflowMenu();
    void showPresetsMenu(std::size_t index);
    void focusHost() const;
    std::size_t widgetOfControl(void* window) const;
    friend struct ControlBarProcs; // the host window's procedure
    friend struct ControlBarEdit;  // the number and text fields' subclass
    void installEditSubclass(void* window);
    // False when controlbars.json could not be written (the previous file is kept).
    bool saveState() const;
    // Shut-down's save: the values changed since the last save, into the file as it is now.
    void saveChangedValues();
    void loadState();
    std::string statePath() const;
    static void onBarShownOrHidden(sdk::ControlBarOpaque* bar, bool visible);
    static void onBarResized(sdk::ControlBarOpaque* bar);

    std::vector<std::string> order_;
    std::unordered_map<std::string, ControlBarGroup> groups_;
    // Entries of controlbars.json that were not loaded (beyond the bar's bounds, or of a shape
    // that could not be read), kept as they were read and written back after the loaded groups,
    // so that a hand-edited file loses nothing at the next save. A mount or a remove of the
    // same id replaces or erases them as it would a loaded group.
    std::vector<nlohmann::json> heldGroups_;
    void dropHeldGroups(const std::string& groupId);
    nlohmann::json values_ = nlohmann::json::object();
    // The values as this process last read or wrote them, so that shut-down writes only the
    // values changed since.
    mutable nlohmann::json savedValues_ = nlohmann::json::object();
    std::string selectionKind_ = "none";
    std::vector<ControlBarWidget> widgets_;
    ThemeColors theme_;
    sdk::ControlBarOpaque* bar_ = nullptr;
    void* platformWindow_ = nullptr;
    void* hostWindow_ = nullptr;
    void* tooltip_ = nullptr;
    void* overflowButton_ = nullptr;
    void* font_ = nullptr;
    void* semiboldFont_ = nullptr;
    void* backgroundBrush_ = nullptr;
    void* inputBrush_ = nullptr;
    bool classRegistered_ = false;
    bool building_ = false;
    // controlbars.json could not be read nor moved aside: saving would destroy it.
    bool saveBlocked_ = false;
    bridge::BasicSuitePtr basic_ = nullptr;
    bridge::PluginRef plugin_ = nullptr;
};

} // namespace tesk::ui
