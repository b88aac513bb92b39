#pragma once
// OL_DB_API marks what the host and other modules call; everything else in orvilib_db.tx is
// hidden (the module is built with -fvisibility=hidden). Importers see the same default
// visibility, so the type information of exported classes is one across modules.
#if defined(__GNUC__)
#define OL_DB_API __attribute__((visibility("default")))
#else
#define OL_DB_API
#endif
