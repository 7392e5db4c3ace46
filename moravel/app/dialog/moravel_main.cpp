/*
 * Hands the process arguments to the global application object, whose result becomes the exit
 * code.
 */
#include "moravel/app/dialog/moravel_app.h"

int main(int argc, char** argv) { return moravel::theApp.Run(argc, argv); }
