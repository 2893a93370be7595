// lcdpage for Arduino: a 128 x 64 frame buffer in the page layout (include/lcdpage/pages.h,
// here as lcdpage/pages.h) on an SSD1306 or SH1106 display over Wire or SPI.
//
//   #include <lcdpage.h>
//   #include "logo.h"            // lcdpage-convert --name logo -o logo.h logo.png
//   LcdPage display(LCDPAGE_SSD1306);
//   display.begin();
//   display.draw(0, 3, logo, LOGO_WIDTH, LOGO_HEIGHT);
//   display.show();
#ifndef LCDPAGE_ARDUINO_H
#define LCDPAGE_ARDUINO_H

#include <Arduino.h>
#include <SPI.h>
#include <Wire.h>

#include "lcdpage/pages.h"

#define LCDPAGE_SSD1306 0
#define LCDPAGE_SH1106 1

class LcdPage {
public:
    static const int16_t kWidth = 128;
    static const int16_t kHeight = 64;

    // Over I2C at the display's address (0x3C, or 0x3D with its SA0 pin high).
    explicit LcdPage(uint8_t controller, uint8_t address = 0x3C, TwoWire& wire = Wire)
        : controller_(controller), address_(address), wire_(&wire), spi_(0), select_(0),
          dataCommand_(0), reset_(0)
    {
        lcdpage_init(&canvas_, buffer_, kWidth, kHeight, sizeof buffer_ / kWidth);
    }

    // Over 4-wire SPI: chip select, data or command, and reset pins (reset 255: none).
    LcdPage(uint8_t controller, uint8_t select, uint8_t dataCommand, uint8_t reset,
            SPIClass& spi = SPI)
        : controller_(controller), address_(0), wire_(0), spi_(&spi), select_(select),
          dataCommand_(dataCommand), reset_(reset)
    {
        lcdpage_init(&canvas_, buffer_, kWidth, kHeight, sizeof buffer_ / kWidth);
    }

    // Wakes the display, clears it and the buffer.
    void begin()
    {
        // SSD1306 datasheet, section 10 and its software initialisation flow: multiplex 64
        // (A8h 3Fh), no display offset (D3h 00h), start line 0 (40h), column 127 on SEG0
        // (A1h) and COM scan from COM63 (C8h) for the modules' usual mounting, alternative
        // COM pins (DAh 12h), contrast (81h), RAM shown (A4h), not inverted (A6h), charge pump
        // on (8Dh 14h), display on (AFh). Page addressing is its reset mode. The SH1106 has
        // the same commands but the pump, whose DC-DC converter (ADh 8Bh) is on at reset.
        static const uint8_t kCommands[] PROGMEM = {0xAE, 0xA8, 0x3F, 0xD3, 0x00, 0x40, 0xA1,
                                                    0xC8, 0xDA, 0x12, 0x81, 0x7F, 0xA4, 0xA6};
        if (wire_ != 0) {
            wire_->begin();
        } else {
            pinMode(select_, OUTPUT);
            pinMode(dataCommand_, OUTPUT);
            digitalWrite(select_, HIGH);
            spi_->begin();
            if (reset_ != 255) {
                pinMode(reset_, OUTPUT);
                digitalWrite(reset_, LOW);
                delay(1);
                digitalWrite(reset_, HIGH);
            }
        }
        for (uint8_t i = 0; i < sizeof kCommands; ++i)
            command(pgm_read_byte(kCommands + i));
        if (controller_ == LCDPAGE_SSD1306) {
            command(0x8D);
            command(0x14);
        }
        command(0xAF);
        clear();
        show();
    }

    void clear() { lcdpage_clear(&canvas_); }

    // A picture of the converter's text at (x, y): draw(x, y, NAME, NAME_WIDTH, NAME_HEIGHT).
    void draw(int16_t x, int16_t y, const void* picture, int16_t width, int16_t height,
              uint8_t layout = LCDPAGE_PAGES, uint8_t mode = LCDPAGE_SET)
    {
        lcdpage_blit(&canvas_, x, y, picture, width, height, layout, mode);
    }

    // A picture of --compress rle: drawRle(x, y, NAME, sizeof NAME, NAME_WIDTH, NAME_HEIGHT).
    int drawRle(int16_t x, int16_t y, const void* code, uint32_t codeSize, int16_t width,
                int16_t height, uint8_t layout = LCDPAGE_PAGES, uint8_t mode = LCDPAGE_SET)
    {
        return lcdpage_blit_rle(&canvas_, x, y, code, codeSize, width, height, layout, mode);
    }

    int drawFrame(int16_t x, int16_t y, const lcdpage_frames& frames, uint16_t k,
                  uint8_t mode = LCDPAGE_SET)
    {
        return lcdpage_frame(&canvas_, x, y, &frames, k, mode);
    }

    // UTF-8 text; gives the x after it.
    int16_t print(int16_t x, int16_t y, const lcdpage_font& font, const char* text,
                  uint8_t mode = LCDPAGE_SET)
    {
        return lcdpage_text(&canvas_, &font, x, y, text, mode);
    }

    void pixel(int16_t x, int16_t y, uint8_t mode = LCDPAGE_SET)
    {
        lcdpage_pixel(&canvas_, x, y, mode);
    }

    bool get(int16_t x, int16_t y) const { return lcdpage_get(&canvas_, x, y) != 0; }

    // Sends the buffer to the display.
    void show() { lcdpage_flush(&canvas_, columnOffset(), SendPage, this); }

    // Sends only the pages and columns that the rectangle touches.
    void show(int16_t x, int16_t y, int16_t width, int16_t height)
    {
        lcdpage_flush_rect(&canvas_, x, y, width, height, columnOffset(), SendPage, this);
    }

    lcdpage_canvas& canvas() { return canvas_; }

private:
    uint8_t columnOffset() const
    {
        return controller_ == LCDPAGE_SH1106 ? LCDPAGE_SH1106_COLUMN : LCDPAGE_SSD1306_COLUMN;
    }

    // I2C: a control byte 00h before commands, 40h before display data (SSD1306 datasheet,
    // 8.1.5.1, Co = 0 and D/C# as the bytes that follow); transmissions fit Wire's buffer.
    void command(uint8_t byte)
    {
        if (wire_ != 0) {
            wire_->beginTransmission(address_);
            wire_->write(static_cast<uint8_t>(0x00));
            wire_->write(byte);
            wire_->endTransmission();
        } else {
            spi_->beginTransaction(settings());
            digitalWrite(dataCommand_, LOW);
            digitalWrite(select_, LOW);
            spi_->transfer(byte);
            digitalWrite(select_, HIGH);
            spi_->endTransaction();
        }
    }

    void data(const uint8_t* bytes, uint16_t n)
    {
        if (wire_ != 0) {
            while (n > 0) {
                const uint8_t chunk = n > 16 ? 16 : static_cast<uint8_t>(n);
                wire_->beginTransmission(address_);
                wire_->write(static_cast<uint8_t>(0x40));
                wire_->write(bytes, chunk);
                wire_->endTransmission();
                bytes += chunk;
                n = static_cast<uint16_t>(n - chunk);
            }
        } else {
            spi_->beginTransaction(settings());
            digitalWrite(dataCommand_, HIGH);
            digitalWrite(select_, LOW);
            while (n-- > 0)
                spi_->transfer(*bytes++);
            digitalWrite(select_, HIGH);
            spi_->endTransaction();
        }
    }

    // The SH1106's serial clock is at most 4 MHz by its datasheet's timing; the SSD1306's
    // cycle is 100 ns at least.
    SPISettings settings() const
    {
        return SPISettings(controller_ == LCDPAGE_SH1106 ? 4000000 : 8000000, MSBFIRST, SPI_MODE0);
    }

    static void SendPage(void* context, uint8_t page, uint8_t column, const uint8_t* bytes,
                         uint16_t n)
    {
        LcdPage& display = *static_cast<LcdPage*>(context);
        uint8_t commands[3];
        lcdpage_page_address(commands, page, column);
        for (uint8_t i = 0; i < 3; ++i)
            display.command(commands[i]);
        display.data(bytes, n);
    }

    uint8_t controller_;
    uint8_t address_;
    TwoWire* wire_;
    SPIClass* spi_;
    uint8_t select_;
    uint8_t dataCommand_;
    uint8_t reset_;
    uint8_t buffer_[kWidth * kHeight / 8];
    lcdpage_canvas canvas_;
};

#endif
