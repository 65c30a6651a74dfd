#include "common/bytes.h"
#include "package/package.h"

// Screen size list: u32 count, then count pairs (i32 width, i32 height).
// An exact match wins at once; an entry that covers the screen is preferred
// to one that does not; among covering entries the smaller, among smaller
// ones the larger is taken.
int ChooseBackground(const uint8_t* list, uint32_t size, int32_t width, int32_t height) {
    ByteCursor c = MakeCursor(list, size);
    uint32_t count = ReadU32(&c);
    if (!c.ok || count > (size - 4) / 8) return -1;
    int chosen = -1;
    int32_t cw = 0, ch = 0;
    for (uint32_t i = 0; i < count; ++i) {
        int32_t w = (int32_t)ReadU32(&c);
        int32_t h = (int32_t)ReadU32(&c);
        if (w == width && h == height) return (int)i;
        bool take;
        if (chosen < 0)
            take = true;
        else if (w < width && h < height)
            take = w > cw && h > ch;
        else
            take = (w < cw && h < ch) || (cw < width && ch < height);
        if (take) {
            chosen = (int)i;
            cw = w;
            ch = h;
        }
    }
    return chosen;
}
