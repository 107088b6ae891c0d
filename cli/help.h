// help.h: every text that describes mvdat, made from the one table of commands and options:
// the help of each command, the man page, the command table of docs/commands.md and the shell completions.
#pragma once

#include <string>
#include <string_view>

#include "cli/commands.h"

namespace mv::cli {

// "usage: mvdat NAME [OPTION]... OPERANDS", the description and the options.
std::string CommandHelp(const Command& command);

// The list of commands with their summaries, and the options that stand before a command.
std::string ProgramHelp();

// What a usage error says besides its own line: "Try 'mvdat COMMAND --help'.", or for no
// command at all "Try 'mvdat --help'.".
std::string TryHelpText(const Command* command);
// The usage errors of the command word itself.
inline constexpr std::string_view kNoCommandText = "no COMMAND given";
std::string UnknownCommandText(std::string_view name);

// mvdat.1, in man(7) roff.
std::string ManPage();

// The rows of the command table of docs/commands.md (Markdown), between its header and the next blank line.
std::string CommandTable();

// The completion scripts for bash and zsh.
std::string BashCompletion();
std::string ZshCompletion();

}  // namespace mv::cli
