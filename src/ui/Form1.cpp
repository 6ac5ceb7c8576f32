#include "ui/Form1.h"

// Placeholder until the about window is built.
void Form1::open() {}
