// help.cpp: the help texts, the man page, the command table and the completions, all made from
// the table of commands, so that none of them can say something the parser does not do.
#include "cli/help.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "core/messages.h"

namespace mv::cli {
namespace {

constexpr std::string_view kProgramSummary = "unpack, list and rebuild Morvane .DAT archives; the name hash";

// The texts of the man page beside the table: one line a paragraph, as the descriptions of the
// commands are.
constexpr std::string_view kManDescription =
    "Morvane's .DAT archives store no file names, only a 32-bit hash of each name. mvdat turns the "
    "hashes back into names through a name list, writes every entry out as a file, rebuilds an "
    "archive from changed files, and searches names for the entries the list does not resolve.\n"
    "A name list holds one Name a line (LF, CR or CR LF breaks), with \\ between folders; every line "
    "is indexed, and of lines with the same hash the earliest wins. An entry whose hash no line has "
    "gets the Name __Unknown\\XXXXXXXX, its hash as eight hexadecimal digits.\n";

// A tagged paragraph of the man page: an exit status, a variable, a file, an example.
struct ManItem {
  std::string_view tag;
  std::string_view text;
};

// What each status means, checked against what mvdat returns (tests/docs/docs_test.sh).
constexpr ManItem kManExitStatus[] = {
    {"0", "success; for mount, the folder is mounted (with --foreground: it was mounted, and is unmounted again, "
          "by fusermount3 -u, Ctrl-C or SIGTERM)"},
    {"1", "an error, its message on standard error (mvdat: ARCHIVE: MESSAGE when it is about one archive): an "
          "archive or a name list that cannot be read, a file that cannot be written, an --only GLOB that matched "
          "no entry, a NAME that no entry has (cat), standard output that cannot be written; with several "
          "archives, when any of them failed"},
    {"2", "a command line that cannot be understood: its line, then Try 'mvdat COMMAND --help'."},
    {"130", "ended by Ctrl-C (SIGINT): unpack stops between entries, prints mvdat: ARCHIVE: interrupted. and its "
            "summary so far, and every file it wrote is complete; repack and create end once their temporary is "
            "removed; guess prints what it found; a run that waits for another run's output folder ends with "
            "nothing written. A second Ctrl-C ends mvdat at once, and so does the first in any other command."},
    {"141", "the reader of standard output went away (mvdat list ARCHIVE | head): the run ends quietly, as "
            "SIGPIPE ends a program"},
    {"143", "ended by SIGTERM, as by Ctrl-C"},
};

constexpr ManItem kManEnvironment[] = {
    {"MVDAT_NAMES", "the name lists to read when --names is not given, separated by colons; each must open"},
    {"XDG_DATA_HOME", "where the default name list is looked for (below)"},
    {"HOME", "where it is looked for when XDG_DATA_HOME is unset, empty or relative"},
    {"TERM", "dumb: no progress line, as on standard error that is no terminal"},
};

constexpr ManItem kManFiles[] = {
    {"Projects/FileNames.list", "beside the mvdat executable: the first place the default name list is looked "
                                "for (the window program's one place)"},
    {"$XDG_DATA_HOME/mvdat/FileNames.list", "else this (~/.local/share/mvdat/FileNames.list when XDG_DATA_HOME is "
                                            "unset, empty or relative): the place for a user's own list"},
    {"PREFIX/share/mvdat/FileNames.list", "else the installed list, found from the executable (bin/../share/mvdat/). "
                                          "Without any of them a warning names the places looked at, and every "
                                          "entry gets the unknown-name form."},
    {"DIR/.mvdat-lock", "the lock of a run that writes into the output folder DIR: a second run waits for it"},
    {".mvdat-PID-RANDOM.tmp", "a file being written, which takes its name only once complete; one that a killed "
                              "run left is removed by a later run that writes into its folder"},
};

// At least one for each command (tests/docs/docs_test.sh).
constexpr ManItem kManExamples[] = {
    {"mvdat list data.dat --names FileNames.list", "every entry's Name, offset and size"},
    {"mvdat list -l --unknown data.dat", "the entries no list names, with their hashes, and the totals"},
    {"mvdat list --json data.dat | jq -r 'select(.size > 1048576) | .name'", "the Names of entries over 1 MiB"},
    {"mvdat unpack data.dat", "every entry into data/ beside data.dat, with the default name list"},
    {"mvdat unpack data.dat --names FileNames.list --names found.list", "two lists, the first wins"},
    {"mvdat unpack data.dat -o out --only 'textures/**.dds'", "only the DDS files below Textures"},
    {"mvdat unpack data.dat --overwrite --dry-run", "what an unpack over an older one would replace"},
    {"mvdat unpack data.dat --name-encoding cp932", "Names of a Japanese Windows as UTF-8 file names"},
    {"mvdat cat data.dat Scripts/quest_01.lua | less", "one entry's bytes, read without unpacking"},
    {"mvdat cat data.dat 6B5D839D > unknown.bin", "an entry by its hash"},
    {"mvdat repack data.dat out -o data-new.dat", "an archive with the changed files of out"},
    {"mvdat repack data.dat out -o data.dat --add", "the archive replaced, with the new files of out added"},
    {"mvdat create mymod -o mymod.dat", "an archive of every file below mymod/"},
    {"mvdat mount data.dat view", "the tree at view/ (an empty folder), read-only; fusermount3 -u view unmounts"},
    {"mvdat mount -f data.dat view --only '*.ogg'", "only the Ogg files, until Ctrl-C"},
    {"mvdat guess data.dat > hits.tsv", "names for the unknown entries, the plan on stderr"},
    {"mvdat guess data.dat --accept FileNames.list", "the names it is sure of appended to the list"},
    {"mvdat guess data.dat --shard 2/4 > hits-2.tsv", "the second of four runs on four machines"},
    {"mvdat guess --merge hits-*.tsv", "their hits ranked as one run ranks them"},
    {"mvdat guess data.dat --best | cut -f2 > reviewed.txt", "the best name of each hash, to review"},
    {"mvdat names add FileNames.list reviewed.txt", "the reviewed names appended to the list, but those whose hash it has"},
    {"mvdat hash 'Textures\\Terrain\\grass_01.dds'", "the hash a Name is filed under"},
    {"mvdat hash < candidates.txt", "the hash of each line"},
    {"mvdat lookup 6B5D839D 0x88739B16", "the Name of each hash, or its unknown-name form"},
    {"mvdat help unpack", "what unpack does and takes"},
    {"mvdat version", "the version"},
};

constexpr std::string_view kManSeeAlso =
    "fusermount3(1), which unmounts what mvdat mount mounted. In the project's tree: README.md, the quick start; "
    "docs/commands.md, the commands' rules at length; docs/guess.md, docs/mount.md, docs/python.md (the Python "
    "module mvdat) and docs/windows.md (the window program and mvdat.exe).\n";

std::string Usage(const Command& command) {
  std::string usage = std::string("mvdat ") + command.name;
  if (!command.options.empty()) usage += " [OPTION]...";
  if (*command.operands) usage += std::string(" ") + command.operands;
  return usage;
}

// "-o, --output DIR" or "    --names FILE".
std::string Label(const Option& option) {
  std::string label = option.short_name ? std::string("-") + option.short_name + ", " : std::string("    ");
  label += std::string("--") + option.long_name;
  if (option.value) label += std::string(" ") + option.value;
  return label;
}

const Option kHelpOption = {'h', "help", nullptr, "this help"};

std::vector<Option> WithHelp(const Command& command) {
  std::vector<Option> options = command.options;
  options.push_back(kHelpOption);
  return options;
}

// The width that help fits in: a terminal of 80 columns.
constexpr std::size_t kHelpWidth = 80;
// A label wider than this puts its text on the next line, so that one long label does not push
// every text to the right.
constexpr std::size_t kWidestLabel = 22;

// The pieces of text between the bytes separator, the empty one after a separator at the end left
// out: the words of a text, or its lines.
std::vector<std::string_view> Pieces(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find(separator, start);
    if (end == std::string_view::npos) end = text.size();
    pieces.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

// prefix, then text broken at blanks into lines of at most width columns, each line after the
// first indented by indent; a word longer than a line stands alone. Every line ends in "\n".
std::string Wrapped(std::string prefix, std::string_view text, std::size_t width, std::size_t indent) {
  std::string out = std::move(prefix);
  std::size_t column = out.size();
  bool line_has_word = false;
  for (std::string_view word : Pieces(text, ' ')) {
    if (line_has_word && column + 1 + word.size() > width) {
      out += '\n' + std::string(indent, ' ');
      column = indent;
      line_has_word = false;
    }
    if (line_has_word) {
      out += ' ';
      ++column;
    }
    out += word;
    column += word.size();
    line_has_word = true;
  }
  return out + '\n';
}

// Each line of text (a paragraph) wrapped to the help's width.
std::string Paragraphs(std::string_view text) {
  std::string out;
  for (std::string_view line : Pieces(text, '\n')) out += Wrapped("", line, kHelpWidth, 0);
  return out;
}

// Rows of a label and its text, the texts in one column and wrapped within the help's width.
std::string Columns(const std::vector<std::pair<std::string, std::string>>& rows) {
  std::size_t width = 0;
  for (const auto& [label, text] : rows)
    if (label.size() <= kWidestLabel) width = std::max(width, label.size());
  const std::size_t column = width + 4;
  std::string out;
  for (const auto& [label, text] : rows) {
    std::string line = "  " + label;
    if (label.size() > width) {
      out += line + '\n';
      line.clear();
    }
    line.resize(column, ' ');
    out += Wrapped(std::move(line), text, kHelpWidth, column);
  }
  return out;
}

// Text as roff takes it: backslashes and minus signs escaped, no line taken for a request.
std::string Roff(std::string_view text) {
  std::string out;
  bool line_start = true;
  for (char c : text) {
    if (line_start && (c == '.' || c == '\'')) out += "\\&";
    if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
    line_start = c == '\n';
  }
  return out;
}

std::string RoffText(std::string_view text) {
  std::string escaped;
  for (char c : text) escaped += c == '\\' ? std::string("\\e") : std::string(1, c);
  return Roff(escaped);
}

// Each line of text a paragraph of its own.
std::string RoffParagraphs(std::string_view text) {
  std::string out;
  for (std::string_view line : Pieces(text, '\n')) out += (out.empty() ? "" : ".PP\n") + RoffText(line) + '\n';
  return out;
}

// Each item a paragraph under its tag in bold.
template <std::size_t N>
std::string ManItems(const ManItem (&items)[N]) {
  std::string out;
  for (const ManItem& item : items) out += ".TP\n.B " + RoffText(item.tag) + "\n" + RoffText(item.text) + "\n";
  return out;
}

std::string ManOption(const Option& option) {
  std::string out = ".TP\n";
  if (option.short_name) out += std::string("\\fB\\-") + option.short_name + "\\fR, ";
  out += std::string("\\fB\\-\\-") + Roff(option.long_name) + "\\fR";
  if (option.value) out += std::string(" \\fI") + option.value + "\\fR";
  out += '\n';
  out += RoffText(option.help);
  out += '\n';
  return out;
}

// What a shell offers for an option's value, by the value's name: every option whose value has
// one name takes the same kind of value.
enum class ValueKind { kFile, kFolder, kChoices, kNothing };

struct ValueCompletion {
  ValueKind kind = ValueKind::kNothing;
  std::string_view choices;  // kChoices: the values, between blanks
};

// The code pages of Windows that Names are most often written in.
constexpr std::string_view kCommonCodePages =
    "cp1250 cp1251 cp1252 cp1253 cp1254 cp1255 cp1256 cp1257 cp1258 cp874 cp932 cp936 cp949 cp950";
// The modes worth trying by hand: the rotating variant, two mixing ones, the archives' own.
constexpr std::string_view kHashModes = "0 1 2 3 6";

ValueCompletion CompletionOf(const Option& option) {
  const std::string_view value = option.value ? option.value : "";
  if (value == "FILE" || value == "NEW" || value == "LIST") return {ValueKind::kFile, {}};
  if (value == "DIR") return {ValueKind::kFolder, {}};
  if (value == "MODE") return {ValueKind::kChoices, kHashModes};
  if (value == "CP") return {ValueKind::kChoices, kCommonCodePages};
  return {};
}

// The words of bash's case that an option stands for after a command: "unpack -o" | "unpack --output".
std::string BashOptionWords(const Command& command, const Option& option) {
  std::string words;
  if (option.short_name) words += std::string("\"") + command.name + " -" + option.short_name + "\" | ";
  return words + "\"" + command.name + " --" + option.long_name + "\"";
}

std::string CommandNames() {
  std::string names;
  for (const Command& c : Commands()) names += (names.empty() ? "" : " ") + std::string(c.name);
  return names;
}

// A description inside zsh's _arguments brackets, within single quotes: the whole text, its
// brackets and backslashes escaped and its quotes closed and reopened.
std::string ZshText(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '[' || c == ']' || c == '\\') out += '\\';
    if (c == '\'') {
      out += "'\\''";
      continue;
    }
    out += c;
  }
  return out;
}

// A "NAME:DESCRIPTION" item of zsh's _describe, within single quotes: its colons escaped.
std::string ZshItem(std::string_view name, std::string_view text) {
  std::string out(name);
  out += ':';
  for (char c : text) {
    if (c == ':' || c == '\\') out += '\\';
    if (c == '\'') {
      out += "'\\''";
      continue;
    }
    out += c;
  }
  return out;
}

// What zsh's _arguments offers for an option's value: ":NAME:ACTION".
std::string ZshValue(const Option& option) {
  const ValueCompletion completion = CompletionOf(option);
  std::string action;
  switch (completion.kind) {
    case ValueKind::kFile: action = "_files"; break;
    case ValueKind::kFolder: action = "_files -/"; break;
    case ValueKind::kChoices: action = "(" + std::string(completion.choices) + ")"; break;
    case ValueKind::kNothing: action = " "; break;
  }
  return std::string(":") + option.value + ":" + action;
}

}  // namespace

std::string CommandHelp(const Command& command) {
  std::string out = "usage: " + Usage(command) + "\n" + Paragraphs(command.description);
  std::vector<std::pair<std::string, std::string>> rows;
  for (const Option& option : WithHelp(command)) rows.emplace_back(Label(option), option.help);
  return out + "options:\n" + Columns(rows);
}

std::string ProgramHelp() {
  std::vector<std::pair<std::string, std::string>> commands;
  for (const Command& c : Commands()) commands.emplace_back(c.name, c.summary);
  return "usage: mvdat COMMAND [OPTION]... [OPERAND]...\n" + std::string(kProgramSummary) + "\n\ncommands:\n" +
         Columns(commands) + "\noptions:\n" +
         Columns({{"-h, --help", "this list"}, {"-V, --version", "the version"}}) +
         "\n\"mvdat help COMMAND\" or \"mvdat COMMAND --help\" describes one command.\n";
}

std::string TryHelpText(const Command* command) {
  return std::string("Try 'mvdat ") + (command ? std::string(command->name) + " " : "") + "--help'.\n";
}

std::string UnknownCommandText(std::string_view name) { return "unknown command \"" + std::string(name) + "\""; }

std::string ManPage() {
  std::string out = ".TH MVDAT 1 " MV_RELEASE_DATE " \"mvdat " MV_VERSION "\" \"User Commands\"\n";
  out += ".SH NAME\nmvdat \\- " + Roff(kProgramSummary) + "\n.SH SYNOPSIS\n";
  for (const Command& c : Commands()) out += ".B " + Roff(Usage(c)) + "\n.br\n";
  out += ".B mvdat \\-\\-version\n.SH DESCRIPTION\n" + RoffParagraphs(kManDescription);
  out += ".SH COMMANDS\n";
  for (const Command& c : Commands()) {
    out += ".SS \"" + Roff(Usage(c)) + "\"\n" + RoffParagraphs(c.description);
    for (const Option& option : WithHelp(c)) out += ManOption(option);
  }
  out += ".SH OPTIONS\n" + ManOption({'V', "version", nullptr, "print the version and end"}) +
         ManOption({'h', "help", nullptr, "list the commands and end"});
  out += ".SH \"EXIT STATUS\"\n" + ManItems(kManExitStatus) + ".SH ENVIRONMENT\n" + ManItems(kManEnvironment) +
         ".SH FILES\n" + ManItems(kManFiles) + ".SH EXAMPLES\n" + ManItems(kManExamples) + ".SH \"SEE ALSO\"\n" +
         RoffText(kManSeeAlso);
  return out;
}

std::string CommandTable() {
  std::string out;
  for (const Command& c : Commands()) {
    std::string options;
    for (const Option& o : c.options) {
      if (!options.empty()) options += ", ";
      options += "`";
      if (o.short_name) options += std::string("-") + o.short_name + "`/`";
      options += std::string("--") + o.long_name + (o.value ? std::string(" ") + o.value : "") + "`";
    }
    // A "|" of the usage line (NAME|HASH) would end the table's cell.
    std::string usage;
    for (char ch : Usage(c)) usage += ch == '|' ? std::string("\\|") : std::string(1, ch);
    out += "| `" + usage + "` | " + options + " | " + c.summary + " |\n";
  }
  return out;
}

std::string BashCompletion() {
  std::string out =
      "# bash completion of mvdat, through bash-completion's helpers: its commands, each command's\n"
      "# options, and for each value what it is: files, folders, or the values it takes.\n"
      "_mvdat() {\n"
      "  local cur prev words cword split options i\n"
      "  _init_completion -s || return\n"
      "  if ((cword == 1)); then\n"
      "    COMPREPLY=($(compgen -W \"" + CommandNames() + " --help --version\" -- \"$cur\"))\n"
      "    return\n"
      "  fi\n"
      "  for ((i = 2; i < cword; i++)); do\n"
      "    if [[ ${words[i]} == -- ]]; then\n"
      "      _filedir\n"
      "      return\n"
      "    fi\n"
      "  done\n"
      "  case \"${words[1]} $prev\" in\n";
  for (const Command& c : Commands()) {
    for (const Option& o : c.options) {
      if (!o.value) continue;
      const ValueCompletion completion = CompletionOf(o);
      out += "    " + BashOptionWords(c, o) + ") ";
      switch (completion.kind) {
        case ValueKind::kFile: out += "_filedir"; break;
        case ValueKind::kFolder: out += "_filedir -d"; break;
        case ValueKind::kChoices:
          out += "COMPREPLY=($(compgen -W \"" + std::string(completion.choices) + "\" -- \"$cur\"))";
          break;
        case ValueKind::kNothing: break;
      }
      out += (completion.kind == ValueKind::kNothing ? "" : "; ") + std::string("return ;;\n");
    }
  }
  out +=
      "  esac\n"
      "  $split && return\n"
      "  case ${words[1]} in\n"
      "    help)\n"
      "      COMPREPLY=($(compgen -W \"" + CommandNames() + "\" -- \"$cur\"))\n"
      "      return ;;\n";
  for (const Command& c : Commands()) {
    if (std::string_view(c.name) == "help") continue;
    out += std::string("    ") + c.name + ") options=\"";
    std::string words;
    for (const Option& o : WithHelp(c)) words += (words.empty() ? "--" : " --") + std::string(o.long_name);
    out += words + "\" ;;\n";
  }
  out +=
      "    *) return ;;\n"
      "  esac\n"
      "  if [[ $cur == -* ]]; then\n"
      "    COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
      "  else\n"
      "    _filedir\n"
      "  fi\n"
      "}\n"
      "complete -F _mvdat mvdat\n";
  return out;
}

std::string ZshCompletion() {
  std::string out =
      "#compdef mvdat\n"
      "# zsh completion of mvdat: its commands, each command's options with their whole help, and for\n"
      "# each value what it is: files, folders, or the values it takes.\n";
  out += "_mvdat() {\n  local -a commands\n  commands=(\n";
  for (const Command& c : Commands()) out += "    '" + ZshItem(c.name, c.summary) + "'\n";
  out += "  )\n  if (( CURRENT == 2 )); then\n    _describe command commands\n    return\n  fi\n";
  out += "  local command=$words[2]\n  shift words\n  (( CURRENT-- ))\n  case $command in\n";
  for (const Command& c : Commands()) {
    out += std::string("    ") + c.name + ") _arguments";
    for (const Option& o : WithHelp(c)) {
      const std::string help = "[" + ZshText(o.help) + "]";
      const std::string value = o.value ? ZshValue(o) : "";
      out += " \\\n        '*--" + std::string(o.long_name) + (o.value ? "=" : "") + help + value + "'";
      if (o.short_name)
        out += " \\\n        '*-" + std::string(1, o.short_name) + (o.value ? "+" : "") + help + value + "'";
    }
    out += std::string(" \\\n        '*:") +
           (std::string_view(c.name) == "help" ? "command:(" + CommandNames() + ")" : "file:_files") + "' ;;\n";
  }
  out += "  esac\n}\n_mvdat \"$@\"\n";
  return out;
}

}  // namespace mv::cli
