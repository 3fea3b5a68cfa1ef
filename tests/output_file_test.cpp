// The way every output of the show is written: a regular file takes its name
// only when complete, so a write that fails leaves what was there; a pipe or
// a device is written where it is and never removed; a pipe whose reader
// takes nothing holds the writer only until a signal.

#include "platform/interrupts.h"
#include "platform/output_file.h"
#include "tests/support/scratch.h"

#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <poll.h>
#include <set>
#include <string>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string contentOf(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::set<std::string> namesIn(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// True when `text` is whole UTF-8 characters (no sequence cut short).
bool wholeUtf8(const std::string& text)
{
    for (size_t at = 0; at < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[at]);
        const size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
        if (length == 0 || at + length > text.size())
            return false;
        for (size_t i = 1; i < length; ++i)
            if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80)
                return false;
        at += length;
    }
    return true;
}

// A fresh folder for each case.
fs::path caseFolder(const std::string& name)
{
    const fs::path folder = scratchFolder("output-file") / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

TEST(OutputFile, ARegularFileTakesItsNameOnlyWhenComplete)
{
    std::string twoByteLetters = "x";
    for (int i = 0; i < 125; ++i)
        twoByteLetters += "\xC3\xA9"; // é
    struct Case {
        const char* what;
        std::string name;
        const char* earlier; // what is under the name before, nullptr: nothing
        bool throughLink;    // the name is a symbolic link to a file in another folder
    };
    const Case cases[] = {
        {"a new file", "new.bmp", nullptr, false},
        {"an earlier file, with its permissions", "keep.bmp", "earlier", false},
        {"a link to a file elsewhere", "link.bmp", "earlier", true},
        {"the longest name", std::string(251, 'a') + ".bmp", nullptr, false},
        {"the longest name in two-byte letters", twoByteLetters + ".bmp", "earlier", false},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path folder = caseFolder("whole-" + std::to_string(++number));
        const fs::path name = folder / c.name;
        fs::path target = name;
        if (c.throughLink) {
            fs::create_directories(folder / "elsewhere");
            target = folder / "elsewhere" / "target.bmp";
            fs::create_symlink("elsewhere/target.bmp", name);
        }
        if (c.earlier) {
            std::ofstream(target, std::ios::binary) << c.earlier;
            fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        }

        OutputFile file;
        ASSERT_EQ(openOutputFile(name.string(), file), 0);
        EXPECT_EQ(file.path, target.string());
        const fs::path temporary = file.temporary;
        EXPECT_EQ(temporary.parent_path(), target.parent_path()) << "in the same folder, for the rename";
        const std::string temporaryName = temporary.filename().string();
        EXPECT_LE(temporaryName.size(), size_t(NAME_MAX)) << temporaryName;
        EXPECT_EQ(temporaryName[0], '.') << temporaryName;
        EXPECT_TRUE(wholeUtf8(temporaryName)) << temporaryName;
        EXPECT_EQ(writeOutputFile(file, "new ", 4), 0);
        EXPECT_EQ(writeOutputFile(file, "bytes", 5), 0);
        // Until the end, the name holds what it held.
        EXPECT_EQ(fs::exists(target), c.earlier != nullptr);
        if (c.earlier) {
            EXPECT_EQ(contentOf(target), c.earlier);
        }
        ASSERT_EQ(finishOutputFile(file), 0);

        EXPECT_EQ(contentOf(target), "new bytes");
        EXPECT_FALSE(fs::exists(temporary));
        if (c.throughLink) {
            EXPECT_TRUE(fs::is_symlink(name)) << "the link stays";
            EXPECT_EQ(namesIn(target.parent_path()), std::set<std::string>{"target.bmp"});
        } else {
            EXPECT_EQ(namesIn(folder), std::set<std::string>{c.name});
        }
        if (c.earlier) {
            EXPECT_EQ(fs::status(target).permissions(),
                      fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        }
    }
}

// A limit on the size of the files this process writes, for one case; a
// write past it fails with EFBIG instead of ending the process.
struct FileSizeLimit {
    rlimit before{};
    explicit FileSizeLimit(rlim_t bytes)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &before);
        rlimit limited = before;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &before); }
};

TEST(OutputFile, AFailedWriteLeavesWhatWasThere)
{
    const std::vector<char> frame(64 << 10, 'f');
    struct Case {
        const char* what;
        int code;                                          // what the write ends with
        std::function<int(const fs::path& keep)> write;    // writes over `keep`, which holds "earlier"
        std::set<std::string> names;                       // the folder afterwards
    };
    const Case cases[] = {
        {"past a file-size limit", EFBIG,
         [&](const fs::path& keep) {
             FileSizeLimit limit(4096);
             return writeWholeOutputFile(keep.string(), frame.data(), frame.size());
         },
         {"keep.bmp"}},
        {"given up half way", 0,
         [&](const fs::path& keep) {
             OutputFile file;
             const int code = openOutputFile(keep.string(), file);
             writeOutputFile(file, frame.data(), frame.size());
             discardOutputFile(file);
             return code;
         },
         {"keep.bmp"}},
        {"a folder made under the name meanwhile", EISDIR,
         [&](const fs::path& keep) {
             const fs::path name = keep.parent_path() / "taken.bmp";
             OutputFile file;
             if (const int code = openOutputFile(name.string(), file))
                 return code;
             writeOutputFile(file, frame.data(), frame.size());
             fs::create_directories(name / "inside");
             return finishOutputFile(file);
         },
         {"keep.bmp", "taken.bmp"}},
        {"no such folder", ENOENT,
         [&](const fs::path& keep) {
             return writeWholeOutputFile((keep.parent_path() / "missing" / "new.bmp").string(), frame.data(),
                                         frame.size());
         },
         {"keep.bmp"}},
        {"a folder under the name", EISDIR,
         [&](const fs::path& keep) {
             return writeWholeOutputFile(keep.parent_path().string(), frame.data(), frame.size());
         },
         {"keep.bmp"}},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path folder = caseFolder("failed-" + std::to_string(++number));
        const fs::path keep = folder / "keep.bmp";
        std::ofstream(keep, std::ios::binary) << "earlier";
        const int code = c.write(keep);
        EXPECT_EQ(code, c.code) << std::strerror(code);
        EXPECT_EQ(contentOf(keep), "earlier");
        EXPECT_EQ(namesIn(folder), c.names) << "no temporary file left";
    }
    EXPECT_EQ(cannotWriteMessage("a/keep.bmp", EFBIG), "cannot write \"a/keep.bmp\": File too large");

    // The check before a long render finds the same causes and changes nothing.
    const fs::path folder = caseFolder("checked");
    std::ofstream(folder / "keep.bmp", std::ios::binary) << "earlier";
    EXPECT_EQ(checkOutputFile((folder / "keep.bmp").string()), 0);
    EXPECT_EQ(checkOutputFile((folder / "new.bmp").string()), 0);
    EXPECT_EQ(checkOutputFile((folder / "missing" / "new.bmp").string()), ENOENT);
    EXPECT_EQ(checkOutputFile((folder / "keep.bmp" / "new.bmp").string()), ENOTDIR);
    EXPECT_EQ(checkOutputFile(folder.string()), EISDIR);
    EXPECT_EQ(namesIn(folder), std::set<std::string>{"keep.bmp"});
    EXPECT_EQ(contentOf(folder / "keep.bmp"), "earlier");
}

TEST(OutputFile, PipesAndDevicesAreWrittenWhereTheyAreAndStay)
{
    const fs::path folder = caseFolder("in-place");
    std::vector<char> bytes(1 << 20);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7 % 251);

    // A named pipe with a reader that opens it after the writer has begun
    // to wait: every byte arrives.
    const fs::path pipe = folder / "sound.fifo";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_EQ(checkOutputFile(pipe.string()), 0) << "checked without opening it";
    std::string received;
    std::thread reader([&] { received = contentOf(pipe); });
    EXPECT_EQ(writeWholeOutputFile(pipe.string(), bytes.data(), bytes.size()), 0);
    reader.join();
    EXPECT_TRUE(received == std::string(bytes.begin(), bytes.end()));
    EXPECT_TRUE(fs::is_fifo(pipe));

    // A device that is always full (a copy of /dev/full; making one needs root).
    const fs::path full = folder / "full";
    if (mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0)
        GTEST_SKIP() << "no device node can be made here: " << std::strerror(errno);
    EXPECT_EQ(writeWholeOutputFile(full.string(), bytes.data(), bytes.size()), ENOSPC);
    struct stat info {};
    ASSERT_EQ(lstat(full.c_str(), &info), 0) << "the device stays";
    EXPECT_TRUE(S_ISCHR(info.st_mode));
    EXPECT_EQ(namesIn(folder), (std::set<std::string>{"full", "sound.fifo"}));
}

TEST(OutputFileDeathTest, ASignalEndsTheWaitForRoomInAPipeNobodyEmpties)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            catchInterrupts();
            int ends[2];
            if (pipe2(ends, O_NONBLOCK) != 0)
                _exit(3);
            // The reader takes nothing: once the pipe is full, SIGTERM comes.
            std::thread([reader = ends[0]] {
                const int capacity = fcntl(reader, F_GETPIPE_SZ);
                int queued = 0;
                while (ioctl(reader, FIONREAD, &queued) == 0 && queued < capacity)
                    poll(nullptr, 0, 10);
                kill(getpid(), SIGTERM);
            }).detach();
            std::vector<char> bytes(4 << 20, 'x');
            writeAll(ends[1], bytes.data(), bytes.size());
            _exit(0); // all written into a pipe nobody reads: cannot be
        },
        testing::ExitedWithCode(143), "mirelda: stopped by SIGTERM");
}

} // namespace
