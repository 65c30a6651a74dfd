/*
 * Builds JSON text into a string as calls arrive, and converts code page 1252 package text to
 * UTF-8. JsonWriter keeps a stack with one flag per open object or array that tells whether it is
 * still empty. Every key and value first calls Separate, which puts a comma before each item but
 * the first and none right after a key. Callers must pair each Begin with its End and put a Key
 * before each value inside an object.
 */
#include "json.h"

#include <stdio.h>

namespace mksetup {

static const uint16_t kHigh[32] = {
    0x20AC, 0x81, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x8D, 0x017D, 0x8F, 0x90, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013,
    0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D, 0x017E, 0x0178,
};

std::string PackageTextToUtf8(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        // Bytes 0x80 to 0x9F go through kHigh, and every other byte is its own code point.
        // Example: 0xE9 is below 0x800, so it becomes the two bytes 0xC3 0xA9.
        uint32_t cp = c >= 0x80 && c < 0xA0 ? kHigh[c - 0x80] : c;
        if (cp < 0x80) {
            out.push_back((char)cp);
        } else if (cp < 0x800) {
            out.push_back((char)(0xC0 | (cp >> 6)));
            out.push_back((char)(0x80 | (cp & 0x3F)));
        } else {
            out.push_back((char)(0xE0 | (cp >> 12)));
            out.push_back((char)(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back((char)(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

void JsonWriter::Separate() {
    // A value written right after a key takes no comma, and clearing the flag lets the next item
    // be handled normally.
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    // Example: in {"a":1,"b":2} the key "b" finds its object's flag false and writes the comma. At
    // top level, with no container open, nothing is added.
    if (!first_.empty()) {
        if (!first_.back()) out_ += ",";
        first_.back() = false;
    }
}

void JsonWriter::BeginObject() { Separate(); out_ += "{"; first_.push_back(true); }
void JsonWriter::EndObject() { first_.pop_back(); out_ += "}"; }
void JsonWriter::BeginArray() { Separate(); out_ += "["; first_.push_back(true); }
void JsonWriter::EndArray() { first_.pop_back(); out_ += "]"; }

void JsonWriter::Key(const std::string& k) {
    // The key goes through String, so it is converted from code page 1252 and gets the comma
    // before it when one is needed.
    String(k);
    out_ += ":";
    afterKey_ = true;
}

void JsonWriter::String(const std::string& s) { Utf8String(PackageTextToUtf8(s)); }

void JsonWriter::Utf8String(const std::string& s) {
    Separate();
    Quoted(s);
}

void JsonWriter::Quoted(const std::string& utf8) {
    out_ += "\"";
    for (char ch : utf8) {
        unsigned char c = (unsigned char)ch;
        if (c == '"' || c == '\\') {
            out_ += '\\';
            out_ += ch;
        } else if (c < 0x20) {
            char buf[8];
            snprintf(buf, sizeof buf, "\\u%04x", c);
            out_ += buf;
        } else {
            out_ += ch;
        }
    }
    out_ += "\"";
}

void JsonWriter::Number(uint64_t n) { Separate(); out_ += std::to_string(n); }
void JsonWriter::Bool(bool b) { Separate(); out_ += b ? "true" : "false"; }
void JsonWriter::Null() { Separate(); out_ += "null"; }

void JsonWriter::StringArray(const std::vector<std::string>& items) {
    BeginArray();
    for (const std::string& s : items) String(s);
    EndArray();
}

}  // namespace mksetup
