// Signals in a browser: none come. A page that goes away takes the program
// with it.

#include "platform/interrupts.h"

void catchInterrupts()
{
}

int interruptSignal()
{
    return 0;
}

int interruptDescriptor()
{
    return -1;
}

const char* interruptLine(int)
{
    return "mirelda: stopped by a signal";
}

void leaveIfInterrupted()
{
}

void letWritesFail()
{
}
