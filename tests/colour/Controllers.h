#pragma once

// Models of the display controllers' RAM, each from its datasheet: a test sends the bytes a
// firmware sends (commands with the D/C line low, data with it high), then reads back what
// the panel shows. Only the commands that set the window, the remapping of RAM, the pixel
// format and the RAM write are modelled; any other command, or a setting of those that is
// not modelled, stops the test with a message, so that a model never guesses.

#include "FrameBuffer.h"

#include <cstdint>
#include <initializer_list>
#include <map>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

class Controller {
public:
    virtual ~Controller() = default;

    // One byte on the bus; dataLine is the D/C pin (false: command, true: data).
    void Send(bool dataLine, std::uint8_t byte)
    {
        if (pendingParameters_ > 0 && dataLine == !parametersAsCommands_) {
            parameters_.push_back(byte);
            if (--pendingParameters_ == 0)
                Execute(command_, parameters_);
            return;
        }
        if (pendingParameters_ > 0)
            throw std::runtime_error(name_ + ": command " + Hex(command_) + " still waits for " +
                                     std::to_string(pendingParameters_) + " parameter bytes");
        if (!dataLine) {
            const auto found = parameterCounts_.find(byte);
            if (found == parameterCounts_.end())
                throw std::runtime_error(name_ + ": command " + Hex(byte) + " is not modelled");
            command_ = byte;
            parameters_.clear();
            writing_ = alwaysWriting_ || byte == writeRam_;
            pendingParameters_ = found->second;
            if (pendingParameters_ == 0)
                Execute(command_, parameters_);
            return;
        }
        if (!writing_)
            throw std::runtime_error(name_ + ": a data byte after command " + Hex(command_) +
                                     ", which writes no RAM");
        RamByte(byte);
    }

    // A command and its parameters, sent as this controller takes parameters.
    void Command(std::uint8_t code, std::initializer_list<std::uint8_t> parameters = {})
    {
        Send(false, code);
        for (const std::uint8_t parameter : parameters)
            Send(!parametersAsCommands_, parameter);
    }

    void Data(std::span<const std::uint8_t> bytes)
    {
        for (const std::uint8_t byte : bytes)
            Send(true, byte);
    }

protected:
    // writeRam is the command after which data bytes go to RAM; -1 where every data byte
    // does (SSD1327).
    Controller(std::string name, std::map<std::uint8_t, int> parameterCounts,
               bool parametersAsCommands, int writeRam)
        : name_(std::move(name)), parameterCounts_(std::move(parameterCounts)),
          parametersAsCommands_(parametersAsCommands), alwaysWriting_(writeRam < 0),
          writeRam_(writeRam), writing_(alwaysWriting_)
    {
    }

    virtual void Execute(std::uint8_t command, const std::vector<std::uint8_t>& parameters) = 0;
    virtual void RamByte(std::uint8_t byte) = 0;

    [[noreturn]] void Refuse(const std::string& what) const
    {
        throw std::runtime_error(name_ + ": " + what);
    }

    static std::string Hex(unsigned value)
    {
        static const char digits[] = "0123456789ABCDEF";
        return std::string("0x") + digits[(value >> 4) & 15] + digits[value & 15];
    }

    // A window of RAM addresses and the pointer that walks it, row by row or (vertical
    // increment) column by column, wrapping to the window's start at its end.
    struct Window {
        int firstColumn = 0, lastColumn = 0, firstRow = 0, lastRow = 0;
        int column = 0, row = 0;

        void Restart()
        {
            column = firstColumn;
            row = firstRow;
        }
        void Advance(bool vertical)
        {
            if (vertical) {
                if (++row > lastRow) {
                    row = firstRow;
                    if (++column > lastColumn)
                        column = firstColumn;
                }
            } else if (++column > lastColumn) {
                column = firstColumn;
                if (++row > lastRow)
                    row = firstRow;
            }
        }
    };

    void CheckRange(const char* what, int first, int last, int count) const
    {
        if (first > last || last >= count)
            Refuse(std::string(what) + " " + std::to_string(first) + ".." + std::to_string(last) +
                   " is outside 0.." + std::to_string(count - 1));
    }
    // Where the next RAM write goes.
    Window window_;

    // A column or row address command: the window's new edges, of count addresses.
    void SetColumns(int first, int last, int count)
    {
        CheckRange("column address", first, last, count);
        window_.firstColumn = first;
        window_.lastColumn = last;
    }
    void SetRows(int first, int last, int count)
    {
        CheckRange("row address", first, last, count);
        window_.firstRow = first;
        window_.lastRow = last;
    }

private:
    std::string name_;
    std::map<std::uint8_t, int> parameterCounts_;
    bool parametersAsCommands_;
    bool alwaysWriting_;
    int writeRam_;
    bool writing_;
    std::uint8_t command_ = 0;
    int pendingParameters_ = 0;
    std::vector<std::uint8_t> parameters_;
};

// RAM of one value a pixel that remembers which pixels were written, so that reading one
// the firmware never wrote is a failure, not a silent 0.
template <typename Value> class Ram {
public:
    Ram(int width, int height) : values_(width, height), written_(width, height, false) {}

    void Write(int x, int y, Value value)
    {
        values_.Set(x, y, value);
        written_.Set(x, y, true);
    }
    Value Read(const char* name, int x, int y) const
    {
        if (!written_.At(x, y))
            throw std::runtime_error(std::string(name) + ": pixel (" + std::to_string(x) + ", " +
                                     std::to_string(y) + ") was never written");
        return values_.At(x, y);
    }

private:
    FrameBuffer<Value> values_;
    FrameBuffer<bool> written_;
};

// SSD1322 (Solomon Systech, "480 x 128, Dot Matrix High Power OLED/PLED Segment/Common Driver
// with Controller", sections "Graphic Display Data RAM (GDDRAM)", "Set Column Address (15h)",
// "Set Row Address (75h)", "Write RAM Command (5Ch)", "Set Re-map & Dual COM Line Mode (A0h)").
// 480 x 128 pixels of 4 bits; a column address (0..119) is 4 pixels, the 2 bytes written
// for it are D[15:8] then D[7:0]. With nibble re-map (A0h A[2] = 1) the 4 pixels from the
// left are D[15:12], D[11:8], D[7:4], D[3:0], so the first byte's high nibble is the left
// pixel; without it (the reset value) the order is reversed, D[3:0] leftmost. Parameters go
// with D/C high. The panel of a 256 x 64 module is wired to SEG112..SEG367, column addresses
// 0x1C..0x5B (Newhaven NHD-3.12-25664UCY2 datasheet, its mechanical drawing). Zephyr's
// devicetree binding solomon,ssd1322 likewise calls the nibble re-map "Reverse every group of
// 4 nibbles". A[1] (column
// re-map) is not modelled; A[4], A[5] and the second byte choose how COM lines scan the
// rows, which leaves what RAM holds unchanged.
class Ssd1322 : public Controller {
public:
    static constexpr int kRamWidth = 480;
    static constexpr int kRamHeight = 128;

    Ssd1322(int panelWidth = 256, int panelHeight = 64, int firstSegment = 112)
        : Controller("SSD1322", {{0x15, 2}, {0x75, 2}, {0x5C, 0}, {0xA0, 2}}, false, 0x5C),
          ram_(kRamWidth, kRamHeight), panelWidth_(panelWidth), panelHeight_(panelHeight),
          firstSegment_(firstSegment)
    {
        window_.lastColumn = kRamWidth / 4 - 1;
        window_.lastRow = kRamHeight - 1;
    }

    int Width() const { return panelWidth_; }
    int Height() const { return panelHeight_; }
    // The grey level 0..15 the panel shows at (x, y), 0 unlit.
    int LevelAt(int x, int y) const { return ram_.Read("SSD1322", firstSegment_ + x, y); }
    std::uint8_t GreyAt(int x, int y) const { return ExpandLevel(LevelAt(x, y), 15); }

protected:
    void Execute(std::uint8_t command, const std::vector<std::uint8_t>& p) override
    {
        if (command == 0x15) {
            SetColumns(p[0], p[1], kRamWidth / 4);
            window_.Restart();
        } else if (command == 0x75) {
            SetRows(p[0], p[1], kRamHeight);
            window_.Restart();
        } else if (command == 0xA0) {
            if (p[0] & 0x02)
                Refuse("column address re-map (A0h A[1]) is not modelled");
            vertical_ = p[0] & 0x01;
            nibbleRemap_ = p[0] & 0x04;
        }
        half_ = -1;
    }

    void RamByte(std::uint8_t byte) override
    {
        if (half_ < 0) {
            half_ = byte;
            return;
        }
        const unsigned word = static_cast<unsigned>(half_) << 8 | byte;
        half_ = -1;
        for (int k = 0; k < 4; ++k) {
            const int shift = nibbleRemap_ ? 12 - 4 * k : 4 * k;
            ram_.Write(window_.column * 4 + k, window_.row,
                       static_cast<std::uint8_t>((word >> shift) & 15));
        }
        window_.Advance(vertical_);
    }

private:
    Ram<std::uint8_t> ram_;
    int panelWidth_, panelHeight_, firstSegment_;
    bool vertical_ = false;
    bool nibbleRemap_ = false;
    int half_ = -1;
};

// SSD1327 (Solomon Systech, "128 x 128, 16 Gray Scale Dot Matrix OLED/PLED Segment/Common
// Driver with Controller", sections "Graphic Display Data RAM (GDDRAM)", "Set Column
// Address (15h)", "Set Row Address (75h)", "Set Re-map (A0h)"). 128 x 128 pixels of 4 bits;
// a column address (0..63) is one byte of 2 pixels. Without nibble re-map (A0h A[1] = 0, the
// reset value) D[3:0] is the left pixel and D[7:4] the right one; with it, D[7:4] is the
// left. Every data byte goes to RAM (there is no write command) and parameters go with D/C
// low, as commands. A[0] (column re-map) is not modelled; A[4] and A[6] concern COM scan.
class Ssd1327 : public Controller {
public:
    static constexpr int kSize = 128;

    Ssd1327() : Controller("SSD1327", {{0x15, 2}, {0x75, 2}, {0xA0, 1}}, true, -1), ram_(128, 128)
    {
        window_.lastColumn = kSize / 2 - 1;
        window_.lastRow = kSize - 1;
    }

    int Width() const { return kSize; }
    int Height() const { return kSize; }
    int LevelAt(int x, int y) const { return ram_.Read("SSD1327", x, y); }
    std::uint8_t GreyAt(int x, int y) const { return ExpandLevel(LevelAt(x, y), 15); }

protected:
    void Execute(std::uint8_t command, const std::vector<std::uint8_t>& p) override
    {
        if (command == 0x15) {
            SetColumns(p[0], p[1], kSize / 2);
            window_.Restart();
        } else if (command == 0x75) {
            SetRows(p[0], p[1], kSize);
            window_.Restart();
        } else if (command == 0xA0) {
            if (p[0] & 0x01)
                Refuse("column address re-map (A0h A[0]) is not modelled");
            nibbleRemap_ = p[0] & 0x02;
            vertical_ = p[0] & 0x04;
        }
    }

    void RamByte(std::uint8_t byte) override
    {
        const std::uint8_t high = byte >> 4, low = byte & 15;
        ram_.Write(window_.column * 2, window_.row, nibbleRemap_ ? high : low);
        ram_.Write(window_.column * 2 + 1, window_.row, nibbleRemap_ ? low : high);
        window_.Advance(vertical_);
    }

private:
    Ram<std::uint8_t> ram_;
    bool nibbleRemap_ = false;
    bool vertical_ = false;
};

// SSD1351 (Solomon Systech, "128 RGB x 128 Dot Matrix OLED/PLED Segment/Common Driver with
// Controller", sections "Graphic Display Data RAM (GDDRAM)" with the 65k colour data
// formats, "Set Column Address (15h)", "Set Row Address (75h)", "Write RAM Command (5Ch)",
// "Set Re-map / Color Depth (A0h)"). In 65k colour (A0h A[7:6] = 01, the reset value) a
// pixel is 2 bytes, high byte first: C[4:0] B[5:3], then B[2:0] A[4:0]. A[2] sets the colour
// sequence: 0 (reset) A-B-C, 1 C-B-A. On the common 128 x 128 modules (DFRobot's wiki for its
// SSD1351 module, quoting the datasheet's pages 21, 22 and 32) C-B-A shows the first byte's
// top 5 bits as red, so RGB565 sent high byte first shows as written; A-B-C swaps red and
// blue. Parameters go with D/C high. The 256 and 262k colour depths and A[1] (column
// re-map) are not modelled; A[4] and A[5] concern COM scan.
class Ssd1351 : public Controller {
public:
    static constexpr int kSize = 128;

    Ssd1351()
        : Controller("SSD1351", {{0x15, 2}, {0x75, 2}, {0x5C, 0}, {0xA0, 1}}, false, 0x5C),
          ram_(kSize, kSize)
    {
        window_.lastColumn = kSize - 1;
        window_.lastRow = kSize - 1;
    }

    int Width() const { return kSize; }
    int Height() const { return kSize; }
    // What the panel shows as RGB565 (red in the top 5 bits).
    std::uint16_t Rgb565At(int x, int y) const { return ram_.Read("SSD1351", x, y); }
    Rgb888 At(int x, int y) const { return Rgb565ToRgb888(Rgb565At(x, y)); }

protected:
    void Execute(std::uint8_t command, const std::vector<std::uint8_t>& p) override
    {
        if (command == 0x15) {
            SetColumns(p[0], p[1], kSize);
            window_.Restart();
        } else if (command == 0x75) {
            SetRows(p[0], p[1], kSize);
            window_.Restart();
        } else if (command == 0xA0) {
            if ((p[0] & 0xC0) != 0x40)
                Refuse("only the 65k colour depth (A0h A[7:6] = 01) is modelled");
            if (p[0] & 0x02)
                Refuse("column address re-map (A0h A[1]) is not modelled");
            vertical_ = p[0] & 0x01;
            sequenceCba_ = p[0] & 0x04;
        }
        half_ = -1;
    }

    void RamByte(std::uint8_t byte) override
    {
        if (half_ < 0) {
            half_ = byte;
            return;
        }
        std::uint16_t value = static_cast<std::uint16_t>(half_ << 8 | byte);
        half_ = -1;
        if (!sequenceCba_)
            value = SwapRedBlue(value);
        ram_.Write(window_.column, window_.row, value);
        window_.Advance(vertical_);
    }

private:
    static std::uint16_t SwapRedBlue(std::uint16_t v)
    {
        return static_cast<std::uint16_t>((v & 31) << 11 | (v & 0x07E0) | v >> 11);
    }

    Ram<std::uint16_t> ram_;
    bool vertical_ = false;
    bool sequenceCba_ = false;
    int half_ = -1;
};

// The TFT controllers that take the MIPI DBI command set over 4-line SPI: Column Address Set
// (2Ah), Row/Page Address Set (2Bh), Memory Write (2Ch, which starts again at the window's
// first column and row), Interface Pixel Format (3Ah) and Memory Data Access Control (36h).
// In 16 bits a pixel (3Ah's low 3 bits 101: 0x55 on the ST7789 and ILI9341, 0x05 on the
// ST7735) a pixel is 2 bytes, most significant bit first: R4..R0 G5..G3, then G2..G0
// B4..B0. 36h's D3 (RGB/BGR order) set shows the red field on the blue sub-pixel and the
// blue field on the red one. The reset pixel format is 18 bits, which is not modelled, so a
// firmware that forgets 3Ah fails; 36h's other bits (mirroring and exchange) are not
// modelled. Sources, each the maker's datasheet, by its sections' titles:
// - Sitronix ST7735 (V1.7): "Memory to Display Address Mapping", 128RGB x 160 with GM = 011
//   (9.8.2.1), the 4-line serial data formats, and the commands CASET, RASET, RAMWR, MADCTL,
//   COLMOD;
// - Sitronix ST7789V: the 4-line serial interface's 16 bits a pixel data format, the same
//   commands, a 240 x 320 RAM;
// - Ilitek ILI9341: the 4-line serial interface's 65K colour data format, Column Address
//   Set, Page Address Set, Memory Write, Memory Access Control, Pixel Format Set, 240 x 320.
class MipiDbiController : public Controller {
public:
    MipiDbiController(std::string name, int ramWidth, int ramHeight, int panelWidth,
                      int panelHeight)
        : Controller(std::move(name), {{0x2A, 4}, {0x2B, 4}, {0x2C, 0}, {0x36, 1}, {0x3A, 1}},
                     false, 0x2C),
          ramWidth_(ramWidth), ramHeight_(ramHeight), panelWidth_(panelWidth),
          panelHeight_(panelHeight), ram_(ramWidth, ramHeight)
    {
        window_.lastColumn = ramWidth - 1;
        window_.lastRow = ramHeight - 1;
    }

    int Width() const { return panelWidth_; }
    int Height() const { return panelHeight_; }
    std::uint16_t Rgb565At(int x, int y) const
    {
        if (x >= panelWidth_ || y >= panelHeight_)
            Refuse("pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                   ") is outside the panel");
        return ram_.Read("MIPI DBI controller", x, y);
    }
    Rgb888 At(int x, int y) const { return Rgb565ToRgb888(Rgb565At(x, y)); }

protected:
    void Execute(std::uint8_t command, const std::vector<std::uint8_t>& p) override
    {
        if (command == 0x2A || command == 0x2B) {
            const int first = p[0] << 8 | p[1], last = p[2] << 8 | p[3];
            if (command == 0x2A) {
                SetColumns(first, last, ramWidth_);
            } else {
                SetRows(first, last, ramHeight_);
            }
        } else if (command == 0x2C) {
            if ((pixelFormat_ & 7) != 5)
                Refuse("a memory write in interface pixel format " + Hex(pixelFormat_) +
                       ": only 16 bits a pixel (3Ah low bits 101) is modelled");
            window_.Restart();
        } else if (command == 0x36) {
            if (p[0] & ~0x08)
                Refuse("memory data access control " + Hex(p[0]) +
                       ": only the RGB/BGR bit (D3) is modelled");
            bgr_ = p[0] & 0x08;
        } else if (command == 0x3A) {
            pixelFormat_ = p[0];
        }
        half_ = -1;
    }

    void RamByte(std::uint8_t byte) override
    {
        if (half_ < 0) {
            half_ = byte;
            return;
        }
        std::uint16_t value = static_cast<std::uint16_t>(half_ << 8 | byte);
        half_ = -1;
        if (bgr_)
            value = static_cast<std::uint16_t>((value & 31) << 11 | (value & 0x07E0) | value >> 11);
        ram_.Write(window_.column, window_.row, value);
        window_.Advance(false);
    }

private:
    int ramWidth_, ramHeight_, panelWidth_, panelHeight_;
    Ram<std::uint16_t> ram_;
    std::uint8_t pixelFormat_ = 0x66;
    bool bgr_ = false;
    int half_ = -1;
};

// The presets' controllers: the ST7735's 128 x 160 mapping (GM = 011), the ST7789's 240 x 320
// RAM with either a 240 x 320 panel or a 240 x 240 one on its first 240 rows, the ILI9341's
// 240 x 320.
inline MipiDbiController St7735()
{
    return {"ST7735", 128, 160, 128, 160};
}
inline MipiDbiController St7789()
{
    return {"ST7789", 240, 320, 240, 320};
}
inline MipiDbiController St7789_240()
{
    return {"ST7789", 240, 320, 240, 240};
}
inline MipiDbiController Ili9341()
{
    return {"ILI9341", 240, 320, 240, 320};
}
