// A small streaming JSON writer for `mksetup list --json` and `build --json`. Package strings
// are in the Windows-1252 code page and are converted to UTF-8 here.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

namespace mksetup {

class JsonWriter {
  public:
    void BeginObject();
    void EndObject();
    void BeginArray();
    void EndArray();
    void Key(const std::string& k);
    void String(const std::string& s);   // code page 1252 text
    void Utf8String(const std::string& s);  // text already in UTF-8 (paths of this system)
    void Null();
    void Number(uint64_t n);
    void Bool(bool b);
    void StringArray(const std::vector<std::string>& items);
    const std::string& text() const { return out_; }

  private:
    void Separate();
    void Quoted(const std::string& utf8);
    std::string out_;
    std::vector<bool> first_;   // per open container: nothing written yet
    bool afterKey_ = false;
};

// Code page 1252 to UTF-8.
std::string PackageTextToUtf8(const std::string& s);

}  // namespace mksetup
