// Brelvin, the front-desk and pharmacy program: the program body.
#include "ProgramBody.h"

int main(int argc, char **argv)
{
    return RunBrelvinProgram(argc, argv);
}
