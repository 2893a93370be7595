// A picture on an SSD1306 over I2C (address 0x3C, SDA and SCL of the board).
// logo.h is the converter's text of logo.pbm:
//   lcdpage-convert --name logo -o logo.h logo.pbm
// It is drawn at y = 13, inside a page of the display: pages.h shifts it into place.
#include <lcdpage.h>

#include "logo.h"

LcdPage display(LCDPAGE_SSD1306);

void setup()
{
    display.begin();
    display.draw(44, 13, logo, LOGO_WIDTH, LOGO_HEIGHT);
    display.show();
}

void loop() {}
