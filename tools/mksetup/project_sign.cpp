// [sign]: the certificate that `mksetup build --sign` signs with, and what
// the signature shows. Only read here; the build checks the files, the
// password variable and the tool when it is asked to sign, so that a plain
// build needs none of them.
#include "project_parser.h"

namespace mksetup {

void Parser::ParseSign(const toml::table& t) {
    CheckKeys(t, "sign", "[sign]");
    SignSettings& s = p_.sign;
    struct Key {
        const char* name;
        SignValue* value;
        bool path;   // relative to the project file
    } keys[] = {{"certificate", &s.certificate, true}, {"key", &s.key, true},
                {"pkcs12", &s.pkcs12, true},           {"password_env", &s.passwordEnv, false},
                {"timestamp", &s.timestamp, false},    {"description", &s.description, false},
                {"url", &s.url, false}};
    for (const Key& k : keys) {
        SignValue v;
        if (!Str(t, k.name, &v.value, &v.pos)) continue;
        if (v.value.empty()) {
            Error(v.pos, std::string("'") + k.name + "' is empty; leave it out instead");
            continue;
        }
        v.name = std::string("[sign] ") + k.name;
        if (k.path) v.value = Resolve(v.value);
        *k.value = v;
    }
}

}  // namespace mksetup
