// Regular expressions for the tests (ECMAScript grammar, as std::regex), compiled in one source
// for every test program: std::regex instantiated in a test source took seconds of its compile
// time. A pattern is compiled once and kept for the next call.
#ifndef KV_TESTS_TOOLS_KV_REGEX_H
#define KV_TESTS_TOOLS_KV_REGEX_H

#include <cstddef>
#include <string>
#include <vector>

namespace kvtest {

/* One group of a match: its text ("" when it took no part in the match) and whether it did. */
struct RegexGroup {
    std::string str;
    bool matched = false;
    operator std::string() const { return str; }
};

/* One match: group 0 is the whole match, then the pattern's groups in order. */
struct RegexMatch {
    std::vector<RegexGroup> groups;
    const RegexGroup &operator[](size_t i) const { return groups.at(i); }
};

/* Whether the whole text matches the pattern (std::regex_match). */
bool regex_match(const std::string &text, const std::string &pattern);

/* Whether some part of the text matches the pattern (std::regex_search). */
bool regex_search(const std::string &text, const std::string &pattern);

/* The text with every match replaced by the format (std::regex_replace). */
std::string regex_replace(const std::string &text, const std::string &pattern, const std::string &format);

/* Every match of the pattern in the text, in order (std::sregex_iterator). */
std::vector<RegexMatch> regex_all(const std::string &text, const std::string &pattern);

} // namespace kvtest

#endif
