// console.h: how the command line talks to people: errors as "pictavo: what failed: why" on standard
// error, notes on standard error, and whether standard error is a terminal.
#pragma once
#include <string>

namespace pictavo::cli {

// Prints "pictavo: what: why" on standard error and gives code.
int Fail(int code, const std::string& what, const std::string& why);
void Note(const std::string& text);
bool StderrIsTerminal();

}  // namespace pictavo::cli
