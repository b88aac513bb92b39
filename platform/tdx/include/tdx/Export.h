#pragma once
// Export macro of the entity property store: everything other modules call is marked with it.
#define TDX_API __attribute__((visibility("default")))
