// The sanitizer looks for memory errors only: the libraries below the program (the engine, the
// platform) keep allocations until the process ends by design.
extern "C" const char *__asan_default_options()
{
    return "detect_leaks=0";
}
