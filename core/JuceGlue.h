#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The browser's process-wide look-and-feel (browser/CMapLookAndFeel.h).
// Created once by the first juceInit and kept for the rest of the process.
class CMapLookAndFeel;

// Starts the GUI framework for the process: run by the first plug-in instance,
// inside the instance lock. The calling thread becomes JUCE's message thread.
// The first start with a display also opens one X connection that stays open
// for the process's life: other threads may open and close displays meanwhile.
void juceInit();

// Stops it again: run by the last plug-in instance, inside the instance lock.
// Saves pending preferences and deletes the store, the tooltip window and every top-level
// window, then shuts JUCE down. The look-and-feel survives for the next juceInit.
void juceTerminate();

// True between juceInit and juceTerminate.
bool juceIsRunning();

// Lets native windows whose components were just deleted finish closing
// (three 2 ms runs of the message loop). The browser calls it after deleting its window.
void jucePostDeletePeerHandling();

// Runs JUCE's message loop for about the given time. Nothing else drives
// timers, asynchronous calls and repaints inside a host, so the editor's idle
// call must call this. Does nothing when the framework is not running or when
// called from another thread than the one that ran juceInit.
void juceIdle(int milliseconds = 1);

// Show and hide the mouse pointer (the ribbon hides it while it is dragged).
void showCursor();
void hideCursor();

// The process-wide look-and-feel, null before the first juceInit.
CMapLookAndFeel* getCMapLookAndFeel();
