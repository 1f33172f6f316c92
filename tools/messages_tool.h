// The commands of thornwhistle-messages, callable from its main and from the
// fuzz target of the tool.
#pragma once

#include <string>
#include <vector>

// Runs one command (the arguments after the program name) and gives the exit
// status: 0 success, 1 a failure, 2 a usage error.
int run_messages_tool(const std::vector<std::string>& args);
