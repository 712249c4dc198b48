#pragma once
// The ScriptUI text fields of a legacy script: each `edittext` added to a window, with the label
// of a `statictext` shortly before it and its initial text. The fields are the matches of one
// regular expression (kDialogFieldPattern below), found by a matcher of our own: the
// expression backtracks through thousands of steps for every label that no `add(` follows, so
// a large file stalls the window and, past the engine's match limit, stops yielding fields
// without a word. DialogFieldScanner gives exactly the expression's matches (leftmost, first
// path of the backtracking order, global and non-overlapping) in time linear in the text.

#include <QString>

#include <memory>

namespace tesk::desktop {

// The expression the scanner answers for, case-insensitive (kept for the tests that hold the
// two side by side).
extern const char* const kDialogFieldPattern;

struct DialogFieldMatch {
    // Offsets in UTF-16 units of the text.
    int start = 0;
    int end = 0;
    // Group 1: the label of the preceding statictext; group 2: the edittext's initial text.
    // An unset group is empty, with its flag false.
    QString label;
    QString initialText;
    int labelStart = -1; // where group 1 starts; -1 when it is unset
    bool hasLabel = false;
    bool hasInitialText = false;
};

class DialogFieldScanner {
public:
    explicit DialogFieldScanner(const QString& text);
    ~DialogFieldScanner();
    DialogFieldScanner(const DialogFieldScanner&) = delete;
    DialogFieldScanner& operator=(const DialogFieldScanner&) = delete;

    // The next match after the previous one; false when there is none.
    bool next(DialogFieldMatch* match);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace tesk::desktop
