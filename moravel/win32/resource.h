// Resource ids of moravel.exe (moravel.rc); shared with the code that loads them.
#pragma once

#define kIdiMoravel 128
