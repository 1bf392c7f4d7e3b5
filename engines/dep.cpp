// A library that another engine imports, so that a test can see where the loader looked for
// it: beside the program (which it must not) or in the system folder.
#include <windows.h>

extern "C" __declspec(dllexport) int DependencyValue(void) { return 4711; }
