# Cross-compiling for an AVR microcontroller with avr-gcc and avr-libc:
#   cmake -S . -B build -DCMAKE_TOOLCHAIN_FILE=avr-gcc.cmake -DCMAKE_PREFIX_PATH=<lcdpage prefix>
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR avr)
set(CMAKE_C_COMPILER avr-gcc)
set(AVR_MCU atmega328p CACHE STRING "The microcontroller, as avr-gcc's -mmcu names it")
set(CMAKE_C_FLAGS_INIT "-mmcu=${AVR_MCU}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-mmcu=${AVR_MCU}")
set(CMAKE_EXECUTABLE_SUFFIX_C .elf)
