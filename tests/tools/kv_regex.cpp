/*
 * Each call finds its pattern in one process-wide cache under a mutex, compiling it if absent,
 * then matches outside the lock with the shared std::regex.
 */
#include "kv_regex.h"

#include <map>
#include <mutex>
#include <regex>

namespace kvtest {

namespace {

const std::regex &compiled(const std::string &pattern)
{
    static std::mutex lock;
    static std::map<std::string, std::regex> cache;
    const std::lock_guard<std::mutex> hold(lock);
    auto it = cache.find(pattern);
    // A malformed pattern throws std::regex_error before anything is inserted, so the error
    // reaches the caller each time.
    if (it == cache.end())
        it = cache.emplace(pattern, std::regex(pattern)).first;
    // The reference stays valid after the lock is released: map insertions don't move elements,
    // and nothing here erases one.
    return it->second;
}

} // namespace

bool regex_match(const std::string &text, const std::string &pattern)
{
    return std::regex_match(text, compiled(pattern));
}

bool regex_search(const std::string &text, const std::string &pattern)
{
    return std::regex_search(text, compiled(pattern));
}

std::string regex_replace(const std::string &text, const std::string &pattern, const std::string &format)
{
    return std::regex_replace(text, compiled(pattern), format);
}

std::vector<RegexMatch> regex_all(const std::string &text, const std::string &pattern)
{
    std::vector<RegexMatch> out;
    for (std::sregex_iterator it(text.begin(), text.end(), compiled(pattern)), end; it != end; ++it) {
        RegexMatch m;
        // Groups that took no part keep their index: (a)|(b) on "b" gives "b", "" with matched
        // false, "b".
        for (size_t i = 0; i < it->size(); ++i)
            m.groups.push_back({(*it)[i].str(), (*it)[i].matched});
        out.push_back(std::move(m));
    }
    return out;
}

} // namespace kvtest
