#include "tests/cli/CliSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& outputPath)
{
    const std::string folder = MakeTemporaryFolder();
    const std::string outPath = outputPath.empty() ? folder + "/out" : outputPath;
    const std::string errPath = folder + "/err";

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    ProgramResult result;
    pid_t pid = 0;
    const int spawned =
        posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(spawned, 0) << "cannot start " << program;
    if (spawned == 0) {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0)
            ;
        if (WIFEXITED(status))
            result.exitStatus = WEXITSTATUS(status);
        if (outputPath.empty())
            result.out = ReadFile(outPath);
        result.err = ReadFile(errPath);
    }
    std::filesystem::remove_all(folder);
    return result;
}

std::vector<std::string>
DrawRows(std::int32_t width, std::int32_t height,
         const std::function<bool(std::int32_t x, std::int32_t y)>& isBlack)
{
    std::vector<std::string> rows(static_cast<std::size_t>(height),
                                  std::string(static_cast<std::size_t>(width), '.'));
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x)
            if (isBlack(x, y))
                rows[y][x] = '#';
    return rows;
}

std::string MakeTemporaryFolder()
{
    std::string name = (std::filesystem::temp_directory_path() / "lcdpage-cli-XXXXXX").string();
    if (::mkdtemp(name.data()) == nullptr)
        ADD_FAILURE() << "cannot create a temporary folder";
    return name;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream file(path, std::ios::binary);
    file << bytes;
    EXPECT_TRUE(file.good()) << path;
}

std::string SimavrUartText(const std::string& simavrErr)
{
    const std::string plain = std::regex_replace(simavrErr, std::regex("\x1b\\[[0-9;]*m"), "");
    std::istringstream lines(plain);
    std::string text;
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line.back() == '.')
            text += line.substr(0, line.size() - 1) + "\n";
    return text;
}

std::string UartReport(const std::string& name, int width, int height,
                       const std::vector<int>& bytes)
{
    std::string report = name + " " + std::to_string(width) + " " + std::to_string(height) + " " +
                         std::to_string(bytes.size());
    char item[4];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(item, sizeof item, i % 16 == 0 ? "\n%02X" : " %02X", bytes[i]);
        report += item;
    }
    return report + "\n";
}
