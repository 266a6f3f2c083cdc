#pragma once
// Local time conversions without a file system call each.

// Early in main, right after the signal watcher (which reads no environment) and before the
// application object and its threads (it may set the environment). While TZ
// is unset, every conversion of a local date and time (one per time stamp a list reads) looks
// at the zone file again; naming that same file keeps the zone read first. The zone is what it
// would be without the call, except that a zone changed while the program runs is seen at its
// next start. An explicit TZ is left as it is.
void ZelKeepLocalTimeZone();
