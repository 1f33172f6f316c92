/*
 * Passes the arguments after the program name on to run_messages_tool.
 */
#include <string>
#include <vector>

#include "messages_tool.h"

int main(int argc, char** argv) {
    return run_messages_tool(std::vector<std::string>(argv + 1, argv + argc));
}
