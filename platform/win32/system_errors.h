#pragma once

// Windows error codes (GetLastError) as the errno values the platform
// interface reports, so that strerror gives the same words on every system.
// For the Windows backend's files only.

// The errno value closest to Windows error `error`; EIO for one without a
// counterpart.
int errnoOf(unsigned long error);
