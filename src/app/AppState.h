#pragma once
// Program-wide values of the application shell.

namespace app {

// The edition year and the version of the program.
constexpr int kEditionYear = 2019;
inline constexpr const char* kVersion = "8.14";

// Set when the update dialog starts downloading a new release: from then on the main
// window closes without asking.
extern bool updateFlag;

}  // namespace app
