// The shared library exports exactly the names of its export lists, and each is defined.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <string>

namespace {

// Runs nm and parses its output. If the command cannot be started the set is empty, and each
// listed name is then reported as not defined.
std::set<std::string> defined_dynamic_symbols(const std::string &library)
{
    std::set<std::string> names;
    std::string command = "nm -D --defined-only '" + library + "'";
    FILE *p = popen(command.c_str(), "r");
    if (!p)
        return names;
    char line[1024];
    while (fgets(line, sizeof line, p)) {
        char address[64], type[8], name[900];
        // The widths leave room for the closing null in each buffer. A line with fewer than three
        // fields is skipped.
        if (sscanf(line, "%63s %7s %899s", address, type, name) == 3)
            names.insert(name);
    }
    pclose(p);
    return names;
}

std::set<std::string> listed(const std::string &file)
{
    std::set<std::string> names;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty())
            names.insert(line);
    return names;
}

TEST(Exports, LibtorvoExportsExactlyItsList)
{
    std::string build = KV_BUILD_DIR;
    auto exported = defined_dynamic_symbols(build + "/libtorvo.so");
    auto expected = listed(build + "/torvo.exports.txt");
    // A list file that cannot be opened reads as an empty set. Stopping here keeps two empty sets
    // from passing as equal.
    ASSERT_FALSE(expected.empty());
    for (const std::string &name : expected)
        EXPECT_TRUE(exported.count(name)) << "listed but not defined: " << name;
    for (const std::string &name : exported)
        EXPECT_TRUE(expected.count(name)) << "exported but not listed: " << name;
}

} // namespace
