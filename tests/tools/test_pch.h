// Headers that nearly every test program includes, compiled once for all of them (a precompiled
// header given to each test program's C++ sources): the test framework and the parts of the
// standard library the tests use most. Only a build speed-up: each test source still includes
// what it uses.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>
