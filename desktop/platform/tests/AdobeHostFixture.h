#pragma once
// One machine's registry as regedit writes it, read back through the platform layer on both
// systems: the Linux stand-in parses the text itself, Windows (Wine) gets it through regedit.
// Both must answer every value and subkey list below the same way.

#include <string>
#include <vector>

namespace tesk::platform::testing {

// UTF-8, CRLF, as regedit exports it (with doubled backslashes inside values).
inline const char* const kAdobeRegistryFixture =
    "Windows Registry Editor Version 5.00\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Illustrator.exe]\r\n"
    "@=\"\\\"C:\\\\Program Files\\\\Adobe\\\\Adobe Illustrator 2025\\\\Support "
    "Files\\\\Contents\\\\Windows\\\\Illustrator.exe\\\"\"\r\n"
    "\"Path\"=\"C:\\\\Program Files\\\\Adobe\\\\Adobe Illustrator 2025\\\\Support "
    "Files\\\\Contents\\\\Windows\"\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Adobe\\Illustrator\\28.0]\r\n"
    "\"ApplicationPath\"=\"D:\\\\设计\\\\Adobe Illustrator 2024\\\\Support "
    "Files\\\\Contents\\\\Windows\\\\\"\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Adobe\\Illustrator\\29.0]\r\n"
    "\"ApplicationPath\"=\"C:\\\\Program Files\\\\Adobe\\\\Adobe Illustrator 2025\\\\Support "
    "Files\\\\Contents\\\\Windows\\\\\"\r\n"
    "\"Count\"=dword:00000003\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\TeskFixtureAI2025]\r\n"
    "\"DisplayName\"=\"Adobe Illustrator 2025\"\r\n"
    "\"DisplayIcon\"=\"C:\\\\Program Files\\\\Adobe\\\\Adobe Illustrator 2025\\\\Support "
    "Files\\\\Contents\\\\Windows\\\\Illustrator.exe,0\"\r\n"
    "\r\n";

// The keys the fixture makes, removed again after a Windows run (regedit's "[-KEY]" form).
inline const char* const kAdobeRegistryFixtureRemoval =
    "Windows Registry Editor Version 5.00\r\n"
    "\r\n"
    "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Illustrator.exe]\r\n"
    "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Adobe\\Illustrator]\r\n"
    "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\TeskFixtureAI2025]\r\n"
    "\r\n";

struct RegistryValueCase {
    const char* key;
    const char* value; // "" for the key's default value
    const char* text;  // what registryString answers ("" for nothing)
};

inline const std::vector<RegistryValueCase> kAdobeRegistryValues = {
    {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Illustrator.exe", "",
     "\"C:\\Program Files\\Adobe\\Adobe Illustrator 2025\\Support "
     "Files\\Contents\\Windows\\Illustrator.exe\""},
    {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Illustrator.exe", "path",
     "C:\\Program Files\\Adobe\\Adobe Illustrator 2025\\Support Files\\Contents\\Windows"},
    {"HKLM\\SOFTWARE\\Adobe\\Illustrator\\28.0", "ApplicationPath",
     "D:\\设计\\Adobe Illustrator 2024\\Support Files\\Contents\\Windows\\"},
    {"HKEY_LOCAL_MACHINE/SOFTWARE/Adobe/Illustrator/29.0", "ApplicationPath",
     "C:\\Program Files\\Adobe\\Adobe Illustrator 2025\\Support Files\\Contents\\Windows\\"},
    // Only string values are read.
    {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Adobe\\Illustrator\\29.0", "Count", ""},
    {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\TeskFixtureAI2025",
     "DisplayIcon",
     "C:\\Program Files\\Adobe\\Adobe Illustrator 2025\\Support Files\\Contents\\Windows\\Illustrator.exe,0"},
    {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Adobe\\Illustrator\\30.0", "ApplicationPath", ""},
    {"HKEY_CURRENT_USER\\SOFTWARE\\Adobe\\Illustrator\\29.0", "ApplicationPath", ""},
};

// The subkeys of the Illustrator key, in any order.
inline const std::vector<std::string> kAdobeIllustratorSubkeys = {"28.0", "29.0"};
inline const char* const kAdobeIllustratorKey = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Adobe\\Illustrator";

} // namespace tesk::platform::testing
