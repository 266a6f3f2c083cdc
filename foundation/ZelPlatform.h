#pragma once
// The platform's file name suffixes: "orvaupd.exe" is "orvaupd" + ZelExeSuffix, "*.dll" is
// "*" + ZelLibrarySuffix.
#include <QtGlobal>

#if defined(Q_OS_WIN)
inline constexpr char ZelExeSuffix[] = ".exe";
inline constexpr char ZelLibrarySuffix[] = ".dll";
#elif defined(Q_OS_MACOS)
inline constexpr char ZelExeSuffix[] = "";
inline constexpr char ZelLibrarySuffix[] = ".dylib";
#else
inline constexpr char ZelExeSuffix[] = "";
inline constexpr char ZelLibrarySuffix[] = ".so";
#endif
