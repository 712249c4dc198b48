#pragma once
// The window of `tesk-illustrator-sim --show`: the current document drawn on the X display
// (DISPLAY), its active artboard fitted into the window, redrawn after every change so that a
// person can watch what the plug-in does.

#include <memory>
#include <string>

namespace tesk::sim {

class Application;

class DocumentWindow {
public:
    // Null, with the reason, when the display cannot be opened.
    static std::unique_ptr<DocumentWindow> open(Application& app, std::string* error);
    ~DocumentWindow();
    DocumentWindow(const DocumentWindow&) = delete;
    DocumentWindow& operator=(const DocumentWindow&) = delete;

    // Handles the window's events and redraws when the document changed; call often on the
    // main thread. False once the user closed the window.
    bool poll();
    int redraws() const { return redraws_; }

private:
    struct X;
    explicit DocumentWindow(Application& app);
    void draw();

    Application& app_;
    std::unique_ptr<X> x_;
    const void* shownDocument_ = nullptr;
    unsigned long long shownRevision_ = ~0ull;
    bool dirty_ = true;
    int redraws_ = 0;
};

} // namespace tesk::sim
