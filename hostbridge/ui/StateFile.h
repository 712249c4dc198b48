#pragma once
// The plug-in's own state files (control bar groups, capsule menus): read at start-up, written
// whole after each change. A file that exists but cannot be read as the expected document is
// never overwritten: it is moved aside under a new name and the move is written to the log, so
// a designer's pins survive a damaged file and can be recovered by hand.
#include <string>

#include <nlohmann/json.hpp>

namespace tesk::ui {

enum class StateLoad {
    Loaded,   // `out` holds the document
    Missing,  // no file yet
    SetAside, // unreadable, moved to `<name>.corrupt-<tick>` (logged); saving may go on
    Blocked,  // unreadable and could not be moved (logged): the caller must not save over it
};

// Reads the object document at `utf8Path`; `label` names the file in the log.
StateLoad loadStateFile(const std::string& utf8Path, const char* label, nlohmann::json& out);

} // namespace tesk::ui
