// Loads the image files named on the command line with the address space limited to a little
// more than the program uses, and prints "<path> loaded" or "<path> refused" for each. Each
// file claims more pixels than fit under the limit: an allocation failure that escapes the
// load ends the program instead.
#include "Multimedia/Bitmap.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>

int main(int argc, char** argv)
{
    std::ifstream statm("/proc/self/statm");
    std::uint64_t pages = 0;
    statm >> pages;
    const rlim_t allowed = pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE)) + (std::uint64_t{256} << 20);
    const rlimit limit{allowed, allowed};
    if (setrlimit(RLIMIT_AS, &limit) != 0)
    {
        std::perror("setrlimit");
        return 2;
    }
    for (int index = 1; index < argc; ++index)
    {
        Orvia::Multimedia::Bitmap bitmap;
        const bool loaded = bitmap.LoadFromFile(argv[index]);
        std::printf("%s %s\n", argv[index], loaded ? "loaded" : "refused");
    }
    return 0;
}
