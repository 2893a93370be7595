// The converter's options: the --help it prints, and the pages and functions that name
// them, against the one table that declares them.
#include "cli/Options.h"
#include "tests/cli/CliSupport.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

namespace {

const std::string kConvert = LCDPAGE_CONVERT;
const std::string kSource = LCDPAGE_TEST_DATA "/../..";

TEST(OptionTableTest, HelpIsTheSavedText)
{
    const ProgramResult result = RunProgram(kConvert, {"--help"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.out, ReadFile(LCDPAGE_TEST_DATA "/cli/help.txt"));
    EXPECT_EQ(result.err, "");
}

// The long and short names of the rows that do not show at front (of every row for 0).
std::set<std::string> NamesWithout(unsigned front)
{
    std::set<std::string> names;
    for (const OptionRow& row : OptionTable()) {
        if ((row.fronts & front) != 0)
            continue;
        names.emplace(row.name);
        if (!row.shortName.empty())
            names.emplace(row.shortName);
    }
    return names;
}

std::set<std::string> Everything()
{
    return NamesWithout(0);
}

// Each entry of the OPTIONS section starts with a line of the options it tells of, such as
// .BI \-\-ram\-width " N" "\fR [\fP\-\-offset " K\fR]\fP; the choices it lists do not start
// with \-.
TEST(OptionTableTest, ManPageTellsOfExactlyTheTableOptions)
{
    const std::string page = ReadFile(kSource + "/docs/lcdpage-convert.1");
    const std::size_t start = page.find("\n.SH OPTIONS\n");
    ASSERT_NE(start, std::string::npos);
    const std::string section = page.substr(start, page.find("\n.SH ", start + 1) - start);
    std::set<std::string> named;
    const std::regex entry(R"(\n\.TP\n\.B[IR]? "?(\\-[^\n]*))");
    const std::regex option(R"(\\-(\\-)?[a-z]([a-z]|\\-)*)");
    for (std::sregex_iterator at(section.begin(), section.end(), entry), end; at != end; ++at) {
        const std::string line = (*at)[1];
        for (std::sregex_iterator name(line.begin(), line.end(), option); name != end; ++name)
            named.insert(std::regex_replace(name->str(), std::regex(R"(\\-)"), "-"));
    }
    EXPECT_EQ(named, Everything());
}

// The controls of the page are named after the long options, without their dashes.
TEST(OptionTableTest, WebPageHasAControlForEachOptionItShows)
{
    const std::string page = ReadFile(kSource + "/web/index.html");
    std::set<std::string> named;
    const std::regex control(R"re(<(input|select|textarea|button)\b[^>]*\bname="([^"]*)")re");
    for (std::sregex_iterator at(page.begin(), page.end(), control), end; at != end; ++at)
        named.insert("--" + (*at)[2].str());
    std::set<std::string> shown;
    for (const OptionRow& row : OptionTable())
        if ((row.fronts & kOnWebPage) != 0)
            shown.emplace(row.name);
    EXPECT_EQ(named, shown);
}

// A function passes OPTIONS to the converter and refuses those it gives itself, by a
// pattern such as "^(--name|--output)(=|$)|^-o".
TEST(OptionTableTest, CMakeFunctionsRefuseExactlyTheOptionsTheyGiveThemselves)
{
    const struct {
        const char* file;
        unsigned front;
    } cases[] = {{"LcdpagePictures.cmake", kInPicturesFunction},
                 {"LcdpageFont.cmake", kInFontFunction}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string text = ReadFile(kSource + "/packaging/" + c.file);
        std::smatch pattern;
        ASSERT_TRUE(
            std::regex_search(text, pattern, std::regex(R"re(option MATCHES "([^"]*)")re")));
        const std::string refusal = pattern[1];
        std::set<std::string> refused;
        const std::regex option("--?[a-z][a-z-]*");
        for (std::sregex_iterator at(refusal.begin(), refusal.end(), option), end; at != end; ++at)
            refused.insert(at->str());
        EXPECT_EQ(refused, NamesWithout(c.front));
    }
}

// A row's help, as --help shows it, names each of its choices and its default.
TEST(OptionTableTest, HelpNamesEachChoiceAndDefault)
{
    for (const OptionRow& row : OptionTable()) {
        SCOPED_TRACE(std::string(row.name));
        const std::string shown = std::string(row.metavariable) + " " + std::string(row.help);
        if (row.choices != nullptr) {
            for (const std::string_view choice : row.choices())
                EXPECT_NE(shown.find(choice), std::string::npos) << choice;
        }
        if (!row.defaultValue.empty()) {
            EXPECT_NE(shown.find(row.defaultValue), std::string::npos);
        }
    }
}

} // namespace
