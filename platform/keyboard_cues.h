#pragma once
// Keyboard cues, as the dialogs of the Windows design keep them: the focus marks of the
// owner-drawn controls are hidden while the user works with the pointer and shown once the
// keyboard moves the focus (Tab, the arrow keys); a pointer button pressed anywhere in the
// program hides them again. The layer watches the program's key and pointer presses and
// repaints the focused window when the state changes; the controls ask it as they paint.

// Whether focus marks are shown now. The first call starts the watch.
bool KeyboardCuesShown();
// Starts the watch (once; later calls do nothing). Owner-drawn controls call it when they
// are made, so that the first key press is already seen.
void WatchKeyboardCues();
// Test hook: the state as a key or a pointer press would have left it.
void SetKeyboardCuesShown(bool shown);
