#pragma once

class QFont;

// Registers the four bundled text faces; without the licensed ones, the open faces stand
// in under the same family name.
void registerBundledFonts();

// The face every widget and document starts from: the bundled family, medium weight.
QFont applicationFont();
