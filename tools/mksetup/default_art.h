// The picture of the side panel (welcome and finish pages) when a project
// brings none: a soft gradient in the panel's colour, so the default wizard
// does not show a flat block of colour.
#pragma once
#include <stdint.h>

#include "builder/writer.h"

namespace mksetup {

// An 8-bit DIB (header, 256-colour table, bottom-up rows) of width x height
// in shades of colour (0x00BBGGRR): lighter at the top, with a faint
// diagonal band of light.
builder::Bytes DefaultSidePicture(int width, int height, uint32_t colour);

}  // namespace mksetup
