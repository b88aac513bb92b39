#pragma once

// ORVILIB_API marks what other modules may call; everything else stays hidden
// (the library is built with -fvisibility=hidden). Importers see the same default
// visibility, so type information of exported classes is one across modules.
#if defined(__GNUC__)
#define ORVILIB_API __attribute__((visibility("default")))
#else
#define ORVILIB_API
#endif
