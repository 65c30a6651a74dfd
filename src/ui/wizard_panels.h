// The wizard's panels: the window handles of the frame and its four panels
// and the layout of the current page. The wizard fills this while it runs;
// the formatted-text renderer reads the panel text colours from it.
#pragma once
#include <windows.h>
#include <stdint.h>

#include "package/format.h"

struct WizardPanels {
    HWND frame, header, side, bar, body;
    const uint8_t* layout;  // current page layout (56-byte header first), or null
    uint32_t layoutSize;
};
extern WizardPanels gWizardPanels;

// Offsets of the text colours in a page layout header.
const uint32_t kLayoutBodyTextColour = layout::kBodyTextColour;
const uint32_t kLayoutHeaderTextColour = layout::kHeaderTextColour;

void ResetWizardPanels();
