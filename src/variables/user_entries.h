// The four user entries (name, company, e-mail address, additional
// information): one length byte and up to 255 bytes of text each. No page
// fills them yet, so they read as empty.
#pragma once
#include <stdint.h>

enum UserEntry { kUserName, kUserCompany, kUserEmail, kUserInfo, kUserEntryCount };
extern uint8_t gUserEntries[kUserEntryCount][256];
