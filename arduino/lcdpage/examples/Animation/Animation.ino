// An animation with text on top, on an SSD1306 over I2C: the four tiles of spinner.pbm in
// turn, and the frame's number over them in inverted pixels.
//   lcdpage-convert --tile 24x24 --name spinner -o spinner.h spinner.pbm
//   lcdpage-convert --font digits.bdf --chars 47-57 --name digits -o digits.h
#include <lcdpage.h>

#include "digits.h"
#include "spinner.h"

LcdPage display(LCDPAGE_SSD1306);

static const lcdpage_frames kSpinner = LCDPAGE_FRAMES(spinner, SPINNER, LCDPAGE_PAGES);
static const lcdpage_font kDigits = LCDPAGE_CELLS(digits, DIGITS, LCDPAGE_PAGES);

void setup()
{
    display.begin();
}

void loop()
{
    static uint8_t frame;
    char text[4] = {char('1' + frame), '/', char('0' + SPINNER_FRAMES), '\0'};
    display.clear();
    display.drawFrame(52, 19, kSpinner, frame);
    const int16_t width = lcdpage_text_width(&kDigits, text);
    display.print(64 - width / 2, 27, kDigits, text, LCDPAGE_INVERT);
    display.show();
    frame = (frame + 1) % SPINNER_FRAMES;
    delay(150);
}
