#pragma once

// An ATmega328P in simavr beside simavr's own SSD1306 of 128 x 64, wired as the tests'
// firmwares have it: chip select (or nothing on I2C) on PB2, data or command on PB1, reset
// on PB0. Needs simavr's library with its parts (libsimavr-dev).
extern "C" {
#include <sim_avr.h>
#include <sim_elf.h>
#include <ssd1306_virt.h>
}

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

class SimulatedSsd1306 {
public:
    static constexpr int kWidth = 128;
    static constexpr int kHeight = 64;

    SimulatedSsd1306() = default;
    SimulatedSsd1306(const SimulatedSsd1306&) = delete;
    SimulatedSsd1306& operator=(const SimulatedSsd1306&) = delete;
    ~SimulatedSsd1306()
    {
        if (avr_)
            avr_terminate(avr_);
        // What elf_read_firmware allocated, which simavr leaves to its caller.
        for (std::uint32_t i = 0; i < firmware_.symbolcount; ++i)
            std::free(firmware_.symbol[i]);
        std::free(firmware_.symbol);
        std::free(firmware_.flash);
        std::free(firmware_.eeprom);
        std::free(firmware_.fuse);
        std::free(firmware_.lockbits);
    }

    // What went wrong, or "" once the firmware is loaded and the display connected.
    std::string Load(const std::string& elf, std::uint32_t frequency, bool i2c = false)
    {
        if (elf_read_firmware(elf.c_str(), &firmware_) != 0)
            return "simavr cannot read " + elf;
        std::strcpy(firmware_.mmcu, "atmega328p");
        firmware_.frequency = frequency;
        avr_ = avr_make_mcu_by_name(firmware_.mmcu);
        if (!avr_)
            return "simavr has no atmega328p";
        avr_init(avr_);
        avr_load_firmware(avr_, &firmware_);
        avr_->log = 0;
        ssd1306_init(avr_, &display_, kWidth, kHeight);
        ssd1306_wiring_t wiring{{'B', 2}, {'B', 1}, {'B', 0}};
        if (i2c)
            ssd1306_connect_twi(&display_, &wiring);
        else
            ssd1306_connect(&display_, &wiring);
        return "";
    }

    // Runs until the firmware ends, crashes or reaches the cycle; returns simavr's state.
    int Run(std::uint64_t cycles)
    {
        int state = cpu_Running;
        while (state != cpu_Done && state != cpu_Crashed && avr_->cycle < cycles)
            state = avr_run(avr_);
        return state;
    }

    avr_t* Avr() const { return avr_; }

    // The display's memory, '#' for a lit pixel and '.' for a dark one: bit k of byte
    // (page, x) is row 8 page + k.
    std::vector<std::string> Screen() const
    {
        std::vector<std::string> screen(kHeight, std::string(kWidth, '.'));
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                if ((display_.vram[y / 8][x] >> (y % 8)) & 1)
                    screen[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = '#';
        return screen;
    }

private:
    elf_firmware_t firmware_{};
    avr_t* avr_ = nullptr;
    ssd1306_t display_{};
};
