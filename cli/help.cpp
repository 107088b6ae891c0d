// help.cpp: the help texts, the man page, the README's table and the completions, all made from
// the table of commands, so that none of them can say something the parser does not do.
#include "cli/help.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "core/messages.h"

namespace mv::cli {
namespace {

constexpr std::string_view kProgramSummary = "unpack, list and rebuild Morvane .DAT archives; the name hash";

constexpr std::string_view kManDescription =
    "Morvane's .DAT archives store no file names, only a 32-bit hash of each name. mvdat turns the\n"
    "hashes back into names through a name list, writes every entry out as a file, rebuilds an\n"
    "archive from changed files, and searches names for the entries the list does not resolve.\n"
    "\n"
    "A name list holds one Name a line (LF, CR or CR LF breaks), with \\ between folders; every line\n"
    "is indexed, and of lines with the same hash the earliest wins. An entry whose hash no line has\n"
    "gets the Name __Unknown\\XXXXXXXX, its hash as eight hexadecimal digits.\n";

constexpr std::string_view kManExitStatus =
    "0 success; 1 an error, its message on standard error; 2 a command line that cannot be\n"
    "understood; 130 a search ended by Ctrl-C (guess).\n";

constexpr std::string_view kManFiles =
    "Without --names, the first of these that stands is the name list: Projects/FileNames.list\n"
    "beside the mvdat executable, $XDG_DATA_HOME/mvdat/FileNames.list (~/.local/share/mvdat/ when\n"
    "XDG_DATA_HOME is unset, empty or relative), and the installed share/mvdat/FileNames.list.\n"
    "With none, a warning names the places looked at and every entry gets the unknown-name form.\n";

constexpr std::string_view kManEnvironment =
    "MVDAT_NAMES: the name lists to read when --names is not given, separated by colons; each\n"
    "must open. XDG_DATA_HOME and HOME: where the default list is searched for.\n";

constexpr std::string_view kManExamples[][2] = {
    {"mvdat list data.dat --names FileNames.list", "every entry's Name, offset and size"},
    {"mvdat list -l --unknown data.dat", "the entries no list names, with their hashes"},
    {"mvdat unpack data.dat --names FileNames.list --names found.list", "two lists, the first wins"},
    {"mvdat unpack data.dat -o out --only 'textures/**.dds'", "only the DDS files below Textures"},
    {"mvdat hash 'Textures\\Terrain\\grass_01.dds'", "the hash a Name is filed under"},
    {"mvdat repack data.dat out -o data-new.dat", "an archive with the changed files of out"},
};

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

// Lines of label and text, the texts in one column; a text's further lines stay in it.
std::string Columns(const std::vector<std::pair<std::string, std::string>>& rows) {
  std::size_t width = 0;
  for (const auto& [label, text] : rows) width = std::max(width, label.size());
  std::string out;
  for (const auto& [label, text] : rows) {
    out += "  " + label + std::string(width - label.size() + 2, ' ');
    for (char c : text) {
      out += c;
      if (c == '\n') out += std::string(width + 4, ' ');
    }
    out += '\n';
  }
  return out;
}

std::string FirstLine(std::string_view text) { return std::string(text.substr(0, text.find('\n'))); }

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

std::string RoffParagraphs(std::string_view text) {
  std::string out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    out += line.empty() ? std::string(".PP") : RoffText(line);
    out += '\n';
    start = end + 1;
  }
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

bool TakesPath(const Option& option) {
  const std::string_view value = option.value ? option.value : "";
  return value == "FILE" || value == "DIR" || value == "NEW";
}

std::string ValueOptions(const Command& command) {
  std::string words;
  for (const Option& o : command.options) {
    if (!o.value) continue;
    if (o.short_name) words += std::string(" -") + o.short_name;
    words += std::string(" --") + o.long_name;
  }
  return words;
}

// A zsh description: no brackets or quotes, which zsh's completion syntax would take for its own.
std::string ZshText(std::string_view text) {
  std::string out;
  for (char c : FirstLine(text)) {
    if (c == '[') out += '(';
    else if (c == ']') out += ')';
    else if (c == '\'') out += '"';
    else if (c == ':') out += ' ';
    else out += c;
  }
  return out;
}

}  // namespace

std::string CommandHelp(const Command& command) {
  std::string out = "usage: " + Usage(command) + "\n" + command.description;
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
  std::string out = ".TH MVDAT 1 \"\" \"mvdat " MV_VERSION "\" \"User Commands\"\n";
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
  out += ".SH \"EXIT STATUS\"\n" + RoffText(kManExitStatus) + ".SH ENVIRONMENT\n" + RoffText(kManEnvironment) +
         ".SH FILES\n" + RoffText(kManFiles);
  out += ".SH EXAMPLES\n";
  for (const auto& [command, what] : kManExamples) out += ".TP\n.B " + RoffText(command) + "\n" + RoffText(what) + "\n";
  return out;
}

std::string ReadmeTable() {
  std::string out;
  for (const Command& c : Commands()) {
    std::string options;
    for (const Option& o : c.options) {
      if (!options.empty()) options += ", ";
      options += "`";
      if (o.short_name) options += std::string("-") + o.short_name + "`/`";
      options += std::string("--") + o.long_name + (o.value ? std::string(" ") + o.value : "") + "`";
    }
    out += "| `" + Usage(c) + "` | " + options + " | " + c.summary + " |\n";
  }
  return out;
}

std::string BashCompletion() {
  std::string out =
      "# bash completion of mvdat: its commands, each command's options, files for the rest.\n"
      "_mvdat() {\n"
      "  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]} options values\n"
      "  if [ \"$COMP_CWORD\" -eq 1 ]; then\n"
      "    COMPREPLY=($(compgen -W \"";
  for (const Command& c : Commands()) out += std::string(c.name) + " ";
  out += "--help --version\" -- \"$cur\"))\n    return\n  fi\n  case ${COMP_WORDS[1]} in\n";
  for (const Command& c : Commands()) {
    out += std::string("    ") + c.name + ") options=\"";
    for (const Option& o : WithHelp(c)) out += std::string("--") + o.long_name + " ";
    out += "\"; values=\"" + ValueOptions(c) + " \" ;;\n";
  }
  out +=
      "    *) return ;;\n"
      "  esac\n"
      "  if [ \"${COMP_WORDS[1]}\" = help ]; then\n"
      "    COMPREPLY=($(compgen -W \"";
  for (const Command& c : Commands()) out += std::string(c.name) + " ";
  out +=
      "\" -- \"$cur\"))\n"
      "  elif [[ $cur == -* && \" $values \" != *\" $prev \"* ]]; then\n"
      "    COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
      "  else\n"
      "    COMPREPLY=($(compgen -f -- \"$cur\"))\n"
      "  fi\n"
      "}\n"
      "complete -o filenames -F _mvdat mvdat\n";
  return out;
}

std::string ZshCompletion() {
  std::string out =
      "#compdef mvdat\n"
      "# zsh completion of mvdat: its commands, each command's options, files for the rest.\n";
  out += "_mvdat() {\n  local -a commands\n  commands=(\n";
  for (const Command& c : Commands()) out += std::string("    '") + c.name + ":" + ZshText(c.summary) + "'\n";
  out += "  )\n  if (( CURRENT == 2 )); then\n    _describe command commands\n    return\n  fi\n";
  out += "  local command=$words[2]\n  shift words\n  (( CURRENT-- ))\n  case $command in\n";
  for (const Command& c : Commands()) {
    out += std::string("    ") + c.name + ") _arguments";
    for (const Option& o : WithHelp(c)) {
      std::string help = "[";
      help += ZshText(o.help);
      help += ']';
      std::string value;
      if (o.value) (((value += ':') += o.value) += ':') += TakesPath(o) ? "_files" : " ";
      out += " \\\n        '*--" + std::string(o.long_name) + (o.value ? "=" : "") + help + value + "'";
      if (o.short_name)
        out += " \\\n        '*-" + std::string(1, o.short_name) + (o.value ? "+" : "") + help + value + "'";
    }
    out += std::string(" \\\n        '*:") + (std::string_view(c.name) == "help" ? "command:(" : "file:_files");
    if (std::string_view(c.name) == "help") {
      for (const Command& h : Commands()) out += std::string(h.name) + " ";
      out += ")";
    }
    out += "' ;;\n";
  }
  out += "  esac\n}\n_mvdat \"$@\"\n";
  return out;
}

}  // namespace mv::cli
