#pragma once
// Input as a user gives it and what the X server shows, for tests whose faults can lie in how
// the window system delivers input (menus, popups, grabs, focus): the pointer and the keys go
// through the XTEST extension, as from real devices, and the state of a window is asked of the
// server, not of the toolkit.
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

class TZelXInput
{
public:
    // Connects to the display (":N"); Connected() tells whether it worked and XTEST is there.
    explicit TZelXInput(const QString &display);
    ~TZelXInput();
    TZelXInput(const TZelXInput &) = delete;
    TZelXInput &operator=(const TZelXInput &) = delete;
    bool Connected() const;

    void MoveTo(int x, int y);
    // Press and release of a button (1 left, 3 right) where the pointer is.
    void Click(int button);
    void ClickAt(int x, int y, int button);
    // One key by its keysym name ("Escape", "Up", "Return", "F10", "Menu"), with modifiers held
    // by their keysym names ("Shift_L").
    void Tap(const char *key, std::initializer_list<const char *> held = {});

    // The server's view of a window: mapped and viewable (false for 0 or an unknown window).
    bool OnScreen(uint32_t window);
    // Polls the condition, with the server's events flushed, until it holds or the time is up.
    static bool WaitFor(const std::function<bool()> &condition, int milliseconds);

private:
    struct TState;
    std::unique_ptr<TState> d;
};
