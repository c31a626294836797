#pragma once

#include <set>
#include <string>
#include <vector>

namespace ferrolume::cli {

// A parsed command line: the command, its operands in order and the options
// given ("--json", "--shred", "--keep-both", "--discard-damaged", "--yes"). "--help" and
// "--version" are commands of their own.
struct CommandLine {
    std::string command;
    std::vector<std::string> operands;
    std::set<std::string> options;

    bool has_option(const std::string& option) const { return options.count(option) != 0; }
};

// Checks the command's name, its number of operands and its options; throws
// UsageError for anything else. Options may come anywhere after the command;
// "--" ends them, so file names that begin with a dash can be given.
CommandLine parse_command_line(const std::vector<std::string>& arguments);

}  // namespace ferrolume::cli
