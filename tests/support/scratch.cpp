/*
 * Keeps one temporary folder per name for the process, made on request and removed by a static
 * object's destructor at exit.
 */
#include "tests/support/scratch.h"

#include <cstdlib>
#include <map>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

struct ScratchFolders {
    std::map<std::string, fs::path> made;
    ~ScratchFolders()
    {
        // Only the process that made them: a child that leaves through exit
        // must not take them away from the test.
        if (getpid() != owner)
            return;
        for (const auto& [what, folder] : made) {
            std::error_code ignored;
            fs::remove_all(folder, ignored);
        }
    }
    // owner is the process that first asked for a folder, when the static is built.
    pid_t owner = getpid();
};

} // namespace

fs::path scratchFolder(const std::string& what)
{
    static ScratchFolders folders;
    auto found = folders.made.find(what);
    if (found == folders.made.end())
        found = folders.made
                    .emplace(what, fs::temp_directory_path() / ("mirelda-" + what + "-" + std::to_string(getpid())))
                    .first;
    // The folder is made again on every call, so one removed by a test comes back.
    fs::create_directories(found->second);
    return found->second;
}

fs::path useScratchRuntimeFolder()
{
    const fs::path folder = scratchFolder("runtime");
    fs::permissions(folder, fs::perms::owner_all);
    // The last argument 0 keeps an XDG_RUNTIME_DIR that is already set.
    setenv("XDG_RUNTIME_DIR", folder.c_str(), 0);
    return folder;
}
