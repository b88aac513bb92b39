#pragma once
// Export macro of the drawing SDK layer: everything other modules call is marked with it.
#if defined(ODSDK_BUILD)
#define ODSDK_API __attribute__((visibility("default")))
#else
#define ODSDK_API __attribute__((visibility("default")))
#endif
// Entry points of loadable modules (resolved by name through dlsym).
#define ODRX_MODULE_EXPORT extern "C" __attribute__((visibility("default")))
