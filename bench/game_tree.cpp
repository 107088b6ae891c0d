// game_tree.cpp: a seeded tree shaped as a game's archives are. Its rules, which the benchmark's
// figures rest on:
//  - Top folders in title case: Levels, Textures, Sounds, Text, Models, Scripts, UI, Data.
//  - Levels: Levels\<Region>\<region>_<NN>\ (2 digits, zero-padded), each level holding map.lvl,
//    objects.lvo, navmesh.nav, level.lua and lightmap_<NNN>.dds (3 digits, padded, from 000).
//  - Textures with numbered frames: Textures\FX\<effect>\<effect>_<NNNN>.tga (4 digits, padded,
//    from 0000), Textures\Anim\<name>_<NNN>.dds (3, padded), Textures\Terrain\<Material><NN>.dds
//    (a stem in CamelCase, 2 padded, from 01), Textures\Sky\sky<N>.dds (not padded, 1 to 2
//    digits) and Textures\Decals\decal-<word>-<N>.dds (words joined by "-", not padded).
//  - Sounds: Sounds\SFX\<material>-<action>-<N>.wav ("-" joins, 1 digit),
//    Sounds\Voice\<Language>\<npc>_<NNNNN>.ogg (5 digits, padded; every language the same
//    lines) and Sounds\Music\<Theme>_<Mood>.ogg (CamelCase words joined by "_").
//  - Strings per language, as folders: Text\<Language>\<table>.str; and as suffixes:
//    Text\Menus\<table>_<lang>.str (en, de, fr, es, it, pl).
//  - Models\<Kind>\<unit>_<part>.mdl and .skn; Scripts\<Kind>\<word>_<word>.lua.
//  - UI\ in upper case, as old tools wrote it: UI\<GROUP>\BTN_<WORD>.TGA and UI\<GROUP>\<WORD>.TGA.
//  - Data\Tables\<word>_<N>.tbl, N not padded, 3 to 5 digits.
//  - Each kind takes a share of the files (see kShares); its counts grow with the tree, so a
//    larger tree has more regions, effects, frames and lines rather than other kinds.
//  - Content: DDS, TGA (footer), RIFF WAVE and OggS as those formats start; .lua and .str text;
//    the game's own formats a magic of four bytes each (LVL1, LVO1, NAV2, MDL5, SKN1, TBL0),
//    which no list tells the search of. Then the file's name and 32 to 400 seeded letters.
#include "bench/game_tree.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "core/guess/slot_values.h"
#include "tools/seeded_random.h"

namespace bench {
namespace {

const std::vector<std::string> kWords = {
    "fire",   "smoke",  "spark",  "blood",  "dust",   "water",  "ice",    "magic",  "poison", "light",
    "shadow", "storm",  "wind",   "rain",   "snow",   "leaf",   "stone",  "metal",  "wood",   "glass",
    "sand",   "mud",    "grass",  "rock",   "lava",   "swamp",  "cave",   "forest", "desert", "castle",
    "tower",  "bridge", "gate",   "wall",   "door",   "chest",  "barrel", "crate",  "torch",  "lamp",
    "sword",  "axe",    "bow",    "staff",  "shield", "helm",   "armor",  "boots",  "ring",   "amulet",
    "potion", "scroll", "coin",   "gem",    "key",    "map",    "book",   "rune",   "orb",    "crown",
    "hero",   "knight", "archer", "mage",   "rogue",  "priest", "orc",    "goblin", "troll",  "dragon",
    "wolf",   "bear",   "spider", "bat",    "rat",    "skeleton", "zombie", "ghost", "demon", "golem",
    "guard",  "merchant", "smith", "farmer", "king",  "queen",  "elder",  "child",  "monk",   "bandit",
    "big",    "small",  "red",    "blue",   "green",  "dark",   "bright", "old",    "new",    "broken",
    "hit",    "swing",  "cast",   "die",    "walk",   "run",    "jump",   "land",   "open",   "close",
    "idle",   "attack", "block",  "dodge",  "heal",   "buff",   "charge", "roar",   "step",   "slide",
};
const std::vector<std::string> kRegions = {"Northlands", "Ashvale",  "Greywood", "Saltmarsh", "Ironhold",
                                           "Sunreach",   "Frostfen", "Duskmoor", "Emberpeak", "Mistcoast",
                                           "Stormcrag",  "Oakheart", "Redwater", "Blackrock", "Silverlake"};
const std::vector<std::string> kLanguages = {"English", "German", "French", "Spanish", "Italian", "Polish"};
const std::vector<std::string> kLangCodes = {"en", "de", "fr", "es", "it", "pl"};
const std::vector<std::string> kKinds = {"Units", "Props", "Weapons", "Buildings", "Creatures", "Effects"};
const std::vector<std::string> kMoods = {"Calm", "Battle", "Tense", "Victory", "Defeat", "Night", "Dawn"};

struct Share {
  const char* kind;
  double share;
};
constexpr Share kShares[] = {{"levels", 0.14}, {"fx", 0.15},     {"anim", 0.08},   {"terrain", 0.04},
                             {"sky", 0.01},    {"decals", 0.05}, {"sfx", 0.09},    {"voice", 0.20},
                             {"music", 0.02},  {"text", 0.06},   {"models", 0.07}, {"scripts", 0.05},
                             {"ui", 0.03},     {"tables", 0.01}};

std::string Number(std::size_t n, int width) {
  char text[32];
  std::snprintf(text, sizeof text, "%0*zu", width, n);
  return text;
}

std::string Title(std::string word) {
  if (!word.empty() && word[0] >= 'a' && word[0] <= 'z') word[0] = static_cast<char>(word[0] - 0x20);
  return word;
}

// The word with its letters a to z in upper case, or A to Z in lower case.
std::string Cased(std::string word, bool upper) {
  for (char& c : word) {
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 0x20);
    if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c + 0x20);
  }
  return word;
}

class Builder {
 public:
  Builder(std::uint64_t seed) : random_{seed} {}

  std::string Word() { return kWords[random_.Below(static_cast<std::uint32_t>(kWords.size()))]; }
  std::uint32_t Below(std::size_t n) { return random_.Below(static_cast<std::uint32_t>(n)); }

  // Adds a file unless one of its name (letter case aside) is there; false when it was.
  bool Add(const std::string& name) {
    if (!seen_.insert(mv::FoldedText(name)).second) return false;
    files_.push_back({name, Content(name)});
    return true;
  }
  std::size_t size() const { return files_.size(); }
  std::vector<GameFile> Take() { return std::move(files_); }

 private:
  std::string Content(const std::string& name) {
    const std::string ext = mv::FoldedText(name.substr(name.rfind('.')));
    std::string head;
    if (ext == ".DDS") head = "DDS |";
    else if (ext == ".WAV") head = std::string("RIFF\x24\0\0\0WAVEfmt ", 16);
    else if (ext == ".OGG") head = "OggS";
    else if (ext == ".LUA") head = "-- script\r\n";
    else if (ext == ".STR") head = "[strings]\r\n";
    else if (ext == ".LVL") head = "LVL1";
    else if (ext == ".LVO") head = "LVO1";
    else if (ext == ".NAV") head = "NAV2";
    else if (ext == ".MDL") head = "MDL5";
    else if (ext == ".SKN") head = "SKN1";
    else if (ext == ".TBL") head = "TBL0";
    else if (ext == ".TGA") head = std::string("\0\0\x02\0", 4);
    std::string bytes = head + name + "\n";
    const std::size_t extra = 32 + random_.Below(369);
    for (std::size_t i = 0; i < extra; ++i) bytes += static_cast<char>('a' + random_.Below(26));
    if (ext == ".TGA") bytes += std::string(8, '\0') + std::string("TRUEVISION-XFILE.\0", 18);
    return bytes;
  }

  SeededRandom random_;
  std::set<std::string> seen_;
  std::vector<GameFile> files_;
};

// Adds files of one kind until the tree holds `until` files or the kind has no new names left.
void AddKind(Builder& b, const std::string& kind, std::size_t until) {
  // Each round adds one group of files (a level, an effect's frames, an NPC's lines ...);
  // a kind whose names all stand already stops after many fruitless rounds.
  for (int fruitless = 0; b.size() < until && fruitless < 200;) {
    const std::size_t before = b.size();
    if (kind == "levels") {
      const std::string region = kRegions[b.Below(kRegions.size())];
      const std::string folder =
          "Levels\\" + region + "\\" + Cased(region, false) + "_" + Number(1 + b.Below(99), 2) + "\\";
      for (const char* file : {"map.lvl", "objects.lvo", "navmesh.nav", "level.lua"}) b.Add(folder + file);
      for (std::size_t k = 0, n = 1 + b.Below(8); k < n; ++k) b.Add(folder + "lightmap_" + Number(k, 3) + ".dds");
    } else if (kind == "fx") {
      const std::string effect = b.Word() + "_" + b.Word();
      for (std::size_t k = 0, n = 8 + b.Below(40); k < n; ++k)
        b.Add("Textures\\FX\\" + effect + "\\" + effect + "_" + Number(k, 4) + ".tga");
    } else if (kind == "anim") {
      const std::string name = b.Word() + "_" + b.Word();
      for (std::size_t k = 0, n = 4 + b.Below(20); k < n; ++k) b.Add("Textures\\Anim\\" + name + "_" + Number(k, 3) + ".dds");
    } else if (kind == "terrain") {
      const std::string material = Title(b.Word()) + Title(b.Word());
      for (std::size_t k = 1, n = 2 + b.Below(12); k <= n; ++k) b.Add("Textures\\Terrain\\" + material + Number(k, 2) + ".dds");
    } else if (kind == "sky") {
      b.Add("Textures\\Sky\\sky" + std::to_string(b.Below(100)) + ".dds");
    } else if (kind == "decals") {
      const std::string word = b.Word();
      for (std::size_t k = 1, n = 1 + b.Below(9); k <= n; ++k) b.Add("Textures\\Decals\\decal-" + word + "-" + std::to_string(k) + ".dds");
    } else if (kind == "sfx") {
      const std::string stem = b.Word() + "-" + b.Word();
      for (std::size_t k = 1, n = 1 + b.Below(6); k <= n; ++k) b.Add("Sounds\\SFX\\" + stem + "-" + std::to_string(k) + ".wav");
    } else if (kind == "voice") {
      const std::string npc = b.Word();
      const std::size_t first = b.Below(400);
      const std::size_t lines = 3 + b.Below(30);
      const std::size_t languages = 2 + b.Below(kLanguages.size() - 1);
      for (std::size_t l = 0; l < languages; ++l)
        for (std::size_t k = first; k < first + lines; ++k)
          b.Add("Sounds\\Voice\\" + kLanguages[l] + "\\" + npc + "_" + Number(k, 5) + ".ogg");
    } else if (kind == "music") {
      b.Add("Sounds\\Music\\" + Title(b.Word()) + "_" + kMoods[b.Below(kMoods.size())] + ".ogg");
    } else if (kind == "text") {
      const std::string table = b.Word() + "_" + b.Word();
      const std::size_t languages = 2 + b.Below(kLanguages.size() - 1);
      for (std::size_t l = 0; l < languages; ++l) {
        if (b.Below(2) == 0) {
          b.Add("Text\\" + kLanguages[l] + "\\" + table + ".str");
        } else {
          b.Add("Text\\Menus\\" + table + "_" + kLangCodes[l] + ".str");
        }
      }
    } else if (kind == "models") {
      const std::string folder = "Models\\" + kKinds[b.Below(kKinds.size())] + "\\";
      const std::string unit = b.Word();
      for (std::size_t k = 0, n = 1 + b.Below(4); k < n; ++k) {
        const std::string stem = unit + "_" + b.Word();
        b.Add(folder + stem + ".mdl");
        b.Add(folder + stem + ".skn");
      }
    } else if (kind == "scripts") {
      b.Add("Scripts\\" + kKinds[b.Below(kKinds.size())] + "\\" + b.Word() + "_" + b.Word() + ".lua");
    } else if (kind == "ui") {
      const std::string folder = "UI\\" + Cased(b.Word(), true) + "\\";
      b.Add(folder + "BTN_" + Cased(b.Word(), true) + ".TGA");
      b.Add(folder + Cased(b.Word(), true) + ".TGA");
    } else if (kind == "tables") {
      const std::size_t digits = 3 + b.Below(3);
      std::size_t low = 1;
      for (std::size_t d = 1; d < digits; ++d) low *= 10;
      b.Add("Data\\Tables\\" + b.Word() + "_" + std::to_string(low + b.Below(9 * low)) + ".tbl");
    }
    fruitless = b.size() == before ? fruitless + 1 : 0;
  }
}

}  // namespace

std::vector<GameFile> GameTree(std::size_t files, std::uint64_t seed) {
  Builder builder(seed);
  double share = 0;
  for (const Share& s : kShares) {
    share += s.share;
    AddKind(builder, s.kind, static_cast<std::size_t>(share * static_cast<double>(files) + 0.5));
  }
  return builder.Take();
}

}  // namespace bench
