#pragma once

#include <string>

// True when a server listens on the Unix socket at `path` (a connection to it
// is accepted); false when nothing does, or the path is too long for one.
bool unixSocketAnswers(const std::string& path);
