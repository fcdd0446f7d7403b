// A folder of links, made once for the tests that share it.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace tablica_test
{

// Makes the directory `dir` with a link `name` to `target` for each pair
// given, and returns it.
std::string
link_directory(const std::string &dir,
               const std::vector<std::pair<std::string, std::string>> &links);

} // namespace tablica_test
