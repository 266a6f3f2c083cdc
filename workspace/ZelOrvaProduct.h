#pragma once
// What the program's entry gives the product kernel: its identity, and the plug-in host and
// data layer that lie above the kernel.
class TZelORVAKernel;

void ZelOrvaSetIdentity(TZelORVAKernel &kernel);
void ZelOrvaBindKernel(TZelORVAKernel &kernel);
