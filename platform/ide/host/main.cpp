// duvolen-ide: loads a design-time package the way the IDE does and drives it from a command script.
#include <cstdio>

int main() { return 0; }
