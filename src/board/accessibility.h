#pragma once

// Arabic names for a screen reader: every control a pupil uses is read out by
// what it is for, not by its caption alone (a key "7", an empty answer box).

class Form1;

void nameControlsForScreenReaders(Form1 &form);
