#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// What a finished program left behind.
struct ProgramResult {
    // The exit status, or -1 when the program did not exit normally.
    int exitStatus = -1;
    std::string out;
    std::string err;
};

// Runs program with arguments and waits for it. Its standard output goes to
// outputPath when given (for example /dev/full), otherwise it is captured.
ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& outputPath = {});

// The rows of a picture for OneBitBmp, top first: '#' where isBlack(x, y).
std::vector<std::string>
DrawRows(std::int32_t width, std::int32_t height,
         const std::function<bool(std::int32_t x, std::int32_t y)>& isBlack);

// A fresh empty folder for one test program's files.
std::string MakeTemporaryFolder();

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
