#include "app/cli.h"

int main(int argc, char** argv) { return zentrix_main(argc, argv); }
