#pragma once
// What the program's entry gives the product kernel: its identity, and the plug-in host and
// data layer that lie above the kernel.
class TZelORVAKernel;
class TZelPasswordPrecheck;

void ZelOrvaSetIdentity(TZelORVAKernel &kernel);
void ZelOrvaBindKernel(TZelORVAKernel &kernel);
// First thing in main after the signals and the environment: the login's password check, the
// longest step of the start, begins in a process of its own for the running installation.
void ZelOrvaStartPasswordPrecheck(TZelPasswordPrecheck &precheck);
