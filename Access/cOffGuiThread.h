#pragma once

#include <functional>

// Runs slow work (password hashing) in a thread of its own while the GUI
// thread goes on drawing; user input waits until the work is done. Called
// from any other thread (or without an application) the work runs in place.
class cOffGuiThread
{
public:
    cOffGuiThread() = delete;

    static void run(const std::function<void()>& work);
};
