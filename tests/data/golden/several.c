// LCD data for image my-logo.bmp
#include <avr/pgmspace.h>
#define MY_LOGO_HEIGHT 8
#define MY_LOGO_WIDTH 3
static prog_uchar my_logo[] = {
0x01, 0xFF, 0x80
} ;

// LCD data for image 2x.bmp
#define IMAGE_2X_HEIGHT 16
#define IMAGE_2X_WIDTH 5
static prog_uchar image_2x[] = {
0x01, 0x02, 0x04, 0x08, 0x10,
0x80, 0x40, 0x20, 0x10, 0x08
} ;

// LCD data for image int.bmp
#define IMAGE_INT_HEIGHT 8
#define IMAGE_INT_WIDTH 3
static prog_uchar image_int[] = {
0x01, 0xFF, 0x80
} ;
