// Compiles the converter's output into an ATmega328P program that reads every byte
// back from flash and prints it on the serial port, runs it in simavr, and compares
// what it printed with the page bytes the test pictures were drawn from.
#include "tests/cli/CliSupport.h"
#include "tests/support/BmpWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

const std::string kConvert = LCDPAGE_CONVERT;

// Reads a picture back over the UART: its name, its size and sizeof, then its bytes
// in upper-case hex, 16 to a line, then "END".
const char* const kProgram = R"(#include <avr/interrupt.h>
#include <avr/io.h>
#include <avr/pgmspace.h>
#include <avr/sleep.h>
#include <stdint.h>
#include <stdio.h>
#include "pictures.h"

static int Put(char c, FILE* stream)
{
    (void)stream;
    loop_until_bit_is_set(UCSR0A, UDRE0);
    UDR0 = c;
    return 0;
}

static FILE uart = FDEV_SETUP_STREAM(Put, NULL, _FDEV_SETUP_WRITE);

static void Show(const char* name, const unsigned char* data, unsigned width, unsigned height,
                 unsigned size)
{
    printf("%s %u %u %u", name, width, height, size);
    for (unsigned i = 0; i < size; ++i)
        printf(i % 16 == 0 ? "\n%02X" : " %02X", pgm_read_byte(data + i));
    printf("\n");
}

#define SHOW(array, constant) Show(#array, array, constant##_WIDTH, constant##_HEIGHT, sizeof array)

int main(void)
{
    UBRR0 = 8;
    UCSR0B = _BV(TXEN0);
    UCSR0C = _BV(UCSZ01) | _BV(UCSZ00);
    stdout = &uart;
    SHOWS
    printf("END\n");
    loop_until_bit_is_set(UCSR0A, TXC0);
    cli();
    set_sleep_mode(SLEEP_MODE_PWR_DOWN);
    sleep_enable();
    sleep_cpu();
    return 0;
}
)";

struct Picture {
    std::int32_t width, height;
    // The page bytes the picture is drawn from, band after band.
    std::vector<int> bytes;
};

// Every byte value once in the top band and its complement below: column x of band 0
// holds x, so bit k of x is the pixel in row k.
Picture Pattern()
{
    Picture picture{256, 16, {}};
    for (int x = 0; x < 256; ++x)
        picture.bytes.push_back(x);
    for (int x = 0; x < 256; ++x)
        picture.bytes.push_back(255 - x);
    return picture;
}

Picture Logo()
{
    return {3, 8, {0x01, 0xFF, 0x80}};
}

void WriteBmp(const Picture& picture, const std::string& path)
{
    OneBitBmp{DrawRows(picture.width, picture.height, [&picture](std::int32_t x, std::int32_t y) {
        const int byte = picture.bytes[static_cast<std::size_t>((y / 8) * picture.width + x)];
        return ((byte >> (y % 8)) & 1) != 0;
    })}.Write(path);
}

struct Converted {
    // The array and the prefix of its constants.
    std::string array, constant;
    Picture picture;
    std::vector<std::string> options;
};

struct Case {
    const char* name;
    std::vector<Converted> pictures;
    std::vector<std::string> compilerFlags;
};

const Case kCases[] = {
    {"progmem style", {{"image", "IMAGE", Pattern(), {"--style", "progmem"}}}, {}},
    {"classic style with the prog_uchar shim",
     {{"image", "IMAGE", Pattern(), {}}},
     {"-Dprog_uchar=const unsigned char __attribute__((__progmem__))"}},
    {"two named pictures in one program",
     {{"logo", "LOGO", Logo(), {"--style", "progmem", "--name", "logo"}},
      {"pattern", "PATTERN", Pattern(), {"--style=progmem", "--name=pattern"}}},
     {}},
};

TEST(AvrToolchain, BytesReadBackFromFlashMatchThePicture)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string folder = MakeTemporaryFolder();
        std::string includes;
        std::string shows;
        std::string expected;
        for (const Converted& converted : c.pictures) {
            const std::string bmp = folder + "/" + converted.array + ".bmp";
            const std::string source = folder + "/" + converted.array + ".h";
            WriteBmp(converted.picture, bmp);
            std::vector<std::string> arguments = converted.options;
            arguments.insert(arguments.end(), {"-o", source, bmp});
            const ProgramResult conversion = RunProgram(kConvert, arguments);
            ASSERT_EQ(conversion.exitStatus, 0) << conversion.err;
            includes += "#include \"" + converted.array + ".h\"\n";
            shows += "SHOW(" + converted.array + ", " + converted.constant + ");";
            expected += UartReport(converted.array, converted.picture.width,
                                   converted.picture.height, converted.picture.bytes);
        }
        expected += "END\n";
        WriteFile(folder + "/pictures.h", includes);
        std::string program = kProgram;
        program.replace(program.find("SHOWS"), 5, shows);
        WriteFile(folder + "/main.c", program);

        std::vector<std::string> compile = {"-mmcu=atmega328p", "-Os", "-Wall", "-Wextra",
                                            "-Werror"};
        compile.insert(compile.end(), c.compilerFlags.begin(), c.compilerFlags.end());
        compile.insert(compile.end(), {"-o", folder + "/main.elf", folder + "/main.c"});
        const ProgramResult build = RunProgram("avr-gcc", compile);
        ASSERT_EQ(build.exitStatus, 0) << build.err;

        const ProgramResult run = RunProgram("timeout", {"20", "simavr", "-m", "atmega328p", "-f",
                                                         "16000000", folder + "/main.elf"});
        ASSERT_EQ(run.exitStatus, 0) << "simavr did not finish: " << run.err;
        EXPECT_EQ(SimavrUartText(run.err), expected);
        std::filesystem::remove_all(folder);
    }
}

} // namespace
