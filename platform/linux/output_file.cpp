// Output files on Linux: POSIX open, rename and poll. A temporary file is
// renamed over its name, symbolic links to a file followed; named pipes,
// devices and the program's own streams are written in place without
// blocking. The names of the temporary files and the messages are the same
// everywhere (platform/output_file.cpp).

#include "platform/output_file.h"

#include "platform/console.h"
#include "platform/demo_window.h"
#include "platform/interrupts.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The temporary file being written, removed when the program leaves before
// it is complete.
std::string unfinishedTemporary;

void removeUnfinishedTemporary()
{
    if (!unfinishedTemporary.empty())
        unlink(unfinishedTemporary.c_str());
    unfinishedTemporary.clear();
}

bool startsWith(const std::string& text, const char* start)
{
    return text.rfind(start, 0) == 0;
}

// How `name` is written: 0 with `inPlace` telling whether it is written
// where it is (no regular file, or one of the program's own streams), or
// the errno that stops it.
int targetOf(const std::string& name, bool& inPlace)
{
    inPlace = false;
    struct stat info {};
    if (stat(name.c_str(), &info) != 0)
        return errno == ENOENT ? 0 : errno;
    if (S_ISDIR(info.st_mode))
        return EISDIR;
    if (access(name.c_str(), W_OK) != 0)
        return errno;
    inPlace = !S_ISREG(info.st_mode) || startsWith(name, "/dev/fd/") || startsWith(name, "/dev/std") ||
              startsWith(name, "/proc/") || namesStandardOutput(name);
    return 0;
}

// Opens `name` where it is. Nothing of it is ever removed, and a reader that
// goes away shows as a failed write (EPIPE), not as the end of the program.
int openInPlace(const std::string& name, int& descriptor)
{
    std::signal(SIGPIPE, SIG_IGN);
    struct stat info {};
    const bool pipe = stat(name.c_str(), &info) == 0 && S_ISFIFO(info.st_mode);
    const bool regular = S_ISREG(info.st_mode);
    // Non-blocking: neither the open of a named pipe nobody reads nor a
    // write into a full one can hold the program past Ctrl+C.
    const int flags = O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (regular ? O_TRUNC : 0);
    bool waitSaid = false;
    while ((descriptor = open(name.c_str(), flags)) < 0) {
        const int code = errno;
        if (code != EINTR && !(code == ENXIO && pipe))
            return code;
        if (code == ENXIO && !waitSaid) {
            printMessage("++++ \"%s\" is a named pipe: waiting for a reader.\n", name.c_str());
            waitSaid = true;
        }
        leaveIfInterrupted();
        // Nobody reads the pipe yet: look again in a moment.
        if (code == ENXIO)
            poll(nullptr, 0, 50);
    }
    return 0;
}

} // namespace

bool namesStandardOutput(const std::string& name)
{
    struct stat named {}, out {};
    if (stat(name.c_str(), &named) != 0 || fstat(1, &out) != 0)
        return false;
    if (named.st_dev != out.st_dev || named.st_ino != out.st_ino)
        return false;
    return !S_ISCHR(out.st_mode) || isatty(1);
}

std::string followLinks(const std::string& name)
{
    std::string path = name;
    // As many links as the system itself follows (ELOOP beyond).
    for (int depth = 0; depth < 40; ++depth) {
        struct stat info {};
        char target[PATH_MAX];
        if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return path;
        const ssize_t size = readlink(path.c_str(), target, sizeof target);
        if (size <= 0 || size_t(size) >= sizeof target)
            return path;
        const std::string link(target, size_t(size));
        const size_t slash = path.rfind('/');
        path = link[0] == '/' || slash == std::string::npos ? link : path.substr(0, slash + 1) + link;
    }
    return path;
}

int createTemporaryFile(const std::string& path, std::string& temporary, int& descriptor)
{
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    struct stat replaced {};
    const bool replacing = stat(path.c_str(), &replaced) == 0 && S_ISREG(replaced.st_mode);
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = temporaryFileName(folder, name);
        // O_EXCL: a new file of our own, never one that is there already or
        // what a symbolic link under the name points to.
        descriptor = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (descriptor >= 0) {
            if (replacing) {
                // The file keeps its owner (where the program may give it)
                // and its permissions.
                [[maybe_unused]] const int owned = fchown(descriptor, replaced.st_uid, replaced.st_gid);
                fchmod(descriptor, replaced.st_mode & 07777);
            }
            return 0;
        }
        if (errno != EEXIST && errno != EINTR)
            break;
    }
    const int code = errno;
    temporary.clear();
    return code;
}

int checkOutputFile(const std::string& name)
{
    bool inPlace = false;
    if (const int code = targetOf(name, inPlace))
        return code;
    if (inPlace)
        return 0;
    std::string temporary;
    int descriptor = -1;
    if (const int code = createTemporaryFile(followLinks(name), temporary, descriptor))
        return code;
    close(descriptor);
    unlink(temporary.c_str());
    return 0;
}

int openOutputFile(const std::string& name, OutputFile& file)
{
    file = OutputFile{};
    bool inPlace = false;
    if (const int code = targetOf(name, inPlace))
        return code;
    if (inPlace) {
        file.path = name;
        return openInPlace(name, file.descriptor);
    }
    file.path = followLinks(name);
    atLeaveDemo(removeUnfinishedTemporary);
    const int code = createTemporaryFile(file.path, file.temporary, file.descriptor);
    unfinishedTemporary = file.temporary;
    return code;
}

int finishOutputFile(OutputFile& file)
{
    int code = 0;
    // A full disk or a quota can show only when the file is closed.
    if (file.descriptor >= 0 && close(file.descriptor) != 0 && errno != EINTR)
        code = errno;
    file.descriptor = -1;
    if (!file.temporary.empty()) {
        if (code == 0 && rename(file.temporary.c_str(), file.path.c_str()) != 0)
            code = errno;
        if (code != 0)
            unlink(file.temporary.c_str());
        file.temporary.clear();
        unfinishedTemporary.clear();
    }
    return code;
}

void discardOutputFile(OutputFile& file)
{
    if (file.descriptor >= 0)
        close(file.descriptor);
    file.descriptor = -1;
    if (!file.temporary.empty())
        unlink(file.temporary.c_str());
    file.temporary.clear();
    unfinishedTemporary.clear();
}

int writeAll(int descriptor, const void* bytes, size_t size)
{
    const char* at = static_cast<const char*>(bytes);
    while (size > 0) {
        const ssize_t written = write(descriptor, at, size);
        if (written > 0) {
            at += written;
            size -= size_t(written);
            continue;
        }
        if (written == 0)
            return EIO;
        if (errno == EINTR) {
            leaveIfInterrupted();
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return errno;
        // Short looks at the mark while the reader takes nothing.
        pollfd room{descriptor, POLLOUT, 0};
        poll(&room, 1, 100);
        leaveIfInterrupted();
    }
    return 0;
}
