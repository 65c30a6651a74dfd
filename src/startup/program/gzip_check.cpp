// The check value of gzip streams, for the decoder library. Packages hold
// zlib streams, whose check is Adler-32, so the decoder never asks for it;
// this small bitwise form keeps the library's 8 KB of tables out of
// setup.exe while still giving the right answer if it ever did.
#include <stddef.h>

extern "C" unsigned long crc32(unsigned long crc, const unsigned char* data, unsigned int size) {
    if (!data) return 0;
    crc = ~crc & 0xFFFFFFFFul;
    while (size--) {
        crc ^= *data++;
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320ul & (0ul - (crc & 1)));
    }
    return ~crc & 0xFFFFFFFFul;
}
