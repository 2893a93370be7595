#include "tests/cli/CliSupport.h"

#include <cctype>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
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

StartedProgram::StartedProgram(const std::string& program,
                               const std::vector<std::string>& arguments,
                               const std::string& outputPath, const std::string& inputPath)
    : folder_(MakeTemporaryFolder()), captureOut_(outputPath.empty())
{
    const std::string outPath = captureOut_ ? folder_ + "/out" : outputPath;
    const std::string errPath = folder_ + "/err";

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO,
                                     inputPath.empty() ? "/dev/null" : inputPath.c_str(),
                                     O_RDONLY | O_NOCTTY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t signals;
    sigfillset(&signals);
    posix_spawnattr_setsigdefault(&attributes, &signals);
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attributes, &signals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    const int spawned =
        posix_spawnp(&pid_, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(spawned, 0) << "cannot start " << program;
    if (spawned != 0)
        pid_ = -1;
}

StartedProgram::~StartedProgram()
{
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        Wait();
    }
    std::filesystem::remove_all(folder_);
}

ProgramResult StartedProgram::Wait()
{
    ProgramResult result;
    if (pid_ <= 0)
        return result;
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR)
        ;
    pid_ = -1;
    if (WIFEXITED(status))
        result.exitStatus = WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    if (captureOut_)
        result.out = ReadFile(folder_ + "/out");
    result.err = ReadFile(folder_ + "/err");
    return result;
}

ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& outputPath, const std::string& inputPath)
{
    return StartedProgram(program, arguments, outputPath, inputPath).Wait();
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

std::string InFolder(const std::string& folder, std::string text)
{
    for (std::size_t at; (at = text.find("{dir}")) != std::string::npos;)
        text.replace(at, 5, folder);
    return text;
}

std::vector<std::string> InFolder(const std::string& folder, std::vector<std::string> arguments)
{
    for (std::string& argument : arguments)
        argument = InFolder(folder, std::move(argument));
    return arguments;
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

ProgramResult RunInSimavr(const std::string& elf)
{
    return RunProgram("timeout", {"20", "simavr", "-m", "atmega328p", "-f", "16000000", elf});
}

std::string UpperCase(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

const char* const kAvrSerialPort = R"(#include <avr/interrupt.h>
#include <avr/io.h>
#include <avr/sleep.h>
#include <stdio.h>

static int Put(char c, FILE* stream)
{
    (void)stream;
    loop_until_bit_is_set(UCSR0A, UDRE0);
    UDR0 = c;
    return 0;
}

static void OpenSerialPort(void)
{
    static FILE uart;
    fdev_setup_stream(&uart, Put, NULL, _FDEV_SETUP_WRITE);
    UBRR0 = 8;
    UCSR0B = _BV(TXEN0);
    UCSR0C = _BV(UCSZ01) | _BV(UCSZ00);
    stdout = &uart;
}

static void Stop(void)
{
    printf("END\n");
    loop_until_bit_is_set(UCSR0A, TXC0);
    cli();
    set_sleep_mode(SLEEP_MODE_PWR_DOWN);
    sleep_enable();
    sleep_cpu();
}
)";

std::vector<long> ArrayNumbers(const std::string& text, const std::string& declaration)
{
    const std::size_t start = text.find(declaration);
    EXPECT_NE(start, std::string::npos) << "no " << declaration << " in\n" << text;
    if (start == std::string::npos)
        return {};
    std::string body =
        std::regex_replace(text.substr(text.find('{', start)), std::regex("//[^\n]*"), "");
    std::size_t close = 0;
    for (int depth = 0; close < body.size(); ++close) {
        depth += body[close] == '{' ? 1 : body[close] == '}' ? -1 : 0;
        if (depth == 0)
            break;
    }
    body = body.substr(1, close - 1);
    std::vector<long> numbers;
    const std::regex number("-?\\b(0x[0-9A-F]+|[0-9]+)\\b");
    for (std::sregex_iterator it(body.begin(), body.end(), number), end; it != end; ++it)
        numbers.push_back(std::stol(it->str(), nullptr, 0));
    return numbers;
}

long Define(const std::string& text, const std::string& name)
{
    std::smatch match;
    EXPECT_TRUE(std::regex_search(text, match, std::regex("#define " + name + " (\\w+)\n")))
        << name;
    return match.empty() ? -1 : std::stol(match[1], nullptr, 0);
}

std::vector<char32_t> CharacterList(const std::string& chars)
{
    std::vector<char32_t> codes;
    std::stringstream list(chars);
    for (std::string item; std::getline(list, item, ',');) {
        const std::size_t dash = item.find('-');
        const long first = std::stol(item.substr(0, dash), nullptr, 0);
        const long last =
            dash == std::string::npos ? first : std::stol(item.substr(dash + 1), nullptr, 0);
        for (long code = first; code <= last; ++code)
            codes.push_back(static_cast<char32_t>(code));
    }
    return codes;
}

std::vector<int> PageBytes(const std::vector<std::string>& rows)
{
    std::vector<int> bytes;
    for (std::size_t page = 0; page < rows.size() / 8; ++page)
        for (std::size_t x = 0; x < rows.front().size(); ++x) {
            int byte = 0;
            for (std::size_t bit = 0; bit < 8; ++bit)
                byte |= (rows[page * 8 + bit][x] == '#') << bit;
            bytes.push_back(byte);
        }
    return bytes;
}
