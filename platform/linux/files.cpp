/*
 * The POSIX side of platform/files.h: a size-limited read of a regular file, creating a single
 * folder, and two questions about standard output and a name. readRegularFile checks the path with
 * stat, opens it, then checks the opened descriptor again with fstat, so the kind and size that
 * were checked belong to the file that is read. kindOf supplies the phrase for `what`.
 */
#include "platform/files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What a file that is not a regular one is, for a message.
const char* kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a directory";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISCHR(mode))
        return "a character device";
    if (S_ISBLK(mode))
        return "a block device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "a special file";
}

} // namespace

ReadFile readRegularFile(const std::filesystem::path& path, size_t limit, std::string& text, std::string& what)
{
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        what = std::strerror(errno);
        return ReadFile::failed;
    }
    if (!S_ISREG(info.st_mode)) {
        what = kindOf(info.st_mode);
        return ReadFile::notRegular;
    }
    // An oversized file is refused before opening; `text` and `what` stay untouched, e.g. limit
    // 100 with st_size 101 gives tooBig.
    if (static_cast<unsigned long long>(info.st_size) > limit)
        return ReadFile::tooBig;
    // Should the file have been swapped for something else since: no
    // symbolic link is followed and no FIFO waited for, and what was opened
    // is looked at again.
    const int file = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (file < 0) {
        what = std::strerror(errno);
        return ReadFile::failed;
    }
    ReadFile result = ReadFile::done;
    // O_NONBLOCK let a FIFO swapped in open at once; fstat turns it away here, before any read.
    if (fstat(file, &info) != 0) {
        what = std::strerror(errno);
        result = ReadFile::failed;
    } else if (!S_ISREG(info.st_mode)) {
        what = kindOf(info.st_mode);
        result = ReadFile::notRegular;
    }
    text.clear();
    char buffer[16384];
    while (result == ReadFile::done) {
        const ssize_t got = read(file, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            what = std::strerror(errno);
            result = ReadFile::failed;
        } else if (got == 0) {
            break;
        } else if (text.size() + size_t(got) > limit) {
            result = ReadFile::tooBig; // it grew since
        } else {
            text.append(buffer, size_t(got));
        }
    }
    close(file);
    return result;
}

MakeDirectory makeDirectory(const std::string& path, std::string& reason)
{
    // The process umask narrows 0777.
    if (mkdir(path.c_str(), 0777) == 0)
        return MakeDirectory::made;
    const int code = errno;
    if (code == EEXIST)
        return MakeDirectory::exists;
    if (code == ENOENT || code == ENOTDIR)
        return MakeDirectory::pathMissing;
    reason = std::strerror(code);
    return MakeDirectory::failed;
}

bool standardOutputIsTerminal()
{
    return isatty(fileno(stdout)) != 0;
}

bool isSpecialFile(const std::string& name)
{
    struct stat info {};
    // When stat fails (nothing there) the name does not count as special.
    return stat(name.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
}
