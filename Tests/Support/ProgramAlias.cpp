/*
 * Gives a program a private name next to it, as a hard link or, failing that, a copy, and removes
 * it again.
 */
#include "Support/ProgramAlias.hpp"

#include <atomic>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace Orvia::Tests
{
    ProgramAlias::ProgramAlias(const std::string& program)
    {
        static std::atomic<unsigned> s_counter{0};
        // The process id and a counter keep the names of different processes and aliases apart.
        m_path = program + "-" + std::to_string(getpid()) + "-" + std::to_string(s_counter++);
        std::error_code error;
        std::filesystem::remove(m_path, error);
        std::filesystem::create_hard_link(program, m_path, error);
        if (error)
        {
            // Linking fails, for example, across file systems; this copy throws when it fails too.
            std::filesystem::copy_file(program, m_path, std::filesystem::copy_options::overwrite_existing);
        }
    }

    ProgramAlias::~ProgramAlias()
    {
        std::error_code error;
        std::filesystem::remove(m_path, error);
    }
}
