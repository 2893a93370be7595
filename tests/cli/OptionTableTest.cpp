// The converter's options: the --help it prints, and the pages and functions that name
// them.
#include "tests/cli/CliSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string kConvert = LCDPAGE_CONVERT;

TEST(OptionTableTest, HelpIsTheSavedText)
{
    const ProgramResult result = RunProgram(kConvert, {"--help"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.out, ReadFile(LCDPAGE_TEST_DATA "/cli/help.txt"));
    EXPECT_EQ(result.err, "");
}

} // namespace
