/*
 * Runs CMake's install step and CPack on the build tree at LCDPAGE_BUILD_DIR, to give tests an
 * installed prefix or a Debian package to examine. A tool that fails is recorded as a test failure
 * rather than reported to the caller. The path is returned even then, so a caller that needs the
 * result has to check that it exists.
 */
#include "tests/install/InstallSupport.h"

#include "tests/cli/CliSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

void InstallBuildTree(const std::string& prefix)
{
    const ProgramResult install =
        RunProgram("cmake", {"--install", LCDPAGE_BUILD_DIR, "--prefix", prefix});
    // ASSERT leaves only this function, so InstallAndMove() goes on after a failed install.
    ASSERT_EQ(install.exitStatus, 0) << install.out << install.err;
}

std::string InstallAndMove()
{
    const std::string first = MakeTemporaryFolder();
    const std::string moved = MakeTemporaryFolder();
    InstallBuildTree(first);
    // The second folder was made only to get an unused name, which it gives up here to the tree.
    std::filesystem::remove(moved);
    std::filesystem::rename(first, moved);
    return moved;
}

std::string BuildPackage(const std::string& folder)
{
    const ProgramResult cpack = RunProgram(
        "cpack", {"-G", "DEB", "--config", LCDPAGE_BUILD_DIR "/CPackConfig.cmake", "-B", folder});
    EXPECT_EQ(cpack.exitStatus, 0) << cpack.out << cpack.err;
    const ProgramResult architecture = RunProgram("dpkg", {"--print-architecture"});
    // dpkg ends its answer with a newline, which must not get into the file name.
    const std::string deb = folder + "/lcdpage_" LCDPAGE_VERSION "_" +
                            architecture.out.substr(0, architecture.out.find('\n')) + ".deb";
    EXPECT_TRUE(std::filesystem::is_regular_file(deb)) << cpack.out;
    return deb;
}
