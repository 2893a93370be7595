// LCD data for image steps.bmp
#include <avr/pgmspace.h>
#define IMAGE_HEIGHT 16
#define IMAGE_WIDTH 5
// #....
// .#...
// ..#..
// ...#.
// ....#
// .....
// .....
// .....
// .....
// .....
// .....
// ....#
// ...#.
// ..#..
// .#...
// #....
static const unsigned char image[] PROGMEM = {
0x01,
0x02,
0x04,
0x08,
0x10,
0x00,
0x00,
0x00,
0x00,
0x00,
0x00,
0x10,
0x08,
0x04,
0x02,
0x01
} ;
