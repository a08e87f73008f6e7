// The vortica command-line host.
#include "apps/vortica/commands.h"

int main(int argc, char **argv) { return VorticaMain(argc, argv); }
