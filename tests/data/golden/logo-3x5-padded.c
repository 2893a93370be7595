// LCD data for image logo5.bmp
#include <avr/pgmspace.h>
#define IMAGE_HEIGHT 8
#define IMAGE_WIDTH 3
static prog_uchar image[] = {
0x01, 0x1F, 0x10
} ;
