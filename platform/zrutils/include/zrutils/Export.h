/*
 * Exports zrutils symbols from the shared library through GCC/Clang default visibility.
 */
#pragma once
#define ZRUTILS_API __attribute__((visibility("default")))
