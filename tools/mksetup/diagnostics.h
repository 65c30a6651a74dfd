// Messages about a project file that a person can act on: where (file, line,
// column) and what, with a suggestion when one is likely.
#pragma once
#include <stdexcept>
#include <string>
#include <vector>

namespace mksetup {

struct SourcePos {
    std::string file;
    int line = 0;    // 1-based; 0 when the message is about the file as a whole
    int column = 0;
};

struct Diagnostic {
    SourcePos pos;
    std::string message;
};

// "FILE:LINE:COL: message", or "FILE: message" without a line.
std::string FormatDiagnostic(const Diagnostic& d);

// Thrown when a build cannot go on; carries every problem found so far.
class ProjectError : public std::runtime_error {
  public:
    explicit ProjectError(std::vector<Diagnostic> diagnostics);
    const std::vector<Diagnostic>& diagnostics() const { return diagnostics_; }

  private:
    std::vector<Diagnostic> diagnostics_;
};

// Edit distance of two ASCII words (a swap of neighbours counts as one edit).
size_t EditDistance(const std::string& a, const std::string& b);
// The candidate closest to word when it is close enough to be a likely typo
// (at most a third of the word's length, at least 1, at most 3 edits), or "".
std::string ClosestMatch(const std::string& word, const std::vector<std::string>& candidates);
// "'a', 'b' or 'c'": the words a value or key may be.
std::string OneOf(const std::vector<std::string>& words);
// " (did you mean 'x'?)" or "" when nothing is close.
std::string DidYouMean(const std::string& word, const std::vector<std::string>& candidates);

}  // namespace mksetup
