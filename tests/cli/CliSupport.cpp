#include "tests/cli/CliSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

void PutLittleEndian(std::string& bytes, std::uint32_t value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

} // namespace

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

std::string OneBitBmp(std::int32_t width, std::int32_t height,
                      const std::function<bool(std::int32_t x, std::int32_t y)>& isBlack)
{
    const std::uint32_t stride = ((static_cast<std::uint32_t>(width) + 31) / 32) * 4;
    const std::uint32_t pixelBytes = stride * static_cast<std::uint32_t>(height);
    const std::uint32_t dataOffset = 14 + 40 + 8;
    std::string bytes = "BM";
    PutLittleEndian(bytes, dataOffset + pixelBytes, 4);
    PutLittleEndian(bytes, 0, 4);
    PutLittleEndian(bytes, dataOffset, 4);
    PutLittleEndian(bytes, 40, 4);
    PutLittleEndian(bytes, static_cast<std::uint32_t>(width), 4);
    PutLittleEndian(bytes, static_cast<std::uint32_t>(height), 4);
    PutLittleEndian(bytes, 1, 2); // planes
    PutLittleEndian(bytes, 1, 2); // bits per pixel
    PutLittleEndian(bytes, 0, 4); // no compression
    PutLittleEndian(bytes, pixelBytes, 4);
    PutLittleEndian(bytes, 2835, 4);
    PutLittleEndian(bytes, 2835, 4);
    PutLittleEndian(bytes, 2, 4);
    PutLittleEndian(bytes, 0, 4);
    PutLittleEndian(bytes, 0x000000, 4); // index 0: black
    PutLittleEndian(bytes, 0xFFFFFF, 4); // index 1: white
    const std::size_t pixelsStart = bytes.size();
    bytes.resize(pixelsStart + pixelBytes, '\0');
    for (std::int32_t y = 0; y < height; ++y) {
        const std::size_t row = pixelsStart + static_cast<std::size_t>(height - 1 - y) *
                                                  static_cast<std::size_t>(stride);
        for (std::int32_t x = 0; x < width; ++x)
            if (!isBlack(x, y))
                bytes[row + static_cast<std::size_t>(x / 8)] |= static_cast<char>(0x80 >> (x % 8));
    }
    return bytes;
}

std::string OneBitBmp(const std::vector<std::string>& rows)
{
    return OneBitBmp(static_cast<std::int32_t>(rows.empty() ? 0 : rows[0].size()),
                     static_cast<std::int32_t>(rows.size()),
                     [&rows](std::int32_t x, std::int32_t y) { return rows[y][x] == '#'; });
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
