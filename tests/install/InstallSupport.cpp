#include "tests/install/InstallSupport.h"

#include "tests/cli/CliSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

void InstallBuildTree(const std::string& prefix)
{
    const ProgramResult install =
        RunProgram("cmake", {"--install", LCDPAGE_BUILD_DIR, "--prefix", prefix});
    ASSERT_EQ(install.exitStatus, 0) << install.out << install.err;
}

std::string InstallAndMove()
{
    const std::string first = MakeTemporaryFolder();
    const std::string moved = MakeTemporaryFolder();
    InstallBuildTree(first);
    std::filesystem::remove(moved);
    std::filesystem::rename(first, moved);
    return moved;
}
