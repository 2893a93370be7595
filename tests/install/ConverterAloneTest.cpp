// The converter alone, as a packager or a firmware build takes it: the source tree
// configured with the window, tests, benchmarks and web page off builds and installs
// lcdpage-convert without looking for what those parts need; a part asked for whose needs
// are missing stops the configure, naming the Debian packages to install.
#include "tests/cli/CliSupport.h"
#include "tests/support/BmpWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kPartsOff = {"-DLCDPAGE_BUILD_WINDOW=OFF",
                                            "-DLCDPAGE_BUILD_TESTS=OFF",
                                            "-DLCDPAGE_BUILD_BENCH=OFF", "-DLCDPAGE_BUILD_WEB=OFF"};

// Configures the source tree into build with this build's generator and compiler.
ProgramResult Configure(const std::string& build, const std::vector<std::string>& options)
{
    std::vector<std::string> arguments = {"-S",
                                          LCDPAGE_SOURCE_DIR,
                                          "-B",
                                          build,
                                          "-G",
                                          LCDPAGE_GENERATOR,
                                          "-DCMAKE_MAKE_PROGRAM=" LCDPAGE_MAKE_PROGRAM,
                                          "-DCMAKE_CXX_COMPILER=" LCDPAGE_CXX_COMPILER};
    arguments.insert(arguments.end(), options.begin(), options.end());
    return RunProgram("cmake", arguments);
}

// CMake wraps the lines of its messages.
std::string OneLine(const std::string& text)
{
    return std::regex_replace(text, std::regex(R"(\s+)"), " ");
}

class ConverterAlone : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder_ = MakeTemporaryFolder();
        const ProgramResult configure = Configure(folder_ + "/build", kPartsOff);
        ASSERT_EQ(configure.exitStatus, 0) << configure.out << configure.err;
        const ProgramResult build = RunProgram("cmake", {"--build", folder_ + "/build", "-j", "4"});
        ASSERT_EQ(build.exitStatus, 0) << build.out << build.err;
        const ProgramResult install =
            RunProgram("cmake", {"--install", folder_ + "/build", "--prefix", folder_ + "/prefix"});
        ASSERT_EQ(install.exitStatus, 0) << install.out << install.err;
    }
    static void TearDownTestSuite() { fs::remove_all(folder_); }

    static std::string folder_;
};

std::string ConverterAlone::folder_;

TEST_F(ConverterAlone, InstallsTheConverterAndNothingOfTheWindow)
{
    for (const char* path : {
             "bin/lcdpage-convert",
             "share/man/man1/lcdpage-convert.1.gz",
             "include/lcdpage/rle.h",
             "lib/cmake/lcdpage/lcdpageConfig.cmake",
             "lib/cmake/lcdpage/lcdpageTargets.cmake",
         })
        EXPECT_TRUE(fs::is_regular_file(folder_ + "/prefix/" + path)) << path;
    for (const char* path : {
             "bin/lcdpage",
             "share/man/man1/lcdpage.1.gz",
             "share/applications",
             "share/icons",
             "share/lcdpage/web",
         })
        EXPECT_FALSE(fs::exists(folder_ + "/prefix/" + path)) << path;
}

TEST_F(ConverterAlone, InstalledConverterConverts)
{
    const std::string picture = folder_ + "/logo.bmp";
    OneBitBmp{{"##.", ".#.", ".#.", ".#.", ".#.", ".#.", ".#.", ".##"}}.Write(picture);
    const ProgramResult run =
        RunProgram(folder_ + "/prefix/bin/lcdpage-convert", {"--style", "classic", picture});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.out, ReadFile(LCDPAGE_TEST_DATA "/golden/logo-3x8.c"));
}

// Each part's looking leaves its entries in the cache, found or not.
TEST_F(ConverterAlone, LooksForNoPartTurnedOff)
{
    std::istringstream cache(ReadFile(folder_ + "/build/CMakeCache.txt"));
    const std::regex entryOfAPart(
        "(Qt6|GTest|GTEST|benchmark|SIMAVR|LCDPAGE_EMCMAKE|LCDPAGE_NODE|LCDPAGE_RSVG_CONVERT)"
        "[A-Za-z0-9_]*:.*");
    for (std::string line; std::getline(cache, line);)
        EXPECT_FALSE(std::regex_match(line, entryOfAPart)) << line;
}

// A machine where nothing is found but the compiler and make: the search paths of every
// find_package and find_program are turned off.
const std::vector<std::string> kNothingFound = {"-DCMAKE_FIND_USE_CMAKE_SYSTEM_PATH=OFF",
                                                "-DCMAKE_FIND_USE_SYSTEM_ENVIRONMENT_PATH=OFF"};

TEST(PartsOfTheBuild, AskedForWithoutWhatTheyNeedStopTheConfigureNamingThePackages)
{
    const struct {
        const char* option;
        const char* message;
    } cases[] = {
        {"LCDPAGE_BUILD_WINDOW", "LCDPAGE_BUILD_WINDOW is ON, but what the window lcdpage needs "
                                 "is not installed: apt install qt6-base-dev librsvg2-bin, or "
                                 "configure with -DLCDPAGE_BUILD_WINDOW=OFF"},
        {"LCDPAGE_BUILD_TESTS", "apt install libgtest-dev libgmock-dev libsimavr-dev,"},
        {"LCDPAGE_BUILD_BENCH", "apt install libbenchmark-dev,"},
        {"LCDPAGE_BUILD_WEB", "apt install emscripten nodejs,"},
    };
    const std::string folder = MakeTemporaryFolder();
    for (const auto& [option, message] : cases) {
        SCOPED_TRACE(option);
        std::vector<std::string> options = kPartsOff;
        options.insert(options.end(), kNothingFound.begin(), kNothingFound.end());
        options.push_back("-D" + std::string(option) + "=ON");
        const ProgramResult configure = Configure(folder + "/" + option, options);
        EXPECT_NE(configure.exitStatus, 0) << configure.out;
        EXPECT_NE(OneLine(configure.err).find(message), std::string::npos) << configure.err;
    }
    fs::remove_all(folder);
}

// Left to itself, a configure builds without each part whose needs are missing, and says
// what to install.
TEST(PartsOfTheBuild, MissingWhatTheyNeedAreOffByDefault)
{
    const std::string folder = MakeTemporaryFolder();
    const ProgramResult configure = Configure(
        folder, {"-DCMAKE_DISABLE_FIND_PACKAGE_Qt6=ON", "-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON",
                 "-DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON", "-DLCDPAGE_BUILD_WEB=OFF"});
    ASSERT_EQ(configure.exitStatus, 0) << configure.out << configure.err;
    const std::string cache = ReadFile(folder + "/CMakeCache.txt");
    for (const char* entry : {"LCDPAGE_BUILD_WINDOW:BOOL=OFF\n", "LCDPAGE_BUILD_TESTS:BOOL=OFF\n",
                              "LCDPAGE_BUILD_BENCH:BOOL=OFF\n"})
        EXPECT_NE(cache.find(entry), std::string::npos) << entry;
    for (const char* message :
         {"Building without the window lcdpage, for want of qt6-base-dev:",
          "Building without the tests, for want of libgtest-dev libgmock-dev:",
          "Building without the benchmarks, for want of libbenchmark-dev:"})
        EXPECT_NE(OneLine(configure.out).find(message), std::string::npos) << configure.out;
    fs::remove_all(folder);
}

} // namespace
