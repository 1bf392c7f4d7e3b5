// A test engine without the entry point "Setup": it exports near misses of the name only
// (another name, another letter case, the compiler's stdcall decoration), which a lookup by
// the exact name must not take.
#include <windows.h>

extern "C" int WINAPI Install(const char*, const char*) { return 0; }
