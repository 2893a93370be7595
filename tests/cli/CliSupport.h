#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

// What a finished program left behind.
struct ProgramResult {
    // The exit status, or -1 when the program did not exit normally.
    int exitStatus = -1;
    // The signal that ended the program, or 0 when it exited.
    int signal = 0;
    std::string out;
    std::string err;
};

// A program started with arguments, its standard input read from inputPath when given,
// otherwise empty, and its standard output going to outputPath when given (for example
// /dev/full), otherwise captured.
// It starts with the default action for every signal, whatever the test runner ignores.
class StartedProgram {
public:
    StartedProgram(const std::string& program, const std::vector<std::string>& arguments,
                   const std::string& outputPath = {}, const std::string& inputPath = {});
    // Kills a program that was not waited for.
    ~StartedProgram();

    StartedProgram(const StartedProgram&) = delete;
    StartedProgram& operator=(const StartedProgram&) = delete;

    pid_t Pid() const { return pid_; }
    ProgramResult Wait();

private:
    std::string folder_;
    bool captureOut_ = false;
    pid_t pid_ = -1;
};

// Starts program and waits for it.
ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& outputPath = {}, const std::string& inputPath = {});

// The rows of a picture for OneBitBmp, top first: '#' where isBlack(x, y).
std::vector<std::string>
DrawRows(std::int32_t width, std::int32_t height,
         const std::function<bool(std::int32_t x, std::int32_t y)>& isBlack);

// text, or each argument, with every "{dir}" replaced by folder: the tables of cases
// name the test's folder so.
std::string InFolder(const std::string& folder, std::string text);
std::vector<std::string> InFolder(const std::string& folder, std::vector<std::string> arguments);

// A fresh empty folder for one test program's files.
std::string MakeTemporaryFolder();

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);

// What an AVR test program printed on its serial port, taken from simavr's standard
// error: simavr shows each line in colour, with the line feed turned into a full stop.
std::string SimavrUartText(const std::string& simavrErr);

// The C of the test firmwares' serial port, put before a program: OpenSerialPort() makes
// standard output the UART at 115200 baud, Stop() prints "END" and ends the run.
extern const char* const kAvrSerialPort;

// Runs an ATmega328P program at 16 MHz in simavr, for 20 s at most.
ProgramResult RunInSimavr(const std::string& elf);

// text in upper case, as the converter writes an array's constants.
std::string UpperCase(std::string text);

// How the test firmwares report one array over the serial port: its name, width, height
// and size, then its bytes in upper-case hex, 16 to a line.
std::string UartReport(const std::string& name, int width, int height,
                       const std::vector<int>& bytes);

// The numbers of the initialiser that follows declaration in the converter's text, from
// its first '{' to the '}' that closes it, comments left out.
std::vector<long> ArrayNumbers(const std::string& text, const std::string& declaration);

// The value of a #define of the text, or -1 when it has none.
long Define(const std::string& text, const std::string& name);

// The characters of a --chars list of codes and ranges, every range written out.
std::vector<char32_t> CharacterList(const std::string& chars);

// The rows ('#' lit) as an SSD1306's memory holds them: page by page of 8 rows, each
// column's byte with the top row in bit 0.
std::vector<int> PageBytes(const std::vector<std::string>& rows);
