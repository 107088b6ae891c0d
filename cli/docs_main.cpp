// docs_main.cpp: mvdat_docs, which writes the texts made from mvdat's table of commands:
// "man" the page mvdat.1, "table" the rows of the command table in docs/commands.md, "bash" and "zsh" the completions.
#include <cstdio>
#include <cstring>

#include "cli/help.h"

int main(int argc, char** argv) {
  using namespace mv::cli;
  const char* what = argc == 2 ? argv[1] : "";
  const std::string text = !std::strcmp(what, "man")      ? ManPage()
                           : !std::strcmp(what, "table")  ? CommandTable()
                           : !std::strcmp(what, "bash")   ? BashCompletion()
                           : !std::strcmp(what, "zsh")    ? ZshCompletion()
                                                          : std::string();
  if (text.empty()) {
    std::fputs("usage: mvdat_docs man|table|bash|zsh\n", stderr);
    return 2;
  }
  return std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0 ? 1 : 0;
}
