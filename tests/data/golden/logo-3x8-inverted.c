// LCD data for image logo.bmp
#include <avr/pgmspace.h>
#define IMAGE_HEIGHT 8
#define IMAGE_WIDTH 3
static prog_uchar image[] = {
0xFE, 0x00, 0x7F
} ;
