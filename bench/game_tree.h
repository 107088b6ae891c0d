// game_tree.h: a seeded tree of game files for the name search's benchmark (its rules are at
// the top of game_tree.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

struct GameFile {
  std::string name;  // with "\" between folders
  std::string content;
};

// About `files` files (never two of one name, letter case aside), the same for the same seed on
// every machine.
std::vector<GameFile> GameTree(std::size_t files, std::uint64_t seed);

}  // namespace bench
