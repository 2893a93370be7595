// Debian's package checker on the package that `make package` builds.
#include "tests/cli/CliSupport.h"
#include "tests/install/InstallSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

// The maintainer's address by default is a placeholder, which lintian refuses; whoever
// builds a package to hand out sets theirs in LCDPAGE_MAINTAINER.
const std::set<std::string> kPlaceholderAddressTags = {"bogus-mail-host",
                                                       "bogus-mail-host-in-debian-changelog"};

TEST(Lintian, ReportsNoErrorOrWarningButThePlaceholderAddress)
{
    const std::string folder = MakeTemporaryFolder();
    const std::string deb = BuildPackage(folder);
    ASSERT_TRUE(std::filesystem::is_regular_file(deb));

    // Every tag shown, however often it recurs; the exit status then only says whether
    // lintian could check the package at all.
    const ProgramResult lintian =
        RunProgram("lintian", {"--tag-display-limit", "0", "--fail-on", "none", deb});
    ASSERT_EQ(lintian.exitStatus, 0) << lintian.out << lintian.err;

    // Lines read "E: lcdpage: tag details", E for an error and W for a warning.
    const std::regex tagLine(R"(([EW]): lcdpage: ([a-z0-9.+-]+)( .*)?)");
    std::string refused;
    std::istringstream lines(lintian.out);
    for (std::string line; std::getline(lines, line);) {
        std::smatch tag;
        if (std::regex_match(line, tag, tagLine) && !kPlaceholderAddressTags.contains(tag[2]))
            refused += line + "\n";
    }
    EXPECT_EQ(refused, "");
    std::filesystem::remove_all(folder);
}

} // namespace
