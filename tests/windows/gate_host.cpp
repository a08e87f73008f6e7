// A host executable that only loads the plug-in: exit code 0 when the library admitted it,
// 1 when it refused, 2 on wrong usage. Built several times, each with its own version
// information (gate_host.rc), to try the load gate.
#include <windows.h>

int main(int argc, char **argv) {
    if (argc != 2) return 2;
    HMODULE module = LoadLibraryA(argv[1]);
    if (!module) return 1;
    FreeLibrary(module);
    return 0;
}
