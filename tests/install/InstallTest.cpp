// The installed tree and the Debian package: what they hold, that nothing in them points
// back into the build or source folder, and that their programs run from where they are.
#include "tests/cli/CliSupport.h"
#include "tests/install/InstallSupport.h"
#include "tests/support/BmpWriter.h"
#include "tests/support/PngWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string kSourceDir = LCDPAGE_SOURCE_DIR;
const std::string kBuildDir = LCDPAGE_BUILD_DIR;

// The 3 x 8 picture whose text is tests/data/golden/logo-3x8.c.
const std::vector<std::string> kLogoRows = {"##.", ".#.", ".#.", ".#.", ".#.", ".#.", ".#.", ".##"};

void WriteLogo(const std::string& path)
{
    OneBitBmp{kLogoRows}.Write(path);
}

// Converts logo.bmp with the converter at converter and expects the window's text.
void ExpectConvertsLogo(const std::string& converter)
{
    const std::string folder = MakeTemporaryFolder();
    WriteLogo(folder + "/logo.bmp");
    const ProgramResult run = RunProgram(converter, {"--style", "classic", folder + "/logo.bmp"});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.out, ReadFile(LCDPAGE_TEST_DATA "/golden/logo-3x8.c"));
    fs::remove_all(folder);
}

std::string Gunzip(const std::string& path)
{
    const ProgramResult gunzip = RunProgram("gzip", {"--decompress", "--stdout", path});
    EXPECT_EQ(gunzip.exitStatus, 0) << path << ": " << gunzip.err;
    return gunzip.out;
}

class InstalledTree : public testing::Test {
protected:
    static void SetUpTestSuite() { prefix_ = InstallAndMove(); }
    static void TearDownTestSuite() { fs::remove_all(prefix_); }

    static std::string prefix_;
};

std::string InstalledTree::prefix_;

TEST_F(InstalledTree, HoldsProgramsPagesEntryIconAndCMakePackage)
{
    for (const char* path : {
             "bin/lcdpage",
             "bin/lcdpage-convert",
             "share/man/man1/lcdpage.1.gz",
             "share/man/man1/lcdpage-convert.1.gz",
             "share/doc/lcdpage/copyright",
             "share/doc/lcdpage/changelog.gz",
             "share/doc/lcdpage/README.md",
             "share/doc/lcdpage/docs/window.png",
             "share/applications/lcdpage.desktop",
             "include/lcdpage/rle.h",
             "include/lcdpage/pages.h",
             "share/lcdpage/arduino/lcdpage/library.properties",
             "share/lcdpage/arduino/lcdpage/src/lcdpage.h",
             "share/lcdpage/arduino/lcdpage/src/lcdpage/pages.h",
             "share/lcdpage/arduino/lcdpage/examples/Picture/Picture.ino",
             "share/lcdpage/arduino/lcdpage/examples/Picture/logo.h",
             "share/lcdpage/arduino/lcdpage/examples/Animation/Animation.ino",
             "share/lcdpage/arduino/lcdpage/examples/Animation/spinner.h",
             "share/lcdpage/arduino/lcdpage/examples/Animation/digits.h",
             "share/icons/hicolor/scalable/apps/lcdpage.svg",
             "share/icons/hicolor/48x48/apps/lcdpage.png",
             "lib/cmake/lcdpage/lcdpageConfig.cmake",
             "lib/cmake/lcdpage/lcdpageConfigVersion.cmake",
         })
        EXPECT_TRUE(fs::is_regular_file(prefix_ + "/" + path)) << path;
}

// --emit-decoder writes the header that the package installs, byte for byte.
TEST_F(InstalledTree, EmittedDecoderIsTheInstalledHeader)
{
    const std::string folder = MakeTemporaryFolder();
    const ProgramResult run =
        RunProgram(prefix_ + "/bin/lcdpage-convert", {"--emit-decoder", folder + "/rle.h"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(ReadFile(folder + "/rle.h"), ReadFile(prefix_ + "/include/lcdpage/rle.h"));
    fs::remove_all(folder);
}

TEST_F(InstalledTree, HoldsTheWebPage)
{
    if (!LCDPAGE_WEB_PAGE)
        GTEST_SKIP() << "built without the web page";
    for (const char* path :
         {"index.html", "page.js", "page.css", "worker.js", "lcdpage.js", "lcdpage.wasm"})
        EXPECT_TRUE(fs::is_regular_file(prefix_ + "/share/lcdpage/web/" + path)) << path;
}

TEST_F(InstalledTree, RunsFromAnotherPrefix)
{
    ExpectConvertsLogo(prefix_ + "/bin/lcdpage-convert");
    const ProgramResult version = RunProgram(prefix_ + "/bin/lcdpage-convert", {"--version"});
    EXPECT_EQ(version.out, "lcdpage-convert " LCDPAGE_VERSION "\n");

    for (const char* program : {"lcdpage", "lcdpage-convert"}) {
        SCOPED_TRACE(program);
        const std::string path = prefix_ + "/bin/" + program;
        const ProgramResult dynamic = RunProgram("readelf", {"--dynamic", path});
        ASSERT_EQ(dynamic.exitStatus, 0) << dynamic.err;
        EXPECT_EQ(dynamic.out.find("PATH"), std::string::npos) << dynamic.out;
        const ProgramResult libraries = RunProgram("ldd", {path});
        EXPECT_EQ(libraries.exitStatus, 0) << libraries.err;
        EXPECT_EQ(libraries.out.find("not found"), std::string::npos) << libraries.out;
    }
}

TEST_F(InstalledTree, NoFileNamesTheBuildOrSourceFolder)
{
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(prefix_)) {
        if (!entry.is_regular_file())
            continue;
        const std::string bytes = ReadFile(entry.path().string());
        for (const std::string& folder : {kBuildDir, kSourceDir})
            EXPECT_EQ(bytes.find(folder), std::string::npos) << entry.path() << " names " << folder;
    }
}

TEST_F(InstalledTree, ManPagesFormatWithoutWarnings)
{
    const std::string folder = MakeTemporaryFolder();
    for (const char* page : {"lcdpage.1", "lcdpage-convert.1"}) {
        WriteFile(folder + "/" + page, Gunzip(prefix_ + "/share/man/man1/" + page + ".gz"));
        const ProgramResult groff = RunProgram("groff", {"-man", "-ww", "-z", folder + "/" + page});
        EXPECT_EQ(groff.exitStatus, 0) << page;
        EXPECT_EQ(groff.err, "") << page;
    }
    fs::remove_all(folder);
}

// gzip's header (RFC 1952) keeps the file's name when flag 0x08 is set and its time in
// bytes 4 to 7: neither, so that two builds give the same package.
TEST_F(InstalledTree, CompressedFilesKeepNoNameOrTime)
{
    for (const char* path : {"share/man/man1/lcdpage.1.gz", "share/man/man1/lcdpage-convert.1.gz",
                             "share/doc/lcdpage/changelog.gz"}) {
        const std::string gz = ReadFile(prefix_ + "/" + path);
        ASSERT_GE(gz.size(), 10u) << path;
        EXPECT_EQ(gz.substr(0, 2), "\x1f\x8b") << path;
        EXPECT_EQ(gz[3] & 0x08, 0) << path;
        EXPECT_EQ(gz.substr(4, 4), std::string(4, '\0')) << path;
    }
}

// Each program's usage is the list of its options; a new option without an entry of its
// own in the man page, a paragraph headed by it, fails here.
TEST_F(InstalledTree, ManPagesHaveAnEntryForEveryOption)
{
    const struct {
        const char* program;
        const char* someOption;
    } programs[] = {{"lcdpage", "--version"}, {"lcdpage-convert", "--output"}};
    for (const auto& [program, someOption] : programs) {
        SCOPED_TRACE(program);
        const ProgramResult help = RunProgram(prefix_ + "/bin/" + program, {"--help"});
        ASSERT_EQ(help.exitStatus, 0);
        const std::regex option(R"((?:^|[\s,])(--?[a-z][a-z-]*))");
        std::set<std::string> options;
        for (std::sregex_iterator it(help.out.begin(), help.out.end(), option), end; it != end;
             ++it)
            options.insert((*it)[1]);
        ASSERT_TRUE(options.contains(someOption));

        // The line after each .TP heads a paragraph.
        std::vector<std::string> headings;
        std::istringstream page(Gunzip(prefix_ + "/share/man/man1/" + program + ".1.gz"));
        for (std::string line, previous; std::getline(page, line); previous = line)
            if (previous == ".TP")
                headings.push_back(line);
        for (const std::string& name : options) {
            // The option as the page writes it (\-\-name), not inside a longer one.
            const std::regex heading(R"((^|[\s"]|\\f[BIPR]))" +
                                     std::regex_replace(name, std::regex("-"), R"(\\-)") +
                                     R"((?![a-z]|\\-))");
            EXPECT_TRUE(std::ranges::any_of(
                headings,
                [&heading](const std::string& line) { return std::regex_search(line, heading); }))
                << name << " heads no paragraph of the man page";
        }
    }
}

std::string DesktopValue(const std::string& entry, const std::string& key)
{
    std::smatch match;
    if (!std::regex_search(entry, match, std::regex("(^|\n)" + key + "=([^\n]*)")))
        return {};
    return match[2];
}

TEST_F(InstalledTree, DesktopEntryIsValidAndFindsItsProgramAndIcon)
{
    const std::string path = prefix_ + "/share/applications/lcdpage.desktop";
    const ProgramResult validate = RunProgram("desktop-file-validate", {path});
    EXPECT_EQ(validate.exitStatus, 0);
    EXPECT_EQ(validate.out + validate.err, "");

    const std::string entry = ReadFile(path);
    EXPECT_EQ(DesktopValue(entry, "Name"), "Bitmap to graphic LCD source code");
    // The program, handed the one file the user opens with it.
    EXPECT_EQ(DesktopValue(entry, "Exec"), "lcdpage %f");
    EXPECT_TRUE(fs::is_regular_file(prefix_ + "/bin/lcdpage"));
    const std::string icon = DesktopValue(entry, "Icon");
    EXPECT_TRUE(
        fs::is_regular_file(prefix_ + "/share/icons/hicolor/scalable/apps/" + icon + ".svg"));
    // The shared MIME database's type for each kind of picture the window opens.
    const std::string globs = ReadFile("/usr/share/mime/globs2");
    std::set<std::string> types;
    std::istringstream list(DesktopValue(entry, "MimeType"));
    for (std::string type; std::getline(list, type, ';');)
        types.insert(type);
    for (const char* extension :
         {"bmp", "ico", "emf", "wmf", "png", "jpg", "jpeg", "pbm", "pgm", "ppm", "pnm", "xbm"}) {
        std::smatch type;
        ASSERT_TRUE(std::regex_search(
            globs, type, std::regex(std::string("\\d+:([^:\n]+):\\*\\.") + extension + "\n")))
            << extension;
        EXPECT_TRUE(types.contains(type[1])) << extension << " files are " << type[1];
    }
}

// A PNG's size is in its IHDR chunk, which follows the 8-byte signature.
TEST_F(InstalledTree, IconBitmapsHaveTheSizeOfTheirFolder)
{
    for (const int size : {48, 128, 256}) {
        const std::string name = std::to_string(size) + "x" + std::to_string(size);
        const std::string png =
            ReadFile(prefix_ + "/share/icons/hicolor/" + name + "/apps/lcdpage.png");
        ASSERT_GE(png.size(), 24u) << name;
        EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n") << name;
        auto be32 = [&png](std::size_t at) {
            return (static_cast<unsigned char>(png[at]) << 24) |
                   (static_cast<unsigned char>(png[at + 1]) << 16) |
                   (static_cast<unsigned char>(png[at + 2]) << 8) |
                   static_cast<unsigned char>(png[at + 3]);
        };
        EXPECT_EQ(png.substr(12, 4), "IHDR") << name;
        EXPECT_EQ(be32(16), size) << name;
        EXPECT_EQ(be32(20), size) << name;
    }
}

// The README's rule, run by make with the installed converter on the PATH.
TEST_F(InstalledTree, ReadmeMakeRuleMakesAHeader)
{
    const std::string readme = ReadFile(kSourceDir + "/README.md");
    std::smatch rule;
    ASSERT_TRUE(std::regex_search(readme, rule, std::regex("```make\n([^`]*)```")));
    const std::string folder = MakeTemporaryFolder();
    fs::create_directory(folder + "/pictures");
    OneBitBmp::WriteBytes(folder + "/pictures/logo.png",
                          png_writer::Write(png_writer::FromRows(kLogoRows)));
    WriteFile(folder + "/Makefile", "all: pictures/logo.h\n" + rule[1].str());

    const ProgramResult make = RunProgram(
        "env", {"PATH=" + prefix_ + "/bin:" + std::getenv("PATH"), "make", "-C", folder});
    ASSERT_EQ(make.exitStatus, 0) << make.out << make.err;
    EXPECT_EQ(ReadFile(folder + "/pictures/logo.h"),
              "// LCD data for image logo.png\n"
              "#include <avr/pgmspace.h>\n"
              "#define LOGO_HEIGHT 8\n"
              "#define LOGO_WIDTH 3\n"
              "static const unsigned char logo[] PROGMEM = {\n"
              "0x01, 0xFF, 0x80\n"
              "} ;\n");
    fs::remove_all(folder);
}

TEST(Package, HoldsTheProgramsWithTheirLibrariesAsDependencies)
{
    const std::string folder = MakeTemporaryFolder();
    const std::string deb = BuildPackage(folder);
    ASSERT_TRUE(fs::is_regular_file(deb));

    const ProgramResult depends = RunProgram("dpkg-deb", {"--field", deb, "Depends"});
    for (const char* package :
         {"libc6", "libstdc++6", "libqt6widgets6", "qt6-qpa-plugins", "libfreetype6"})
        EXPECT_NE(depends.out.find(package), std::string::npos) << depends.out;

    const ProgramResult unpack = RunProgram("dpkg", {"-x", deb, folder + "/root"});
    ASSERT_EQ(unpack.exitStatus, 0) << unpack.err;
    for (const char* path :
         {"usr/bin/lcdpage", "usr/share/applications/lcdpage.desktop",
          "usr/share/man/man1/lcdpage-convert.1.gz", "usr/lib/cmake/lcdpage/lcdpageConfig.cmake",
          "usr/lib/cmake/lcdpage/LcdpageFont.cmake", "usr/share/doc/lcdpage/copyright",
          "usr/include/lcdpage/rle.h", "usr/include/lcdpage/pages.h"})
        EXPECT_TRUE(fs::is_regular_file(folder + "/root/" + path)) << path;
    ExpectConvertsLogo(folder + "/root/usr/bin/lcdpage-convert");
    fs::remove_all(folder);
}

// Whoever builds the package names themselves in LCDPAGE_MAINTAINER: the package's
// Maintainer field and the trailer of its changelog's newest entry, which is this version's.
TEST(Package, NamesTheMaintainerOfTheBuildAndThisVersionsChangelog)
{
    const std::string folder = MakeTemporaryFolder();
    const std::string deb = BuildPackage(folder);
    ASSERT_TRUE(fs::is_regular_file(deb));
    const ProgramResult maintainer = RunProgram("dpkg-deb", {"--field", deb, "Maintainer"});
    EXPECT_EQ(maintainer.out, LCDPAGE_MAINTAINER "\n");

    const ProgramResult unpack = RunProgram("dpkg", {"-x", deb, folder + "/root"});
    ASSERT_EQ(unpack.exitStatus, 0) << unpack.err;
    const std::string changelog = Gunzip(folder + "/root/usr/share/doc/lcdpage/changelog.gz");
    EXPECT_TRUE(changelog.starts_with("lcdpage (" LCDPAGE_VERSION ") ")) << changelog;
    std::smatch trailer;
    ASSERT_TRUE(std::regex_search(changelog, trailer, std::regex("\n -- (.*)  ")));
    EXPECT_EQ(trailer[1], LCDPAGE_MAINTAINER);
    fs::remove_all(folder);
}

// The copyright file is Debian's machine-readable format, its licence paragraph LICENSE's
// notice indented by one space, with " ." for an empty line.
TEST(Package, CopyrightFileCarriesTheLicence)
{
    const std::string folder = MakeTemporaryFolder();
    const std::string deb = BuildPackage(folder);
    ASSERT_TRUE(fs::is_regular_file(deb));
    const ProgramResult unpack = RunProgram("dpkg", {"-x", deb, folder + "/root"});
    ASSERT_EQ(unpack.exitStatus, 0) << unpack.err;
    const std::string copyright = ReadFile(folder + "/root/usr/share/doc/lcdpage/copyright");
    EXPECT_TRUE(copyright.starts_with(
        "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"))
        << copyright;
    EXPECT_NE(
        copyright.find("\nFiles: *\nCopyright: 2026 The lcdpage developers\nLicense: Expat\n"),
        std::string::npos)
        << copyright;

    const std::string licence = ReadFile(kSourceDir + "/LICENSE");
    const std::string notice = licence.substr(licence.find("Permission is hereby granted"));
    std::string quoted = "\n";
    std::istringstream lines(notice);
    for (std::string line; std::getline(lines, line);)
        quoted += line.empty() ? " .\n" : " " + line + "\n";
    EXPECT_TRUE(copyright.ends_with(quoted)) << copyright;
    fs::remove_all(folder);
}

} // namespace
