#pragma once

#include <string>

// Installs the build tree into prefix, as `cmake --install BUILD --prefix PREFIX` does.
void InstallBuildTree(const std::string& prefix);

// Installs the build tree into a fresh temporary folder and then moves it to another one,
// so that a path of the first prefix that an installed file kept leads nowhere. Returns
// the prefix it ended up in.
std::string InstallAndMove();

// Builds the Debian package of the build tree into folder, as `make package` does, and
// returns its path.
std::string BuildPackage(const std::string& folder);
