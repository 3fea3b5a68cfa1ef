// The part of the output files (platform/output_file.h) that is the same on
// every system: the messages, whole files in one call, and the names of the
// temporary files. Plain C++; the backends open, write, rename and remove.

#include "platform/output_file.h"

#include <cstdint>
#include <cstring>
#include <random>

namespace {

// Six letters for a temporary name.
std::string randomLetters()
{
    static std::mt19937 generator{std::random_device{}()};
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::uniform_int_distribution<int> pick(0, int(sizeof letters) - 2);
    std::string text;
    for (int i = 0; i < 6; ++i)
        text.push_back(letters[pick(generator)]);
    return text;
}

// `name` cut to at most `size` bytes, never inside a UTF-8 character.
std::string shortened(const std::string& name, size_t size)
{
    if (name.size() <= size)
        return name;
    size_t start = size;
    while (start > 0 && (uint8_t(name[start]) & 0xC0) == 0x80)
        --start;
    return name.substr(0, start);
}

// The longest file name, in bytes: NAME_MAX on Linux; on Windows 255 UTF-16
// units, never fewer than the bytes of the same name in the code page.
constexpr size_t longestFileName = 255;

} // namespace

std::string temporaryFileName(const std::string& folder, const std::string& name)
{
    // "." + NAME + "." + six letters + ".part" within the longest file name.
    return folder + "." + shortened(name, longestFileName - 13) + "." + randomLetters() + ".part";
}

std::string cannotWriteMessage(const std::string& name, int code)
{
    return "cannot write \"" + name + "\": " + std::strerror(code);
}

int writeOutputFile(OutputFile& file, const void* bytes, size_t size)
{
    return writeAll(file.descriptor, bytes, size);
}

int writeWholeOutputFile(const std::string& name, const void* bytes, size_t size)
{
    OutputFile file;
    int code = openOutputFile(name, file);
    if (code == 0)
        code = writeOutputFile(file, bytes, size);
    if (code != 0) {
        discardOutputFile(file);
        return code;
    }
    return finishOutputFile(file);
}
