// Other programs in a browser: a page starts none, so no program is ever
// found (the video needs ffmpeg, and says it is missing).

#include "platform/child_process.h"

#include <cerrno>

std::string findProgram(std::string_view)
{
    return {};
}

std::string outputOfProgram(const std::string&, const std::vector<std::string>&)
{
    return {};
}

std::FILE* openChildLog()
{
    return std::tmpfile();
}

int startChildProcess(const std::string&, const std::vector<std::string>&, std::FILE*, ChildProcess&)
{
    return ENOSYS;
}

void closeChildInput(ChildProcess& child)
{
    child.input = -1;
}

bool childEnded(ChildProcess& child, ChildExit& exit)
{
    exit = ChildExit{};
    child.id = 0;
    return true;
}

void stopChildProcess(ChildProcess& child, bool)
{
    child.id = 0;
}
