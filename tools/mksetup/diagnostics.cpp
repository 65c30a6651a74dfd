/*
 * Formats project diagnostics as "file:line:col: message" lines and joins them into the text a
 * ProjectError carries. It also suggests likely spellings: EditDistance scores each candidate,
 * ClosestMatch keeps the nearest one within a length-based limit, and DidYouMean wraps that as a
 * hint.
 */
#include "diagnostics.h"

#include <algorithm>

namespace mksetup {

std::string FormatDiagnostic(const Diagnostic& d) {
    std::string out = d.pos.file;
    if (d.pos.line > 0)
        out += ":" + std::to_string(d.pos.line) + ":" + std::to_string(d.pos.column);
    return out + ": " + d.message;
}

static std::string JoinMessages(const std::vector<Diagnostic>& ds) {
    std::string s;
    for (const Diagnostic& d : ds) s += (s.empty() ? "" : "\n") + FormatDiagnostic(d);
    return s;
}

// The base class is built before diagnostics_, so JoinMessages reads the vector before it is moved
// from.
ProjectError::ProjectError(std::vector<Diagnostic> diagnostics)
    : std::runtime_error(JoinMessages(diagnostics)), diagnostics_(std::move(diagnostics)) {}

size_t EditDistance(const std::string& a, const std::string& b) {
    // Optimal string alignment: insertions, deletions, substitutions and
    // swaps of neighbours ("nmae" is one edit from "name").
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i)
        for (size_t j = 1; j <= b.size(); ++j) {
            size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

std::string ClosestMatch(const std::string& word, const std::vector<std::string>& candidates) {
    // A 7-letter word gives 7/3 = 2 edits, a 2-letter word is raised to 1, and a 12-letter word is
    // capped at 3.
    size_t limit = std::min<size_t>(3, std::max<size_t>(1, word.size() / 3));
    std::string best;
    size_t bestDistance = limit + 1;
    for (const std::string& c : candidates) {
        size_t d = EditDistance(word, c);
        // Strict less-than keeps the earliest candidate on ties, and anything beyond limit is
        // never taken.
        if (d < bestDistance) {
            bestDistance = d;
            best = c;
        }
    }
    return best;
}

std::string OneOf(const std::vector<std::string>& words) {
    std::string s;
    for (size_t i = 0; i < words.size(); ++i)
        s += (i == 0 ? "" : i + 1 == words.size() ? " or " : ", ") + ("'" + words[i] + "'");
    return s;
}

std::string DidYouMean(const std::string& word, const std::vector<std::string>& candidates) {
    std::string m = ClosestMatch(word, candidates);
    return m.empty() ? "" : " (did you mean '" + m + "'?)";
}

}  // namespace mksetup
