#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>

namespace Orvia::System::FileSystem
{
    struct StreamCloser
    {
        void operator()(std::FILE* stream) const { std::fclose(stream); }
    };
    using InputStream = std::unique_ptr<std::FILE, StreamCloser>;

    // Opens `path` for reading when it names a regular file, after following links; null for
    // anything else. Never blocks: a FIFO, a device or a folder is refused without being read,
    // so that a path given by the user cannot stall the program in its open.
    InputStream OpenRegularFile(const std::filesystem::path& path);
}
