// lcdpage_add_pictures() from an installed tree, in a project for the build machine: the
// header it makes from several pictures, and the calls it refuses while configuring.
#include "tests/cli/CliSupport.h"
#include "tests/install/InstallSupport.h"
#include "tests/support/BmpWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class AddPictures : public testing::Test {
protected:
    static void SetUpTestSuite() { prefix_ = InstallAndMove(); }
    static void TearDownTestSuite() { fs::remove_all(prefix_); }

    void SetUp() override { folder_ = MakeTemporaryFolder(); }
    void TearDown() override { fs::remove_all(folder_); }

    // Configures a project whose program host is followed by call, with a logo picture
    // under each of the names.
    ProgramResult Configure(const std::string& call, const std::vector<std::string>& pictures)
    {
        WriteFile(folder_ + "/CMakeLists.txt", "cmake_minimum_required(VERSION 3.25)\n"
                                               "project(pictures C)\n"
                                               "find_package(lcdpage REQUIRED)\n"
                                               "add_executable(host main.c)\n" +
                                                   call + "\n");
        WriteFile(folder_ + "/main.c", "int main(void) { return 0; }\n");
        for (const std::string& picture : pictures)
            OneBitBmp{{"##.", ".#.", ".#.", ".#.", ".#.", ".#.", ".#.", ".##"}}.Write(
                folder_ + "/" + picture);
        return RunProgram(
            "cmake", {"-S", folder_, "-B", folder_ + "/build", "-DCMAKE_PREFIX_PATH=" + prefix_});
    }

    ProgramResult Build() { return RunProgram("cmake", {"--build", folder_ + "/build"}); }

    static std::string prefix_;
    std::string folder_;
};

std::string AddPictures::prefix_;

TEST_F(AddPictures, OneHeaderHoldsABlockPerPictureNamedAfterItsFile)
{
    const std::vector<std::string> pictures = {"my-logo.bmp", "2x.bmp",     "int.bmp",
                                               "class.bmp",   "_a__b_.bmp", "x.y.bmp"};
    std::string list;
    for (const std::string& picture : pictures)
        list += " " + picture;
    ProgramResult step =
        Configure("lcdpage_add_pictures(host HEADER gen/icons.h PICTURES" + list + ")", pictures);
    ASSERT_EQ(step.exitStatus, 0) << step.out << step.err;
    step = Build();
    ASSERT_EQ(step.exitStatus, 0) << step.out << step.err;

    const std::string header = ReadFile(folder_ + "/build/gen/icons.h");
    EXPECT_TRUE(header.starts_with("// LCD data for image my-logo.bmp\n"
                                   "#include <avr/pgmspace.h>\n"
                                   "#define MY_LOGO_HEIGHT 8\n"
                                   "#define MY_LOGO_WIDTH 3\n"
                                   "static const unsigned char my_logo[] PROGMEM = {\n"
                                   "0x01, 0xFF, 0x80\n"
                                   "} ;\n"
                                   "\n"
                                   "// LCD data for image 2x.bmp\n"
                                   "#define IMAGE_2X_HEIGHT 8\n"
                                   "#define IMAGE_2X_WIDTH 3\n"
                                   "static const unsigned char image_2x[] PROGMEM = {\n"
                                   "0x01, 0xFF, 0x80\n"
                                   "} ;\n"
                                   "\n"))
        << header;
    const std::regex array(R"(static const unsigned char (\w+)\[\] PROGMEM)");
    std::vector<std::string> names;
    for (std::sregex_iterator it(header.begin(), header.end(), array), end; it != end; ++it)
        names.push_back((*it)[1]);
    EXPECT_EQ(names, (std::vector<std::string>{"my_logo", "image_2x", "image_int", "image_class",
                                               "a_b", "x_y"}));
    EXPECT_EQ(header.find("#include", header.find("#include") + 1), std::string::npos)
        << "more than one #include";
}

TEST_F(AddPictures, OnePictureIsNamedAfterItsFileToo)
{
    ProgramResult step =
        Configure("lcdpage_add_pictures(host HEADER logo.h PICTURES my-logo.bmp)", {"my-logo.bmp"});
    ASSERT_EQ(step.exitStatus, 0) << step.out << step.err;
    step = Build();
    ASSERT_EQ(step.exitStatus, 0) << step.out << step.err;
    EXPECT_NE(ReadFile(folder_ + "/build/logo.h")
                  .find("static const unsigned char my_logo[] PROGMEM = {"),
              std::string::npos);
}

// The converter names the arrays, so a clash fails the build and no header is made.
TEST_F(AddPictures, PicturesWhoseNamesClashFailTheBuild)
{
    const struct {
        std::vector<std::string> pictures;
        const char* message;
    } cases[] = {
        {{"a-b.bmp", "a_b.bmp"}, "would both be named a_b"},
        {{"logo.bmp", "Logo.bmp"}, "would both declare LOGO_HEIGHT"},
        {{"icon.bmp", "ICON_WIDTH.bmp"}, "would both declare ICON_WIDTH"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        fs::remove_all(folder_ + "/build");
        const ProgramResult configured =
            Configure("lcdpage_add_pictures(host HEADER icons.h PICTURES " + c.pictures[0] + " " +
                          c.pictures[1] + ")",
                      c.pictures);
        ASSERT_EQ(configured.exitStatus, 0) << configured.err;
        const ProgramResult built = Build();
        EXPECT_NE(built.exitStatus, 0);
        EXPECT_NE((built.out + built.err).find(c.message), std::string::npos)
            << built.out << built.err;
        EXPECT_FALSE(fs::exists(folder_ + "/build/icons.h"));
    }
}

// The converter's refusal fails the build, and its next step names the OPTIONS to add.
TEST_F(AddPictures, ARefusedPictureFailsTheBuildWithTheOptionsThatConvertIt)
{
    fs::copy_file(LCDPAGE_TEST_DATA "/cli/rgb24.bmp", folder_ + "/photo.bmp");
    const ProgramResult configured =
        Configure("lcdpage_add_pictures(host HEADER icons.h PICTURES photo.bmp)", {});
    ASSERT_EQ(configured.exitStatus, 0) << configured.err;
    const ProgramResult built = Build();
    EXPECT_NE(built.exitStatus, 0);
    EXPECT_NE((built.out + built.err)
                  .find("/photo.bmp: Only monochrome images can be processed\n"
                        "OPTIONS --threshold N or OPTIONS --dither METHOD makes any picture "
                        "one-bit.\n"),
              std::string::npos)
        << built.out << built.err;
    EXPECT_FALSE(fs::exists(folder_ + "/build/icons.h"));
}

struct Refusal {
    const char* name;
    const char* call;
    std::vector<std::string> pictures;
    const char* message;
};

const Refusal kRefusals[] = {
    {"a name among the options",
     "lcdpage_add_pictures(host HEADER icons.h PICTURES logo.bmp OPTIONS --name=x)",
     {"logo.bmp"},
     "OPTIONS cannot hold --name=x"},
    {"an output among the options",
     "lcdpage_add_pictures(host HEADER icons.h PICTURES logo.bmp OPTIONS -o out.h)",
     {"logo.bmp"},
     "OPTIONS cannot hold -o"},
    {"an argument before the keywords",
     "lcdpage_add_pictures(host icons.h PICTURES logo.bmp)",
     {"logo.bmp"},
     "unexpected arguments icons.h (it takes HEADER, PICTURES and OPTIONS)"},
    {"no pictures", "lcdpage_add_pictures(host HEADER icons.h)", {}, "no PICTURES given"},
    {"no header", "lcdpage_add_pictures(host PICTURES logo.bmp)", {"logo.bmp"}, "no HEADER given"},
    {"no such target",
     "lcdpage_add_pictures(firmware HEADER icons.h PICTURES logo.bmp)",
     {"logo.bmp"},
     "firmware is not a target"},
};

TEST_F(AddPictures, RefusesACallItCannotCarryOut)
{
    for (const Refusal& refusal : kRefusals) {
        SCOPED_TRACE(refusal.name);
        fs::remove_all(folder_ + "/build");
        const ProgramResult step = Configure(refusal.call, refusal.pictures);
        EXPECT_NE(step.exitStatus, 0);
        // CMake wraps a long message over lines.
        const std::string said = std::regex_replace(step.err, std::regex("\\s+"), " ");
        EXPECT_NE(said.find(refusal.message), std::string::npos) << step.err;
    }
}

} // namespace
