#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace Orvia::System::Device::Usb::Helpers
{
    // Where the system commands are taken from, in this order. PATH is never consulted: the
    // setup tool runs as root, and a PATH entry writable by someone else would run their program.
    inline const std::vector<std::string> s_programFolders = {"/usr/sbin", "/sbin", "/usr/bin", "/bin"};

    // The first of `folders` that holds an executable regular file `name`, joined with it;
    // empty when none does.
    std::string FindProgram(std::string_view name, const std::vector<std::string>& folders);
    // Runs `command` (program name, then arguments) from the first of `folders` that holds the
    // program, with no shell, its standard output sent to standard error, and waits for it.
    // True when it exited with status 0; otherwise a Warning names the command and its status.
    bool RunProgram(const std::vector<std::string>& command, const std::vector<std::string>& folders);
}
