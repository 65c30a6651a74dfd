// The Windows language identifier of each language code a project may give
// a slot: the primary language in the low 10 bits, the region above them.
#include <strings.h>

#include "texts.h"

namespace mksetup {

namespace {

struct LanguageCode {
    const char* code;
    uint16_t id;
};

// The table is searched in order and the first match wins. Several codes share one id, such as
// "nb" and "no", or "zh" and "zh-cn".
const LanguageCode kCodes[] = {
    {"ar", 0x0401}, {"bg", 0x0402}, {"ca", 0x0403}, {"zh-tw", 0x0404}, {"cs", 0x0405},
    {"da", 0x0406}, {"de", 0x0407}, {"el", 0x0408}, {"en", 0x0409}, {"es", 0x0C0A},
    {"fi", 0x040B}, {"fr", 0x040C}, {"he", 0x040D}, {"hu", 0x040E}, {"is", 0x040F},
    {"it", 0x0410}, {"ja", 0x0411}, {"ko", 0x0412}, {"nl", 0x0413}, {"nb", 0x0414},
    {"no", 0x0414}, {"pl", 0x0415}, {"pt-br", 0x0416}, {"ro", 0x0418}, {"ru", 0x0419},
    {"hr", 0x041A}, {"sk", 0x041B}, {"sq", 0x041C}, {"sv", 0x041D}, {"th", 0x041E},
    {"tr", 0x041F}, {"id", 0x0421}, {"uk", 0x0422}, {"be", 0x0423}, {"sl", 0x0424},
    {"et", 0x0425}, {"lv", 0x0426}, {"lt", 0x0427}, {"fa", 0x0429}, {"vi", 0x042A},
    {"eu", 0x042D}, {"hi", 0x0439}, {"ms", 0x043E}, {"zh", 0x0804}, {"zh-cn", 0x0804},
    {"de-ch", 0x0807}, {"en-gb", 0x0809}, {"es-mx", 0x080A}, {"fr-be", 0x080C},
    {"it-ch", 0x0810}, {"nl-be", 0x0813}, {"nn", 0x0814}, {"pt", 0x0816}, {"pt-pt", 0x0816},
    {"sr", 0x081A}, {"de-at", 0x0C07}, {"en-au", 0x0C09}, {"fr-ca", 0x0C0C},
    {"en-ca", 0x1009}, {"fr-ch", 0x100C}, {"en-ie", 0x1809}, {"en-us", 0x0409},
    {"fr-fr", 0x040C}, {"de-de", 0x0407}, {"es-es", 0x0C0A},
};

}  // namespace

// Matching ignores case, so "EN-GB" finds "en-gb". An unknown code returns 0.
uint16_t LanguageIdentifier(const std::string& code) {
    for (const LanguageCode& c : kCodes)
        if (strcasecmp(c.code, code.c_str()) == 0) return c.id;
    // "en_US" is written like "en-us".
    std::string dashed = code;
    for (char& ch : dashed)
        if (ch == '_') ch = '-';
    // The retry happens at most once, because the retried string has no '_' left, so dashed equals
    // code and the recursion ends. Example: "pt_BR" becomes "pt-BR" and matches "pt-br".
    if (dashed != code) return LanguageIdentifier(dashed);
    return 0;
}

}  // namespace mksetup
