#include "painter.h"

int main() { return glyphs::paintGlyphs(); }
