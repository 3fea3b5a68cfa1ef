#pragma once

#include <cstddef>

// All diagnostics of the show go to standard output through these two.
void printMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
void formatString(char* buffer, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
