/*
 * Hands the process's arguments to runVestoria and returns its exit code.
 */
#include "app/Main.h"

int main(int argc, char **argv)
{
    return runVestoria(argc, argv);
}
