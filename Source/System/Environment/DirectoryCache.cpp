#include "System/Environment/DirectoryCache.hpp"

#include "System/Log/Log.hpp"
#include "System/Utilities/WideString.hpp"

#include <sys/stat.h>

ORVIA_LOG_CONTEXT(System);

namespace Orvia::System::Environment
{
    namespace
    {
        // A home the framework can put its user folder in: an absolute path, in UTF-8 as every
        // path of the framework is, naming an existing folder. Anything else would send the
        // user folder somewhere relative to the current folder, or nowhere.
        bool IsUsableHome(const std::string& home)
        {
            if (home.empty() || home.front() != '/' ||
                Utilities::WideToUtf8(Utilities::Utf8ToWide(home)) != home)
            {
                return false;
            }
            struct stat status{};
            return ::stat(home.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
        }
    }

    constinit DirectoryCache DirectoryCache::m_instance;

    bool DirectoryCache::Initialize()
    {
        Variable& home = m_instance.m_homeDirectory;
        if (!Variable::Load("HOME", home))
        {
            return false;
        }
        if (!IsUsableHome(home.m_value))
        {
            home.m_value.clear();
            return false;
        }
        return true;
    }
}
