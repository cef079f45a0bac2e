#pragma once
// Program-wide values of the application shell.

#include "velaro/Version.h"

namespace app {

// The edition year and the version of the program.
inline constexpr int kEditionYear = velaro::kEditionYear;
inline constexpr const char* kVersion = velaro::kVersion;

// Set when the update dialog starts downloading a new release: from then on the main
// window closes without asking.
extern bool updateFlag;

}  // namespace app
